import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Controls

// A labelled control takes its captions from its view model's settings object, else from the
// controls' fallback object.
Item {
    id: scene
    width: 400
    height: 300

    Component {
        id: labelledComponent
        Item {
            id: labelled
            property QtObject viewModel: null
            readonly property alias labels: source
            width: 200
            height: 20
            LabelSource { id: source; viewModel: labelled.viewModel }
            Text { objectName: "Caption"; text: source.settings.NavAccounts }
        }
    }
    Component {
        id: viewModelComponent
        ScreenViewModel {}
    }

    // A real click switches the application's language, as the header's picker does.
    Row {
        id: switches
        y: 250
        NorvButton { id: english; objectName: "English"; text: "EN"; command: AppSettings.UseEnglishCommand }
        NorvButton { id: chinese; objectName: "Chinese"; text: "ZH"; command: AppSettings.UseChineseCommand }
    }
    Item { id: otherParent; x: 200; width: 200; height: 100 }

    TestCase {
        id: testCase
        name: "LabelSource"
        when: windowShown

    function caption(item) {
        return findChild(item, "Caption").text
    }
    function cleanup() {
        AppSettings.UseChineseCommand.Execute(undefined)
    }

    function test_labelsMoveFromTheFallbackToTheViewModelsLanguageAndFollowIt() {
        mouseClick(english)
        compare(AppSettings.LanguageCode, "en")
        const fallbackText = FallbackSettings.NavAccounts
        const labelled = createTemporaryObject(labelledComponent, scene)
        verify(labelled.labels.usesFallback)
        compare(caption(labelled), fallbackText)

        const viewModel = createTemporaryObject(viewModelComponent, scene)
        viewModel.Settings = AppSettings
        labelled.viewModel = viewModel
        verify(!labelled.labels.usesFallback)
        compare(caption(labelled), AppSettings.Translate("NavAccounts"))
        verify(caption(labelled) !== fallbackText)

        mouseClick(chinese)
        compare(AppSettings.LanguageCode, "zh")
        compare(caption(labelled), AppSettings.Translate("NavAccounts"))
        mouseClick(english)
        compare(caption(labelled), AppSettings.Translate("NavAccounts"))
        compare(FallbackSettings.NavAccounts, fallbackText)
    }

    function test_aReparentedControlKeepsFollowingSwitches() {
        const viewModel = createTemporaryObject(viewModelComponent, scene)
        viewModel.Settings = AppSettings
        const labelled = createTemporaryObject(labelledComponent, scene, { viewModel: viewModel })
        mouseClick(english)
        const englishText = caption(labelled)
        labelled.parent = null
        mouseClick(chinese)
        labelled.parent = otherParent
        compare(caption(labelled), AppSettings.Translate("NavAccounts"))
        verify(caption(labelled) !== englishText)
        mouseClick(english)
        compare(caption(labelled), englishText)
    }

    function test_twoControlsOnTheFallbackIgnoreTheApplicationsSwitch() {
        const first = createTemporaryObject(labelledComponent, scene)
        const second = createTemporaryObject(labelledComponent, scene, { y: 40 })
        const before = caption(first)
        compare(caption(second), before)
        mouseClick(english)
        mouseClick(chinese)
        mouseClick(english)
        compare(caption(first), before)
        compare(caption(second), before)
        compare(FallbackSettings.Language, 1)
    }

    function test_aViewModelWithoutSettingsGivesTheFallback() {
        mouseClick(english)
        const viewModel = createTemporaryObject(viewModelComponent, scene)
        const labelled = createTemporaryObject(labelledComponent, scene, { viewModel: viewModel })
        verify(labelled.labels.usesFallback)
        viewModel.Settings = AppSettings
        verify(!labelled.labels.usesFallback)
        viewModel.Settings = null
        verify(labelled.labels.usesFallback)
        compare(caption(labelled), FallbackSettings.NavAccounts)
    }
    }
}
