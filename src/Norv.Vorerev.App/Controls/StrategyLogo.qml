import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The square tile that stands for a strategy type by its glyph. Available: a diagonal wash
// from the accent's soft tone to transparent at 80 % of the way to the lower right, a fixed
// translucent green border and an accent glyph. Unavailable: flat in the workspace colour
// with the neutral border and a muted glyph. The corner radius is 8 at any size. Every colour
// is bound to the theme, so a shown logo follows a theme switch.
Item {
    id: root

    property real size: 36
    property real iconSize: 18
    property bool isAvailable: true
    // Text; null, "" and unknown keys draw the layers outline.
    property var iconKey: "Layers"

    readonly property string iconKindEnum: StrategyLogoGlyphs.glyphFor(iconKey)
    readonly property color gradientStart: ThemeKeys.colorOr("NorvAccentSoftBrush", "#2843D08A")
    // The wash of the available look, start and end relative to the tile.
    readonly property var availableWash: ({ start: { x: 0, y: 0 }, end: { x: 1, y: 1 },
        stops: [{ position: 0, color: gradientStart }, { position: 0.8, color: "#00000000" }] })
    readonly property color unavailableFill: ThemeKeys.colorOr("NorvWorkspaceBgBrush", "#FFD3D3D3")
    readonly property var logoBackground: isAvailable ? availableWash : unavailableFill
    readonly property color logoForeground: isAvailable ? ThemeKeys.colorOr("NorvAccentBrush", "#FF008000")
                                                        : ThemeKeys.colorOr("NorvMutedBrush", "#FF808080")
    readonly property color logoBorderBrush: isAvailable ? "#4018A866" : ThemeKeys.colorOr("NorvBorderBrush", "#FFD3D3D3")

    implicitWidth: size
    implicitHeight: size

    NorvBorderFrame {
        id: tile
        objectName: "Tile"

        anchors.centerIn: parent
        width: root.size
        height: root.size
        fill: root.isAvailable ? "transparent" : root.unavailableFill
        gradient: root.isAvailable ? root.availableWash : null
        stroke: root.logoBorderBrush
        borderWidths: ({ left: 1, top: 1, right: 1, bottom: 1 })
        radii: ({ topLeft: 8, topRight: 8, bottomRight: 8, bottomLeft: 8, uniform: true })
    }

    Glyph {
        objectName: "Icon"
        anchors.centerIn: tile
        name: root.iconKindEnum
        size: root.iconSize
        color: root.logoForeground
    }
}
