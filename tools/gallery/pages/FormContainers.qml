// The form containers: toggle fields off and on (with child content), advanced expanders
// closed and open, and section cards fixed, collapsible and collapsed.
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

            ToggleField {
                Layout.preferredWidth: 458
                Layout.alignment: Qt.AlignTop
                label: page.t("Survivor rule", "存活规则")
                helperText: page.t("Close the other leg when one leg is stopped out.", "一条腿止损时平掉另一条腿。")
            }
            ToggleField {
                Layout.preferredWidth: 458
                Layout.alignment: Qt.AlignTop
                label: page.t("Market protection", "市场保护")
                helperText: page.t("Pause entries while the spread is wide.", "点差过大时暂停开仓。")
                isToggled: true
                childContent: NumericUpDownField {
                    width: 400
                    label: page.t("MAX SPREAD", "最大点差")
                    suffix: "pts"
                    value: "30"
                }
            }
        }

        RowLayout {
            spacing: 16
            Layout.fillWidth: true

            AdvancedExpander {
                Layout.preferredWidth: 458
                Layout.alignment: Qt.AlignTop
                title: page.t("Entry quality", "开仓质量")
                hint: page.t("optional", "可选")
            }
            AdvancedExpander {
                Layout.preferredWidth: 458
                Layout.alignment: Qt.AlignTop
                title: page.t("Failure protection", "失败保护")
                badgeText: page.t("ADVANCED", "高级")
                isExpanded: true
                bodyContent: Text {
                    width: 440
                    text: page.t("Stop after three failed orders in a row.", "连续三次下单失败后停止。")
                    wrapMode: Text.Wrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvTextBrush
                }
            }
        }

        RowLayout {
            spacing: 16
            Layout.fillWidth: true

            SectionCard {
                Layout.preferredWidth: 300
                Layout.alignment: Qt.AlignTop
                title: page.t("Accounts", "账户")
                bodyContent: Text {
                    width: 260
                    text: page.t("Two accounts on the same product.", "同一品种上的两个账户。")
                    wrapMode: Text.Wrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvTextBrush
                }
            }
            SectionCard {
                Layout.preferredWidth: 300
                Layout.alignment: Qt.AlignTop
                title: page.t("Close rules", "平仓规则")
                collapsible: true
                bodyContent: Text {
                    width: 260
                    text: page.t("Close when the basis returns to zero.", "价差回到零时平仓。")
                    wrapMode: Text.Wrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvTextBrush
                }
            }
            SectionCard {
                Layout.preferredWidth: 300
                Layout.alignment: Qt.AlignTop
                title: page.t("Leg C", "C 腿")
                collapsible: true
                isExpanded: false
                bodyContent: Text { width: 260; text: "hidden"; color: Theme.NorvTextBrush }
            }
        }
    }
}
