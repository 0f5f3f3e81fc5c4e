import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

// The device sign-in screen: the pairing code as text and QR code, its countdown, the approval
// in the browser and the update prompt.
Item {
    id: root
    objectName: "DeviceLoginView"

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
        objectName: "LoginPanel"
        styleClasses: ["glass-panel"]
        anchors.centerIn: parent
        width: Math.min(760, root.width - 48)
        height: Math.max(form.implicitHeight, qrColumn.implicitHeight) + 64

        NorvBorder {
            styleClasses: ["glass-highlight"]
            anchors.fill: parent
        }

        RowLayout {
            anchors.fill: parent
            anchors.margins: 32
            spacing: 32

            ColumnLayout {
                id: form
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 12

                NorvText {
                    objectName: "Eyebrow"
                    styleClasses: ["eyebrow"]
                    text: root.viewModel ? root.viewModel.LocalizedEyebrow : ""
                }
                NorvText {
                    objectName: "Title"
                    styleClasses: ["display"]
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: root.viewModel ? root.viewModel.CurrentTitle : ""
                }
                NorvText {
                    objectName: "Description"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.NorvSubtleBrush
                    text: root.viewModel ? root.viewModel.CurrentDescription : ""
                }

                NorvText {
                    Layout.topMargin: 8
                    styleClasses: ["eyebrow"]
                    text: root.viewModel ? root.viewModel.LocalizedPairingCodeLabel : ""
                }
                RowLayout {
                    spacing: 10
                    NorvText {
                        objectName: "PairingCode"
                        font.pixelSize: 30
                        font.weight: Font.DemiBold
                        font.letterSpacing: 3
                        font.family: "DejaVu Sans Mono"
                        opacity: root.viewModel && root.viewModel.IsRefreshing ? 0.4 : 1
                        text: root.viewModel && root.viewModel.HasPairingCode ? root.viewModel.PairingCodeDisplay : "—"
                    }
                    NorvButton {
                        objectName: "CopyButton"
                        styleClasses: ["loginCtrl", "loginCtrlIcon"]
                        Accessible.name: root.viewModel ? root.viewModel.LocalizedCopyTooltip : ""
                        visible: root.viewModel ? root.viewModel.HasPairingCode : false
                        command: root.viewModel ? root.viewModel.CopyApproveUrlCommand : null
                        contentItem: Item {
                            implicitWidth: 16
                            implicitHeight: 16
                            NorvIcon { anchors.centerIn: parent; icon: "copy"; size: 16 }
                        }
                    }
                }
                NorvText {
                    objectName: "RemainingTime"
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                    visible: root.viewModel ? root.viewModel.HasPairingCode : false
                    text: root.viewModel ? root.viewModel.RemainingTimeText : ""
                }

                NorvButton {
                    objectName: "OpenInBrowserButton"
                    Layout.topMargin: 8
                    Layout.fillWidth: true
                    styleClasses: ["glassGhost"]
                    text: root.viewModel ? root.viewModel.LocalizedCtaText : ""
                    command: root.viewModel ? root.viewModel.OpenApproveUrlCommand : null
                }

                RowLayout {
                    objectName: "Steps"
                    Layout.topMargin: 4
                    spacing: 16
                    LoginStep {
                        text: root.viewModel ? root.viewModel.LocalizedStepConn : ""
                        on: true
                    }
                    LoginStep {
                        text: root.viewModel ? root.viewModel.LocalizedStepSign : ""
                        on: root.viewModel ? root.viewModel.IsSignStepOn : false
                        active: root.viewModel ? root.viewModel.IsSignStepActive : false
                    }
                    LoginStep {
                        text: root.viewModel ? root.viewModel.LocalizedStepVerify : ""
                        on: root.viewModel ? root.viewModel.IsVerifyStepOn : false
                        active: root.viewModel ? root.viewModel.IsVerifyStepActive : false
                    }
                }

                NorvText {
                    objectName: "DetailsMessage"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.NorvWarningBrush
                    visible: root.viewModel ? root.viewModel.HasDetailsMessage : false
                    text: root.viewModel ? root.viewModel.DetailsMessage : ""
                }

                Flow {
                    objectName: "Legal"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 4
                    NorvText {
                        font.pixelSize: 12
                        color: Theme.NorvMutedBrush
                        text: root.viewModel ? root.viewModel.LocalizedLegalPre : ""
                    }
                    NorvText {
                        font.pixelSize: 12
                        color: Theme.NorvSubtleBrush
                        text: root.viewModel ? root.viewModel.LocalizedLegalTerms : ""
                    }
                    NorvText {
                        font.pixelSize: 12
                        color: Theme.NorvMutedBrush
                        text: root.viewModel ? root.viewModel.LocalizedLegalSep : ""
                    }
                    NorvText {
                        font.pixelSize: 12
                        color: Theme.NorvSubtleBrush
                        text: root.viewModel ? root.viewModel.LocalizedLegalPrivacy : ""
                    }
                }
            }

            ColumnLayout {
                id: qrColumn
                Layout.alignment: Qt.AlignTop
                spacing: 8

                Rectangle {
                    objectName: "QrTile"
                    Layout.preferredWidth: 236
                    Layout.preferredHeight: 236
                    radius: 12
                    color: Theme.NorvQrBackgroundBrush
                    border.color: Theme.NorvGlassBorderBrush

                    QrCodeItem {
                        id: qr
                        objectName: "QrCode"
                        anchors.fill: parent
                        anchors.margins: 18
                        image: root.viewModel ? root.viewModel.QrCodeImage : undefined
                        opacity: root.viewModel && root.viewModel.IsRefreshing ? 0.3 : 1
                    }
                    NorvIcon {
                        anchors.centerIn: parent
                        visible: !qr.hasImage
                        icon: "refresh"
                        size: 28
                        foreground: Theme.NorvMutedBrush
                    }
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

    // The update prompt over the whole screen; a required update cannot be put off.
    Rectangle {
        objectName: "UpdateOverlay"
        anchors.fill: parent
        visible: root.viewModel ? root.viewModel.IsUpdateModalVisible : false
        color: Qt.rgba(0, 0, 0, 0.45)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }

        NorvBorder {
            id: updatePanel
            objectName: "UpdatePanel"
            styleClasses: ["glass-panel"]
            anchors.centerIn: parent
            width: Math.min(460, root.width - 48)
            height: update.implicitHeight + 48

            NorvBorder {
                styleClasses: ["glass-body"]
                anchors.fill: parent
                cornerRadius: updatePanel.cornerRadius
            }

            ColumnLayout {
                id: update
                anchors.fill: parent
                anchors.margins: 24
                spacing: 10

                NorvText {
                    objectName: "UpdateTag"
                    styleClasses: ["eyebrow"]
                    text: !root.viewModel ? ""
                        : root.viewModel.IsUpdateRequired ? root.viewModel.LocalizedUpdRequired
                        : root.viewModel.LocalizedUpdRecommended
                }
                NorvText {
                    objectName: "UpdateTitle"
                    styleClasses: ["display"]
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: !root.viewModel ? ""
                        : root.viewModel.IsUpdateRequired ? root.viewModel.LocalizedUpdReqTitle
                        : root.viewModel.LocalizedUpdRecTitle
                }
                NorvText {
                    objectName: "UpdateDescription"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Theme.NorvSubtleBrush
                    text: !root.viewModel ? ""
                        : root.viewModel.IsUpdateRequired ? root.viewModel.LocalizedUpdReqDesc
                        : root.viewModel.LocalizedUpdRecDesc
                }
                NorvText {
                    objectName: "UpdateVersions"
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                    text: root.viewModel
                        ? root.viewModel.CurrentVersionDisplay + "  →  " + root.viewModel.LatestVersionDisplay : ""
                }
                NorvText {
                    Layout.topMargin: 4
                    styleClasses: ["eyebrow"]
                    text: root.viewModel ? root.viewModel.LocalizedUpdReleaseNotes : ""
                }
                NorvText {
                    objectName: "FeedReleaseNotes"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    visible: text.length > 0
                    text: root.viewModel ? root.viewModel.UpdateReleaseNotes : ""
                }
                ColumnLayout {
                    objectName: "ReleaseNotes"
                    Layout.fillWidth: true
                    spacing: 4
                    // The screen's own notes only where the update's source gave none.
                    visible: root.viewModel ? root.viewModel.UpdateReleaseNotes.length === 0 : true
                    NorvText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        text: root.settings ? root.settings.LoginUpdNoteTagImprove + " · " + root.settings.LoginUpdNoteQuote : ""
                    }
                    NorvText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        text: root.settings ? root.settings.LoginUpdNoteTagImprove + " · " + root.settings.LoginUpdNoteAccount : ""
                    }
                    NorvText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        text: root.settings ? root.settings.LoginUpdNoteTagFix + " · " + root.settings.LoginUpdNoteOrders : ""
                    }
                    NorvText {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        visible: root.viewModel ? root.viewModel.IsUpdateRequired : false
                        text: root.settings ? root.settings.LoginUpdNoteTagRisk + " · " + root.settings.LoginUpdNoteRequired : ""
                    }
                }
                NorvText {
                    objectName: "UpdateSize"
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                    visible: text.length > 0
                    text: root.viewModel ? root.viewModel.UpdateSizeText : ""
                }
                NorvText {
                    objectName: "UpdateMandatory"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Theme.NorvWarningBrush
                    visible: root.viewModel ? root.viewModel.IsUpdateRequired : false
                    text: root.viewModel ? root.viewModel.LocalizedUpdMandatory : ""
                }
                RowLayout {
                    Layout.topMargin: 8
                    Layout.fillWidth: true
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    NorvButton {
                        objectName: "RemindLaterButton"
                        styleClasses: ["loginCtrl"]
                        visible: root.viewModel ? root.viewModel.IsUpdateRecommended : false
                        text: root.viewModel ? root.viewModel.LocalizedUpdRemind : ""
                        command: root.viewModel ? root.viewModel.RemindUpdateLaterCommand : null
                    }
                    NorvText {
                        objectName: "UpdatePackageManaged"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Theme.NorvMutedBrush
                        visible: root.viewModel ? root.viewModel.IsPackageManagedCopy : false
                        text: root.viewModel ? root.viewModel.LocalizedUpdPackageManaged : ""
                    }
                    NorvButton {
                        objectName: "InstallUpdateButton"
                        styleClasses: ["brandCta"]
                        visible: root.viewModel ? !root.viewModel.IsPackageManagedCopy : true
                        text: root.viewModel ? root.viewModel.LocalizedUpdInstall : ""
                        command: root.viewModel ? root.viewModel.InstallUpdateCommand : null
                    }
                }
            }
        }
    }
}
