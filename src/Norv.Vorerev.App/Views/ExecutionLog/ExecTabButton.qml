import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

// A tab of the History page: its caption and a count badge, both marked "active" while chosen.
// The count is text: "—" while the ledger has not been read.
ExecButton {
    id: root

    property bool active: false
    property string caption: ""
    property string count: "0"

    styleClasses: active ? ["execTab", "active"] : ["execTab"]

    contentItem: Item {
        implicitWidth: tabRow.implicitWidth
        implicitHeight: tabRow.implicitHeight
        Row {
            id: tabRow
            spacing: 8
            anchors.verticalCenter: parent.verticalCenter
            ExecText {
                objectName: "TabCaption"
                anchors.verticalCenter: parent.verticalCenter
                text: root.caption
            }
            ExecBorder {
                id: badge
                objectName: "TabCount"
                anchors.verticalCenter: parent.verticalCenter
                styleClasses: root.active ? ["execTabCount", "active"] : ["execTabCount"]
                width: countText.implicitWidth + padding.left + padding.right
                ExecText {
                    id: countText
                    objectName: "TabCountText"
                    styleHost: badge
                    height: badge.height - badge.padding.top - badge.padding.bottom
                    verticalAlignment: Text.AlignVCenter
                    topPadding: 1
                    text: root.count
                }
            }
        }
    }
}
