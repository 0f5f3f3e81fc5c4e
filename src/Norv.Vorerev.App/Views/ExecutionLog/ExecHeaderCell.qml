import QtQuick

// A caption of a History table header, over its column.
ExecText {
    property bool alignRight: false
    baseClasses: alignRight ? ["execTh", "execThR"] : ["execTh"]
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    elide: Text.ElideRight
}
