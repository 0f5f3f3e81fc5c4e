import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A text from the style sheets' TextBlock rows. Texts are plain, never markup. Inside a styled
// button (or any element that colours its content) it takes that element's foreground, font
// size, weight and family, unless a row for texts inside it or a row for its own classes gives
// one. Line heights are pixels. Setting `color` or a `font` member locally beats every row.
// Lists create texts by the thousand, so it keeps to one binding per property it styles, each
// reads a typed value (and so compiles ahead of time), and each runs once: the query's inputs
// are grouped bindings, which the engine runs before the bindings that read the answer.
Text {
    id: root

    property var styleClasses: []
    // The element around this text whose look it inherits; found by walking up.
    property Item styleHost: Helpers.foregroundHost(root)

    TextStyleQuery {
        id: query
        element: "TextBlock"
    }
    readonly property alias style: query
    // The same query: Text has a `style` of its own, which a grouped binding cannot go through.
    readonly property alias __styleQuery: query
    __styleQuery.classes: root.styleClasses
    __styleQuery.hostItem: root.styleHost
    __styleQuery.dark: Theme.IsDark

    textFormat: Text.PlainText
    color: query.textColor
    font.pixelSize: query.textPixelSize
    font.weight: query.textWeight
    font.family: query.textFamily
    font.letterSpacing: query.textLetterSpacing
    lineHeightMode: query.textFixedLineHeight ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: query.textLineHeight
    elide: query.textElided ? Text.ElideRight : Text.ElideNone
    wrapMode: query.textWrapped ? Text.Wrap : Text.NoWrap
    horizontalAlignment: query.textHorizontalAlignment
    verticalAlignment: Text.AlignVCenter

    Layout.alignment: query.layoutAlignment
}
