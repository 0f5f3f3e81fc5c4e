import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 500
    height: 600

    TestCase {
        id: testCase
        name: "TimeRangePicker"
        when: windowShown

        Component {
            id: pickerComponent
            TimeRangePicker { width: 420 }
        }

        function settle(item) {
            UiTest.render(item)
        }

        function cleanup() {
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }

        function activeHours(picker) {
            const hours = []
            for (let hour = 0; hour < 24; ++hour) {
                const cell = findChild(picker, "HourCell" + hour)
                if (Qt.colorEqual(cell.color, Theme.NorvAccentBrush))
                    hours.push(hour)
                else
                    verify(Qt.colorEqual(cell.color, Theme.NorvStrongBorderBrush), "cell " + hour)
            }
            return hours
        }

        function pick(picker, comboName, index) {
            const combo = findChild(picker, comboName)
            mouseClick(combo)
            tryVerify(() => combo.popup.opened, 60000)
            const list = combo.popup.contentItem
            list.positionViewAtIndex(index, ListView.Center)
            const row = list.itemAtIndex(index)
            verify(row !== null)
            mouseClick(row)
            tryVerify(() => !combo.popup.visible, 60000)
        }

        function test_aNewPickerLightsTheWholeDay() {
            const picker = createTemporaryObject(pickerComponent, scene)
            settle(picker)
            compare(activeHours(picker).length, 24)
            compare(findChild(picker, "ZoneText").text, TimeRangePickerZone.localOffsetLabel)
            verify(!findChild(picker, "PickerHint").visible)
            compare(picker.hourOptions[0], "00:00")
            compare(picker.hourOptions[23], "23:00")
        }

        function test_choosingHoursInBothDropDownsWritesThemBackAndRecolours() {
            const picker = createTemporaryObject(pickerComponent, scene)
            settle(picker)
            pick(picker, "StartCombo", 9)
            compare(picker.startHour, 9)
            // 9 to 0 wraps: 9 to 23.
            compare(activeHours(picker), [9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23])
            pick(picker, "EndCombo", 17)
            compare(picker.endHour, 17)
            compare(activeHours(picker), [9, 10, 11, 12, 13, 14, 15, 16])
            compare(findChild(picker, "StartCombo").displayText, "09:00")
            compare(findChild(picker, "EndCombo").displayText, "17:00")
        }

        function test_hostHoursBeyondTheDayAreClampedForTheStripOnly() {
            const picker = createTemporaryObject(pickerComponent, scene, { startHour: 30, endHour: 0 })
            settle(picker)
            compare(activeHours(picker), [23])
            compare(picker.startHour, 30)
            picker.startHour = 22
            picker.endHour = 6
            compare(activeHours(picker), [0, 1, 2, 3, 4, 5, 22, 23])
            compare(findChild(picker, "StartCombo").currentIndex, 22)
        }

        function test_cellsTakeTheThemeColoursAndFollowASwitch() {
            const picker = createTemporaryObject(pickerComponent, scene, { startHour: 9, endHour: 17 })
            settle(picker)
            const on = findChild(picker, "HourCell9")
            const off = findChild(picker, "HourCell17")
            verify(Qt.colorEqual(on.color, Theme.NorvAccentBrush))
            const lightOff = String(off.color)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            verify(Qt.colorEqual(on.color, Theme.NorvAccentBrush))
            verify(Qt.colorEqual(off.color, Theme.NorvStrongBorderBrush))
            verify(!Qt.colorEqual(off.color, lightOff))
        }

        function test_hostLabelAndHint() {
            const picker = createTemporaryObject(pickerComponent, scene, { timeZoneLabel: "UTC", hint: "Trading hours in UTC" })
            settle(picker)
            compare(findChild(picker, "ZoneText").text, "UTC")
            verify(findChild(picker, "PickerHint").visible)
            picker.hint = ""
            verify(!findChild(picker, "PickerHint").visible)
        }
    }
}
