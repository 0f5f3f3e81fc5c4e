// The Home tab over its design-time model: accounts, the selected account, the running
// strategies, the selected account's sets and the selected set.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1480
    height: 920
    color: Theme.NorvAppBgBrush

    readonly property var home: TabModels.home(page)
    // The design-time model keeps its own settings object; it follows the gallery's language.
    function followLanguage() {
        const own = home.Settings
        if (AppSettings.LanguageCode === "zh")
            own.UseChineseCommand.Execute(undefined)
        else
            own.UseEnglishCommand.Execute(undefined)
    }
    readonly property string language: AppSettings.LanguageCode
    onLanguageChanged: followLanguage()
    Component.onCompleted: followLanguage()

    VorerevTerminalPreview {
        anchors.fill: parent
        viewModel: page.home
    }
}
