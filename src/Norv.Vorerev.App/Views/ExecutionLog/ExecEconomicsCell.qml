import QtQuick
import QtQuick.Layouts

// One column of an order's economics: the key over its left-aligned value.
ColumnLayout {
    id: root

    property string key: ""
    property string value: ""
    property int valueTone: 0
    property string valueName: ""

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    spacing: 2

    ExecText {
        Layout.fillWidth: true
        baseClasses: ["execKvK"]
        text: root.key
        elide: Text.ElideRight
    }
    ExecText {
        objectName: root.valueName
        Layout.fillWidth: true
        baseClasses: ["execKvV", "execKvVLeft"]
        text: root.value
        tone: root.valueTone
        elide: Text.ElideRight
    }
}
