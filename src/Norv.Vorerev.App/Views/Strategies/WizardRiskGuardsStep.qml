import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// Step 4: the market protection, open when the view is made: quote time difference, quote
// age and maximum spread in a two-by-two grid with the last cell empty, and the basis-jump
// guard.
WizardStepPanel {
    id: root

    property StrategyWizardViewModel vm: null
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings
    readonly property string pointUnit: settings.InPointUnit

    title: settings.WzRiskGuardsTitle
    description: settings.WzRiskGuardsSubtitle

    AdvancedExpander {
        objectName: "MarketProtectionExpander"
        Layout.fillWidth: true
        isExpanded: true
        title: root.settings.WzMarketProtExpander
        badgeText: root.settings.WzAdvancedBadge
        bodyContent: ColumnLayout {
            spacing: 12
            GridLayout {
                objectName: "GuardGrid"
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 12
                rowSpacing: 12
                WizardNumberField {
                    wizard: root.vm
                    objectName: "QuoteTimeDiffField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    target: root.vm
                    member: "MarketMaxQuoteTimeDiffMs"
                    label: root.settings.WzMaxQuoteTimeDiffLabel
                    suffix: root.settings.WzSuffixMs
                    hint: root.settings.WzMaxQuoteTimeDiffHint
                    min: 0
                    max: 60000
                    step: 100
                }
                WizardNumberField {
                    wizard: root.vm
                    objectName: "QuoteAgeField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    target: root.vm
                    member: "LatencyBudget"
                    label: root.settings.WzMaxQuoteAgeLabel
                    suffix: root.settings.WzSuffixMs
                    hint: root.settings.WzMaxQuoteAgeHint
                    min: 0
                    max: 60000
                    step: 100
                }
                WizardNumberField {
                    wizard: root.vm
                    objectName: "MaxSpreadField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    target: root.vm
                    member: "MarketMaxSpreadPoints"
                    wholeNumber: false
                    label: root.settings.WzMaxSpreadLabel
                    suffix: root.pointUnit
                    hint: root.settings.WzMaxSpreadHint
                    min: 0
                    max: 500
                    step: 1
                }
                Item {
                    objectName: "EmptyCell"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                }
            }
            WizardToggle {
                objectName: "BasisJumpToggle"
                Layout.fillWidth: true
                target: root.vm
                member: "MarketBasisJumpEnabled"
                label: root.settings.WzBasisJumpGuardToggle
                helperText: root.settings.WzBasisJumpGuardToggleDesc
                childContent: WizardNumberField {
                    wizard: root.vm
                    objectName: "MaxBasisJumpField"
                    target: root.vm
                    member: "MarketMaxBasisJumpPoints"
                    wholeNumber: false
                    label: root.settings.WzMaxBasisJumpLabel
                    suffix: root.pointUnit
                    hint: root.settings.WzMaxBasisJumpHint
                    min: 1
                    max: 500
                    step: 1
                }
            }
        }
    }
}
