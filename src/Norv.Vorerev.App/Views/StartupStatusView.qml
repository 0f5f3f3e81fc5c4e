import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// The start-up status screen: what start-up is doing, or why it stopped.
Item {
    id: root
    objectName: "StartupStatusView"

    property QtObject viewModel: null
    readonly property QtObject settings: viewModel ? viewModel.Settings : null

    Rectangle {
        anchors.fill: parent
        color: Theme.NorvLoginBackdropBrush
    }

    LoginCornerMenus {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 20
        settings: root.settings
        languageName: root.viewModel ? root.viewModel.LocalizedLanguageName : ""
        languageTooltip: root.viewModel ? root.viewModel.LocalizedLanguageTooltip : ""
        themeTooltip: root.viewModel ? root.viewModel.LocalizedThemeTooltip : ""
    }

    NorvBorder {
        id: panel
        objectName: "StatusPanel"
        styleClasses: ["glass-panel"]
        anchors.centerIn: parent
        width: Math.min(480, root.width - 48)
        height: body.implicitHeight + 64

        NorvBorder {
            styleClasses: ["glass-highlight"]
            anchors.fill: parent
        }

        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.margins: 32
            spacing: 12

            NorvText {
                objectName: "Eyebrow"
                styleClasses: ["eyebrow"]
                text: root.viewModel ? root.viewModel.LocalizedEyebrow : ""
            }
            NorvText {
                objectName: "Heading"
                styleClasses: ["display"]
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.viewModel ? root.viewModel.LocalizedHeading : ""
            }
            NorvText {
                objectName: "Detail"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: Theme.NorvSubtleBrush
                text: root.viewModel ? root.viewModel.LocalizedDetail : ""
            }
            NorvProgressBar {
                objectName: "Progress"
                Layout.fillWidth: true
                Layout.topMargin: 8
                indeterminate: true
                visible: root.viewModel ? !root.viewModel.IsLocked : false
            }
            // A start-up that failed can be tried again without restarting the program.
            NorvButton {
                objectName: "RetryButton"
                styleClasses: ["primary"]
                Layout.topMargin: 8
                visible: root.viewModel ? root.viewModel.CanRetry === true : false
                text: root.viewModel ? root.viewModel.LocalizedRetry : ""
                command: root.viewModel ? root.viewModel.RetryCommand : null
            }
            RowLayout {
                objectName: "LegalLinks"
                Layout.topMargin: 8
                spacing: 12
                NorvText {
                    text: root.settings ? root.settings.LoginLegalTerms : ""
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                }
                NorvText {
                    text: root.settings ? root.settings.LoginLegalPrivacy : ""
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                }
            }
        }
    }

    LoginFooter {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        copyrightLine: root.viewModel ? root.viewModel.LocalizedCopyrightLine : ""
        versionLabel: root.viewModel ? root.viewModel.LocalizedVersionLabel : ""
    }
}
