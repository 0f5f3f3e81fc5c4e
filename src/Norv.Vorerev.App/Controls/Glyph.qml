import QtQuick
import QtQuick.Shapes
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One glyph of the icon set, filled in one colour, `size` wide and high. An unknown name
// draws nothing.
Item {
    id: root

    property string name: ""
    property real size: 16
    property color color: Theme.NorvTextBrush

    readonly property string pathData: Glyphs.pathOf(name)

    implicitWidth: size
    implicitHeight: size

    ShapeHost {
        anchors.centerIn: parent
        sourceComponent: Shape {
            objectName: "GlyphShape"
            visible: root.pathData !== ""
            // The geometry renderer antialiases only through multisampling.
            layer.enabled: visible
            layer.samples: 4
            layer.textureSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
            width: 24
            height: 24
            scale: root.size / 24

            ShapePath {
                fillColor: root.color
                strokeColor: "transparent"
                strokeWidth: 0
                PathSvg { path: root.pathData }
            }
        }
    }
}
