// The Home tab in a 960x640 window, over its design-time model: the selected account's
// figures, the running-instance cards, the sets and the selected set.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs
import "window"

WindowPage {
    id: page
    width: 960
    height: 640
    tab: 0

    readonly property var home: TabModels.home(page)
    // The design-time model keeps its own settings object; it follows the gallery's language.
    function followLanguage() {
        if (AppSettings.LanguageCode === "zh")
            home.Settings.UseChineseCommand.Execute(undefined)
        else
            home.Settings.UseEnglishCommand.Execute(undefined)
    }
    readonly property string language: AppSettings.LanguageCode
    onLanguageChanged: followLanguage()
    Component.onCompleted: followLanguage()

    VorerevTerminalPreview {
        anchors.fill: parent
        viewModel: page.home
    }
}
