import QtQuick
import Norv.Vorerev.Controls

// A switch card bound both ways to one bool member of a view-model object.
ToggleField {
    id: root

    property QtObject target: null
    property string member: ""

    Binding on isToggled {
        when: root.target !== null && root.member !== ""
        value: root.target && root.member !== "" ? root.target[root.member] === true : false
    }
    onToggleChanged: {
        if (root.target !== null && root.member !== "" && root.target[root.member] !== root.isToggled)
            root.target[root.member] = root.isToggled
    }
}
