import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The Mine tab: the diagnostics card, whose button opens the "Report an issue" dialog over the
// main window.
Item {
    id: root
    objectName: "SettingsView"

    property QtObject viewModel: null
    readonly property var settings: viewModel ? viewModel.Settings : null

    function textOf(name) {
        return settings ? settings[name] : ""
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.NorvAppBgBrush
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        SectionCard {
            objectName: "DiagnosticsCard"
            Layout.fillWidth: true
            Layout.maximumWidth: 720
            title: root.textOf("DiagnosticsGroupTitle")
            bodyContent: RowLayout {
                spacing: 12
                NorvButton {
                    objectName: "ReportIssueButton"
                    styleClasses: ["primary"]
                    text: root.textOf("DiagnosticsOpenFeedback")
                    command: root.viewModel ? root.viewModel.OpenSupportFeedbackCommand : null
                }
                Item { Layout.fillWidth: true }
            }
        }

        Item { Layout.fillHeight: true }
    }
}
