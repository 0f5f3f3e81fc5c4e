import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The detail page of one strategy instance: the orphan-legs banner, header and summary, then
// the state columns (live quotes with the basis chart beside the pre-trade checks or the open
// positions above the action block), the ended summary and set log of an ended instance, and
// the past sets on the right. The panels take `viewModel` and bind it themselves; the page only
// decides which regions show. While the positions show, the pre-trade header and list stay
// hidden, as both would take the same place.
Item {
    id: root

    property var viewModel: null
    readonly property var vm: viewModel
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings

    readonly property bool hasOrphanLegs: vm ? vm.HasOrphanLegs === true : false
    readonly property bool showStateCols: vm ? vm.ShowStateCols === true : false
    readonly property bool showPositions: vm ? vm.ShowPositionsPanel === true : false
    readonly property bool showPreTrade: (vm ? vm.IsWaiting === true : false) && !showPositions
    readonly property bool isEnded: vm ? vm.IsEnded === true : false

    implicitWidth: 1200
    implicitHeight: 800

    // Hidden (another tab, the instance list, a minimised window), the view model holds its live
    // figures back: a change to an item no one sees still costs the whole window a frame.
    readonly property bool onScreen: visible && Window.visibility !== Window.Hidden
                                     && Window.visibility !== Window.Minimized
    // Told, not bound: a stand-in view model may not have the property.
    function tellOnScreen() {
        if (vm && ("IsOnScreen" in vm) && vm.IsOnScreen !== onScreen)
            vm.IsOnScreen = onScreen
    }
    onOnScreenChanged: tellOnScreen()
    onVmChanged: tellOnScreen()
    Component.onCompleted: tellOnScreen()

    component HeaderBar: Rectangle {
        default property alias content: holder.data
        implicitHeight: holder.childrenRect.height + 24
        color: "transparent"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Theme.NorvBorderBrush
        }
        Item {
            id: holder
            x: 14
            y: 12
            width: parent.width - 28
            height: childrenRect.height
        }
    }

    component SectionCaption: Text {
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 13
        font.weight: Font.Bold
        color: Theme.NorvTextBrush
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.topMargin: 16
        anchors.rightMargin: 20
        anchors.bottomMargin: 20
        spacing: 8

        // Row 0: banner and header.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                objectName: "OrphanLegsBanner"
                Layout.fillWidth: true
                visible: root.hasOrphanLegs
                implicitHeight: bannerColumn.implicitHeight + 24
                radius: 6
                color: Theme.NorvDangerSoftBrush
                border.width: 1
                border.color: Theme.NorvDangerBrush
                Column {
                    id: bannerColumn
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 4
                    SectionCaption {
                        objectName: "OrphanLegsBannerTitle"
                        width: parent.width
                        text: root.settings.OrphanLegsBannerTitle
                        color: Theme.NorvDangerBrush
                    }
                    Text {
                        objectName: "OrphanLegsBannerHint"
                        width: parent.width
                        text: root.vm ? root.vm.OrphanLegsBannerText : root.settings.OrphanLegsBannerHint
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 12
                        color: Theme.NorvTextBrush
                    }
                }
            }

            NorvBorder {
                objectName: "HeaderSurface"
                Layout.fillWidth: true
                styleClasses: ["surface"]
                InstanceHeader {
                    width: parent.width
                    viewModel: root.vm
                }
            }
        }

        // Row 1: the summary.
        NorvBorder {
            objectName: "SummarySurface"
            Layout.fillWidth: true
            styleClasses: ["surface"]
            InstanceSummary {
                width: parent.width
                viewModel: root.vm
            }
        }

        // Row 2: the state columns and the ended panels on the left, the past sets on the right.
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8

            B.ScrollView {
                id: leftScroll
                objectName: "LeftColumn"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                // Room for the vertical bar, which is drawn over the content's right edge.
                rightPadding: 10
                // Shown whenever the content is taller: a hidden bar tells no one there is more.
                B.ScrollBar.vertical.policy: contentHeight > availableHeight ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded
                B.ScrollBar.horizontal.policy: B.ScrollBar.AlwaysOff

                Column {
                    width: leftScroll.availableWidth
                    spacing: 8

                    RowLayout {
                        objectName: "StateCols"
                        width: parent.width
                        visible: root.showStateCols
                        spacing: 8

                        NorvBorder {
                            objectName: "QuotesSurface"
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            styleClasses: ["surface"]
                            clip: true
                            Column {
                                width: parent.width
                                HeaderBar {
                                    width: parent.width
                                    // The feeds' count goes under the title where the
                                    // column is too narrow for both.
                                    Flow {
                                        width: parent.width
                                        spacing: 8
                                        SectionCaption {
                                            id: panelTitle
                                            objectName: "PanelTitle"
                                            width: Math.min(implicitWidth, parent.width)
                                            wrapMode: Text.Wrap
                                            text: root.vm ? root.vm.PanelTitle : ""
                                        }
                                        Item {
                                            width: pulse.width
                                            height: panelTitle.height
                                            PulseDot {
                                                id: pulse
                                                objectName: "FeedsDot"
                                                anchors.centerIn: parent
                                                live: root.vm ? root.vm.FeedsLive === true : false
                                            }
                                        }
                                        Text {
                                            objectName: "FeedsText"
                                            height: panelTitle.height
                                            verticalAlignment: Text.AlignVCenter
                                            text: root.vm ? root.vm.FeedsText : ""
                                            textFormat: Text.PlainText
                                            font.family: ControlFonts.uiFamily
                                            font.pixelSize: 11
                                            color: Theme.NorvMutedBrush
                                        }
                                        Text {
                                            objectName: "FeedsAgeText"
                                            height: panelTitle.height
                                            visible: text.length > 0
                                            verticalAlignment: Text.AlignVCenter
                                            text: root.vm && root.vm.FeedsAgeText ? root.vm.FeedsAgeText : ""
                                            textFormat: Text.PlainText
                                            font.family: ControlFonts.uiFamily
                                            font.pixelSize: 11
                                            font.weight: Font.DemiBold
                                            color: Theme.NorvAmberBrush
                                        }
                                    }
                                }
                                QuotePanel {
                                    objectName: "QuotePanel"
                                    width: parent.width
                                    viewModel: root.vm
                                    settings: root.vm ? root.vm.Settings : null
                                }
                                SignalChart {
                                    objectName: "BasisChart"
                                    width: parent.width
                                    entryMin: root.vm ? root.vm.EntryMinDouble : 0
                                    entrySide: root.vm ? root.vm.BasisChartEntrySide : 2
                                    isHedging: root.vm ? root.vm.IsHedging === true : false
                                    seed: root.vm ? root.vm.Filled : 0
                                    pointsLong: root.vm ? root.vm.BasisChartPointsLong : null
                                    pointsShort: root.vm ? root.vm.BasisChartPointsShort : null
                                    legend: root.vm ? root.vm.BasisChartLegendText : ""
                                    labelLong: root.settings.IxRunningCardBasisALong
                                    labelShort: root.settings.IxRunningCardBasisAShort
                                    waitingText: root.settings.InBasisChartWaiting
                                    pointUnitLabel: root.settings.InPointUnit
                                    entryLabelTemplate: root.settings.InBasisChartEntry
                                }
                            }
                        }

                        NorvBorder {
                            objectName: "ActionsSurface"
                            Layout.preferredWidth: 360
                            Layout.alignment: Qt.AlignTop
                            styleClasses: ["surface"]
                            clip: true
                            Column {
                                width: parent.width
                                HeaderBar {
                                    objectName: "PreTradeHeader"
                                    width: parent.width
                                    visible: root.showPreTrade
                                    Row {
                                        spacing: 8
                                        SectionCaption {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: root.settings.InPreTradeChecks
                                        }
                                        Pill {
                                            objectName: "PreChecksPill"
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: root.vm ? root.vm.PreChecksCountText : ""
                                        }
                                    }
                                }
                                HeaderBar {
                                    objectName: "PositionsHeader"
                                    width: parent.width
                                    visible: root.showPositions
                                    Row {
                                        spacing: 8
                                        SectionCaption {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: root.settings.InOpenPositions
                                        }
                                        Pill {
                                            objectName: "OpenLegsPill"
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: root.vm ? root.vm.OpenLegsText : ""
                                        }
                                    }
                                }
                                PreCheckList {
                                    objectName: "PreCheckList"
                                    width: parent.width
                                    visible: root.showPreTrade
                                    viewModel: root.vm
                                }
                                PositionsTable {
                                    objectName: "PositionsTable"
                                    width: parent.width
                                    visible: root.showPositions
                                    viewModel: root.vm
                                }
                                ActionBlock {
                                    objectName: "ActionBlock"
                                    width: parent.width
                                    viewModel: root.vm
                                }
                            }
                        }
                    }

                    NorvBorder {
                        objectName: "EndedSummarySurface"
                        width: parent.width
                        visible: root.isEnded
                        styleClasses: ["surface"]
                        EndedSummary {
                            width: parent.width
                            viewModel: root.vm
                        }
                    }

                    NorvBorder {
                        objectName: "ExecutionSetsSurface"
                        width: parent.width
                        visible: root.isEnded
                        styleClasses: ["surface"]
                        // No taller than the column shows, so once scrolled to, the whole log
                        // is in view: its captions, its rows and its sideways bar at the foot.
                        InstanceExecutionSetsLog {
                            objectName: "ExecutionSetsLog"
                            width: parent.width
                            height: Math.max(240, Math.min(implicitHeight, leftScroll.availableHeight - 2))
                            viewModel: root.vm
                        }
                    }
                }
            }

            NorvBorder {
                objectName: "PastSetsSurface"
                Layout.preferredWidth: 320
                Layout.fillHeight: true
                styleClasses: ["surface"]
                clip: true
                PastSetsRail {
                    width: parent.width
                    height: parent.height
                    viewModel: root.vm
                }
            }
        }
    }
}
