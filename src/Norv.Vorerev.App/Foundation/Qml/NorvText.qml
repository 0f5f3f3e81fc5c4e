import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A text from the style sheets' TextBlock rows. Texts are plain, never markup. Inside a styled
// button (or any element that colours its content) it takes that element's foreground, font
// size, weight and family, unless a row for texts inside it or a row for its own classes gives
// one. Line heights are pixels. Setting `color` or a `font` member locally beats every row.
// Lists create texts by the thousand, so it keeps to one binding per property it styles.
Text {
    id: root

    property var styleClasses: []
    // The element around this text whose look it inherits; found by walking up.
    property Item styleHost: Helpers.foregroundHost(root)

    readonly property StyleQuery style: StyleQuery {
        element: "TextBlock"
        classes: root.styleClasses
        host: root.styleHost ? root.styleHost.style : null
        dark: Theme.IsDark
    }

    textFormat: Text.PlainText
    color: style.foreground ?? (styleHost ? styleHost.foreground : Theme.NorvTextBrush)
    font.pixelSize: style.fontSize ?? (styleHost ? styleHost.fontSize : 14)
    font.weight: style.fontWeight ?? (styleHost ? styleHost.fontWeight : Font.Normal)
    font.family: style.fontFamily ?? (styleHost ? styleHost.fontFamily : "Inter")
    font.letterSpacing: style.letterSpacing ?? 0
    lineHeightMode: style.lineHeight !== undefined ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: style.lineHeight ?? 1.0
    elide: style.textTrimming === true ? Text.ElideRight : Text.ElideNone
    wrapMode: style.textWrapping === true ? Text.Wrap : Text.NoWrap
    horizontalAlignment: Helpers.horizontalFlag(style.textAlignment, Text.AlignLeft)
    verticalAlignment: Text.AlignVCenter

    Layout.alignment: Helpers.layoutAlignment(style.horizontalAlignment, style.verticalAlignment)
}
