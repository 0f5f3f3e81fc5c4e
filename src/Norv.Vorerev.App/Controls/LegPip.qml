import QtQuick
import QtQuick.Templates as T
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One account of a strategy by its initial: a rounded square (radius 4 at any size) with the
// letter in white on the account's colour. The letter takes the pip's own font size, 9 unless
// the caller sets another; the surrounding font size does not reach it.
T.Control {
    id: root

    property string text: ""
    property real diameter: 20
    // No fill while unset.
    property color pipBackground: "transparent"

    font.pixelSize: 9
    implicitWidth: root.diameter
    implicitHeight: root.diameter
    padding: 0

    // The control lays its content item out; the tile inside keeps the diameter.
    contentItem: Item {
        Rectangle {
            id: tile
            objectName: "Tile"

            width: root.diameter
            height: root.diameter
            radius: 4
            color: root.pipBackground
            border.width: 1
            border.color: Theme.NorvBorderBrush

            Text {
                objectName: "Letter"
                anchors.centerIn: parent
                text: root.text
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: root.font.pixelSize
                font.weight: Font.Black
                color: "#ffffffff"
            }
        }
    }
}
