import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A styled frame around one piece of content: fill, border, corner radii, padding, shadow and
// size from the style sheets' Border rows. Any look property set on it locally wins over the
// sheets. Under `glass-highlight` it takes no pointer input, so what lies beneath gets it.
Item {
    id: root

    property var styleClasses: []
    property bool isPointerOver: hover.hovered

    StyleQuery {
        id: query
        element: "Border"
    }
    readonly property alias style: query
    // Grouped bindings run before the layout bindings and the frame read the answer, so each
    // of those reads it once.
    style.classes: root.styleClasses
    style.pointerOver: root.isPointerOver
    style.dark: Theme.IsDark

    property color backgroundColor: style.background ?? "transparent"
    property var backgroundGradient: style.backgroundGradient ?? null
    property color borderBrush: style.borderBrush ?? "transparent"
    property var borderThickness: style.borderThickness ?? Helpers.thickness(0)
    property var cornerRadius: style.cornerRadius ?? Helpers.corners(0)
    property var padding: style.padding ?? Helpers.thickness(0)
    property var boxShadow: style.boxShadow ?? null
    property bool hitTestVisible: style.isHitTestVisible ?? true

    default property alias content: holder.data
    readonly property Item contentItem: holder

    implicitWidth: style.width ?? Math.max(style.minWidth ?? 0,
                                           holder.childrenRect.width + padding.left + padding.right)
    implicitHeight: style.height ?? Math.max(style.minHeight ?? 0,
                                             holder.childrenRect.height + padding.top + padding.bottom)
    opacity: style.opacity ?? 1
    visible: style.isVisible ?? true

    Layout.alignment: Helpers.layoutAlignment(style.horizontalAlignment, style.verticalAlignment)
    Layout.fillWidth: style.horizontalAlignment === StyleQuery.Stretch
    Layout.minimumHeight: style.minHeight ?? -1

    Behavior on backgroundColor { ColorAnimation { duration: root.style.backgroundDuration; easing.type: Easing.Linear } }
    Behavior on borderBrush { ColorAnimation { duration: root.style.borderBrushDuration; easing.type: Easing.Linear } }
    Behavior on opacity { NumberAnimation { duration: root.style.opacityDuration; easing.type: Easing.Linear } }

    HoverHandler {
        id: hover
        enabled: root.hitTestVisible
    }

    NorvBorderFrame {
        id: frame
        anchors.fill: parent
        fill: root.backgroundColor
        gradient: root.backgroundGradient
        stroke: root.borderBrush
        borderWidths: root.borderThickness
        radii: root.cornerRadius

        layer.enabled: root.boxShadow !== null
        layer.effect: DropShadow {
            // Drawn once and kept: a panel's shadow changes only with its size or colour, and
            // without a GPU a blur redone every frame costs most of a core.
            cached: true
            transparentBorder: true
            horizontalOffset: root.boxShadow ? root.boxShadow.offsetX : 0
            verticalOffset: root.boxShadow ? root.boxShadow.offsetY : 0
            radius: root.boxShadow ? Math.min(32, root.boxShadow.blur) : 0
            samples: 2 * Math.ceil(radius) + 1
            spread: 0
            color: root.boxShadow ? root.boxShadow.color : "transparent"
        }
    }

    Item {
        id: holder
        x: root.padding.left
        y: root.padding.top
        width: Math.max(0, root.width - root.padding.left - root.padding.right)
        height: Math.max(0, root.height - root.padding.top - root.padding.bottom)
        enabled: root.hitTestVisible
    }
}
