// The "Report an issue" dialog in each stage, as its window shows it under a stand-in title bar:
// compose with and without crash reporting (no send button), working, sent, saved and failed.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Gallery

Rectangle {
    id: page
    width: 1710
    height: 760
    color: Theme.NorvWorkspaceBgBrush

    component DialogFrame: Rectangle {
        id: frame
        property var viewModel: null
        property string caption: ""
        width: 522
        height: bar.height + panel.implicitHeight + 2
        color: Theme.NorvPanelBgBrush
        border.color: Theme.NorvStrongBorderBrush
        border.width: 1

        Rectangle {
            id: bar
            x: 1
            y: 1
            width: frame.width - 2
            height: 30
            color: Theme.NorvTitlebarBrush
            Text {
                anchors.centerIn: parent
                text: AppSettings.SupportFeedbackTitle + "  ·  " + frame.caption
                textFormat: Text.PlainText
                color: Theme.NorvSubtleBrush
                font.pixelSize: 12
            }
        }
        SupportFeedbackPanel {
            id: panel
            x: 1
            y: bar.height + 1
            width: 520
            height: implicitHeight
            viewModel: frame.viewModel
        }
    }

    Grid {
        x: 30
        y: 30
        columns: 3
        columnSpacing: 30
        rowSpacing: 30

        DialogFrame { caption: "Compose"; viewModel: GalleryScreens.supportFeedback(0, true) }
        DialogFrame { caption: "Compose, no crash reporting"; viewModel: GalleryScreens.supportFeedback(0, false) }
        // Made again on a language switch: the status text is taken when the stage begins.
        DialogFrame { caption: "Working"; viewModel: { AppSettings.Language; return GalleryScreens.supportFeedback(1, true) } }
        DialogFrame { caption: "Sent"; viewModel: GalleryScreens.supportFeedback(2, true) }
        DialogFrame { caption: "Saved"; viewModel: GalleryScreens.supportFeedback(3, true) }
        DialogFrame { caption: "Failed"; viewModel: GalleryScreens.supportFeedback(4, true) }
    }
}
