import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A row of equal-width option cards of one height (the tallest card's), one per RadioOption
// in `options`; every option whose key equals `selectedKey` (ordinal comparison) shows the
// selected look. A press on a card sets `selectedKey` to its key and raises
// `selectionChanged`, also when it was selected already; the press is not taken. Options
// added to or removed from the list later are kept in step too.
Item {
    id: root

    default property list<RadioOption> options
    property string selectedKey: ""

    // After a press on a card; never when the host sets `selectedKey`.
    signal selectionChanged()

    // Bumped as the Repeater's cards arrive: built asynchronously (a screen loaded in the
    // background), the count is set before the cards exist, so it alone would leave both sizes
    // at 0 and the cards drawn over each other.
    property int cardsMade: 0

    readonly property real tallestCard: {
        let tallest = 0
        void cardsMade
        for (let i = 0; i < strip.count; ++i) {
            const card = strip.itemAt(i)
            if (card)
                tallest = Math.max(tallest, card.naturalHeight)
        }
        return tallest
    }

    function syncOptionSelectedFlags() {
        const key = selectedKey
        for (let i = 0; i < options.length; ++i)
            options[i].isSelected = options[i].key === key
    }

    onSelectedKeyChanged: syncOptionSelectedFlags()
    onOptionsChanged: syncOptionSelectedFlags()
    Component.onCompleted: syncOptionSelectedFlags()

    readonly property real widestCard: {
        let widest = 0
        void cardsMade
        for (let i = 0; i < strip.count; ++i) {
            const card = strip.itemAt(i)
            if (card)
                widest = Math.max(widest, card.naturalWidth)
        }
        return widest
    }

    implicitWidth: widestCard * strip.count
    implicitHeight: tallestCard

    // Equal shares of the row by hand: a uniform layout cell is not in this Qt.
    Row {
        id: row
        objectName: "Strip"
        anchors.fill: parent
        spacing: 0

        Repeater {
            id: strip
            model: root.options
            onItemAdded: root.cardsMade += 1
            onItemRemoved: root.cardsMade += 1

            delegate: Item {
                id: slot

                required property var modelData
                readonly property RadioOption option: modelData
                readonly property real naturalHeight: card.implicitHeight + 8
                readonly property real naturalWidth: card.implicitWidth + 8

                width: row.width / Math.max(1, strip.count)
                height: root.tallestCard

                // A card made for an option added later starts in step with the key.
                Component.onCompleted: {
                    if (option)
                        option.isSelected = option.key === root.selectedKey
                }

                Connections {
                    target: slot.option
                    function onKeyChanged() { slot.option.isSelected = slot.option.key === root.selectedKey }
                }

                Rectangle {
                    id: card
                    objectName: "RadioCard"

                    readonly property string tag: slot.option ? slot.option.key : ""
                    readonly property bool isOn: slot.option !== null && slot.option.isSelected
                    readonly property bool isPointerOver: cardHover.hovered
                    readonly property var styleClasses: isOn ? ["dirCard", "on"] : ["dirCard"]

                    anchors.fill: parent
                    anchors.margins: 4
                    implicitWidth: content.implicitWidth + 2 * (14 + border.width)
                    implicitHeight: content.implicitHeight + 2 * (12 + border.width)
                    radius: 8
                    border.width: 1
                    // In table order: hover, then `on` over it.
                    border.color: isOn ? Theme.NorvAccentBrush
                                : isPointerOver ? Theme.NorvStrongBorderBrush
                                : Theme.NorvBorderBrush
                    color: isOn ? Theme.NorvAccentSoftBrush : Theme.NorvControlBgBrush

                    HoverHandler {
                        id: cardHover
                        cursorShape: Qt.PointingHandCursor
                    }

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.AllButtons
                        onPressed: (mouse) => {
                            mouse.accepted = false
                            if (slot.option === null)
                                return
                            root.selectedKey = card.tag
                            // A key set to the one in force announces nothing; keep the flags in step anyway.
                            root.syncOptionSelectedFlags()
                            root.selectionChanged()
                        }
                    }

                    // Plain positioning, no layouts: a wrapped text's height follows the card's
                    // width, and layouts re-polishing on that change loop inside a scrolled page.
                    Item {
                        id: content
                        anchors.fill: parent
                        anchors.leftMargin: 14 + card.border.width
                        anchors.rightMargin: 14 + card.border.width
                        anchors.topMargin: 12 + card.border.width
                        anchors.bottomMargin: 12 + card.border.width
                        implicitWidth: texts.x + Math.max(label.implicitWidth,
                                                          description.visible ? description.implicitWidth : 0)
                        implicitHeight: Math.max(dot.y + dot.height, texts.implicitHeight)

                        Item {
                            id: dot
                            y: 1
                            width: 16
                            height: 16

                            Rectangle {
                                objectName: "RadioOuter"
                                anchors.fill: parent
                                radius: 8
                                border.width: 2
                                border.color: card.isOn ? Theme.NorvAccentBrush : Theme.NorvStrongBorderBrush
                                color: Theme.NorvAppBgBrush
                            }
                            Rectangle {
                                objectName: "RadioInner"
                                anchors.centerIn: parent
                                width: 8
                                height: 8
                                radius: 4
                                color: Theme.NorvAccentBrush
                                visible: card.isOn
                            }
                        }

                        Item {
                            id: texts
                            x: dot.width + 10
                            width: Math.max(0, content.width - x)
                            implicitHeight: description.visible ? description.y + description.height
                                                                : label.height

                            Text {
                                id: label
                                objectName: "RadioLabel"
                                width: texts.width
                                text: slot.option ? slot.option.label : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: Theme.NorvTextBrush
                                wrapMode: Text.Wrap
                            }
                            Text {
                                id: description
                                objectName: "RadioDescription"
                                y: label.height + 2
                                width: texts.width
                                visible: slot.option !== null && slot.option.description !== ""
                                text: slot.option ? slot.option.description : ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 11
                                lineHeightMode: Text.FixedHeight
                                lineHeight: 15
                                color: Theme.NorvMutedBrush
                            }
                        }
                    }
                }
            }
        }
    }
}
