import QtQuick
import Norv.Vorerev.Views

// A sortable caption of the sets header: the caption, then the sort indicator, which keeps
// its 8 pixels while empty so the caption stands still.
ExecButton {
    id: root

    property string caption: ""
    property string glyph: ""

    styleClasses: ["execSortTh", "execSortThR"]
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    contentItem: Item {
        implicitHeight: captionRow.implicitHeight
        Row {
            id: captionRow
            anchors.right: parent.right
            spacing: 3
            // A caption longer than its column is cut, so it never runs into the next one.
            ExecText {
                objectName: "SortCaption"
                baseClasses: ["execTh"]
                width: Math.min(implicitWidth, Math.max(0, root.width - 3 - sortGlyph.width))
                elide: Text.ElideRight
                text: root.caption
            }
            ExecText {
                id: sortGlyph
                objectName: "SortGlyph"
                baseClasses: ["execTh"]
                width: Math.max(8, implicitWidth)
                text: root.glyph
            }
        }
    }
}
