import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A header row (chevron, badge, title, hint) that shows or hides a body. A press on the header
// flips it and is taken; the chevron turns over as it opens.
Item {
    id: root

    property string title: ""
    property var hint: null
    property string badgeText: "ADVANCED"
    property bool isExpanded: false
    property Item bodyContent: null

    readonly property bool hasHint: hint !== null && hint !== undefined && String(hint) !== ""
    readonly property var styleClasses: isExpanded ? [":expanded"] : []

    // After every flip made by a press on the header; never when the host sets `isExpanded`.
    signal expandedChanged()

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: header
            objectName: "Header"
            // Transparent, not absent, so the whole row takes presses.
            color: Qt.rgba(1, 1, 1, 0)
            implicitWidth: headerRow.implicitWidth
            implicitHeight: headerRow.implicitHeight + 16
            Layout.fillWidth: true

            HoverHandler { cursorShape: Qt.PointingHandCursor }

            MouseArea {
                objectName: "HeaderPressArea"
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onPressed: (mouse) => {
                    root.isExpanded = !root.isExpanded
                    root.expandedChanged()
                    mouse.accepted = true
                }
            }

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 8

                Glyph {
                    id: chevron
                    objectName: "Chevron"
                    name: "ChevronDown"
                    size: 16
                    color: Theme.NorvMutedBrush
                    transformOrigin: Item.Center
                    rotation: root.isExpanded ? 180 : 0
                    Layout.alignment: Qt.AlignVCenter

                    Behavior on rotation {
                        RotationAnimation { duration: 180; easing.type: Easing.InOutCubic }
                    }
                }

                Rectangle {
                    objectName: "Badge"
                    implicitWidth: badgeLabel.implicitWidth + 2 * (5 + border.width)
                    implicitHeight: badgeLabel.implicitHeight + 2 * (1 + border.width)
                    radius: 3
                    border.width: 1
                    border.color: Theme.NorvBorderBrush
                    color: Theme.NorvAppBgBrush
                    Layout.alignment: Qt.AlignVCenter

                    Text {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: root.badgeText
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.4
                        color: Theme.NorvMuted2Brush
                    }
                }

                Text {
                    objectName: "ExpanderTitle"
                    text: root.title
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.4
                    color: Theme.NorvSubtleBrush
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }

                Text {
                    objectName: "ExpanderHint"
                    visible: root.hasHint
                    text: root.hasHint ? String(root.hint) : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                    Layout.alignment: Qt.AlignVCenter
                }
            }
        }

        Rectangle {
            objectName: "Divider"
            visible: root.isExpanded
            implicitHeight: 1
            color: Theme.NorvBorderBrush
            Layout.fillWidth: true
            Layout.bottomMargin: 12
        }

        SlotHolder {
            objectName: "BodySlot"
            item: root.bodyContent
            visible: root.isExpanded && root.bodyContent !== null
            Layout.fillWidth: true
        }
    }
}
