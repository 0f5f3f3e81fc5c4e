import QtQuick
import QtQuick.Layouts

// The value of a detail card's row, right-aligned by its class; a tone wins over its colour.
ExecText {
    baseClasses: ["execKvV"]
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    elide: Text.ElideRight
}
