import QtQuick
import QtQuick.Window
import Norv.Vorerev.Foundation

// The "Report an issue" window over the main window: 520 wide, as high as the current stage's
// panel, not resizable. Unlike the alerts it closes in every stage, through the title bar,
// the system's close shortcut, Escape, or its Cancel and Close buttons; whoever opened it
// disposes the model once it has closed, which stops work still running.
Window {
    id: window
    objectName: "Root"

    property var viewModel: null
    readonly property var settings: viewModel ? viewModel.Settings : null

    title: settings ? settings.SupportFeedbackTitle : ""
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    color: Theme.NorvPanelBgBrush
    // The limits follow the content itself: read from the window's own size they could lag
    // behind a resize and hold the old size.
    width: 520
    height: panel.implicitHeight
    minimumWidth: 520
    maximumWidth: 520
    minimumHeight: panel.implicitHeight
    maximumHeight: panel.implicitHeight

    SupportFeedbackPanel {
        id: panel
        // Sized from itself, as the window is: the content item may not have its size yet.
        width: 520
        height: implicitHeight
        focus: true
        viewModel: window.viewModel
        onCloseRequested: window.close()
        Keys.onEscapePressed: (event) => {
            event.accepted = true
            window.close()
        }
    }
}
