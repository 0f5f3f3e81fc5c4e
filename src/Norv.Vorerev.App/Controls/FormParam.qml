import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A framed form field: caption with an optional unit tag, the input control and an optional
// help line.
Item {
    id: root

    property string label: ""
    property var unit: null
    property var hint: null
    property Item fieldContent: null

    readonly property bool hasUnit: unit !== null && unit !== undefined && String(unit) !== ""
    readonly property bool hasHint: hint !== null && hint !== undefined && String(hint) !== ""

    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    Rectangle {
        id: frame
        objectName: "FormFrame"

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
            spacing: 6

            RowLayout {
                spacing: 6

                Text {
                    objectName: "FormLabel"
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
                    objectName: "UnitTag"
                    visible: root.hasUnit
                    implicitWidth: unitText.implicitWidth + 2 * (5 + border.width)
                    implicitHeight: unitText.implicitHeight + 2 * (1 + border.width)
                    radius: 3
                    border.width: 1
                    border.color: Theme.NorvBorderBrush
                    color: Theme.NorvAppBgBrush
                    Layout.alignment: Qt.AlignVCenter

                    Text {
                        id: unitText
                        anchors.centerIn: parent
                        text: root.hasUnit ? String(root.unit) : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.4
                        color: Theme.NorvMuted2Brush
                    }
                }
            }

            SlotHolder {
                objectName: "FieldContent"
                item: root.fieldContent
                Layout.fillWidth: true
            }

            Text {
                objectName: "FormHint"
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
