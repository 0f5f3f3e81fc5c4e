import QtQuick
import QtQuick.Templates as T
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A popup whose frame comes from the style sheets' FlyoutPresenter rows (`accountMenu` removes
// fill, border, padding and radius). What the rows leave unset is the popover's own look.
T.Popup {
    id: root

    property var styleClasses: []
    readonly property bool norvForegroundHost: true

    readonly property StyleQuery style: StyleQuery {
        element: "FlyoutPresenter"
        classes: root.styleClasses
        dark: Theme.IsDark
    }

    property color backgroundColor: style.background ?? Theme.NorvPopoverBgBrush
    property color borderBrush: style.borderBrush ?? Theme.NorvBorderBrush
    property color foreground: style.foreground ?? Theme.NorvTextBrush
    property var borderThickness: style.borderThickness ?? Helpers.thickness(1)
    property var cornerRadius: style.cornerRadius ?? Helpers.corners(8)
    property real fontSize: style.fontSize ?? 14
    property int fontWeight: style.fontWeight ?? Font.Normal
    property string fontFamily: style.fontFamily ?? "Inter"

    readonly property var stylePadding: style.padding ?? Helpers.thickness(6)
    leftPadding: stylePadding.left
    topPadding: stylePadding.top
    rightPadding: stylePadding.right
    bottomPadding: stylePadding.bottom

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    background: NorvBorderFrame {
        objectName: "flyoutFrame"
        fill: root.backgroundColor
        stroke: root.borderBrush
        borderWidths: root.borderThickness
        radii: root.cornerRadius
    }
}
