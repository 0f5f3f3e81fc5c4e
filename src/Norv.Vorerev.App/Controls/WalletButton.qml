import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The signed-in user's pill in the header: a gold avatar and the short address. A press with
// any button anywhere on the pill opens the menu below it (identity and sign-out); the menu
// takes focus and closes on a press outside it. A menu entry closes the menu first and then
// runs its command, only when the command can run.
Item {
    id: root

    property string shortAddress: "0x71C7...976F"
    property string longAddress: "0x71C7656EC7ab88b098defB751B7401B5f6d8976F"
    property string nanoIdLine: "id · n7Kp2xQa9L"
    property string signOutCaption: "Sign out"
    property var signOutCommand: null
    readonly property alias menu: flyout

    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight

    function hideOwningFlyout() {
        flyout.close()
    }
    function executeMenuCommand(command) {
        hideOwningFlyout()
        if (command && command.CanExecute(undefined))
            command.Execute(undefined)
    }

    Rectangle {
        id: pill
        objectName: "WalletPill"

        property var styleClasses: ["walletPill"]
        readonly property bool isPointerOver: pillHover.hovered

        anchors.fill: parent
        implicitHeight: 32
        implicitWidth: pillContent.implicitWidth + 4 + 12
        radius: height / 2
        color: Theme.NorvControlBgBrush
        border.width: 1
        border.color: isPointerOver ? Theme.NorvGlassBorderStrongBrush : Theme.NorvGlassBorderBrush

        HoverHandler {
            id: pillHover
            cursorShape: Qt.PointingHandCursor
        }
        // Any button, on the avatar as anywhere else on the pill, opens the menu at the pill.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onPressed: (mouse) => {
                flyout.open()
                mouse.accepted = true
            }
        }

        RowLayout {
            id: pillContent
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 12
            spacing: 8

            AvatarDisc {
                objectName: "PillAvatar"
                diameter: 24
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                objectName: "ShortAddress"
                text: root.shortAddress
                textFormat: Text.PlainText
                elide: Text.ElideNone
                font.family: ControlFonts.monoFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.NorvTextBrush
                Layout.alignment: Qt.AlignVCenter
            }
        }
    }

    B.Popup {
        id: flyout
        objectName: "WalletMenu"

        parent: pill
        x: pill.width - width
        y: pill.height + 8
        width: 296
        padding: 6
        focus: true
        modal: false
        closePolicy: B.Popup.CloseOnPressOutside | B.Popup.CloseOnEscape

        background: Rectangle {
            objectName: "WalletMenuFrame"
            color: Theme.NorvPopoverBgBrush
            border.width: 1
            border.color: Theme.NorvGlassBorderStrongBrush
            radius: 12
        }

        contentItem: ColumnLayout {
            spacing: 0

            RowLayout {
                objectName: "Identity"
                Layout.margins: 10
                Layout.fillWidth: true
                spacing: 10

                AvatarDisc {
                    objectName: "MenuAvatar"
                    diameter: 36
                    Layout.alignment: Qt.AlignVCenter
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter

                    Text {
                        objectName: "LongAddress"
                        text: root.longAddress
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.NorvTextBrush
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "NanoIdLine"
                        text: root.nanoIdLine
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.2
                        color: Theme.NorvMutedBrush
                        Layout.fillWidth: true
                    }
                }
            }

            Rectangle {
                objectName: "MenuDivider"
                property var styleClasses: ["wmDivider"]
                implicitHeight: 1
                color: Theme.NorvGlassBorderBrush
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                Layout.topMargin: 2
                Layout.bottomMargin: 2
            }

            Rectangle {
                id: signOut
                objectName: "SignOutItem"

                property var styleClasses: ["wmItem", "wmDanger"]
                readonly property bool isPointerOver: signOutHover.hovered

                implicitHeight: signOutContent.implicitHeight + 18
                radius: 7
                // The danger row's hover rule comes after the plain item's, so it wins.
                color: isPointerOver ? Theme.NorvDangerSoftBrush : "#00FFFFFF"
                Layout.fillWidth: true

                HoverHandler {
                    id: signOutHover
                    cursorShape: Qt.PointingHandCursor
                }
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onPressed: (mouse) => {
                        root.executeMenuCommand(root.signOutCommand)
                        mouse.accepted = true
                    }
                }

                Row {
                    id: signOutContent
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10

                    Glyph {
                        objectName: "SignOutIcon"
                        name: "ExitToApp"
                        size: 14
                        color: Theme.NorvDangerBrush
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "SignOutCaption"
                        text: root.signOutCaption
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 13
                        color: Theme.NorvDangerBrush
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    // A gold disc with a diagonal gradient from its top-left to its bottom-right corner.
    component AvatarDisc: Item {
        id: disc

        property real diameter: 24

        implicitWidth: diameter
        implicitHeight: diameter

        ShapeHost {
            anchors.fill: parent
            sourceComponent: Shape {
                layer.enabled: true
                layer.samples: 4
                ShapePath {
                    strokeWidth: -1
                    fillGradient: LinearGradient {
                        x1: 0; y1: 0
                        x2: disc.diameter; y2: disc.diameter
                        GradientStop { position: 0; color: "#B08842" }
                        GradientStop { position: 0.7; color: "#E9BE65" }
                        GradientStop { position: 1; color: "#F6D990" }
                    }
                    PathSvg {
                        path: "M0," + disc.diameter / 2 + " a" + disc.diameter / 2 + "," + disc.diameter / 2
                              + " 0 1 0 " + disc.diameter + ",0 a" + disc.diameter / 2 + "," + disc.diameter / 2
                              + " 0 1 0 " + (-disc.diameter) + ",0 z"
                    }
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: disc.diameter / 2
            color: "transparent"
            border.width: 1
            border.color: Theme.NorvGlassBorderBrush
        }
    }
}
