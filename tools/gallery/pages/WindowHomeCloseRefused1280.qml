// The Home tab in a 1280x820 window over one account whose set holds a leg its broker refused
// to close beside a closed one: the set open in the table and selected, so the refused leg
// offers its Close in the table and in the set's detail.
import QtQuick
import QtQml.Models
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs
import "window"

WindowPage {
    id: page
    width: 1280
    tab: 0

    readonly property var home: TabModels.homeCloseRefused(page)
    readonly property bool settled: home.HasSelectedSet
    function followLanguage() {
        if (AppSettings.LanguageCode === "zh")
            home.Settings.UseChineseCommand.Execute(undefined)
        else
            home.Settings.UseEnglishCommand.Execute(undefined)
    }
    readonly property string language: AppSettings.LanguageCode
    onLanguageChanged: followLanguage()
    Component.onCompleted: followLanguage()

    // The first set, once read, is opened and selected as a click on its row does.
    Instantiator {
        model: page.home.Sets
        delegate: QtObject {
            required property int index
            required property var row
            Component.onCompleted: {
                if (index === 0 && !page.home.HasSelectedSet)
                    page.home.ToggleSetCommand.Execute(row)
            }
        }
    }

    VorerevTerminalPreview {
        anchors.fill: parent
        viewModel: page.home
    }
}
