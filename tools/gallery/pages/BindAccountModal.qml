// The bind-account modal over a Home-like host: step 1 with a failed test, and step 2 with the
// test's figures, and step 2 with a failed add over them.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1760
    height: 700
    color: Theme.NorvAppBgBrush

    component Host: Item {
        id: host
        property var screen: null
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        BoundAccountsPanel { width: 280; height: parent.height; viewModel: host.screen }
        BindAccountModal {
            isOpen: host.screen ? host.screen.IsBindModalOpen : false
            viewModel: host.screen ? host.screen.BindForm : null
        }
    }

    FakeTerminalAccountsViewModel {
        id: stepOne
        Component.onCompleted: {
            Settings = AppSettings
            OpenBindModalCommand.Execute(undefined)
            const form = BindForm
            form.addBroker("IC Markets", "ICMarkets-Live07", "MT4")
            form.SelectedBroker = form.broker(0)
            form.Login = "5512093"
            form.Password = "secret"
            form.scriptTest("Invalid account or password.")
            form.TestConnectionCommand.Execute(undefined)
        }
    }
    FakeTerminalAccountsViewModel {
        id: stepTwo
        Component.onCompleted: {
            Settings = AppSettings
            OpenBindModalCommand.Execute(undefined)
            const form = BindForm
            form.addBroker("IC Markets", "ICMarkets-Live07", "MT4")
            form.SelectedBroker = form.broker(0)
            form.Login = "5512093"
            form.Password = "secret"
            form.TestConnectionCommand.Execute(undefined)
            form.scriptAdd("This login already exists on the same server.")
            form.ConfirmAddCommand.Execute(undefined)
        }
    }

    FakeTerminalAccountsViewModel {
        id: preview
        Component.onCompleted: {
            Settings = AppSettings
            OpenBindModalCommand.Execute(undefined)
            const form = BindForm
            form.addBroker("IC Markets", "ICMarkets-Live07", "MT4")
            form.SelectedBroker = form.broker(0)
            form.Login = "5512093"
            form.Password = "secret"
            form.TestConnectionCommand.Execute(undefined)
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        Host { screen: stepOne }
        Host { screen: preview }
        Host { screen: stepTwo }
    }
}
