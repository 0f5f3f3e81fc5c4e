import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// One card of a History row's detail: a heading over the card's content.
Rectangle {
    id: root

    property string heading: ""
    default property alias content: body.data

    color: Theme.NorvPanelBgBrush
    border.color: Theme.NorvBorderBrush
    border.width: 1
    radius: 6
    implicitHeight: body.implicitHeight + 24
    implicitWidth: body.implicitWidth + 20

    ColumnLayout {
        id: body
        x: 10
        y: 12
        width: root.width - 20
        spacing: 8

        ExecText {
            objectName: "Heading"
            Layout.fillWidth: true
            baseClasses: ["execDetailH"]
            text: root.heading
            elide: Text.ElideRight
        }
    }
}
