// The Home tab in a 960x640 window scrolled to its end, over its design-time model: the selected account's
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
        id: view
        anchors.fill: parent
        viewModel: page.home
    }
    // The sets and the set detail below the account panel, as the window's scroll bar shows them.
    function findChild(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === name)
                return child
            const found = findChild(child, name)
            if (found)
                return found
        }
        return null
    }
    readonly property var scroller: findChild(view, "MainScroll")
    readonly property bool settled: scroller !== null && scroller.overflows && scroller.atYEnd
    Binding {
        when: page.scroller !== null
        target: page.scroller
        property: "contentY"
        value: page.scroller ? Math.max(0, page.scroller.contentHeight - page.scroller.height) : 0
    }
}
