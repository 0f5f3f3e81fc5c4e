import QtQuick
import Norv.Vorerev.Controls

// Option cards bound both ways to one key member of a view-model object.
SegmentedRadio {
    id: root

    property QtObject target: null
    property string member: ""

    Binding on selectedKey {
        when: root.target !== null && root.member !== ""
        value: root.target && root.member !== "" ? String(root.target[root.member]) : ""
    }
    onSelectionChanged: {
        if (root.target !== null && root.member !== "" && root.target[root.member] !== root.selectedKey)
            root.target[root.member] = root.selectedKey
    }
}
