import QtQuick
import QtQuick.Layouts

// The key of a detail card's row.
ExecText {
    baseClasses: ["execKvK"]
    Layout.fillWidth: true
    Layout.preferredWidth: 1
    elide: Text.ElideRight
}
