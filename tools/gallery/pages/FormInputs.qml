// The form inputs: numeric steppers (plain, with a hint, with a validation message), the
// allowed-hours picker in a plain and a wrapped window, and segmented radios.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Rectangle {
    id: page
    width: 980
    height: column.implicitHeight + 48
    color: Theme.NorvAppBgBrush

    readonly property bool zh: AppSettings.LanguageCode === "zh"
    function t(en, cn) { return zh ? cn : en }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: page.width - 48
        spacing: 16

        RowLayout {
            spacing: 16
            Layout.fillWidth: true

            NumericUpDownField {
                Layout.preferredWidth: 300
                Layout.alignment: Qt.AlignTop
                label: page.t("ENTRY THRESHOLD", "开仓阈值")
                suffix: "pts"
                value: "12.50"
                decimalPlaces: 2
                step: 0.5
                min: 0
                hint: page.t("Open when the basis reaches this many points.", "价差达到该点数时开仓。")
            }
            NumericUpDownField {
                id: invalidField
                Layout.preferredWidth: 300
                label: page.t("LOT SIZE", "手数")
                suffix: "lots"
                value: "1"
                min: 0.01
                max: 10
                decimalPlaces: 2
                hint: page.t("Per leg.", "每条腿。")
                Component.onCompleted: findInput(invalidField).textEdited()
                function findInput(item) {
                    for (let i = 0; i < item.children.length; ++i) {
                        const child = item.children[i]
                        if (child.objectName === "ValueInput") {
                            child.text = "25"
                            return child
                        }
                        const found = findInput(child)
                        if (found)
                            return found
                    }
                    return null
                }
            }
            NumericUpDownField {
                Layout.preferredWidth: 300
                Layout.alignment: Qt.AlignTop
                label: page.t("MAX SETS", "最大组数")
                value: "3"
            }
        }

        RowLayout {
            spacing: 16
            Layout.fillWidth: true

            TimeRangePicker {
                Layout.preferredWidth: 458
                Layout.alignment: Qt.AlignTop
                label: page.t("ALLOWED HOURS", "允许交易时段")
                startHour: 9
                endHour: 17
                timeZoneLabel: "UTC+8"
                hint: page.t("Hours are read as UTC by the strategy.", "策略按 UTC 解读这些小时。")
            }
            TimeRangePicker {
                Layout.preferredWidth: 458
                Layout.alignment: Qt.AlignTop
                label: page.t("ALLOWED HOURS", "允许交易时段")
                startHour: 22
                endHour: 6
                timeZoneLabel: "UTC"
            }
        }

        SegmentedRadio {
            Layout.fillWidth: true
            selectedKey: "AShortBLong"
            RadioOption {
                key: "ALongBShort"
                label: page.t("A long, B short", "A 多 B 空")
                description: page.t("Buy on account A, sell on account B.", "在账户 A 买入，在账户 B 卖出。")
            }
            RadioOption {
                key: "AShortBLong"
                label: page.t("A short, B long", "A 空 B 多")
                description: page.t("Sell on account A, buy on account B when the basis is wide enough to pay for both legs.",
                                    "当价差足以覆盖两条腿的成本时，在账户 A 卖出、账户 B 买入。")
            }
            RadioOption {
                key: "Auto"
                label: page.t("Either way", "双向")
            }
        }

        SegmentedRadio {
            Layout.fillWidth: true
            selectedKey: "market"
            RadioOption { key: "market"; label: page.t("Market", "市价") }
            RadioOption { key: "limit"; label: page.t("Limit", "限价") }
        }
    }
}
