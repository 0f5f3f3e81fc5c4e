import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

// A filter select of the History toolbar: shows the options' labels, keeps the chosen option's
// value, and hands a choice of the user to `chosen`. The value the view model holds is shown
// again whenever it or the options change.
NorvComboBox {
    id: root

    property var options: []
    property string selected: ""
    signal chosen(string value)

    styleClasses: ["formSelect", "execSelect"]
    style.scope: ExecutionLogStyles
    frameStyle.scope: ExecutionLogStyles
    focusFrameStyle.scope: ExecutionLogStyles
    placeholderStyle.scope: ExecutionLogStyles
    Layout.preferredHeight: 30
    Layout.alignment: Qt.AlignVCenter
    implicitHeight: 30

    textRole: "Label"
    valueRole: "Value"
    model: {
        const items = []
        const list = root.options || []
        for (let i = 0; i < list.length; ++i)
            items.push({ Value: list[i].Value, Label: list[i].Label })
        return items
    }
    Binding on currentIndex {
        value: root.count >= 0 ? root.indexOfValue(root.selected) : -1
    }
    onActivated: root.chosen(root.currentValue)
}
