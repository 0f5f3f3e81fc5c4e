import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A clickable card with a caption, an optional helper line and a switch; while on, the child
// content shows inside the card. A press anywhere on the card flips the switch, except inside
// the shown child content; the press is never taken, so the host still sees it, and an item
// of the child content that takes its own press (a button, a text box) keeps it.
Item {
    id: root

    property string label: ""
    property var helperText: null
    property bool isToggled: false
    property Item childContent: null

    readonly property bool isChildSlotVisible: isToggled && childContent !== null
    readonly property bool hasHelperText: helperText !== null && helperText !== undefined && String(helperText) !== ""
    readonly property var styleClasses: isToggled ? [":checked"] : []

    // After every flip made by a press; never when the host sets `isToggled`.
    signal toggleChanged()

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    Rectangle {
        id: card
        objectName: "Card"

        readonly property bool isPointerOver: cardHover.hovered

        anchors.fill: parent
        implicitWidth: column.implicitWidth + 2 * (14 + border.width)
        implicitHeight: column.implicitHeight + 2 * (12 + border.width)
        radius: 8
        border.width: 1
        // In table order: hover over the plain border, the checked accent over both.
        border.color: root.isToggled ? Theme.NorvAccentBrush
                    : isPointerOver ? Theme.NorvStrongBorderBrush
                    : Theme.NorvBorderBrush
        color: Theme.NorvControlBgBrush

        HoverHandler {
            id: cardHover
            cursorShape: Qt.PointingHandCursor
        }

        // Below the content, so an item of the child content that takes a press keeps it.
        MouseArea {
            id: pressArea
            objectName: "CardPressArea"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onPressed: (mouse) => {
                mouse.accepted = false
                if (childSlot.visible) {
                    const inSlot = childSlot.mapFromItem(pressArea, mouse.x, mouse.y)
                    if (childSlot.contains(inSlot))
                        return
                }
                root.isToggled = !root.isToggled
                root.toggleChanged()
            }
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.leftMargin: 14 + card.border.width
            anchors.rightMargin: 14 + card.border.width
            anchors.topMargin: 12 + card.border.width
            anchors.bottomMargin: 12 + card.border.width
            spacing: 10

            RowLayout {
                spacing: 12
                Layout.fillWidth: true

                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true

                    Text {
                        objectName: "ToggleLabel"
                        text: root.label
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.NorvTextBrush
                        Layout.fillWidth: true
                    }

                    Text {
                        objectName: "ToggleHelper"
                        visible: root.hasHelperText
                        text: root.hasHelperText ? String(root.helperText) : ""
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

                Rectangle {
                    id: track
                    objectName: "Track"
                    implicitWidth: 36
                    implicitHeight: 20
                    radius: 10
                    color: root.isToggled ? Theme.NorvAccentBrush : Theme.NorvStrongBorderBrush
                    Layout.alignment: Qt.AlignVCenter

                    Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.Linear } }

                    Rectangle {
                        objectName: "Thumb"
                        width: 16
                        height: 16
                        radius: 8
                        anchors.verticalCenter: parent.verticalCenter
                        // Jumps across without animation; only the track fades.
                        x: root.isToggled ? track.width - width - 2 : 2
                        color: "#FFFFFF"
                        border.width: 1
                        border.color: Theme.NorvStrongBorderBrush
                    }
                }
            }

            SlotHolder {
                id: childSlot
                objectName: "ChildSlot"
                item: root.childContent
                visible: root.isChildSlotVisible
                Layout.fillWidth: true
                // A child whose natural width is more than the card's is held to the card's width, so
                // a long hint wraps inside the card instead of running past it.
                implicitWidth: root.childContent ? root.childContent.implicitWidth : 0
                Binding {
                    target: root.childContent
                    property: "width"
                    value: childSlot.width
                    when: root.childContent !== null && childSlot.width > 0
                          && root.childContent.implicitWidth > childSlot.width
                }
            }
        }
    }
}
