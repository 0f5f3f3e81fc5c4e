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
            ExecText {
                objectName: "SortCaption"
                baseClasses: ["execTh"]
                text: root.caption
            }
            ExecText {
                objectName: "SortGlyph"
                baseClasses: ["execTh"]
                width: Math.max(8, implicitWidth)
                text: root.glyph
            }
        }
    }
}
