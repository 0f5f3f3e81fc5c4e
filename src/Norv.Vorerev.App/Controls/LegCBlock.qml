import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The wizard's block for the optional event-driven leg C: a card whose check box shows whether
// leg C is used, and below it the leg C card while it is. A press of the left button on the
// card runs the wizard's ToggleLegCCommand and is taken; any other press is left to what lies
// beneath. The data context is `viewModel`, the wizard; anything else shows leg C off.
Item {
    id: root

    property var viewModel: null

    // A wizard carries UseLegC and its toggle command; anything else counts as none.
    readonly property bool isWizard: viewModel !== null && viewModel !== undefined
                                     && typeof viewModel.UseLegC === "boolean"
                                     && viewModel.ToggleLegCCommand !== undefined
    readonly property bool useLegC: isWizard && viewModel.UseLegC
    readonly property var texts: isWizard && viewModel.Settings ? viewModel.Settings : null
    // Bound to the theme, so a light/dark switch recolours the box as it does everything else.
    readonly property color checkBackground: useLegC ? ThemeKeys.colorOr("NorvAccentBrush", "#FF008000")
                                                     : ThemeKeys.colorOr("NorvWorkspaceBgBrush", "#FFFFFFFF")
    readonly property color checkBorder: useLegC ? ThemeKeys.colorOr("NorvAccentBrush", "#FF008000")
                                                 : ThemeKeys.colorOr("NorvStrongBorderBrush", "#FF808080")

    implicitWidth: 360
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 12

        Rectangle {
            id: toggleCard
            objectName: "ToggleCard"
            width: parent.width
            implicitHeight: cardRow.implicitHeight + 2 * (10 + border.width)
            height: implicitHeight
            radius: 8
            color: Theme.NorvWorkspaceBgBrush
            border.width: 1
            border.color: Theme.NorvBorderBrush

            MouseArea {
                objectName: "ToggleArea"
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                cursorShape: Qt.PointingHandCursor
                onPressed: function(mouse) {
                    const command = root.isWizard ? root.viewModel.ToggleLegCCommand : null
                    if (mouse.button === Qt.LeftButton && command && command.CanExecute(undefined)) {
                        command.Execute(undefined)
                        mouse.accepted = true
                    } else {
                        mouse.accepted = false
                    }
                }
            }

            Row {
                id: cardRow
                x: 14 + toggleCard.border.width
                y: 10 + toggleCard.border.width
                width: toggleCard.width - 2 * x
                spacing: 12

                Rectangle {
                    objectName: "CheckBox"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    radius: 4
                    border.width: 2
                    color: root.checkBackground
                    border.color: root.checkBorder
                    Glyph {
                        objectName: "CheckMark"
                        anchors.centerIn: parent
                        visible: root.useLegC
                        name: "Check"
                        size: 12
                        color: "#FFFFFFFF"
                    }
                }
                Column {
                    width: cardRow.width - 18 - cardRow.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Row {
                        spacing: 6
                        Text {
                            objectName: "CardTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.texts ? root.texts.LegBackupCardTitle : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.NorvTextBrush
                        }
                        Pill {
                            objectName: "OptionalChip"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.texts ? root.texts.LegBackupOptionalChip : ""
                        }
                    }
                    Text {
                        objectName: "CardDescription"
                        width: parent.width
                        text: root.texts ? root.texts.LegBackupCardDescription : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 17
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 12
                        color: Theme.NorvMutedBrush
                    }
                }
            }
        }

        Item {
            objectName: "LegCHolder"
            width: parent.width
            visible: root.useLegC
            height: visible ? legC.implicitHeight : 0
            LegConfigSlot {
                id: legC
                objectName: "LegCSlot"
                width: parent.width
                row: root.isWizard ? root.viewModel.LegC : null
                role: 3
            }
        }
    }
}
