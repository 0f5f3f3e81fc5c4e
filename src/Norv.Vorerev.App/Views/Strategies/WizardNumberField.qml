import QtQuick
import Norv.Vorerev.Controls

// A number field bound both ways to one member of a view-model object: the member feeds the
// field, and a value the user enters is written back (as a number for a whole-number member,
// as invariant text for a decimal one).
NumericUpDownField {
    id: root

    property QtObject target: null
    property string member: ""
    property bool wholeNumber: true

    decimalPlaces: 0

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
