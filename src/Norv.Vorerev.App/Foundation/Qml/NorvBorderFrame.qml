import QtQuick
import QtQuick.Shapes
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// The painted frame of a styled element: fill (colour or gradient), border per side and radius
// per corner. A plain Rectangle where it can; Qt Quick Shapes where a Rectangle cannot (a
// gradient at any angle, radii or border widths that differ).
Item {
    id: frame

    property color fill: "transparent"
    property var gradient: null       // a LinearGradient from the style, or null
    property color stroke: "transparent"
    property var borderWidths: Helpers.thickness(0)
    property var radii: Helpers.corners(0)

    readonly property bool simple: gradient === null && radii.uniform !== false
                                   && Helpers.isUniformThickness(borderWidths)

    Rectangle {
        anchors.fill: parent
        visible: frame.simple
        color: frame.fill
        radius: frame.radii.topLeft
        border.width: frame.borderWidths.left
        border.color: frame.stroke
    }

    ShapeHost {
        anchors.fill: parent
        sourceComponent: Shape {
            // The geometry renderer antialiases only through multisampling.
            layer.enabled: visible
            layer.samples: 4
            visible: !frame.simple

            ShapePath {
                strokeWidth: -1
                fillColor: frame.gradient === null ? frame.fill : "transparent"
                fillGradient: frame.gradient === null ? null : frameGradient
                PathSvg {
                    path: frame.simple ? "" : Helpers.roundedRect(0, 0, frame.width, frame.height,
                        frame.radii.topLeft, frame.radii.topRight, frame.radii.bottomRight, frame.radii.bottomLeft)
                }
            }
            ShapePath {
                strokeWidth: -1
                fillColor: frame.stroke
                fillRule: ShapePath.OddEvenFill
                PathSvg {
                    path: frame.simple ? "" : Helpers.borderRing(frame.width, frame.height, frame.radii, frame.borderWidths)
                }
            }
        }
    }

    // At most four stops; unused ones repeat the last.
    LinearGradient {
        id: frameGradient
        readonly property var sourceStops: frame.gradient ? frame.gradient.stops : []
        function stopAt(i) { return sourceStops.length === 0 ? null : sourceStops[Math.min(i, sourceStops.length - 1)] }
        x1: frame.gradient ? frame.gradient.start.x * frame.width : 0
        y1: frame.gradient ? frame.gradient.start.y * frame.height : 0
        x2: frame.gradient ? frame.gradient.end.x * frame.width : 0
        y2: frame.gradient ? frame.gradient.end.y * frame.height : 0
        GradientStop { position: frameGradient.stopAt(0) ? frameGradient.stopAt(0).position : 0; color: frameGradient.stopAt(0) ? frameGradient.stopAt(0).color : "transparent" }
        GradientStop { position: frameGradient.stopAt(1) ? frameGradient.stopAt(1).position : 0; color: frameGradient.stopAt(1) ? frameGradient.stopAt(1).color : "transparent" }
        GradientStop { position: frameGradient.stopAt(2) ? frameGradient.stopAt(2).position : 0; color: frameGradient.stopAt(2) ? frameGradient.stopAt(2).color : "transparent" }
        GradientStop { position: frameGradient.stopAt(3) ? frameGradient.stopAt(3).position : 0; color: frameGradient.stopAt(3) ? frameGradient.stopAt(3).color : "transparent" }
    }
}
