import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The title strip of the design-preview windows: "NORV · <title>", centred in a strip 36 high
// that moves the window when dragged. Hidden when made; a hidden bar takes no room in a layout.
Item {
    id: root

    property string title: "Vorerev Terminal"

    visible: false
    implicitHeight: 36
    Layout.preferredHeight: visible ? 36 : 0

    Rectangle {
        id: strip
        objectName: "TitleBarBorder"
        anchors.fill: parent
        color: Theme.NorvTitlebarBrush

        Rectangle {
            objectName: "TitleBarBottomBorder"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.NorvGlassBorderBrush
        }

        DragHandler {
            target: null
            onActiveChanged: {
                if (active && root.Window.window)
                    root.Window.window.startSystemMove()
            }
        }

        // Three columns 80, the rest, 80; the outer ones stay empty.
        Item {
            anchors.fill: parent
            anchors.leftMargin: 80
            anchors.rightMargin: 80

            Row {
                objectName: "TitleRow"
                anchors.centerIn: parent
                spacing: 0

                Text {
                    objectName: "ProductName"
                    text: "NORV"
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.NorvInk2Brush
                    anchors.verticalCenter: parent.verticalCenter
                }
                Item {
                    width: separator.implicitWidth + 12
                    height: separator.implicitHeight
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        id: separator
                        objectName: "Separator"
                        x: 6
                        text: " · "
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: Theme.NorvMuted2Brush
                    }
                }
                Text {
                    objectName: "WindowTitle"
                    text: root.title
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.NorvInk2Brush
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
