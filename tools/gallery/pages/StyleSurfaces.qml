// Every Border class of the surfaces and cards sheets, with its modifiers and under the pointer
// where a row says so.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

Rectangle {
    id: page
    width: 1180
    height: flow.implicitHeight + 48
    color: Theme.NorvAppBgBrush

    readonly property bool zh: AppSettings.LanguageCode === "zh"
    readonly property var looks: [
        { c: ["glass-header"] }, { c: ["glass-panel"] }, { c: ["glass-panel"], hover: true }, { c: ["glass-control"] },
        { c: ["glass-body"] }, { c: ["surface"] }, { c: ["surfaceCard"] }, { c: ["historyFilter"] },
        { c: ["historyTable"] }, { c: ["historyTableHeaderRow"] }, { c: ["historyTableRow"] },
        { c: ["historyTableRow"], hover: true }, { c: ["historyStatusBadge"] }, { c: ["historyStatusBadge", "open"] },
        { c: ["historyStatusBadge", "warning"] }, { c: ["historyStatusBadge", "closed"] },
        { c: ["historyStatusBadge", "danger"] }, { c: ["historySideBadge"] }, { c: ["historySideBadge", "buy"] },
        { c: ["historySideBadge", "sell"] }, { c: ["quoteCard"] }, { c: ["quoteCard", "paused"] },
        { c: ["statusBadge"] }, { c: ["statusBadge", "success"] }, { c: ["statusBadge", "warning"] },
        { c: ["statusBadge", "danger"] }, { c: ["statusBadge", "info"] }, { c: ["statusBadge", "live"] },
        { c: ["emptyState"] }
    ]

    Flow {
        id: flow
        x: 24
        y: 24
        width: page.width - 48
        spacing: 16

        Repeater {
            model: page.looks
            delegate: Column {
                id: cell
                required property var modelData
                spacing: 4
                width: 260
                Text {
                    text: cell.modelData.c.join(".") + (cell.modelData.hover ? ":pointerover" : "")
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                    font.family: "DejaVu Sans Mono"
                }
                Item {
                    width: 260
                    height: 72
                    NorvBorder {
                        anchors.centerIn: parent
                        width: cell.modelData.c[0].indexOf("Badge") >= 0 ? implicitWidth : 220
                        height: cell.modelData.c[0].indexOf("Badge") >= 0 || cell.modelData.c[0] === "emptyState" ? implicitHeight : 56
                        styleClasses: cell.modelData.c
                        isPointerOver: cell.modelData.hover === true
                        NorvText {
                            styleClasses: cell.modelData.c[0].indexOf("Badge") >= 0 ? ["historyBadgeText"] : ["body"]
                            text: page.zh ? "已开仓 1,234.56" : "Open 1,234.56"
                        }
                    }
                }
            }
        }

        Column {
            spacing: 4
            Text { text: "glass-highlight over glass-body"; color: Theme.NorvMutedBrush; font.pixelSize: 12 }
            Item {
                width: 260
                height: 120
                NorvBorder { anchors.fill: parent; styleClasses: ["glass-body"] }
                NorvBorder { anchors.fill: parent; anchors.margins: 12; styleClasses: ["glass-panel"] }
                NorvBorder { anchors.fill: parent; anchors.margins: 12; styleClasses: ["glass-highlight"] }
            }
        }
    }
}
