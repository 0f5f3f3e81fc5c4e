// The Home screen's account area: account chips (regular, compact, with a trailing badge), the
// bound-accounts panel with accounts and empty, and the account panel with an account and with
// none selected.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1240
    height: 1220
    color: Theme.NorvAppBgBrush

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }

    FakeTerminalAccountItem {
        id: icm
        Component.onCompleted: {
            fill("5512093", "IC Markets", "ICMarkets-Live07", "MT4")
            setColor("#2f6fdf")
        }
    }
    FakeTerminalAccountItem {
        id: pepper
        Component.onCompleted: {
            fill("881204", "Pepperstone", "Pepperstone-Edge", "MT5")
            setColor("#c0392b")
            setConnState(1)
            setText("ConnText", "Connecting…")
        }
    }
    FakeTerminalAccountItem {
        id: exness
        Component.onCompleted: {
            fill("300777", "Exness", "Exness-Real9 with a rather long server name", "MT4")
            setColor("#16a085")
            setConnState(3)
            setText("ConnText", "Connection issue")
            setText("FloatingPnlText", "+$0.00")
            setText("FloatingPctText", "+0.00%")
        }
    }
    FakeTerminalAccountItem {
        id: offline
        Component.onCompleted: {
            fill("1002", "Tickmill", "", "MT4")
            setConnState(2)
            setText("ConnText", "Offline")
            setText("ConnectionStatText", "Offline")
            for (const k of ["BalanceFull", "EquityFull", "MarginFull", "FreeMarginFull", "MarginLevelText", "FloatingPnlText", "EquityShort"])
                setText(k, "—")
            setText("FloatingPctText", "")
            setText("LeverageDisplay", "Leverage —")
        }
    }
    FakeTerminalAccountsViewModel {
        id: screen
        Component.onCompleted: {
            Settings = AppSettings
            setAccounts([icm, pepper, exness, offline])
            SelectedAccount = icm
        }
    }
    FakeTerminalAccountsViewModel {
        id: emptyScreen
        Component.onCompleted: Settings = AppSettings
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Heading { text: "Account chip: regular, compact, trailing, cut to 150" }
        Row {
            spacing: 32
            AccountChip { initial: "I"; broker: "ICMarkets-Live07"; accountNumber: "#5512093"; tint: "#2f6fdf" }
            AccountChip { compact: true; initial: "P"; broker: "Pepperstone-Edge"; accountNumber: "#881204"; tint: "#c0392b" }
            AccountChip {
                initial: "E"; broker: "Exness-Real9"; accountNumber: "#300777"; tint: "#16a085"
                trailing: BadgePill { kind: 1; text: "LEG A" }
            }
            AccountChip { width: 150; initial: "T"; broker: "A broker with a very long name"; accountNumber: "#10020030040050"; tint: "#8e44ad" }
        }

        Heading { text: "Bound accounts · account panel" }
        RowLayout {
            spacing: 16
            Layout.fillWidth: true
            BoundAccountsPanel { Layout.preferredWidth: 280; Layout.preferredHeight: 420; viewModel: screen }
            AccountPanel { Layout.fillWidth: true; Layout.preferredHeight: 420; viewModel: screen }
        }

        Heading { text: "Empty list (no placeholder) · nothing selected" }
        RowLayout {
            spacing: 16
            Layout.fillWidth: true
            BoundAccountsPanel { Layout.preferredWidth: 280; Layout.preferredHeight: 300; viewModel: emptyScreen }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                AccountPanel { Layout.fillWidth: true; Layout.preferredHeight: 120; viewModel: emptyScreen }
                Heading { text: "Offline account" }
                AccountPanel {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 330
                    viewModel: FakeTerminalAccountsViewModel {
                        Component.onCompleted: { Settings = AppSettings; SelectedAccount = offline }
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
