import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// What the wizard layer shows while the wizard's screens are not part of the module: the
// entry being configured, the step, the wizard's error and its cancel, back and next buttons,
// so the layer can still be left and driven.
Item {
    id: root

    property var viewModel: null
    readonly property var settings: viewModel && viewModel.Settings ? viewModel.Settings : FallbackSettings

    Rectangle {
        anchors.fill: parent
        anchors.margins: 20
        radius: 12
        color: Theme.NorvGlassPanelBgBrush
        border.width: 1
        border.color: Theme.NorvGlassBorderBrush

        Column {
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 12

            Text {
                objectName: "WizardTitle"
                width: parent.width
                text: root.viewModel && root.viewModel.Catalog ? root.viewModel.Catalog.Name : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: ControlFonts.uiFamily
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.NorvTextBrush
            }
            Text {
                objectName: "WizardProgress"
                width: parent.width
                text: root.viewModel ? root.viewModel.ProgressLabel : ""
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 12
                color: Theme.NorvMutedBrush
            }
            Text {
                objectName: "WizardError"
                width: parent.width
                visible: root.viewModel ? root.viewModel.HasError : false
                text: root.viewModel ? root.viewModel.ErrorMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 12
                color: Theme.NorvDangerBrush
            }
            Row {
                spacing: 8
                NorvButton {
                    objectName: "WizardCancel"
                    styleClasses: ["btnSm"]
                    text: root.settings.WzCancel
                    command: root.viewModel ? root.viewModel.CancelCommand : null
                }
                NorvButton {
                    objectName: "WizardBack"
                    styleClasses: ["btnSm"]
                    text: root.settings.WzBack
                    command: root.viewModel ? root.viewModel.BackCommand : null
                }
                NorvButton {
                    objectName: "WizardNext"
                    styleClasses: ["btnSm"]
                    text: root.viewModel ? root.viewModel.NextLabel : ""
                    command: root.viewModel ? root.viewModel.NextCommand : null
                }
            }
        }
    }
}
