import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The Strategy tab: the running instances with their filter and the strategy catalogue, and on
// top of them the wizard and the instance detail as layers of one cell, kept for the page's
// whole life and switched by visibility, so a hidden layer keeps its state. The layers follow
// the view model's flags directly; a data context that is not that view model counts as none.
// The instance cards stand in one row that scrolls sideways, so every card stays reachable.
Item {
    id: root
    objectName: "Root"

    property QtObject viewModel: null
    readonly property StrategiesIndexViewModel vm: viewModel as StrategiesIndexViewModel
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings

    readonly property bool isIndexVisible: vm ? vm.IsIndexVisible : true
    readonly property bool isWizardOpen: vm ? vm.IsWizardOpen : false
    readonly property bool isInstanceOpen: vm ? vm.IsInstanceOpen : false

    // The filter buttons, left to right: what needs the user first.
    readonly property var filters: [
        { key: "needsAttention", label: "IxFilterNeedsAttention", selected: "IsNeedsAttentionSelected",
          count: "CountNeedsAttention" },
        { key: "all", label: "IxFilterAll", selected: "IsAllSelected", count: "CountAll" },
        { key: "hedging", label: "IxFilterHedging", selected: "IsHedgingSelected", count: "CountHedging" },
        { key: "waiting", label: "IxFilterWaiting", selected: "IsWaitingSelected", count: "CountWaiting" },
        { key: "ended", label: "IxFilterEnded", selected: "IsEndedSelected", count: "CountEnded" }
    ]

    implicitWidth: 1200
    implicitHeight: 800

    // ---- Index layer
    B.ScrollView {
        id: indexLayer
        objectName: "IndexLayer"
        anchors.fill: parent
        visible: root.isIndexVisible
        contentWidth: availableWidth
        B.ScrollBar.vertical.policy: B.ScrollBar.AlwaysOn
        B.ScrollBar.horizontal.policy: B.ScrollBar.AlwaysOff

        Column {
            id: indexColumn
            x: 20
            y: 16
            width: indexLayer.availableWidth - 40
            spacing: 8
            // The bottom margin of the stack.
            bottomPadding: 24

            // Running instances.
            Rectangle {
                objectName: "RunningFrame"
                width: parent.width
                height: runningSection.implicitHeight + 2
                radius: 12
                color: Theme.NorvGlassPanelBgBrush
                border.width: 1
                border.color: Theme.NorvGlassBorderBrush

                PageSection {
                    id: runningSection
                    objectName: "RunningSection"
                    x: 1
                    y: 1
                    width: parent.width - 2
                    title: root.settings.IxRunningTitle
                    count: root.vm ? root.vm.RunningSummary : ""
                    tools: Row {
                        objectName: "RunningTools"
                        spacing: 12

                        Rectangle {
                            objectName: "FilterBar"
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: filterRow.implicitWidth + 8
                            implicitHeight: filterRow.implicitHeight + 8
                            width: implicitWidth
                            height: implicitHeight
                            radius: height / 2
                            color: Theme.NorvWorkspaceBgBrush
                            border.width: 1
                            border.color: Theme.NorvBorderBrush

                            Row {
                                id: filterRow
                                x: 4
                                y: 4
                                spacing: 2
                                Repeater {
                                    model: root.filters
                                    delegate: NorvButton {
                                        id: filterButton
                                        required property var modelData
                                        readonly property bool selected: root.vm ? root.vm[modelData.selected] : modelData.key === "all"
                                        objectName: "Filter_" + modelData.key
                                        styleClasses: selected ? ["segPillButton", "on"] : ["segPillButton"]
                                        command: root.vm ? root.vm.SetFilterCommand : null
                                        commandParameter: modelData.key
                                        contentItem: Row {
                                            spacing: 4
                                            NorvText {
                                                objectName: "Label"
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: root.settings[filterButton.modelData.label]
                                            }
                                            NorvText {
                                                objectName: "Count"
                                                anchors.verticalCenter: parent.verticalCenter
                                                opacity: 0.55
                                                text: root.vm ? root.vm[filterButton.modelData.count] : "0"
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        NorvButton {
                            objectName: "RefreshButton"
                            anchors.verticalCenter: parent.verticalCenter
                            styleClasses: ["btnSm"]
                            command: root.vm ? root.vm.RefreshCommand : null
                            contentItem: Row {
                                spacing: 6
                                NorvIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: "Refresh"
                                    size: 12
                                }
                                NorvText {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: root.settings.IxRefresh
                                }
                            }
                        }
                    }
                    body: Item {
                        objectName: "RunningBody"
                        width: runningSection.width - 36
                        implicitWidth: 400
                        implicitHeight: root.hasInstances ? instanceList.height
                                        : root.readFailed ? readFailedNotice.implicitHeight + 96
                                        : emptyState.implicitHeight + 96

                        LedgerReadFailed {
                            id: readFailedNotice
                            objectName: "ReadFailed"
                            visible: root.readFailed
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 48
                            width: Math.min(420, parent.width)
                            labelSettings: root.settings
                            retryCommand: root.vm ? root.vm.RetryLedgerReadCommand : null
                        }

                        Column {
                            id: emptyState
                            objectName: "EmptyState"
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 48
                            spacing: 8
                            // Only a list that was read can be empty: nothing shows while it loads.
                            visible: root.hasNoInstances
                            Text {
                                objectName: "EmptyHint"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: root.vm ? root.vm.EmptyHint : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 12
                                color: Theme.NorvMutedBrush
                            }
                            Text {
                                objectName: "EmptyConfigureHint"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: root.settings.IxConfigureFromCatalogHint
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 11
                                color: Theme.NorvMuted2Brush
                            }
                        }

                        // One row of cards; what does not fit scrolls sideways.
                        ListView {
                            id: instanceList
                            objectName: "InstanceList"
                            width: parent.width
                            // As tall as the tallest card made so far.
                            property real cardHeight: 0
                            height: cardHeight + (hBar.visible ? hBar.height + 6 : 0)
                            visible: root.hasInstances
                            orientation: ListView.Horizontal
                            spacing: 12
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: root.vm ? root.vm.Instances : null
                            // A card that leaves the view is kept for the next one that enters it.
                            reuseItems: true
                            B.ScrollBar.horizontal: B.ScrollBar {
                                id: hBar
                                objectName: "InstanceScrollBar"
                                policy: instanceList.contentWidth > instanceList.width ? B.ScrollBar.AlwaysOn : B.ScrollBar.AlwaysOff
                            }
                            delegate: Item {
                                id: cardCell
                                required property var row
                                required property int index
                                objectName: "InstanceCell_" + index
                                width: 380
                                height: card.implicitHeight
                                onHeightChanged: if (height > instanceList.cardHeight) instanceList.cardHeight = height
                                RunningInstanceCard {
                                    id: card
                                    objectName: "InstanceCard"
                                    width: parent.width
                                    row: cardCell.row
                                    settings: root.vm ? root.vm.Settings : null
                                    openCommand: root.vm ? root.vm.OpenInstanceCommand : null
                                    restartCommand: root.vm ? root.vm.RestartInstanceCommand : null
                                    pauseCommand: root.vm ? root.vm.PauseInstanceCommand : null
                                    stopCommand: root.vm ? root.vm.StopInstanceCommand : null
                                    resumeParkedCommand: root.vm ? root.vm.ResumeInstanceCommand : null
                                    endParkedCommand: root.vm ? root.vm.EndInstanceCommand : null
                                }
                            }
                        }
                    }
                }
            }

            // Available strategies.
            Rectangle {
                objectName: "CatalogFrame"
                width: parent.width
                height: catalogSection.implicitHeight + 2
                radius: 12
                color: Theme.NorvGlassPanelBgBrush
                border.width: 1
                border.color: Theme.NorvGlassBorderBrush

                PageSection {
                    id: catalogSection
                    objectName: "CatalogSection"
                    x: 1
                    y: 1
                    width: parent.width - 2
                    title: root.settings.IxAvailableTitle
                    count: root.vm ? root.vm.CatalogSummary : ""
                    body: Column {
                        objectName: "CatalogBody"
                        width: catalogSection.width - 36
                        spacing: 12

                        Rectangle {
                            objectName: "SingleInstanceWarning"
                            width: parent.width
                            visible: root.vm ? root.vm.HasActiveStrategyInstance : false
                            height: visible ? warningText.implicitHeight + 20 : 0
                            radius: 8
                            color: Theme.NorvWarningSoftBrush
                            border.width: 1
                            border.color: Theme.NorvWarningBrush
                            Text {
                                id: warningText
                                objectName: "WarningText"
                                x: 12
                                y: 10
                                width: parent.width - 24
                                text: root.vm ? root.vm.StrategyCreationBlockedHint : ""
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                lineHeightMode: Text.FixedHeight
                                lineHeight: 18
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 12
                                color: Theme.NorvWarningBrush
                            }
                        }

                        Flow {
                            id: catalogFlow
                            objectName: "CatalogFlow"
                            width: parent.width
                            spacing: 12
                            Repeater {
                                model: root.vm ? root.vm.Catalog : []
                                delegate: CatalogCard {
                                    required property var modelData
                                    required property int index
                                    objectName: "CatalogCard_" + index
                                    width: 320
                                    row: modelData
                                    settings: root.vm ? root.vm.Settings : null
                                    configureCommand: root.vm ? root.vm.OpenWizardCommand : null
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    readonly property bool hasInstances: vm ? vm.HasInstances : false
    readonly property bool hasNoInstances: vm ? vm.HasNoInstances === true : false
    // A failed load takes the list's place, with Retry.
    readonly property bool readFailed: vm ? vm.LedgerReadFailed : false

    // ---- Wizard layer: the wizard's screens.
    Item {
        id: wizardLayer
        objectName: "WizardLayer"
        anchors.fill: parent
        visible: root.isWizardOpen

        WizardShell {
            objectName: "WizardShell"
            anchors.fill: parent
            viewModel: root.vm ? root.vm.Wizard : null
        }
    }

    // ---- Instance layer, drawn above the wizard.
    InstanceView {
        id: instanceLayer
        objectName: "InstanceLayer"
        anchors.fill: parent
        visible: root.isInstanceOpen
        viewModel: root.vm ? root.vm.ActiveInstance : null
    }
}
