import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// One step's panel: a column no wider than 760 that opens with the step's title and
// description. The step's own content follows as the column's children.
ColumnLayout {
    id: root

    property string title: ""
    property string description: ""

    spacing: 18
    width: Math.min(760, parent ? parent.width : 760)
    // Stretched up to its maximum width, then centred.
    x: parent ? Math.max(0, (parent.width - width) / 2) : 0

    ColumnLayout {
        objectName: "Heading"
        Layout.fillWidth: true
        spacing: 6
        NorvText {
            objectName: "Title"
            Layout.fillWidth: true
            text: root.title
            font.pixelSize: 18
            font.weight: Font.Bold
            font.letterSpacing: 0
            color: Theme.NorvTextBrush
            elide: Text.ElideRight
        }
        NorvText {
            objectName: "Description"
            Layout.fillWidth: true
            text: root.description
            font.pixelSize: 13
            lineHeight: 20
            lineHeightMode: Text.FixedHeight
            wrapMode: Text.Wrap
            color: Theme.NorvMutedBrush
        }
    }
}
