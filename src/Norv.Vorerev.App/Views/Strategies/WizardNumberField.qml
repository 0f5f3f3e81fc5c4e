import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Controls

// A number field bound both ways to one member of a view-model object: the member feeds the
// field, and a value the user enters is written back (as a number for a whole-number member,
// as invariant text for a decimal one). A decimal member takes one decimal unless the field
// says otherwise. While the text the user typed is no value of the field, the field tells the
// wizard, which names it in the footer and goes no further; a member's own value outside the
// field's bounds is the wizard's to check.
NumericUpDownField {
    id: root

    property QtObject target: null
    property string member: ""
    property bool wholeNumber: true
    // The wizard that is told about text that is no value; none for a field outside it.
    property QtObject wizard: null
    readonly property string issueKey: objectName !== "" ? objectName : member

    decimalPlaces: wholeNumber ? 0 : 1
    // Side by side, a field's message below it never shifts its neighbour down.
    Layout.alignment: Qt.AlignTop

    function reportIssue() {
        if (root.wizard === null)
            return
        root.wizard.SetFieldIssue(root.issueKey, root.label,
                                  root.hasValidationError && root.textIsTyped ? root.validationMessage : "")
    }

    onHasValidationErrorChanged: reportIssue()
    onValidationMessageChanged: reportIssue()
    onTextIsTypedChanged: reportIssue()
    onLabelChanged: reportIssue()
    Component.onDestruction: {
        if (root.wizard !== null)
            root.wizard.SetFieldIssue(root.issueKey, root.label, "")
    }

    Binding on value {
        when: root.target !== null && root.member !== ""
        value: root.target && root.member !== "" ? String(root.target[root.member]) : ""
    }
    onValueChanged: {
        if (root.target === null || root.member === "" || root.value === "")
            return
        if (String(root.target[root.member]) === root.value)
            return
        root.target[root.member] = root.wholeNumber ? Number(root.value) : root.value
    }
}
