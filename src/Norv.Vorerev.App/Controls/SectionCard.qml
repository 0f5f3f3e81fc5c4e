import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A titled card with a body, optionally collapsible through an icon button in its title row.
// The button runs `toggleCommand`, which flips `isExpanded` only while `collapsible`.
Item {
    id: root

    property string title: ""
    property Item bodyContent: null
    property bool collapsible: false
    property bool isExpanded: true

    readonly property string toggleIcon: isExpanded ? "ChevronUp" : "ChevronDown"
    readonly property var toggleCommand: commandHolder.command

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    SectionCardCommand {
        id: commandHolder
        onToggleRequested: {
            if (root.collapsible)
                root.isExpanded = !root.isExpanded
        }
    }

    NorvBorder {
        id: card
        objectName: "SectionCardFrame"
        styleClasses: ["surfaceCard"]
        padding: ({ left: 16, top: 16, right: 16, bottom: 16 })
        anchors.fill: parent
        implicitWidth: column.implicitWidth + 32
        implicitHeight: column.implicitHeight + 32

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 12

            RowLayout {
                Layout.fillWidth: true

                NorvText {
                    objectName: "SectionTitle"
                    styleClasses: ["sectionTitle"]
                    text: root.title
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }

                NorvButton {
                    objectName: "CollapseButton"
                    styleClasses: ["icon"]
                    visible: root.collapsible
                    command: root.toggleCommand
                    Layout.alignment: Qt.AlignVCenter

                    contentItem: Item {
                        implicitWidth: 20
                        implicitHeight: 20
                        Glyph {
                            objectName: "CollapseGlyph"
                            anchors.centerIn: parent
                            name: root.toggleIcon
                            size: 20
                            color: Theme.NorvMutedBrush
                        }
                    }
                }
            }

            SlotHolder {
                objectName: "SectionBody"
                item: root.bodyContent
                visible: root.isExpanded && root.bodyContent !== null
                Layout.fillWidth: true
            }
        }
    }
}
