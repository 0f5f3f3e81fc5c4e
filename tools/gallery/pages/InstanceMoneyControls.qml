// The instance screen's money controls: the action block in its five layouts (the hedging one
// also armed), the quote panel of a two-leg instance with its manual entry plans and of a
// three-leg one without, and the positions table with filled, pending and closing legs, one
// of them armed for its close.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1560
    height: 930
    color: Theme.NorvAppBgBrush

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }
    component Frame: Rectangle {
        color: Theme.NorvPanelBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush
        radius: 8
    }

    FakeInstanceDetailViewModel { id: waitingAuto; status: "WaitingEntry" }
    FakeInstanceDetailViewModel { id: waitingManual; status: "WaitingEntry"; autoExecute: false }
    FakeInstanceDetailViewModel { id: hedgingAuto; status: "Hedging" }
    FakeInstanceDetailViewModel { id: hedgingArmed; status: "Hedging"; autoClose: false }
    FakeInstanceDetailViewModel { id: attention; status: "NeedsAttention" }
    FakeInstanceDetailViewModel { id: twoLegs; status: "WaitingEntry" }
    FakeInstanceDetailViewModel { id: threeLegs; status: "Hedging" }
    FakeInstanceDetailViewModel { id: positions; status: "Hedging" }

    Component.onCompleted: {
        for (const vm of [waitingAuto, waitingManual, hedgingAuto, hedgingArmed, attention, twoLegs, threeLegs, positions])
            vm.Settings = AppSettings
        hedgingArmed.ForceCloseCommand.Execute(undefined)
        twoLegs.setAccounts(2)
        twoLegs.tick(0, "2315.40", "2315.52")
        twoLegs.tick(1, "2315.646", "2315.78")
        threeLegs.setAccounts(3)
        threeLegs.tick(0, "2315.40", "2315.52")
        threeLegs.tick(1, "2315.646", "2315.78")
        const armed = positions.addPosition({ ticket: 50021871, role: 1, side: "BUY", pnl: "118.4", slip: "-0.02" })
        positions.addPosition({ ticket: 77310492, role: 2, side: "SELL", pnl: "-96.25", slip: "0.05",
                                server: "A-very-long-trade-server-name-for-the-second-leg-Live-Edge-07" })
        positions.addPosition({ ticket: 0, role: 1, side: "BUY", filled: false, status: "Pending" })
        positions.addPosition({ ticket: 77310511, role: 3, side: "SELL", status: "Closing", pnl: "0" })
        positions.ClosePositionCommand.Execute(armed)
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 20

        ColumnLayout {
            Layout.preferredWidth: 420
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Heading { text: "ActionBlock · waiting, automatic entry" }
            ActionBlock { Layout.fillWidth: true; viewModel: waitingAuto }
            Heading { text: "ActionBlock · waiting, manual confirm" }
            ActionBlock { Layout.fillWidth: true; viewModel: waitingManual }
            Heading { text: "ActionBlock · hedging, automatic close" }
            ActionBlock { Layout.fillWidth: true; viewModel: hedgingAuto }
            Heading { text: "ActionBlock · hedging, manual close, armed" }
            ActionBlock { Layout.fillWidth: true; viewModel: hedgingArmed }
            Heading { text: "ActionBlock · needs attention" }
            ActionBlock { Layout.fillWidth: true; viewModel: attention }
        }

        ColumnLayout {
            Layout.preferredWidth: 470
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Heading { text: "QuotePanel · two legs" }
            Frame {
                Layout.fillWidth: true
                implicitHeight: quotesTwo.implicitHeight
                QuotePanel { id: quotesTwo; width: parent.width; viewModel: twoLegs }
            }
            Heading { text: "QuotePanel · three legs" }
            Frame {
                Layout.fillWidth: true
                implicitHeight: quotesThree.implicitHeight
                QuotePanel { id: quotesThree; width: parent.width; viewModel: threeLegs }
            }
        }

        ColumnLayout {
            Layout.preferredWidth: 540
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Heading { text: "PositionsTable · first close armed" }
            Frame {
                Layout.fillWidth: true
                implicitHeight: table.implicitHeight
                PositionsTable { id: table; width: parent.width; viewModel: positions }
            }
        }
    }
}
