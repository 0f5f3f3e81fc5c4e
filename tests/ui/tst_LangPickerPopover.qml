import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Controls

Item {
    id: scene
    width: 600
    height: 400

    Component {
        id: pickerComponent
        LangPickerPopover { x: 400; y: 20 }
    }
    Component {
        id: commandComponent
        CountingCommand {}
    }

    TestCase {
        id: testCase
        name: "LangPickerPopover"
        when: windowShown

        function makePicker(properties) {
            const picker = createTemporaryObject(pickerComponent, scene, properties || {})
            verify(picker)
            UiTest.render(picker)
            return picker
        }
        function row(picker, name) {
            return findChild(picker.popup.contentItem, name)
        }
        function isOn(item) {
            return item.styleClasses.indexOf("on") >= 0
        }
        function openMenu(picker) {
            mouseClick(findChild(picker, "LangTrigger"))
            tryCompare(picker.popup, "opened", true, 60000)
        }

        function test_defaultsHighlightEnglishAndReadLanguage() {
            const picker = makePicker()
            verify(picker.isEnglishSelected)
            verify(!picker.isChineseSelected)
            compare(findChild(picker, "LangTrigger").toolTip, "Language")
            openMenu(picker)
            compare(findChild(picker.popup.contentItem, "LangHeader").text, "Language")
            verify(isOn(row(picker, "EnglishRow")))
            verify(!isOn(row(picker, "ChineseRow")))
            verify(picker.popup.width >= 196)
            verify(!picker.popup.activeFocus)
        }

        function test_onlyTheExactCodesSelectARow_data() {
            return [
                { tag: "en", value: "en", en: true, zh: false },
                { tag: "zh", value: "zh", en: false, zh: true },
                { tag: "EN", value: "EN", en: false, zh: false },
                { tag: "en-US", value: "en-US", en: false, zh: false },
                { tag: "empty", value: "", en: false, zh: false },
                { tag: "none", value: null, en: false, zh: false },
            ]
        }
        function test_onlyTheExactCodesSelectARow(data) {
            const picker = makePicker({ selectedLanguage: data.value })
            openMenu(picker)
            compare(picker.isEnglishSelected, data.en)
            compare(picker.isChineseSelected, data.zh)
            compare(isOn(row(picker, "EnglishRow")), data.en)
            compare(isOn(row(picker, "ChineseRow")), data.zh)
            compare(findChild(row(picker, "EnglishRow"), "Tick").visible, data.en)
            compare(findChild(row(picker, "ChineseRow"), "Tick").visible, data.zh)
        }

        function test_theHighlightMovesWhileTheMenuIsOpen() {
            const picker = makePicker()
            openMenu(picker)
            picker.selectedLanguage = "zh"
            verify(picker.popup.opened)
            verify(!isOn(row(picker, "EnglishRow")))
            verify(isOn(row(picker, "ChineseRow")))
            verify(findChild(row(picker, "ChineseRow"), "Tick").visible)
            verify(!findChild(row(picker, "EnglishRow"), "Tick").visible)
            verify(Qt.colorEqual(row(picker, "ChineseRow").color, Theme.NorvControlBgBrush))
        }

        function test_aRowPressRunsItsCommandOnceAndKeepsTheMenuOpen() {
            const english = createTemporaryObject(commandComponent, testCase)
            const chinese = createTemporaryObject(commandComponent, testCase)
            const picker = makePicker({ englishCommand: english, chineseCommand: chinese })
            openMenu(picker)
            mousePress(row(picker, "ChineseRow"), 30, 10, Qt.RightButton)
            mouseRelease(row(picker, "ChineseRow"), 30, 10, Qt.RightButton)
            compare(chinese.count, 1)
            compare(english.count, 0)
            verify(picker.popup.opened)
            // The row of the language already selected runs its command again.
            mouseClick(row(picker, "EnglishRow"))
            compare(english.count, 1)
        }

        function test_aRefusedOrMissingCommandChangesNothing() {
            const chinese = createTemporaryObject(commandComponent, testCase)
            chinese.enabled = false
            const picker = makePicker({ selectedLanguage: "en", chineseCommand: chinese })
            openMenu(picker)
            mouseClick(row(picker, "ChineseRow"))
            mouseClick(row(picker, "EnglishRow"))
            compare(chinese.count, 0)
            verify(isOn(row(picker, "EnglishRow")))
            verify(!isOn(row(picker, "ChineseRow")))
            verify(picker.popup.opened)
        }

        function test_theMenuClosesWhenThePointerLeavesOrOnAPressOutside() {
            const picker = makePicker()
            openMenu(picker)
            const english = row(picker, "EnglishRow")
            const chinese = row(picker, "ChineseRow")
            const frame = picker.popup.background
            // Through the frame onto a row: the row shows the hover fill and the menu stays.
            mouseMove(frame, frame.width / 2, 3)
            mouseMove(chinese, 20, 10)
            verify(picker.popup.opened)
            verify(Qt.colorEqual(chinese.color, Theme.NorvControlBgBrush))
            mouseMove(english, 20, 10)
            verify(Qt.colorEqual(chinese.color, "#00FFFFFF"))
            // Within the band around the frame it stays.
            mouseMove(frame, frame.width + 10, frame.height / 2)
            verify(picker.popup.opened)
            mouseMove(scene, 20, 380)
            tryCompare(picker.popup, "opened", false, 60000)

            openMenu(picker)
            mouseClick(scene, 20, 380)
            tryCompare(picker.popup, "opened", false, 60000)
        }

        function test_languageSwitchThroughTheSettingsRelabelsAndMovesTheTick() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            const picker = makePicker()
            picker.selectedLanguage = Qt.binding(() => AppSettings.LanguageCode)
            picker.headerText = Qt.binding(() => AppSettings.LanguageLabel)
            picker.chineseCommand = AppSettings.UseChineseCommand
            openMenu(picker)
            mouseClick(row(picker, "ChineseRow"))
            compare(AppSettings.LanguageCode, "zh")
            compare(findChild(picker.popup.contentItem, "LangHeader").text, "语言")
            verify(isOn(row(picker, "ChineseRow")))
        }
    }
}
