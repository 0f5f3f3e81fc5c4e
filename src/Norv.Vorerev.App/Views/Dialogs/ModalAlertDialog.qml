import QtQuick
import QtQuick.Window
import Norv.Vorerev.Foundation

// The modal alert's window: application-modal over the main window, sized to its content and
// not resizable. Only its buttons close it: a close request (title bar, system shortcut) is
// refused and Escape is swallowed, so nothing decides for the user.
Window {
    id: window
    objectName: "Root"

    property string headerText: ""
    property string messageText: ""
    property string primaryText: "OK"
    property string secondaryText: ""
    property bool hasSecondary: false
    // -1 until a button closes the window, then 0 primary or 1 secondary.
    property int result: -1
    property bool closedByButton: false

    function closeWith(value) {
        window.result = value
        window.closedByButton = true
        window.close()
    }

    title: headerText
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: Theme.NorvPanelBgBrush
    // The limits follow the content itself: read from the window's own size they could lag
    // behind a resize and hold the old size.
    width: panel.implicitWidth
    height: panel.implicitHeight
    minimumWidth: panel.implicitWidth
    maximumWidth: panel.implicitWidth
    minimumHeight: panel.implicitHeight
    maximumHeight: panel.implicitHeight

    onClosing: (close) => { close.accepted = window.closedByButton }

    ModalAlertPanel {
        id: panel
        // Sized from itself, as the window is: the content item may not have its size yet.
        width: implicitWidth
        height: implicitHeight
        focus: true
        headerText: window.headerText
        messageText: window.messageText
        primaryText: window.primaryText
        secondaryText: window.secondaryText
        hasSecondary: window.hasSecondary
        onPrimaryClicked: window.closeWith(0)
        onSecondaryClicked: window.closeWith(1)
        Keys.onEscapePressed: (event) => { event.accepted = true }
    }
}
