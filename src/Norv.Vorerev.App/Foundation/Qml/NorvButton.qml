import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation

import "StyleHelpers.js" as Helpers

// A button from the style sheets' Button rows, in its states pointer over, pressed and
// disabled. Its foreground, font size, weight and family reach the texts and icons inside it.
// The frame is the template's content presenter: a row for the presenter colours it, else the
// button's own fill and border do. `command` takes a command object (Execute, CanExecute,
// CanExecuteChanged) and runs it with `commandParameter` on a click; the button is disabled
// while the command cannot run.
T.Button {
    id: root

    property var styleClasses: []
    // A disabled button takes no pointer input, so it is neither under the pointer nor held.
    property bool isPointerOver: hovered && enabled
    property bool isPressed: down && enabled
    readonly property bool norvForegroundHost: true

    property var command: null
    property var commandParameter: undefined
    property bool commandCanExecute: true

    StyleQuery {
        id: query
        element: "Button"
    }
    StyleQuery {
        id: presenterQuery
        element: "Button"
        part: "ContentPresenter"
    }
    readonly property alias style: query
    readonly property alias presenterStyle: presenterQuery
    // Grouped bindings run before the font and layout bindings read the answers, so each of
    // those reads them once.
    style.classes: root.styleClasses
    style.pointerOver: root.isPointerOver
    style.pressed: root.isPressed
    style.disabled: !root.enabled
    style.dark: Theme.IsDark
    presenterStyle.classes: root.styleClasses
    presenterStyle.pointerOver: root.isPointerOver
    presenterStyle.pressed: root.isPressed
    presenterStyle.disabled: !root.enabled
    presenterStyle.dark: Theme.IsDark

    property color backgroundColor: style.background ?? Theme.NorvControlBgBrush
    property color borderBrush: style.borderBrush ?? Theme.NorvBorderBrush
    property color foreground: style.foreground ?? Theme.NorvTextBrush
    // A presenter row changes the frame at once, as the button's own fades do not reach it;
    // without one the frame shows the button's (fading) values.
    property color presenterBackground: presenterStyle.background ?? backgroundColor
    property color presenterBorderBrush: presenterStyle.borderBrush ?? borderBrush
    property var borderThickness: style.borderThickness ?? Helpers.thickness(1)
    property var cornerRadius: style.cornerRadius ?? Helpers.corners(6)
    property real fontSize: style.fontSize ?? 14
    property int fontWeight: style.fontWeight ?? Font.Normal
    property string fontFamily: style.fontFamily ?? "Inter"

    readonly property var stylePadding: style.padding ?? Helpers.thickness(8)
    leftPadding: stylePadding.left
    topPadding: stylePadding.top
    rightPadding: stylePadding.right
    bottomPadding: stylePadding.bottom

    implicitWidth: style.width ?? Math.max(style.minWidth ?? 0, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: style.height ?? Math.max(style.minHeight ?? 0, implicitContentHeight + topPadding + bottomPadding)
    opacity: style.opacity ?? 1
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    font.pixelSize: fontSize
    font.weight: fontWeight
    font.family: fontFamily

    enabled: commandCanExecute
    Layout.alignment: Helpers.layoutAlignment(style.horizontalAlignment, style.verticalAlignment)
    Layout.fillWidth: style.horizontalAlignment === StyleQuery.Stretch
    Layout.minimumHeight: style.minHeight ?? -1
    Layout.minimumWidth: style.minWidth ?? -1

    Behavior on backgroundColor { ColorAnimation { duration: root.style.backgroundDuration; easing.type: Easing.Linear } }
    Behavior on borderBrush { ColorAnimation { duration: root.style.borderBrushDuration; easing.type: Easing.Linear } }
    Behavior on foreground { ColorAnimation { duration: root.style.foregroundDuration; easing.type: Easing.Linear } }
    Behavior on opacity { NumberAnimation { duration: root.style.opacityDuration; easing.type: Easing.Linear } }

    function refreshCanExecute() {
        commandCanExecute = command ? command.CanExecute(commandParameter) : true
    }
    // The command's signal name starts with a capital, which no on-handler can name.
    property var connectedCommand: null
    function connectCommand() {
        if (connectedCommand === command)
            return
        disconnectCommand()
        connectedCommand = command
        if (command)
            command.CanExecuteChanged.connect(refreshCanExecute)
    }
    onCommandChanged: { connectCommand(); refreshCanExecute() }
    onCommandParameterChanged: refreshCanExecute()
    Component.onCompleted: { connectCommand(); refreshCanExecute() }
    Component.onDestruction: disconnectCommand()
    // A command destroyed (with its view model) took its connections along and has no signal left.
    function disconnectCommand() {
        if (connectedCommand && connectedCommand.CanExecuteChanged)
            connectedCommand.CanExecuteChanged.disconnect(refreshCanExecute)
    }
    onClicked: {
        if (command && command.CanExecute(commandParameter))
            command.Execute(commandParameter)
    }

    HoverHandler {
        cursorShape: root.style.cursor ?? Qt.ArrowCursor
    }

    background: NorvBorderFrame {
        objectName: "presenter"
        fill: root.presenterBackground
        stroke: root.presenterBorderBrush
        borderWidths: root.borderThickness
        radii: root.cornerRadius
    }

    // Text content by default; any item (a row with an icon and a NorvText) may replace it.
    contentItem: NorvText {
        text: root.text
        styleHost: root
        horizontalAlignment: Helpers.horizontalFlag(root.style.horizontalContentAlignment, Text.AlignHCenter)
        verticalAlignment: Helpers.verticalFlag(root.style.verticalContentAlignment, Text.AlignVCenter)
    }
}
