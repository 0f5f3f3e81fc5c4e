import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// Step 2: the product and the legs' symbol comparison, direction, entry band, the post-fill
// entry-basis guard, entry mode, cadence, and under "Advanced" the allowed hours and the two
// failure-protection cards; a preview of the choice closes the step. Band, floor and the other
// point-valued fields carry the point unit: a pip is ten points on 5-digit symbols.
WizardStepPanel {
    id: root

    property StrategyWizardViewModel vm: null
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings
    readonly property string pointUnit: settings.InPointUnit

    title: settings.WzEntryTitle
    description: settings.WzEntrySubtitle

    ProductSpec {
        objectName: "ProductSpec"
        Layout.fillWidth: true
        state: root.vm ? root.vm.ProductState : 0
        label: root.settings.LegProductLabel
        value: root.vm ? root.vm.Product : "—"
        detailContent: SymbolSpecCompare {
            objectName: "SpecCompare"
            viewModel: root.vm ? root.vm.SpecCompare : null
        }
    }

    WizardSectionLabel { text: root.settings.WzDirectionLabel }
    WizardRadio {
        objectName: "DirectionRadio"
        Layout.fillWidth: true
        target: root.vm
        member: "Direction"
        RadioOption { key: "auto"; label: root.settings.WzDirectionAuto; description: root.settings.WzDirectionAutoDesc }
        RadioOption { key: "a-long-b-short"; label: root.settings.WzDirectionALongBShort; description: root.settings.WzDirectionALongBShortDesc }
        RadioOption { key: "a-short-b-long"; label: root.settings.WzDirectionAShortBLong; description: root.settings.WzDirectionAShortBLongDesc }
    }

    WizardSectionLabel { text: root.settings.WzEntrySpreadBandLabel }
    GridLayout {
        objectName: "BandGrid"
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 12
        WizardNumberField {
            wizard: root.vm
            objectName: "EntryMinField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            target: root.vm
            member: "EntryMin"
            wholeNumber: false
            label: root.settings.WzLowerBoundLabel
            suffix: root.pointUnit
            hint: root.settings.WzLowerBoundHint
            min: root.vm ? root.vm.EntryBasisPointsMin : "-5000"
            max: root.vm ? root.vm.EntryBasisPointsMax : "5000"
            step: "1"
        }
        WizardNumberField {
            wizard: root.vm
            objectName: "EntryMaxField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            target: root.vm
            member: "EntryMax"
            wholeNumber: false
            label: root.settings.WzUpperBoundLabel
            suffix: root.pointUnit
            hint: root.settings.WzUpperBoundHint
            min: root.vm ? root.vm.EntryBasisPointsMin : "-5000"
            max: root.vm ? root.vm.EntryBasisPointsMax : "5000"
            step: "1"
        }
    }
    // Why Next is off while the band is inverted.
    WizardWarn {
        objectName: "EntryBandIssueWarn"
        Layout.fillWidth: true
        text: root.vm ? root.vm.EntryBandIssue : ""
        visible: text !== ""
    }
    NorvText {
        objectName: "PointHint"
        Layout.alignment: Qt.AlignRight
        Layout.rightMargin: 4
        Layout.topMargin: -6
        text: root.vm ? root.vm.EntrySpreadEffectivePointHint : ""
        visible: text !== ""
        font.family: ControlFonts.monoFamily
        font.pixelSize: 11
        color: Theme.NorvMuted2Brush
    }

    WizardToggle {
        objectName: "EntryQualityGuardToggle"
        Layout.fillWidth: true
        target: root.vm
        member: "EntryQualityGuardEnabled"
        label: root.settings.WzEntryQualityGuardToggle
        helperText: root.settings.WzEntryQualityGuardToggleDesc
        childContent: WizardNumberField {
            wizard: root.vm
            objectName: "MinEffectiveEdgeField"
            target: root.vm
            member: "MinEffectiveEdgePoints"
            wholeNumber: false
            label: root.settings.WzMinEffectiveEdgeLabel
            suffix: root.pointUnit
            hint: root.settings.WzMinEffectiveEdgeHint
            min: root.vm ? root.vm.EntryQualityMinEffectiveEdgePointsMin : "-5000"
            max: root.vm ? root.vm.EntryQualityMinEffectiveEdgePointsMax : "30"
            step: "1"
        }
    }

    WizardSectionLabel { text: root.settings.WzEntryModeLabel }
    WizardRadio {
        objectName: "EntryModeRadio"
        Layout.fillWidth: true
        target: root.vm
        member: "AutoExecuteKey"
        RadioOption { key: "auto"; label: root.settings.WzEntryModeAuto; description: root.settings.WzEntryModeAutoDesc }
        RadioOption { key: "manual"; label: root.settings.WzEntryModeManual; description: root.settings.WzEntryModeManualDesc }
    }

    WizardSectionLabel { text: root.settings.WzExecutionCadenceLabel }
    WizardRadio {
        objectName: "CadenceRadio"
        Layout.fillWidth: true
        target: root.vm
        member: "ExecutionModeKey"
        RadioOption { key: "single"; label: root.settings.WzExecutionOnce; description: root.settings.WzExecutionOnceDesc }
        RadioOption { key: "fixed"; label: root.settings.WzExecutionFixed; description: root.settings.WzExecutionFixedDesc }
        RadioOption { key: "infinite"; label: root.settings.WzExecutionInfinite; description: root.settings.WzExecutionInfiniteDesc }
    }
    GridLayout {
        objectName: "CadenceGrid"
        Layout.fillWidth: true
        columns: 2
        columnSpacing: 12
        visible: root.vm ? root.vm.IsExecutionModeFinite : false
        WizardNumberField {
            wizard: root.vm
            objectName: "ExecutionsField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            visible: root.vm ? root.vm.IsExecutionModeFixed : false
            target: root.vm
            member: "Executions"
            label: root.settings.WzNumberOfSetsLabel
            hint: root.settings.WzNumberOfSetsHint
            min: 1
            max: 999
            step: 1
        }
        WizardNumberField {
            wizard: root.vm
            objectName: "IntervalField"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            target: root.vm
            member: "ExecutionIntervalSeconds"
            label: root.settings.WzIntervalLabel
            suffix: root.settings.WzSuffixSec
            hint: root.settings.WzIntervalHint
            min: 10
            max: 86400
            step: 5
        }
        // Keeps the interval in its half of the row while the number of sets is hidden.
        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            visible: root.vm ? !root.vm.IsExecutionModeFixed : true
        }
    }

    AdvancedExpander {
        objectName: "EntryAdvanced"
        Layout.fillWidth: true
        title: root.settings.WzAdvancedLabel
        badgeText: root.settings.WzAdvancedBadge
        bodyContent: ColumnLayout {
            spacing: 12
            TimeRangePicker {
                id: hours
                objectName: "AllowedHours"
                Layout.fillWidth: true
                label: root.settings.WzAllowedHoursLabel
                // The chip names the offset the conversion uses now, summer time included.
                timeZoneLabel: root.vm ? root.vm.AllowedHoursZoneLabel : TimeRangePickerZone.localOffsetLabel
                hint: root.vm && root.vm.AllowedHoursOffsetNote !== ""
                      ? root.settings.WzAllowedHoursHint + " " + root.vm.AllowedHoursOffsetNote
                      : root.settings.WzAllowedHoursHint
                Binding on startHour { when: root.vm !== null; value: root.vm ? root.vm.AllowedHoursStart : 0 }
                Binding on endHour { when: root.vm !== null; value: root.vm ? root.vm.AllowedHoursEnd : 0 }
                onStartHourChanged: if (root.vm && root.vm.AllowedHoursStart !== startHour) root.vm.AllowedHoursStart = startHour
                onEndHourChanged: if (root.vm && root.vm.AllowedHoursEnd !== endHour) root.vm.AllowedHoursEnd = endHour
            }

            WizardSubCard {
                objectName: "OpenFailureCard"
                WizardFieldCaption { text: root.settings.WzOpenFailureProtectionLabel }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    WizardNumberField {
                        wizard: root.vm
                        objectName: "OpenFailureCountField"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 5
                        Layout.alignment: Qt.AlignTop
                        target: root.vm ? root.vm.OpenFailureProtection : null
                        member: "MaxCount"
                        label: root.settings.WzFailureTriggerCountLabel
                        hint: root.settings.WzOpenFailureProtectionHint
                        min: 1
                        max: 20
                        step: 1
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 7
                        Layout.alignment: Qt.AlignTop
                        spacing: 8
                        WizardFieldCaption { text: root.settings.WzFailureActionLabel }
                        WizardFailureActionRadio {
                            objectName: "OpenFailureActionRadio"
                            Layout.fillWidth: true
                            settings: root.settings
                            target: root.vm ? root.vm.OpenFailureProtection : null
                        }
                    }
                }
                WizardNumberField {
                    wizard: root.vm
                    objectName: "OpenFailurePauseField"
                    Layout.fillWidth: true
                    visible: root.vm && root.vm.OpenFailureProtection ? root.vm.OpenFailureProtection.IsPauseAction : false
                    target: root.vm ? root.vm.OpenFailureProtection : null
                    member: "PauseSeconds"
                    label: root.settings.WzFailurePauseSecondsLabel
                    suffix: root.settings.WzSuffixSec
                    min: 1
                    max: 86400
                    step: 10
                }
            }

            WizardSubCard {
                objectName: "EntryQualityFailureCard"
                visible: root.vm ? root.vm.EntryQualityGuardEnabled : false
                WizardFieldCaption { text: root.settings.WzEntryQualityFailureProtectionLabel }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 12
                    WizardNumberField {
                        wizard: root.vm
                        objectName: "EntryQualityFailureCountField"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        target: root.vm ? root.vm.EntryQualityFailureProtection : null
                        member: "MaxCount"
                        label: root.settings.WzFailureTriggerCountLabel
                        hint: root.settings.WzEntryQualityFailureProtectionHint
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
                            objectName: "EntryQualityFailureActionRadio"
                            Layout.fillWidth: true
                            settings: root.settings
                            target: root.vm ? root.vm.EntryQualityFailureProtection : null
                        }
                    }
                }
                WizardNumberField {
                    wizard: root.vm
                    objectName: "EntryQualityFailurePauseField"
                    Layout.fillWidth: true
                    visible: root.vm && root.vm.EntryQualityFailureProtection ? root.vm.EntryQualityFailureProtection.IsPauseAction : false
                    target: root.vm ? root.vm.EntryQualityFailureProtection : null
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

    ParamPreview {
        objectName: "Preview"
        Layout.fillWidth: true
        line1: root.vm ? root.vm.PreviewSummary : ""
        line2: root.vm ? root.vm.PreviewRun : ""
    }
}
