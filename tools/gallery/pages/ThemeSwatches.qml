// Every theme key with its value in the variant shown: colours and gradients as swatches,
// easing curves drawn from their control points, the rest as numbers.
import QtQuick
import Norv.Vorerev.Foundation

Rectangle {
    id: page
    width: 1500
    height: header.height + grid.height + 48
    color: Theme.NorvAppBgBrush

    function hex2(v) { return ("0" + Math.round(v * 255).toString(16)).slice(-2).toUpperCase() }
    function argb(c) { return "#" + hex2(c.a) + hex2(c.r) + hex2(c.g) + hex2(c.b) }
    function describe(entry) {
        const value = Theme[entry.key]
        switch (entry.kind) {
        case "SolidBrush": return argb(value)
        case "GradientBrush":
            return "(" + value.Start.x + ", " + value.Start.y + ") → (" + value.End.x + ", " + value.End.y + ") "
                + value.Stops.map(s => s.Offset + " " + argb(s.Color)).join(", ")
        case "Duration": return value + " ms"
        case "Easing":
            return value.type === Easing.Linear ? "linear"
                : "Bézier (" + value.bezierCurve.slice(0, 4).map(v => +v.toFixed(2)).join(", ") + ")"
        default: return String(value)
        }
    }

    Column {
        id: header
        x: 24
        y: 16
        spacing: 4
        Text {
            text: AppSettings.WindowTitle + " · " + AppSettings.LanguageLabel + " · " + (Theme.IsDark ? "Dark" : "Light")
            color: Theme.NorvTextBrush
            font.pixelSize: Theme.NorvFontSizeHeading
            font.weight: Font.DemiBold
        }
        Text {
            text: AppSettings.Translate("Language") + " / 中文字形 简体中文 / Latin: The quick brown fox 0123456789"
            color: Theme.NorvMutedBrush
            font.pixelSize: Theme.NorvFontSizeBody
        }
    }

    Grid {
        id: grid
        x: 24
        y: header.y + header.height + 16
        columns: 4
        columnSpacing: 12
        rowSpacing: 8

        Repeater {
            model: GalleryThemeKeys
            delegate: Rectangle {
                id: cell
                required property var modelData
                width: 354
                height: 52
                radius: Theme.NorvRadiusM
                color: Theme.NorvPanelBgBrush
                border.color: Theme.NorvBorderBrush
                border.width: Theme.NorvBorderHairline

                Rectangle {
                    id: sample
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: Theme.NorvRadiusS
                    border.color: Theme.NorvStrongBorderBrush
                    border.width: 1
                    color: cell.modelData.kind === "SolidBrush" ? Theme[cell.modelData.key] : "transparent"

                    // Gradients and curves are painted; both repaint on a theme switch.
                    Canvas {
                        anchors.fill: parent
                        anchors.margins: 1
                        visible: cell.modelData.kind === "GradientBrush" || cell.modelData.kind === "Easing"
                        property bool dark: Theme.IsDark
                        onDarkChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const value = Theme[cell.modelData.key]
                            if (cell.modelData.kind === "GradientBrush") {
                                const g = ctx.createLinearGradient(value.Start.x * width, value.Start.y * height,
                                                                   value.End.x * width, value.End.y * height)
                                for (const stop of value.Stops)
                                    g.addColorStop(stop.Offset, stop.Color)
                                ctx.fillStyle = g
                                ctx.fillRect(0, 0, width, height)
                            } else if (cell.modelData.kind === "Easing") {
                                ctx.strokeStyle = Theme.NorvAccentBrush
                                ctx.lineWidth = 2
                                ctx.beginPath()
                                ctx.moveTo(2, height - 2)
                                const w = width - 4, h = height - 4
                                if (value.type === Easing.Linear) {
                                    ctx.lineTo(2 + w, 2)
                                } else {
                                    const c = value.bezierCurve
                                    ctx.bezierCurveTo(2 + c[0] * w, 2 + (1 - c[1]) * h, 2 + c[2] * w, 2 + (1 - c[3]) * h, 2 + w, 2)
                                }
                                ctx.stroke()
                            }
                        }
                    }
                }

                Column {
                    anchors.left: sample.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: cell.modelData.key
                        color: Theme.NorvTextBrush
                        font.pixelSize: Theme.NorvFontSizeBody
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: page.describe(cell.modelData)
                        color: Theme.NorvMutedBrush
                        font.pixelSize: Theme.NorvFontSizeCaption
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
