import QtQuick
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation

// One tab's table: its empty text while the list is empty, else the header and the rows in one
// scroll area. The fixed column widths make every row as wide as the header, so a page
// narrower than that scrolls sideways, header and rows together.
Item {
    id: root

    property Item page: null
    property var model: null
    property int count: 0
    property var widths: []
    property string emptyText: ""
    property Component headerComponent: null
    property Component rowComponent: null

    property real gap: 10
    readonly property real tableWidth: page ? page.tableWidth(widths, gap) : 0
    readonly property alias list: rowsView
    readonly property alias scroller: scrollArea

    Item {
        objectName: "EmptyState"
        anchors.left: parent.left
        anchors.right: parent.right
        height: emptyLabel.implicitHeight + 120
        visible: root.count === 0
        ExecText {
            id: emptyLabel
            objectName: "EmptyText"
            x: 60
            y: 60
            width: parent.width - 120
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 12
            hasOwnColor: true
            ownColor: Theme.NorvMutedBrush
            text: root.emptyText
        }
    }

    Flickable {
        id: scrollArea
        objectName: "HorizontalScroller"
        anchors.fill: parent
        visible: root.count !== 0
        clip: true
        contentWidth: Math.max(width, root.tableWidth)
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        // Shown for as long as columns lie beyond the page, so the page says it scrolls.
        B.ScrollBar.horizontal: B.ScrollBar {
            objectName: "HorizontalScrollBar"
            policy: scrollArea.contentWidth > scrollArea.width ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded
        }

        ListView {
            id: rowsView
            objectName: "Rows"
            width: scrollArea.contentWidth
            height: scrollArea.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Rows are made while the table shows, so the hidden tab builds nothing.
            model: root.visible ? root.model : null
            header: root.headerComponent
            headerPositioning: ListView.InlineHeader
            delegate: root.rowComponent
            // Rows are made as they come into view, never ahead in the background.
            cacheBuffer: 0
                // Shown whenever the content is taller: a hidden bar tells no one there is more.
                B.ScrollBar.vertical: B.ScrollBar { policy: size < 1.0 ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded }
        }
    }
}
