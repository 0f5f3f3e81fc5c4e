// Every text class of the typography sheet, with a Latin and a Chinese sample.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

Rectangle {
    id: page
    width: 1180
    height: column.implicitHeight + 48
    color: Theme.NorvAppBgBrush

    readonly property bool zh: AppSettings.LanguageCode === "zh"
    readonly property var looks: [
        ["tlLine9"], ["tlLine10"], ["tlLine11"], ["tlLine12"], ["tlLine13"], ["tlLine14"], ["tlLine16"], ["tlLine18"],
        ["historyBadgeText"], ["sectionTitle"], ["metricLabel"], ["metricValue"], ["metricValue", "profitUp"],
        ["metricValue", "profitDown"], ["metricValue", "muted"], ["hedgeTableHeader"], ["hedgeTableCell"],
        ["hedgeTableMono"], ["hedgeTableNumber"], ["hedgeTableNumber", "subtle"], ["hedgeTableNumber", "profitUp"],
        ["hedgeTableNumber", "profitDown"], ["candidateStatus"], ["candidateStatus", "statusPassed"], ["eyebrow"],
        ["display"], ["displayLarge"], ["heading"], ["lead"], ["body"], ["bodyMuted"], ["caption"], ["mono"],
        ["mono", "large"]
    ]

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: page.width - 48
        spacing: 4

        Repeater {
            model: page.looks
            delegate: RowLayout {
                id: line
                required property var modelData
                spacing: 16
                Text {
                    Layout.preferredWidth: 300
                    text: "TextBlock." + line.modelData.join(".")
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                    font.family: "DejaVu Sans Mono"
                }
                NorvText {
                    Layout.preferredWidth: 520
                    styleClasses: line.modelData
                    text: page.zh ? "对冲价差 1,234.56 点 — 已开仓" : "Hedge basis 1,234.56 points — opened"
                }
                NorvText {
                    // Too narrow on purpose: trimmed classes end in an ellipsis.
                    Layout.preferredWidth: 90
                    width: 90
                    styleClasses: line.modelData
                    text: "EURUSD 1.08765 0.00012"
                }
            }
        }
    }
}
