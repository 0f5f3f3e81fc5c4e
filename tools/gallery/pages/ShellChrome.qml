// The shell chrome: the application header on a stand-in shell view model with its theme menu
// open, the language picker and the user menu open on their own, the brand logo at three
// sizes, a shown preview title bar and the toast layer with one toast of each severity.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Gallery

Rectangle {
    id: page
    width: 1280
    // Fixed, so the four variants share one window size whatever the texts' lengths.
    height: 900
    color: Theme.NorvWorkspaceBgBrush

    ShellViewModelStandIn {
        id: shell
        // Property names with a capital cannot be written as bindings here.
        Component.onCompleted: {
            shell.Settings = AppSettings
            shell.SelectedTab = 1
        }
    }
    ToastServiceStandIn { id: toasts }

    ColumnLayout {
        x: 0
        y: 0
        width: page.width
        spacing: 0

        AppHeader {
            id: header
            viewModel: shell
            Layout.fillWidth: true
            Layout.preferredHeight: 56
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.NorvBorderBrush }
    }

    Row {
        x: 40
        y: 260
        spacing: 220

        Column {
            spacing: 16
            Text { text: "BrandLogo 26 / 40 / 13"; color: Theme.NorvMutedBrush; font.pixelSize: 12 }
            BrandLogo {}
            BrandLogo { height: 40 }
            BrandLogo { height: 13 }
        }

        Column {
            spacing: 8
            Text { text: "LangPickerPopover · WalletButton"; color: Theme.NorvMutedBrush; font.pixelSize: 12 }
            Row {
                spacing: 260
                LangPickerPopover {
                    id: picker
                    selectedLanguage: AppSettings.LanguageCode
                    headerText: AppSettings.LanguageLabel
                    toolTipText: AppSettings.LanguageLabel
                    englishCommand: AppSettings.UseEnglishCommand
                    chineseCommand: AppSettings.UseChineseCommand
                }
                WalletButton {
                    id: wallet
                    signOutCaption: AppSettings.Logout
                    longAddress: "0x9A3fE0c27d18B5a6F4e9c03D2b71A8e5c6f041bC9A3fE0c27d18"
                }
            }
        }
    }

    Column {
        x: 40
        y: 520
        width: 560
        spacing: 8
        Text { text: "MacOsTitleBar"; color: Theme.NorvMutedBrush; font.pixelSize: 12 }
        MacOsTitleBar {
            width: parent.width
            visible: true
            title: "Execution Log"
        }
    }

    ToastHost {
        anchors.fill: parent
        service: toasts
    }

    // Menus open and toasts arrive once the page sits in its window.
    readonly property bool inWindow: Window.window !== null
    onInWindowChanged: {
        if (!inWindow)
            return
        header.themeMenu.open()
        picker.popup.open()
        wallet.menu.open()
        toasts.publish(1, null, "Connected to the trading server.", -1)
        toasts.publish(2, "Instance started", "Hedge set 3 is running on both accounts.", -1)
        toasts.publish(3, null, "Quotes are 4 s old on account 1022; entries wait until they are fresh again.", -1)
        toasts.publish(4, "Order rejected", "The broker refused the order: not enough free margin.", -1)
    }
}
