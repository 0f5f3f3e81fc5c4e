import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The signed-in screen: the application header over one page per tab, Home, Strategy, History
// and Mine, of which the shell's selected tab is shown.
Item {
    id: root
    objectName: "ShellView"

    property QtObject viewModel: null
    readonly property int selectedTab: viewModel ? viewModel.SelectedTab : 0

    Rectangle {
        anchors.fill: parent
        color: Theme.NorvAppBgBrush
    }

    ColumnLayout {
        objectName: "ShellRoot"
        anchors.fill: parent
        spacing: 0

        AppHeader {
            id: header
            objectName: "AppHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            viewModel: root.viewModel
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.NorvBorderBrush
        }

        StackLayout {
            objectName: "TabPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.selectedTab

            VorerevTerminalPreview {
                objectName: "HomePage"
                viewModel: root.viewModel ? root.viewModel.Terminal : null
            }
            StrategiesIndexView {
                objectName: "StrategyPage"
                viewModel: root.viewModel ? root.viewModel.StrategiesIndex : null
            }
            ExecutionLogView {
                objectName: "HistoryPage"
                viewModel: root.viewModel ? root.viewModel.ExecutionLog : null
            }
            SettingsView {
                objectName: "MinePage"
                viewModel: root.viewModel ? root.viewModel.Diagnostics : null
            }
        }
    }
}
