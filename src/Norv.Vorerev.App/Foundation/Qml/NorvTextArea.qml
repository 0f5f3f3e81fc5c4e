import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A multi-line text input from the style sheets' TextBox rows: NorvTextBox's frame, colours
// and placeholder, with line breaks and wrapping. Content sits at the top.
T.TextArea {
    id: root

    property var styleClasses: []
    property bool isPointerOver: hovered
    property bool isFocused: activeFocus
    property bool hasError: false
    readonly property bool norvForegroundHost: true

    readonly property StyleQuery style: StyleQuery {
        element: "TextBox"
        classes: root.styleClasses
        pointerOver: root.isPointerOver
        focus: root.isFocused
        error: root.hasError
        disabled: !root.enabled
        dark: Theme.IsDark
    }
    readonly property StyleQuery frameStyle: StyleQuery {
        element: "TextBox"
        part: "Border#PART_BorderElement"
        classes: root.styleClasses
        pointerOver: root.isPointerOver
        focus: root.isFocused
        error: root.hasError
        disabled: !root.enabled
        dark: Theme.IsDark
    }
    readonly property StyleQuery placeholderStyle: StyleQuery {
        element: "TextBox"
        part: "TextBlock#PART_Placeholder"
        classes: root.styleClasses
        pointerOver: root.isPointerOver
        focus: root.isFocused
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
    implicitHeight: Math.max(style.minHeight ?? 0, contentHeight + topPadding + bottomPadding)
    hoverEnabled: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    verticalAlignment: TextEdit.AlignTop
    color: foreground
    selectionColor: style.selectionBrush ?? Theme.NorvAccentBrush
    selectedTextColor: Theme.NorvPrimaryFgBrush
    placeholderTextColor: placeholderForeground
    font.pixelSize: fontSize
    font.weight: fontWeight
    font.family: fontFamily
    opacity: style.opacity ?? 1
    Layout.fillWidth: true

    Behavior on backgroundColor { ColorAnimation { duration: root.style.backgroundDuration; easing.type: Easing.Linear } }
    Behavior on borderBrush { ColorAnimation { duration: root.style.borderBrushDuration; easing.type: Easing.Linear } }

    background: NorvBorderFrame {
        objectName: "frame"
        fill: root.frameBackground
        stroke: root.frameBorderBrush
        borderWidths: root.borderThickness
        radii: root.cornerRadius
    }

    Text {
        objectName: "placeholder"
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        text: root.placeholderText
        textFormat: Text.PlainText
        visible: root.text.length === 0 && root.preeditText.length === 0
        color: root.placeholderForeground
        font.pixelSize: root.fontSize
        font.weight: root.placeholderStyle.fontWeight ?? root.fontWeight
        font.family: root.placeholderStyle.fontFamily ?? root.fontFamily
        opacity: root.placeholderStyle.opacity ?? 1
        wrapMode: Text.Wrap
    }
}
