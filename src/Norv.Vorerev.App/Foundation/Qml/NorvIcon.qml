import QtQuick
import QtQuick.Shapes
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A glyph of the icon table (Glyphs), filled and coloured like text: by a row for icons inside the
// element around it, by its own row, or else by that element's foreground.
Item {
    id: root

    property string icon: ""
    property real size: 16
    property var styleClasses: []
    property Item styleHost: Helpers.foregroundHost(root)

    StyleQuery {
        id: query
        element: "MaterialIcon"
    }
    readonly property alias style: query
    // Grouped bindings run before anything reads the answer, so each reader reads it once.
    style.classes: root.styleClasses
    style.host: root.styleHost ? root.styleHost.style : null
    style.dark: Theme.IsDark

    property color foreground: style.foreground
                               ?? (styleHost ? styleHost.foreground : Theme.NorvTextBrush)
    readonly property bool known: Glyphs.has(icon)

    implicitWidth: size
    implicitHeight: size

    Behavior on foreground {
        ColorAnimation {
            duration: root.style.foreground !== undefined ? root.style.foregroundDuration : 0
            easing.type: Easing.Linear
        }
    }

    ShapeHost {
        anchors.centerIn: parent
        sourceComponent: Shape {
            // The geometry renderer antialiases only through multisampling.
            layer.enabled: visible
            layer.samples: 4
            layer.textureSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))
            width: 24
            height: 24
            scale: root.size / 24

            ShapePath {
                fillColor: root.foreground
                strokeColor: "transparent"
                strokeWidth: 0
                PathSvg { path: Glyphs.pathOf(root.icon) }
            }
        }
    }
}
