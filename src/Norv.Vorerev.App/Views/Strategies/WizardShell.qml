import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The new-strategy wizard: a header (back link, the strategy's name, cancel), the step rail
// beside a scrolling content area that holds one panel per step, and the footer. The panels
// are made once and only the current step's is shown, so no value or expander state is lost
// between steps. A data context that is not the wizard's view model counts as none. Each
// change of the current step scrolls the content back to its top, posted once per change and
// only for the view model followed now.
Item {
    id: root

    property QtObject viewModel: null
    readonly property StrategyWizardViewModel vm: viewModel as StrategyWizardViewModel
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings
    // The content scroller; the step change puts it back to the top.
    readonly property alias contentScroller: contentScroll

    function resetScroll() { contentScroll.contentY = 0 }
    function postScrollReset() { Qt.callLater(root.resetScroll) }

    // The one model whose step changes this view follows; its signal is joined by name, so a
    // model set again is not joined twice.
    property QtObject followed: null
    function follow(model) {
        if (followed === model)
            return
        if (followed)
            followed.StepIndexChanged.disconnect(root.postScrollReset)
        followed = model
        if (followed)
            followed.StepIndexChanged.connect(root.postScrollReset)
    }
    onVmChanged: follow(vm)
    Component.onCompleted: follow(vm)
    Component.onDestruction: follow(null)

    Rectangle {
        anchors.fill: parent
        color: Theme.NorvWorkspaceBgBrush
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.NorvGlassPanelBgBrush
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            objectName: "Header"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 32 + 1
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Theme.NorvBorderBrush
            }
            RowLayout {
                id: header
                x: 20
                y: 16
                width: parent.width - 40
                spacing: 16

                NorvButton {
                    objectName: "BackToStrategiesButton"
                    Layout.alignment: Qt.AlignVCenter
                    styleClasses: ["ghost"]
                    command: root.vm ? root.vm.CancelCommand : null
                    contentItem: Row {
                        spacing: 6
                        NorvIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "ArrowLeft"
                            size: 12
                        }
                        NorvText {
                            objectName: "Caption"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.settings.WzBackToStrategies
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 2
                    Eyebrow {
                        objectName: "NewInstanceEyebrow"
                        Layout.alignment: Qt.AlignHCenter
                        text: root.settings.WzNewInstance
                    }
                    NorvText {
                        objectName: "StrategyName"
                        // The column's width, centred: a text sized by itself kept the width of
                        // the empty name it was laid out with.
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.vm ? root.vm.Catalog.Name : ""
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        font.letterSpacing: 0
                        color: Theme.NorvTextBrush
                        elide: Text.ElideRight
                    }
                    NorvText {
                        objectName: "StrategyTagline"
                        // The column's width, centred: a text sized by itself kept the width of
                        // the empty name it was laid out with.
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.vm ? root.vm.Catalog.Tagline : ""
                        font.pixelSize: 11
                        color: Theme.NorvMutedBrush
                        elide: Text.ElideRight
                    }
                }
                NorvButton {
                    objectName: "CancelButton"
                    Layout.alignment: Qt.AlignVCenter
                    styleClasses: ["ghost"]
                    command: root.vm ? root.vm.CancelCommand : null
                    contentItem: NorvText {
                        objectName: "Caption"
                        text: root.settings.WzCancel
                    }
                }
            }
        }

        // Body: the rail and the content area.
        Item {
            objectName: "Body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            Rectangle {
                id: railColumn
                objectName: "RailColumn"
                width: 280
                height: parent.height
                color: Theme.NorvWorkspaceBgBrush
                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: Theme.NorvBorderBrush
                }
                Flickable {
                    id: railScroll
                    x: 18
                    y: 22
                    width: parent.width - 36 - 1
                    height: parent.height - 44
                    clip: true
                    contentWidth: width
                    contentHeight: rail.implicitHeight
                    flickableDirection: Flickable.VerticalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    B.ScrollBar.vertical: B.ScrollBar { policy: B.ScrollBar.AsNeeded }
                    StepRail {
                        id: rail
                        objectName: "StepRail"
                        width: railScroll.width
                        items: root.vm ? root.vm.Steps : null
                        jumpCommand: root.vm ? root.vm.JumpToCommand : null
                    }
                }
            }

            Flickable {
                id: contentScroll
                objectName: "WizardContentScroll"
                anchors.left: railColumn.right
                anchors.right: parent.right
                height: parent.height
                clip: true
                contentWidth: width
                contentHeight: panels.height + 28 + 40
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                B.ScrollBar.vertical: B.ScrollBar {
                    objectName: "ContentScrollBar"
                    policy: B.ScrollBar.AlwaysOn
                }

                Item {
                    id: panels
                    objectName: "StepPanels"
                    // A new wizard reaches every step at once; one that has gone is let go by
                    // one step per turn: all six rebinding to no wizard together held the UI
                    // thread for up to a second when Start closed the wizard.
                    readonly property var steps: [accounts, entry, exit, riskGuards, backupLeg, review]
                    function follow() {
                        if (root.vm) {
                            releaseTimer.stop()
                            for (const step of steps)
                                step.vm = root.vm
                        } else {
                            releaseTimer.start()
                        }
                    }
                    Component.onCompleted: follow()
                    Connections {
                        target: root
                        function onVmChanged() { panels.follow() }
                    }
                    Timer {
                        id: releaseTimer
                        interval: 0
                        repeat: true
                        onTriggered: {
                            for (const step of panels.steps) {
                                if (step.vm) {
                                    step.vm = null
                                    return
                                }
                            }
                            stop()
                        }
                    }
                    x: 32
                    y: 28
                    width: contentScroll.width - 64
                    height: Math.max(accounts.visible ? accounts.implicitHeight : 0,
                                     entry.visible ? entry.implicitHeight : 0,
                                     exit.visible ? exit.implicitHeight : 0,
                                     riskGuards.visible ? riskGuards.implicitHeight : 0,
                                     backupLeg.visible ? backupLeg.implicitHeight : 0,
                                     review.visible ? review.implicitHeight : 0)

                    WizardAccountsStep {
                        id: accounts
                        objectName: "AccountsStep"
                        visible: root.vm ? root.vm.IsStepVorerevAccounts : false
                    }
                    WizardEntryStep {
                        id: entry
                        objectName: "EntryStep"
                        visible: root.vm ? root.vm.IsStepEntry : false
                    }
                    WizardExitStep {
                        id: exit
                        objectName: "ExitSurvivorStep"
                        visible: root.vm ? root.vm.IsStepExitSurvivor : false
                    }
                    WizardRiskGuardsStep {
                        id: riskGuards
                        objectName: "RiskGuardsStep"
                        visible: root.vm ? root.vm.IsStepRiskGuards : false
                    }
                    WizardBackupLegStep {
                        id: backupLeg
                        objectName: "BackupLegStep"
                        visible: root.vm ? root.vm.IsStepBackupC : false
                    }
                    WizardReviewStep {
                        id: review
                        objectName: "ReviewStep"
                        visible: root.vm ? root.vm.IsStepReview : false
                    }
                }
            }
        }

        WizardFooter {
            objectName: "Footer"
            Layout.fillWidth: true
            vm: root.vm
        }
    }
}
