import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Qt5Compat.GraphicalEffects
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The Home tab: the bound accounts, the selected account's card and the running strategies,
// its recent execution sets and the selected set, and over all of it the bind-account dialog.
// The controls bind the view model themselves; the view binds only the dialog. A data context
// that is not the Home tab's view model counts as none, so the dialog stays shut.
Item {
    id: root
    objectName: "Root"

    property QtObject viewModel: null
    readonly property VorerevTerminalViewModel vm: viewModel as VorerevTerminalViewModel
    // Follows the view model directly, so leaving and re-entering the window changes nothing.
    readonly property bool isBindModalOpen: vm ? vm.IsBindModalOpen : false
    // The sets table's filters, header and four rows; the set detail's header, figures and a leg.
    readonly property int bottomRowMinimumHeight: 300

    // The background and its two glows never change between frames, but every frame without a
    // GPU paints each of them over the whole window again, the glows' gradients worked out pixel
    // by pixel: drawn once into a layer, a frame copies one picture instead (redrawn when the
    // size or the theme changes).
    Item {
        objectName: "Backdrop"
        anchors.fill: parent
        layer.enabled: true

        Rectangle {
            objectName: "Background"
            anchors.fill: parent
            color: Theme.NorvAppBgBrush
        }

        // Two faint glows behind everything: green at the top right, blue at the bottom left.
        RadialGradient {
            objectName: "GlowTopRight"
            anchors.fill: parent
            enabled: false
            horizontalOffset: width * (0.78 - 0.5)
            verticalOffset: height * (0.05 - 0.5)
            horizontalRadius: width * 0.55
            verticalRadius: height * 0.55
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#0F18A866" }
                GradientStop { position: 1.0; color: "#0018A866" }
            }
        }
        RadialGradient {
            objectName: "GlowBottomLeft"
            anchors.fill: parent
            enabled: false
            horizontalOffset: width * (0.05 - 0.5)
            verticalOffset: height * (1.0 - 0.5)
            horizontalRadius: width * 0.5
            verticalRadius: height * 0.5
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#0D7AA7FF" }
                GradientStop { position: 1.0; color: "#007AA7FF" }
            }
        }
    }

    GridLayout {
        objectName: "ContentGrid"
        anchors.fill: parent
        anchors.margins: 8
        columns: 2
        rowSpacing: 0
        columnSpacing: 8

        BoundAccountsPanel {
            objectName: "BoundAccountsPanel"
            viewModel: root.vm
            Layout.preferredWidth: 280
            Layout.minimumWidth: 280
            Layout.maximumWidth: 280
            Layout.fillHeight: true
        }

        // A short window scrolls the column rather than squeeze the sets and the set detail
        // to nothing: below the account panel they keep room for their headers and a few rows.
        Flickable {
            id: mainScroll
            objectName: "MainScroll"
            readonly property bool overflows: contentHeight > height + 0.5
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, accountPanel.minimumContentHeight + 8 + root.bottomRowMinimumHeight)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: overflows
            B.ScrollBar.vertical: B.ScrollBar {
                objectName: "MainScrollBar"
                policy: mainScroll.overflows ? B.ScrollBar.AlwaysOn : B.ScrollBar.AlwaysOff
            }

        ColumnLayout {
            objectName: "MainColumn"
            // Clear of the scroll bar while there is one.
            width: mainScroll.width - (mainScroll.overflows ? 12 : 0)
            height: mainScroll.contentHeight
            spacing: 8

            RowLayout {
                objectName: "TopRow"
                Layout.fillWidth: true
                spacing: 8

                AccountPanel {
                    id: accountPanel
                    objectName: "AccountPanel"
                    viewModel: root.vm
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // A narrow window stacks the panel's header and figures; the lists below
                    // give up height first.
                    Layout.minimumHeight: accountPanel.minimumContentHeight
                }
                StrategyConsole {
                    objectName: "StrategyConsole"
                    viewModel: root.vm
                    Layout.preferredWidth: 360
                    Layout.minimumWidth: 360
                    Layout.maximumWidth: 360
                    Layout.fillHeight: true
                }
            }

            GridLayout {
                objectName: "BottomRow"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: root.bottomRowMinimumHeight
                columns: 2
                columnSpacing: 8

                SetTable {
                    objectName: "ExecutionSetsTable"
                    viewModel: root.vm
                    legCloseCommand: root.vm && root.vm.CloseLegCommand !== undefined ? root.vm.CloseLegCommand : null
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // Two equal columns, whatever the controls' own sizes.
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                }
                SetDetail {
                    objectName: "SetDetail"
                    viewModel: root.vm
                    legCloseCommand: root.vm && root.vm.CloseLegCommand !== undefined ? root.vm.CloseLegCommand : null
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.preferredWidth: 1
                    Layout.minimumWidth: 0
                }
            }
        }
        }
    }

    BindAccountModal {
        objectName: "BindModal"
        isOpen: root.isBindModalOpen
        viewModel: root.vm ? root.vm.BindForm : null
        onCloseRequested: {
            if (root.vm && root.vm.CloseBindModalCommand.CanExecute(undefined))
                root.vm.CloseBindModalCommand.Execute(undefined)
        }
    }
}
