import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A progress bar from the style sheets' ProgressBar rows: the track takes the background,
// the filled part the foreground.
T.ProgressBar {
    id: root

    property var styleClasses: []

    readonly property StyleQuery style: StyleQuery {
        element: "ProgressBar"
        classes: root.styleClasses
        disabled: !root.enabled
        dark: Theme.IsDark
    }

    property color backgroundColor: style.background ?? Theme.NorvControlBgBrush
    property color foreground: style.foreground ?? Theme.NorvAccentBrush
    property var cornerRadius: style.cornerRadius ?? Helpers.corners(2)

    implicitWidth: style.width ?? 200
    implicitHeight: style.height ?? Math.max(style.minHeight ?? 0, 4)
    opacity: style.opacity ?? 1
    Layout.fillWidth: style.horizontalAlignment === StyleQuery.Stretch

    Behavior on foreground { ColorAnimation { duration: root.style.foregroundDuration; easing.type: Easing.Linear } }

    background: Rectangle {
        objectName: "track"
        color: root.backgroundColor
        radius: root.cornerRadius.topLeft
    }

    contentItem: Item {
        Rectangle {
            objectName: "fill"
            width: root.indeterminate ? parent.width / 3 : root.visualPosition * parent.width
            height: parent.height
            radius: root.cornerRadius.topLeft
            color: root.foreground
        }
    }
}
