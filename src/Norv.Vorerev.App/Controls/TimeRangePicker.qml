import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A window of whole hours [start, end): caption with the UTC offset chip, start and end
// drop-downs and a strip of 24 cells lit inside the window. Equal hours mean the whole day; a
// start after the end wraps past midnight. The picker converts nothing: a host that reads the
// hours in another zone sets its own `timeZoneLabel`.
Item {
    id: root

    property string label: "ALLOWED HOURS"
    property var hint: null
    property string timeZoneLabel: TimeRangePickerZone.localOffsetLabel
    property int startHour: 0
    property int endHour: 0

    readonly property var hourOptions: cells.HourOptions
    readonly property var hourCells: cells.HourCells
    readonly property bool hasHint: hint !== null && hint !== undefined && String(hint) !== ""

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    TimeRangePickerCells {
        id: cells
        startHour: root.startHour
        endHour: root.endHour
        activeColor: ThemeKeys.colorOr("NorvAccentBrush", "#18A866")
        inactiveColor: ThemeKeys.colorOr("NorvStrongBorderBrush", "#D1DED5")
    }

    component HourCombo: NorvComboBox {
        id: combo
        styleClasses: ["formSelect", "timeCombo"]
        // The picker's own rules over the shared select look, in their order.
        implicitWidth: 110
        implicitHeight: 32
        leftPadding: 10
        topPadding: 0
        bottomPadding: 0
        backgroundColor: Theme.NorvPanelAltBgBrush
        borderBrush: Theme.NorvBorderBrush
        foreground: Theme.NorvTextBrush
        // Straight to the frame: the select's own fill fades from its first value.
        frameBackground: isPointerOver ? Theme.NorvControlHoverBrush : Theme.NorvPanelAltBgBrush
        frameBorderBrush: Theme.NorvBorderBrush
        cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
        fontFamily: ControlFonts.monoFamily
        fontSize: 13
        fontWeight: Font.DemiBold
        Layout.preferredWidth: 110
        Layout.preferredHeight: 32
    }

    Rectangle {
        id: frame
        objectName: "PickerFrame"

        anchors.fill: parent
        implicitWidth: column.implicitWidth + 2 * (14 + border.width)
        implicitHeight: column.implicitHeight + 2 * (12 + border.width)
        radius: 8
        border.width: 1
        border.color: Theme.NorvBorderBrush
        color: Theme.NorvControlBgBrush

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.leftMargin: 14 + frame.border.width
            anchors.rightMargin: 14 + frame.border.width
            anchors.topMargin: 12 + frame.border.width
            anchors.bottomMargin: 12 + frame.border.width
            spacing: 8

            RowLayout {
                spacing: 6

                Text {
                    objectName: "PickerLabel"
                    text: root.label
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 0.8
                    color: Theme.NorvMutedBrush
                    Layout.alignment: Qt.AlignVCenter
                }

                Rectangle {
                    objectName: "ZoneChip"
                    implicitWidth: zoneText.implicitWidth + 2 * (5 + border.width)
                    implicitHeight: zoneText.implicitHeight + 2 * (1 + border.width)
                    radius: 3
                    border.width: 1
                    border.color: Theme.NorvBorderBrush
                    color: Theme.NorvAppBgBrush
                    Layout.alignment: Qt.AlignVCenter

                    Text {
                        id: zoneText
                        objectName: "ZoneText"
                        anchors.centerIn: parent
                        text: root.timeZoneLabel
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.4
                        color: Theme.NorvMuted2Brush
                    }
                }
            }

            RowLayout {
                spacing: 10

                HourCombo {
                    objectName: "StartCombo"
                    model: cells.HourOptions
                    currentIndex: root.startHour
                    onActivated: (index) => root.startHour = index
                }

                Text {
                    text: "\u2013"
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.NorvMutedBrush
                    Layout.alignment: Qt.AlignVCenter
                }

                HourCombo {
                    objectName: "EndCombo"
                    model: cells.HourOptions
                    currentIndex: root.endHour
                    onActivated: (index) => root.endHour = index
                }
            }

            Row {
                id: strip
                objectName: "HourStrip"
                Layout.fillWidth: true
                Layout.preferredHeight: 6

                Repeater {
                    model: cells.HourCells
                    delegate: Item {
                        required property var modelData
                        width: strip.width / 24
                        height: 6
                        Rectangle {
                            objectName: "HourCell" + parent.modelData.Hour
                            anchors.fill: parent
                            anchors.leftMargin: 1
                            anchors.rightMargin: 1
                            radius: 2
                            color: parent.modelData.Brush
                        }
                    }
                }
            }

            Text {
                objectName: "PickerHint"
                visible: root.hasHint
                text: root.hasHint ? String(root.hint) : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 11
                lineHeightMode: Text.FixedHeight
                lineHeight: 15
                color: Theme.NorvMutedBrush
                Layout.fillWidth: true
            }
        }
    }
}
