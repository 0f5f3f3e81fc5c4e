import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// Step 1: the hedge pair (legs A and B side by side), the optional event-driven leg C and the
// two warnings. The same-broker warning lets the user go on; a product mismatch does not.
WizardStepPanel {
    id: root

    property StrategyWizardViewModel vm: null
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings

    title: settings.WzStep1Title
    description: settings.WzStep1Description

    WizardSectionLabel {
        objectName: "HedgePairLabel"
        text: root.settings.WzHedgePairLabel
    }

    Rectangle {
        objectName: "HedgePairCard"
        Layout.fillWidth: true
        implicitHeight: pair.implicitHeight + 28 + 2
        radius: 10
        color: Theme.NorvWorkspaceBgBrush
        border.width: 1
        border.color: Theme.NorvStrongBorderBrush

        RowLayout {
            id: pair
            x: 15
            y: 15
            width: parent.width - 30
            spacing: 14

            LegConfigSlot {
                objectName: "LegASlot"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                row: root.vm ? root.vm.LegA : null
                role: 1
            }
            ColumnLayout {
                objectName: "HedgeBadge"
                Layout.alignment: Qt.AlignCenter
                spacing: 4
                Glyph {
                    Layout.alignment: Qt.AlignHCenter
                    name: "ArrowLeftRight"
                    size: 22
                    color: Theme.NorvInk2Brush
                }
                NorvText {
                    Layout.alignment: Qt.AlignHCenter
                    text: root.settings.WzHedgeBadge
                    font.pixelSize: 8
                    font.weight: Font.Bold
                    font.letterSpacing: 2.4
                    color: Theme.NorvMutedBrush
                }
            }
            LegConfigSlot {
                objectName: "LegBSlot"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                row: root.vm ? root.vm.LegB : null
                role: 2
            }
        }
    }

    LegCBlock {
        objectName: "LegCBlock"
        Layout.fillWidth: true
        viewModel: root.vm
    }

    WizardWarn {
        objectName: "SameBrokerWarn"
        Layout.fillWidth: true
        leadText: root.settings.WzWarnSameBrokerLead
        text: root.settings.WzWarnSameBrokerBody
        visible: root.vm ? root.vm.ShowSameBrokerWarn : false
    }
    WizardWarn {
        objectName: "ProductMismatchWarn"
        Layout.fillWidth: true
        leadText: root.settings.WzWarnProductMismatchLead
        text: root.settings.WzWarnProductMismatchBody
        visible: root.vm ? root.vm.ShowProductMismatchWarn : false
    }
    // A symbol cleared because the leg's new account does not offer it.
    WizardWarn {
        objectName: "SymbolNoticeWarn"
        Layout.fillWidth: true
        text: root.vm ? root.vm.SymbolNoticeText : ""
        visible: text !== ""
    }
    // A lot the leg's broker would refuse keeps the step from being left.
    WizardWarn {
        objectName: "LotBrokerWarn"
        Layout.fillWidth: true
        text: root.vm ? root.vm.LotBrokerIssueText : ""
        visible: text !== ""
    }
}
