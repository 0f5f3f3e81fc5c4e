import QtQuick
import QtQuick.Shapes
import Norv.Vorerev.Foundation

// The product's logo: a mark in a fixed green gradient and a wordmark in the theme's logo-text
// colour, drawn on a 248.54 by 55 canvas scaled to the control's height (26 by default), so it
// keeps its proportions at any size.
Item {
    id: root

    readonly property real canvasWidth: 248.54
    readonly property real canvasHeight: 55
    // The mark does not follow the theme.
    readonly property color markStart: "#FF63F77A"
    readonly property color markEnd: "#FF46C68A"
    readonly property color wordmarkColor: Theme.NorvLogoTextBrush

    implicitHeight: 26
    implicitWidth: height * canvasWidth / canvasHeight

    ShapeHost {
        anchors.centerIn: parent
        sourceComponent: Shape {
            id: canvas
            objectName: "LogoCanvas"
            width: root.canvasWidth
            height: root.canvasHeight
            scale: root.height / root.canvasHeight
            // The geometry renderer antialiases only through multisampling.
            layer.enabled: true
            layer.samples: 4
            layer.textureSize: Qt.size(Math.ceil(root.width * 2), Math.ceil(root.height * 2))

            ShapePath {
                objectName: "WordmarkBox"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.OddEvenFill
                PathSvg { path: "M156.02,13.08H238.42A5.25,5.25 0 0 1 243.67,18.33V40.31A5.25,5.25 0 0 1 238.42,45.56H156.02A5.25,5.25 0 0 1 150.77,40.31V18.33A5.25,5.25 0 0 1 156.02,13.08ZM157.37,21.62h7.60v2.20h-7.60zM157.37,23.82h9.50v2.20h-9.50zM157.37,26.02h9.50v2.20h-9.50zM157.37,28.22h9.50v2.20h-9.50zM157.37,30.42h9.50v2.20h-9.50zM157.37,32.62h9.50v2.20h-9.50zM157.37,34.82h7.60v2.20h-7.60zM169.07,21.62h9.50v2.20h-9.50zM169.07,23.82h1.90v2.20h-1.90zM169.07,26.02h1.90v2.20h-1.90zM169.07,28.22h7.60v2.20h-7.60zM169.07,30.42h1.90v2.20h-1.90zM169.07,32.62h1.90v2.20h-1.90zM169.07,34.82h9.50v2.20h-9.50zM182.67,21.62h7.60v2.20h-7.60zM180.77,23.82h1.90v2.20h-1.90zM180.77,26.02h1.90v2.20h-1.90zM182.67,28.22h5.70v2.20h-5.70zM188.37,30.42h1.90v2.20h-1.90zM188.37,32.62h1.90v2.20h-1.90zM180.77,34.82h7.60v2.20h-7.60zM192.47,21.62h1.90v2.20h-1.90zM200.07,21.62h1.90v2.20h-1.90zM192.47,23.82h1.90v2.20h-1.90zM198.17,23.82h1.90v2.20h-1.90zM192.47,26.02h1.90v2.20h-1.90zM196.27,26.02h1.90v2.20h-1.90zM192.47,28.22h3.80v2.20h-3.80zM192.47,30.42h1.90v2.20h-1.90zM196.27,30.42h1.90v2.20h-1.90zM192.47,32.62h1.90v2.20h-1.90zM198.17,32.62h1.90v2.20h-1.90zM192.47,34.82h1.90v2.20h-1.90zM200.07,34.82h1.90v2.20h-1.90zM204.17,21.62h9.50v2.20h-9.50zM207.97,23.82h1.90v2.20h-1.90zM207.97,26.02h1.90v2.20h-1.90zM207.97,28.22h1.90v2.20h-1.90zM207.97,30.42h1.90v2.20h-1.90zM207.97,32.62h1.90v2.20h-1.90zM207.97,34.82h1.90v2.20h-1.90zM217.77,21.62h5.70v2.20h-5.70zM215.87,23.82h9.50v2.20h-9.50zM215.87,26.02h9.50v2.20h-9.50zM215.87,28.22h9.50v2.20h-9.50zM215.87,30.42h9.50v2.20h-9.50zM215.87,32.62h9.50v2.20h-9.50zM217.77,34.82h5.70v2.20h-5.70zM227.57,21.62h7.60v2.20h-7.60zM227.57,23.82h9.50v2.20h-9.50zM227.57,26.02h9.50v2.20h-9.50zM227.57,28.22h7.60v2.20h-7.60zM227.57,30.42h1.90v2.20h-1.90zM227.57,32.62h1.90v2.20h-1.90zM227.57,34.82h1.90v2.20h-1.90z" }
            }
            ShapePath {
                objectName: "WordmarkCounter1"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M159.27,23.82h5.70v2.20h-5.70zM159.27,26.02h5.70v2.20h-5.70zM159.27,28.22h5.70v2.20h-5.70zM159.27,30.42h5.70v2.20h-5.70zM159.27,32.62h5.70v2.20h-5.70z" }
            }
            ShapePath {
                objectName: "WordmarkCounter2"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M217.77,23.82h5.70v2.20h-5.70zM217.77,26.02h5.70v2.20h-5.70zM217.77,28.22h5.70v2.20h-5.70zM217.77,30.42h5.70v2.20h-5.70zM217.77,32.62h5.70v2.20h-5.70z" }
            }
            ShapePath {
                objectName: "WordmarkCounter3"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M229.47,23.82h5.70v2.20h-5.70zM229.47,26.02h5.70v2.20h-5.70z" }
            }
            ShapePath {
                objectName: "DotTop"
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 23.02; y1: 27.49; x2: 31.24; y2: 27.49
                    GradientStop { position: 0; color: root.markStart }
                    GradientStop { position: 0.67; color: root.markEnd }
                }
                PathSvg { path: "M23.02,27.49a4.11,4.11 0 1 0 8.22,0a4.11,4.11 0 1 0 -8.22,0z" }
            }
            ShapePath {
                objectName: "DotBottom"
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 23.02; y1: 45.68; x2: 31.24; y2: 45.68
                    GradientStop { position: 0; color: root.markStart }
                    GradientStop { position: 0.67; color: root.markEnd }
                }
                PathSvg { path: "M23.02,45.68a4.11,4.11 0 1 0 8.22,0a4.11,4.11 0 1 0 -8.22,0z" }
            }
            ShapePath {
                objectName: "DotLeft"
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 13.93; y1: 36.85; x2: 22.15; y2: 36.85
                    GradientStop { position: 0; color: root.markStart }
                    GradientStop { position: 0.67; color: root.markEnd }
                }
                PathSvg { path: "M13.93,36.85a4.11,4.11 0 1 0 8.22,0a4.11,4.11 0 1 0 -8.22,0z" }
            }
            ShapePath {
                objectName: "DotRight"
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 32.1; y1: 36.85; x2: 40.32; y2: 36.85
                    GradientStop { position: 0; color: root.markStart }
                    GradientStop { position: 0.67; color: root.markEnd }
                }
                PathSvg { path: "M32.10,36.85a4.11,4.11 0 1 0 8.22,0a4.11,4.11 0 1 0 -8.22,0z" }
            }
            ShapePath {
                objectName: "MarkArc"
                strokeWidth: -1
                fillGradient: LinearGradient {
                    x1: 4.86; y1: 18.85; x2: 49.36; y2: 18.85
                    GradientStop { position: 0; color: root.markStart }
                    GradientStop { position: 0.67; color: root.markEnd }
                }
                PathSvg { path: "M4.86,32.35A22.25,27 0 0 1 49.36,32.35L42.36,32.35A15.25,20 0 0 0 11.86,32.35Z" }
            }
            ShapePath {
                objectName: "WordmarkGlyph1"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M57.76,16.67h2.00v3.03h-2.00zM65.76,16.67h2.00v3.03h-2.00zM57.76,19.70h2.00v3.03h-2.00zM65.76,19.70h2.00v3.03h-2.00zM57.76,22.74h2.00v3.03h-2.00zM65.76,22.74h2.00v3.03h-2.00zM57.76,25.77h2.00v3.03h-2.00zM65.76,25.77h2.00v3.03h-2.00zM59.76,28.81h2.00v3.03h-2.00zM63.76,28.81h2.00v3.03h-2.00zM59.76,31.84h2.00v3.03h-2.00zM63.76,31.84h2.00v3.03h-2.00zM61.76,34.88h2.00v3.03h-2.00z" }
            }
            ShapePath {
                objectName: "WordmarkGlyph2"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M72.15,16.67h6.00v3.03h-6.00zM70.16,19.70h2.00v3.03h-2.00zM78.15,19.70h2.00v3.03h-2.00zM70.16,22.74h2.00v3.03h-2.00zM78.15,22.74h2.00v3.03h-2.00zM70.16,25.77h2.00v3.03h-2.00zM78.15,25.77h2.00v3.03h-2.00zM70.16,28.81h2.00v3.03h-2.00zM78.15,28.81h2.00v3.03h-2.00zM70.16,31.84h2.00v3.03h-2.00zM78.15,31.84h2.00v3.03h-2.00zM72.15,34.88h6.00v3.03h-6.00z" }
            }
            ShapePath {
                objectName: "WordmarkGlyph3"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M82.55,16.67h8.00v3.03h-8.00zM82.55,19.70h2.00v3.03h-2.00zM90.55,19.70h2.00v3.03h-2.00zM82.55,22.74h2.00v3.03h-2.00zM90.55,22.74h2.00v3.03h-2.00zM82.55,25.77h8.00v3.03h-8.00zM82.55,28.81h2.00v3.03h-2.00zM86.55,28.81h2.00v3.03h-2.00zM82.55,31.84h2.00v3.03h-2.00zM88.55,31.84h2.00v3.03h-2.00zM82.55,34.88h2.00v3.03h-2.00zM90.55,34.88h2.00v3.03h-2.00z" }
            }
            ShapePath {
                objectName: "WordmarkGlyph4"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M94.95,16.67h10.00v3.03h-10.00zM94.95,19.70h2.00v3.03h-2.00zM94.95,22.74h2.00v3.03h-2.00zM94.95,25.77h8.00v3.03h-8.00zM94.95,28.81h2.00v3.03h-2.00zM94.95,31.84h2.00v3.03h-2.00zM94.95,34.88h10.00v3.03h-10.00z" }
            }
            ShapePath {
                objectName: "WordmarkGlyph5"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M107.34,16.67h8.00v3.03h-8.00zM107.34,19.70h2.00v3.03h-2.00zM115.34,19.70h2.00v3.03h-2.00zM107.34,22.74h2.00v3.03h-2.00zM115.34,22.74h2.00v3.03h-2.00zM107.34,25.77h8.00v3.03h-8.00zM107.34,28.81h2.00v3.03h-2.00zM111.34,28.81h2.00v3.03h-2.00zM107.34,31.84h2.00v3.03h-2.00zM113.34,31.84h2.00v3.03h-2.00zM107.34,34.88h2.00v3.03h-2.00zM115.34,34.88h2.00v3.03h-2.00z" }
            }
            ShapePath {
                objectName: "WordmarkGlyph6"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M119.74,16.67h10.00v3.03h-10.00zM119.74,19.70h2.00v3.03h-2.00zM119.74,22.74h2.00v3.03h-2.00zM119.74,25.77h8.00v3.03h-8.00zM119.74,28.81h2.00v3.03h-2.00zM119.74,31.84h2.00v3.03h-2.00zM119.74,34.88h10.00v3.03h-10.00z" }
            }
            ShapePath {
                objectName: "WordmarkGlyph7"
                strokeWidth: -1
                fillColor: root.wordmarkColor
                fillRule: ShapePath.WindingFill
                PathSvg { path: "M132.13,16.67h2.00v3.03h-2.00zM140.13,16.67h2.00v3.03h-2.00zM132.13,19.70h2.00v3.03h-2.00zM140.13,19.70h2.00v3.03h-2.00zM132.13,22.74h2.00v3.03h-2.00zM140.13,22.74h2.00v3.03h-2.00zM132.13,25.77h2.00v3.03h-2.00zM140.13,25.77h2.00v3.03h-2.00zM134.13,28.81h2.00v3.03h-2.00zM138.13,28.81h2.00v3.03h-2.00zM134.13,31.84h2.00v3.03h-2.00zM138.13,31.84h2.00v3.03h-2.00zM136.13,34.88h2.00v3.03h-2.00z" }
            }
        }
    }
}
