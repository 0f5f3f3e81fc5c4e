import QtQuick
import Norv.Vorerev.Controls

// The three failure actions of a failure-protection form, bound to its ActionKey.
WizardRadio {
    id: root

    property var settings: null

    member: "ActionKey"
    RadioOption { key: "ignore"; label: root.settings ? root.settings.WzFailureActionIgnore : ""; description: root.settings ? root.settings.WzFailureActionIgnoreDesc : "" }
    RadioOption { key: "pause"; label: root.settings ? root.settings.WzFailureActionPause : ""; description: root.settings ? root.settings.WzFailureActionPauseDesc : "" }
    RadioOption { key: "stop"; label: root.settings ? root.settings.WzFailureActionStop : ""; description: root.settings ? root.settings.WzFailureActionStopDesc : "" }
}
