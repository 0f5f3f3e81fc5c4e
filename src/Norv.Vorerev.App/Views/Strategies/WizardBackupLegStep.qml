import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// Step 5 while leg C is used: the events that open the event-driven account, the delay, its
// direction (with the fixed side), and its take-profit and stop-loss. The trigger group edits
// the wizard's own key list, so the review follows every check at once.
WizardStepPanel {
    id: root

    property StrategyWizardViewModel vm: null
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings
    readonly property string pointUnit: settings.InPointUnit

    title: settings.WzBackupCTitle
    description: settings.WzBackupCSubtitle

    CheckboxGroup {
        objectName: "TriggerGroup"
        Layout.fillWidth: true
        title: root.settings.WzTriggerEventsLabel
        items: root.vm ? root.vm.BackupTriggerOptions : null
        selectedKeys: root.vm ? root.vm.BackupTriggerEvents : null
        showSelectAll: true
        selectAllText: root.settings.WzSelectAll
        clearText: root.settings.WzClear
    }
    WizardNumberField {
        wizard: root.vm
        objectName: "TriggerDelayField"
        Layout.fillWidth: true
        target: root.vm
        member: "BackupTriggerDelaySeconds"
        label: root.settings.WzTriggerDelayLabel
        suffix: root.settings.WzSuffixSec
        hint: root.settings.WzTriggerDelayHint
        min: 0
        max: 600
        step: 1
    }

    WizardSectionLabel { text: root.settings.WzBackupDirectionLabel }
    WizardRadio {
        objectName: "BackupDirectionRadio"
        Layout.fillWidth: true
        target: root.vm
        member: "BackupDirectionModeKey"
        RadioOption { key: "follow-profitable"; label: root.settings.WzBackupDirFollowProfitable; description: root.settings.WzBackupDirFollowProfitableDesc }
        RadioOption { key: "follow-losing"; label: root.settings.WzBackupDirFollowLosing; description: root.settings.WzBackupDirFollowLosingDesc }
        RadioOption { key: "fixed"; label: root.settings.WzBackupDirFixed; description: root.settings.WzBackupDirFixedDesc }
    }
    WizardRadio {
        objectName: "BackupFixedDirectionRadio"
        Layout.fillWidth: true
        visible: root.vm ? root.vm.IsBackupDirectionFixed : false
        target: root.vm
        member: "BackupFixedDirectionKey"
        RadioOption { key: "buy"; label: root.settings.WzBackupDirBuy; description: root.settings.WzBackupDirBuyDesc }
        RadioOption { key: "sell"; label: root.settings.WzBackupDirSell; description: root.settings.WzBackupDirSellDesc }
    }

    WizardToggle {
        objectName: "BackupTpToggle"
        Layout.fillWidth: true
        target: root.vm
        member: "BackupTpEnabled"
        label: root.settings.WzBackupTpToggle
        helperText: root.settings.WzBackupTpToggleDesc
        childContent: WizardNumberField {
            wizard: root.vm
            objectName: "BackupTpField"
            target: root.vm
            member: "BackupTakeProfitPoints"
            wholeNumber: false
            label: root.settings.WzBackupTpLabel
            suffix: root.pointUnit
            hint: root.settings.WzBackupTpHint
            min: 1
            max: 5000
            step: 1
        }
    }
    WizardToggle {
        objectName: "BackupSlToggle"
        Layout.fillWidth: true
        target: root.vm
        member: "BackupSlEnabled"
        label: root.settings.WzBackupSlToggle
        helperText: root.settings.WzBackupSlToggleDesc
        childContent: WizardNumberField {
            wizard: root.vm
            objectName: "BackupSlField"
            target: root.vm
            member: "BackupStopLossPoints"
            wholeNumber: false
            label: root.settings.WzBackupSlLabel
            suffix: root.pointUnit
            hint: root.settings.WzBackupSlHint
            min: 1
            max: 5000
            step: 1
        }
    }
}
