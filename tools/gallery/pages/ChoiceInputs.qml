// The choice inputs: searchable selects (open with rows and a selected row, open with nothing
// found, closed with the placeholder and with a selection), a checkbox group with some keys
// chosen, and check rows off and on.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Rectangle {
    id: page
    width: 980
    height: 620
    color: Theme.NorvAppBgBrush

    readonly property bool zh: AppSettings.LanguageCode === "zh"
    function t(en, cn) { return zh ? cn : en }

    Component {
        id: optionMaker
        CheckboxOption {}
    }
    function makeOptions(cn) {
        const rows = [
            ["news", "News releases", "重大新闻", "High-impact calendar events", "高影响力的财经日历事件"],
            ["session", "Session open", "开盘时段", "", ""],
            ["spread", "Spread spike", "点差突增", "The spread widens past three times its average.", "点差扩大到平均值的三倍以上。"],
        ]
        return rows.map(row => {
            const option = optionMaker.createObject(page)
            option.Key = row[0]
            option.Label = cn ? row[2] : row[1]
            option.Description = cn ? row[4] : row[3]
            return option
        })
    }
    readonly property var enOptions: makeOptions(false)
    readonly property var cnOptions: makeOptions(true)
    property var chosenKeys: ["news", "spread"]

    // The pop-ups open once the page is in its window.
    readonly property var shownIn: Window.window
    onShownInChanged: {
        if (shownIn) {
            symbols.open()
            nothingFound.open()
        }
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: page.width - 48
        spacing: 16

        RowLayout {
            spacing: 24
            Layout.fillWidth: true
            Layout.preferredHeight: 340

            SearchSelect {
                id: symbols
                Layout.preferredWidth: 280
                Layout.alignment: Qt.AlignTop
                itemsSource: ["EURUSD", "GBPUSD", "USDJPY", "XAUUSD", "AUDCAD", "EURGBP"]
                selectedItem: "GBPUSD"
                placeholderText: page.t("Select a symbol", "选择品种")
                searchPlaceholder: page.t("Search symbols", "搜索品种")
                emptyText: page.t("No results found.", "未找到结果。")
            }
            SearchSelect {
                id: nothingFound
                Layout.preferredWidth: 280
                Layout.alignment: Qt.AlignTop
                itemsSource: []
                placeholderText: page.t("Select a server", "选择服务器")
                searchPlaceholder: page.t("Search servers", "搜索服务器")
                emptyText: page.t("No results found.", "未找到结果。")
            }
            ColumnLayout {
                spacing: 12
                Layout.preferredWidth: 280
                Layout.alignment: Qt.AlignTop

                SearchSelect {
                    Layout.fillWidth: true
                    itemsSource: ["EURUSD", "GBPUSD"]
                    placeholderText: page.t("Select a symbol", "选择品种")
                }
                SearchSelect {
                    Layout.fillWidth: true
                    itemsSource: ["Demo-Server01 (a rather long server name that does not fit)"]
                    selectedItem: "Demo-Server01 (a rather long server name that does not fit)"
                }
            }
        }

        RowLayout {
            spacing: 24
            Layout.fillWidth: true

            CheckboxGroup {
                Layout.preferredWidth: 440
                Layout.alignment: Qt.AlignTop
                title: page.t("TRIGGER EVENTS", "触发事件")
                selectAllText: page.t("Select all", "全选")
                clearText: page.t("Clear", "清除")
                items: page.zh ? page.cnOptions : page.enOptions
                selectedKeys: page.chosenKeys
            }
            ColumnLayout {
                spacing: 8
                Layout.preferredWidth: 440
                Layout.alignment: Qt.AlignTop

                CheckRow {
                    Layout.fillWidth: true
                    title: page.t("Notify on fills", "成交时通知")
                    description: page.t("A toast for every filled order.", "每笔成交都弹出提示。")
                }
                CheckRow {
                    Layout.fillWidth: true
                    title: page.t("Pause on disconnect", "断线时暂停")
                    isChecked: true
                }
            }
        }
    }
}
