import QtQuick
import QtQuick.Window
import Norv.Vorerev.Foundation

// The session-ended notice's window: application-modal over the main window, sized to its
// content and not resizable; only its button closes it (close requests are refused, Escape is
// swallowed).
Window {
    id: window
    objectName: "Root"

    property string headerText: ""
    property string messageText: ""
    property string continueText: "Sign in again"
    // -1 until the button closes the window, then 0 (acknowledged).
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

    SessionEndedPanel {
        id: panel
        // Sized from itself, as the window is: the content item may not have its size yet.
        width: implicitWidth
        height: implicitHeight
        focus: true
        headerText: window.headerText
        messageText: window.messageText
        continueText: window.continueText
        onContinueClicked: window.closeWith(0)
        Keys.onEscapePressed: (event) => { event.accepted = true }
    }
}
