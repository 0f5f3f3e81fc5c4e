import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A single-line text input from the style sheets' TextBox rows, in its states pointer over,
// focus and error (`hasError`, set by the form that validates it). Its frame and placeholder
// are the template parts the sheets restyle: a part row wins, else the box's own values apply.
T.TextField {
    id: root

    property var styleClasses: []
    property bool isPointerOver: hovered
    property bool hasError: false
    readonly property bool norvForegroundHost: true

    readonly property StyleQuery style: StyleQuery {
        element: "TextBox"
        classes: root.styleClasses
        pointerOver: root.isPointerOver
        focus: root.activeFocus
        error: root.hasError
        disabled: !root.enabled
        dark: Theme.IsDark
    }
    readonly property StyleQuery frameStyle: StyleQuery {
        element: "TextBox"
        part: "Border#PART_BorderElement"
        classes: root.styleClasses
        pointerOver: root.isPointerOver
        focus: root.activeFocus
        error: root.hasError
        disabled: !root.enabled
        dark: Theme.IsDark
    }
    readonly property StyleQuery placeholderStyle: StyleQuery {
        element: "TextBox"
        part: "TextBlock#PART_Placeholder"
        classes: root.styleClasses
        pointerOver: root.isPointerOver
        focus: root.activeFocus
        error: root.hasError
        disabled: !root.enabled
        dark: Theme.IsDark
    }

    property color backgroundColor: style.background ?? Theme.NorvControlBgBrush
    property color borderBrush: style.borderBrush ?? Theme.NorvBorderBrush
    property color foreground: style.foreground ?? Theme.NorvTextBrush
    property color placeholderForeground: placeholderStyle.foreground ?? style.placeholderForeground ?? Theme.NorvMutedBrush
    property color frameBackground: frameStyle.background ?? backgroundColor
    property color frameBorderBrush: frameStyle.borderBrush ?? borderBrush
    property var borderThickness: frameStyle.borderThickness ?? style.borderThickness ?? Helpers.thickness(1)
    property var cornerRadius: style.cornerRadius ?? Helpers.corners(4)
    property real fontSize: style.fontSize ?? 14
    property int fontWeight: style.fontWeight ?? Font.Normal
    property string fontFamily: style.fontFamily ?? "Inter"

    readonly property var stylePadding: style.padding ?? Helpers.thickness(8)
    leftPadding: stylePadding.left
    topPadding: stylePadding.top
    rightPadding: stylePadding.right
    bottomPadding: stylePadding.bottom

    implicitWidth: style.width ?? Math.max(style.minWidth ?? 0, 160)
    implicitHeight: style.height ?? Math.max(style.minHeight ?? 0, contentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    color: foreground
    selectionColor: style.selectionBrush ?? Theme.NorvAccentBrush
    selectedTextColor: Theme.NorvPrimaryFgBrush
    placeholderTextColor: placeholderForeground
    font.pixelSize: fontSize
    font.weight: fontWeight
    font.family: fontFamily
    verticalAlignment: Helpers.verticalFlag(style.verticalContentAlignment, TextInput.AlignVCenter)
    opacity: style.opacity ?? 1
    Layout.alignment: Helpers.layoutAlignment(style.horizontalAlignment, style.verticalAlignment)
    Layout.fillWidth: style.horizontalAlignment === StyleQuery.Stretch
    Layout.minimumHeight: style.minHeight ?? -1

    Behavior on backgroundColor { ColorAnimation { duration: root.style.backgroundDuration; easing.type: Easing.Linear } }
    Behavior on borderBrush { ColorAnimation { duration: root.style.borderBrushDuration; easing.type: Easing.Linear } }

    background: NorvBorderFrame {
        objectName: "frame"
        fill: root.frameBackground
        stroke: root.frameBorderBrush
        borderWidths: root.borderThickness
        radii: root.cornerRadius
    }

    // The placeholder has its own font (the sheets give it the proportional list).
    Text {
        objectName: "placeholder"
        x: root.leftPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height
        verticalAlignment: root.verticalAlignment
        text: root.placeholderText
        textFormat: Text.PlainText
        visible: root.text.length === 0 && root.preeditText.length === 0
        color: root.placeholderForeground
        font.pixelSize: root.fontSize
        font.weight: root.placeholderStyle.fontWeight ?? root.fontWeight
        font.family: root.placeholderStyle.fontFamily ?? root.fontFamily
        opacity: root.placeholderStyle.opacity ?? 1
        elide: Text.ElideRight
    }
}
