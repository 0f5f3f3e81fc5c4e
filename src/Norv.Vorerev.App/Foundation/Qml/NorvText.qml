import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A text from the style sheets' TextBlock rows. Texts are plain, never markup. Inside a styled
// button (or any element that colours its content) it takes that element's foreground, unless
// a row for texts inside it or a row for its own classes gives one. Line heights are pixels.
Text {
    id: root

    property var styleClasses: []
    // The element around this text whose foreground it inherits; found by walking up.
    property Item styleHost: Helpers.foregroundHost(root)

    readonly property StyleQuery style: StyleQuery {
        element: "TextBlock"
        classes: root.styleClasses
        host: root.styleHost ? root.styleHost.style : null
        dark: Theme.IsDark
    }

    property color foreground: style.foreground
                               ?? (styleHost ? styleHost.foreground : Theme.NorvTextBrush)
    // Font size, weight and family are inherited as the foreground is.
    property real fontSize: style.fontSize ?? (styleHost ? styleHost.fontSize : 14)
    property int fontWeight: style.fontWeight ?? (styleHost ? styleHost.fontWeight : Font.Normal)
    property string fontFamily: style.fontFamily ?? (styleHost ? styleHost.fontFamily : "Inter")
    property real styleLineHeight: style.lineHeight ?? 0
    property real letterSpacing: style.letterSpacing ?? 0

    textFormat: Text.PlainText
    color: foreground
    font.pixelSize: fontSize
    font.weight: fontWeight
    font.family: fontFamily
    font.letterSpacing: letterSpacing
    lineHeightMode: styleLineHeight > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: styleLineHeight > 0 ? styleLineHeight : 1.0
    elide: style.textTrimming === true ? Text.ElideRight : Text.ElideNone
    wrapMode: style.textWrapping === true ? Text.Wrap : Text.NoWrap
    horizontalAlignment: Helpers.horizontalFlag(style.textAlignment, Text.AlignLeft)
    verticalAlignment: Text.AlignVCenter
    opacity: style.opacity ?? 1
    visible: style.isVisible ?? true

    Layout.alignment: Helpers.layoutAlignment(style.horizontalAlignment, style.verticalAlignment)
    Layout.fillWidth: style.horizontalAlignment === StyleQuery.Stretch || wrapMode !== Text.NoWrap
                      || elide !== Text.ElideNone

    // An inherited colour already fades with its host.
    Behavior on foreground {
        ColorAnimation {
            duration: root.style.foreground !== undefined ? root.style.foregroundDuration : 0
            easing.type: Easing.Linear
        }
    }
}
