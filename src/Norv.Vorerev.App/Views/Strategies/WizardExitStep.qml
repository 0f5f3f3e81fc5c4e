import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// Step 3: when a set closes (manual, or automatic under the holding-time and profit
// conditions, with the orders to close and the close-failure handling) and what happens to
// the surviving leg. Hiding a block keeps its values.
WizardStepPanel {
    id: root

    property StrategyWizardViewModel vm: null
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings
    readonly property string pointUnit: settings.InPointUnit

    title: settings.WzExitSurvivorTitle
    description: settings.WzExitSurvivorSubtitle

    WizardSectionLabel { text: root.settings.WzExitPolicyLabel }
    WizardRadio {
        objectName: "CloseModeRadio"
        Layout.fillWidth: true
        target: root.vm
        member: "CloseModeKey"
        RadioOption { key: "manual"; label: root.settings.WzCloseModeManual; description: root.settings.WzCloseModeManualDesc }
        RadioOption { key: "automatic"; label: root.settings.WzCloseModeAutomatic; description: root.settings.WzCloseModeAutomaticDesc }
    }

    ColumnLayout {
        objectName: "AutomaticCloseBlock"
        Layout.fillWidth: true
        spacing: 14
        visible: root.vm ? root.vm.IsCloseModeAutomatic : false

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            WizardFieldCaption { text: root.settings.WzCloseConditionsLabel }
            NorvText {
                Layout.fillWidth: true
                text: root.settings.WzCloseConditionsHint
                font.pixelSize: 11
                lineHeight: 16
                lineHeightMode: Text.FixedHeight
                wrapMode: Text.Wrap
                color: Theme.NorvMuted2Brush
            }
        }
        WizardToggle {
            objectName: "MinHoldingToggle"
            Layout.fillWidth: true
            target: root.vm
            member: "MinHoldingEnabled"
            label: root.settings.WzMinHoldingToggle
            helperText: root.settings.WzMinHoldingToggleDesc
            childContent: WizardNumberField {
                wizard: root.vm
                objectName: "MinHoldingField"
                target: root.vm
                member: "MinHoldingMinutes"
                label: root.settings.WzMinHoldingLabel
                suffix: root.settings.WzSuffixMin
                hint: root.settings.WzMinHoldingHint
                min: 0
                max: 10080
                step: 5
            }
        }
        WizardToggle {
            objectName: "MinProfitToggle"
            Layout.fillWidth: true
            target: root.vm
            member: "MinProfitEnabled"
            label: root.settings.WzMinProfitToggle
            helperText: root.settings.WzMinProfitToggleDesc
            childContent: WizardNumberField {
                wizard: root.vm
                objectName: "MinProfitField"
                target: root.vm
                member: "MinProfitAmount"
                wholeNumber: false
                label: root.settings.WzMinProfitLabel
                suffix: root.settings.WzSuffixAmount
                hint: root.settings.WzMinProfitHint
                min: root.vm ? root.vm.CloseProfitAmountMin : "-100000"
                max: root.vm ? root.vm.CloseProfitAmountMax : "100000"
                decimalPlaces: 2
                step: 1
            }
        }
        WizardFieldCaption { text: root.settings.WzWhichOrdersLabel }
        WizardRadio {
            objectName: "CloseOrdersRadio"
            Layout.fillWidth: true
            target: root.vm
            member: "CloseOrdersKey"
            RadioOption { key: "all"; label: root.settings.WzCloseOrdersAll; description: root.settings.WzCloseOrdersAllDesc }
            RadioOption { key: "profitable"; label: root.settings.WzCloseOrdersProfitable; description: root.settings.WzCloseOrdersProfitableDesc }
            RadioOption { key: "losing"; label: root.settings.WzCloseOrdersLosing; description: root.settings.WzCloseOrdersLosingDesc }
        }
        AdvancedExpander {
            objectName: "CloseFailureExpander"
            Layout.fillWidth: true
            title: root.settings.WzCloseFailureExpander
            badgeText: root.settings.WzAdvancedBadge
            bodyContent: WizardSubCard {
                objectName: "CloseFailureCard"
                WizardFieldCaption { text: root.settings.WzCloseFailureProtectionLabel }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 12
                    WizardNumberField {
                        wizard: root.vm
                        objectName: "CloseFailureCountField"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        target: root.vm ? root.vm.CloseFailureProtection : null
                        member: "MaxCount"
                        label: root.settings.WzFailureTriggerCountLabel
                        hint: root.settings.WzCloseFailureProtectionHint
                        min: 1
                        max: 20
                        step: 1
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        spacing: 8
                        WizardFieldCaption { text: root.settings.WzFailureActionLabel }
                        WizardFailureActionRadio {
                            objectName: "CloseFailureActionRadio"
                            Layout.fillWidth: true
                            settings: root.settings
                            target: root.vm ? root.vm.CloseFailureProtection : null
                        }
                    }
                }
                WizardNumberField {
                    wizard: root.vm
                    objectName: "CloseFailurePauseField"
                    Layout.fillWidth: true
                    visible: root.vm && root.vm.CloseFailureProtection ? root.vm.CloseFailureProtection.IsPauseAction : false
                    target: root.vm ? root.vm.CloseFailureProtection : null
                    member: "PauseSeconds"
                    label: root.settings.WzFailurePauseSecondsLabel
                    suffix: root.settings.WzSuffixSec
                    min: 1
                    max: 86400
                    step: 10
                }
            }
        }
    }

    Rectangle {
        objectName: "Divider"
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.NorvBorderBrush
    }

    WizardSectionLabel { text: root.settings.WzSurvivorLegLabel }
    NorvText {
        Layout.fillWidth: true
        text: root.settings.WzSurvivorLegSubtitle
        font.pixelSize: 11
        lineHeight: 16
        lineHeightMode: Text.FixedHeight
        wrapMode: Text.Wrap
        color: Theme.NorvMutedBrush
    }
    WizardRadio {
        objectName: "SurvivorRadio"
        Layout.fillWidth: true
        target: root.vm
        member: "SurvivorModeKey"
        RadioOption { key: "manual"; label: root.settings.WzSurvivorManual; description: root.settings.WzSurvivorManualDesc }
        RadioOption { key: "immediate"; label: root.settings.WzSurvivorImmediate; description: root.settings.WzSurvivorImmediateDesc }
        RadioOption { key: "modify-tpsl"; label: root.settings.WzSurvivorModifyTpSl; description: root.settings.WzSurvivorModifyTpSlDesc }
    }
    ColumnLayout {
        objectName: "SurvivorTpSlBlock"
        Layout.fillWidth: true
        spacing: 12
        visible: root.vm ? root.vm.IsSurvivorModifyTpSl : false
        WizardToggle {
            objectName: "SurvivorTpToggle"
            Layout.fillWidth: true
            target: root.vm
            member: "SurvivorTpEnabled"
            label: root.settings.WzSurvivorTpToggle
            helperText: root.settings.WzSurvivorTpToggleDesc
            childContent: WizardNumberField {
                wizard: root.vm
                objectName: "SurvivorTpField"
                target: root.vm
                member: "SurvivorTpPoints"
                wholeNumber: false
                label: root.settings.WzSurvivorTpDistanceLabel
                suffix: root.pointUnit
                min: 1
                max: 5000
                step: 1
            }
        }
        WizardToggle {
            objectName: "SurvivorSlToggle"
            Layout.fillWidth: true
            target: root.vm
            member: "SurvivorSlEnabled"
            label: root.settings.WzSurvivorSlToggle
            helperText: root.settings.WzSurvivorSlToggleDesc
            childContent: WizardNumberField {
                wizard: root.vm
                objectName: "SurvivorSlField"
                target: root.vm
                member: "SurvivorSlPoints"
                wholeNumber: false
                label: root.settings.WzSurvivorSlDistanceLabel
                suffix: root.pointUnit
                min: 1
                max: 5000
                step: 1
            }
        }
    }
}
