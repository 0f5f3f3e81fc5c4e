import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A drop-down selector from the style sheets' ComboBox rows, in its states pointer over,
// pressed, focus (active focus), focus-visible (focus reached by keyboard) and error
// (`hasError`). The template parts the sheets restyle are its frame, the focus frame (shown
// only where a row makes it visible) and the placeholder shown while nothing is chosen.
T.ComboBox {
    id: root

    property var styleClasses: []
    property bool isPointerOver: hovered
    property bool isPressed: pressed
    property bool hasError: false
    property string placeholderText: ""
    readonly property bool norvForegroundHost: true

    component PartQuery: StyleQuery {
        element: "ComboBox"
        classes: root.styleClasses
        pointerOver: root.isPointerOver
        pressed: root.isPressed
        focus: root.activeFocus
        focusVisible: root.visualFocus
        error: root.hasError
        disabled: !root.enabled
        dark: Theme.IsDark
    }
    readonly property StyleQuery style: PartQuery {}
    readonly property StyleQuery frameStyle: PartQuery { part: "Border#Background" }
    readonly property StyleQuery focusFrameStyle: PartQuery { part: "Border#HighlightBackground" }
    readonly property StyleQuery placeholderStyle: PartQuery { part: "TextBlock#PlaceholderTextBlock" }

    property color backgroundColor: style.background ?? Theme.NorvControlBgBrush
    property color borderBrush: style.borderBrush ?? Theme.NorvBorderBrush
    property color foreground: style.foreground ?? Theme.NorvTextBrush
    property color placeholderForeground: placeholderStyle.foreground ?? style.placeholderForeground ?? Theme.NorvMutedBrush
    property color frameBackground: frameStyle.background ?? backgroundColor
    property color frameBorderBrush: frameStyle.borderBrush ?? borderBrush
    property var borderThickness: style.borderThickness ?? Helpers.thickness(1)
    property var cornerRadius: style.cornerRadius ?? Helpers.corners(4)
    property real fontSize: style.fontSize ?? 14
    property int fontWeight: style.fontWeight ?? Font.Normal
    property string fontFamily: style.fontFamily ?? "Inter"

    readonly property var stylePadding: style.padding ?? Helpers.thickness(8)
    leftPadding: stylePadding.left
    topPadding: stylePadding.top
    rightPadding: stylePadding.right + indicatorIcon.width + 6
    bottomPadding: stylePadding.bottom

    implicitWidth: style.width ?? Math.max(style.minWidth ?? 0, 160)
    implicitHeight: style.height ?? Math.max(style.minHeight ?? 0, 32)
    hoverEnabled: true
    font.pixelSize: fontSize
    font.weight: fontWeight
    font.family: fontFamily
    opacity: style.opacity ?? 1
    Layout.alignment: Helpers.layoutAlignment(style.horizontalAlignment, style.verticalAlignment)
    Layout.fillWidth: style.horizontalAlignment === StyleQuery.Stretch
    Layout.minimumHeight: style.minHeight ?? -1

    Behavior on backgroundColor { ColorAnimation { duration: root.style.backgroundDuration; easing.type: Easing.Linear } }
    Behavior on borderBrush { ColorAnimation { duration: root.style.borderBrushDuration; easing.type: Easing.Linear } }

    background: Item {
        NorvBorderFrame {
            objectName: "frame"
            anchors.fill: parent
            fill: root.frameBackground
            stroke: root.frameBorderBrush
            borderWidths: root.borderThickness
            radii: root.cornerRadius
        }
        NorvBorderFrame {
            objectName: "focusFrame"
            anchors.fill: parent
            visible: root.focusFrameStyle.isVisible ?? false
            fill: root.focusFrameStyle.background ?? "transparent"
            stroke: root.focusFrameStyle.borderBrush ?? Theme.NorvAccentBrush
            borderWidths: Helpers.thickness(Math.max(1, root.borderThickness.left))
            radii: root.cornerRadius
        }
    }

    contentItem: Text {
        objectName: "display"
        readonly property bool showPlaceholder: root.currentIndex < 0 && root.placeholderText.length > 0
        text: showPlaceholder ? root.placeholderText : root.displayText
        textFormat: Text.PlainText
        color: showPlaceholder ? root.placeholderForeground : root.foreground
        font.pixelSize: root.fontSize
        font.weight: showPlaceholder ? (root.placeholderStyle.fontWeight ?? root.fontWeight) : root.fontWeight
        font.family: showPlaceholder ? (root.placeholderStyle.fontFamily ?? root.fontFamily) : root.fontFamily
        horizontalAlignment: Helpers.horizontalFlag(root.style.horizontalContentAlignment, Text.AlignLeft)
        verticalAlignment: Helpers.verticalFlag(root.style.verticalContentAlignment, Text.AlignVCenter)
        elide: Text.ElideRight
    }

    indicator: NorvIcon {
        id: indicatorIcon
        x: root.width - width - root.stylePadding.right - 2
        y: (root.height - height) / 2
        icon: "chevron-down"
        size: 14
        styleHost: root
    }

    delegate: T.ItemDelegate {
        id: row
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 30
        leftPadding: 10
        rightPadding: 10
        hoverEnabled: true
        highlighted: root.highlightedIndex === index
        contentItem: Text {
            text: root.textRole ? (Array.isArray(root.model) ? row.modelData[root.textRole] : row.model[root.textRole])
                                : row.modelData
            textFormat: Text.PlainText
            color: root.foreground
            font: root.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: row.highlighted || row.hovered ? Theme.NorvControlHoverBrush : "transparent"
            radius: 4
        }
    }

    popup: NorvFlyoutFrame {
        y: root.height + 4
        width: root.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
        }
    }
}
