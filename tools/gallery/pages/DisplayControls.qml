// The display controls of the trading and strategy screens: broker glyphs at every size step,
// side badges, connection colours, the product spec card in its three verdicts (one with
// detail content), the wizard text primitives, KPI tiles in each tone and the lifecycle
// timeline in its success and failure looks.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Rectangle {
    id: page
    width: 1100
    height: 960
    color: Theme.NorvAppBgBrush

    readonly property bool zh: AppSettings.LanguageCode === "zh"

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }

    ColumnLayout {
        x: 24
        y: 24
        width: page.width - 48
        spacing: 16

        Heading { text: "BrokerGlyph · PosBadge · ConnStateColors" }
        RowLayout {
            spacing: 14
            Repeater {
                model: [14, 18, 20, 28, 36, 44]
                BrokerGlyph {
                    required property var modelData
                    Layout.alignment: Qt.AlignVCenter
                    diameter: modelData
                    initial: ["I", "F", "P", "T", "O", "N"][[14, 18, 20, 28, 36, 44].indexOf(modelData)]
                    tint: ["#ff2563eb", "#ff0e9f6e", "#ffb97800", "#ff7c3aed", "#ffe02424", "#ff0891b2"][[14, 18, 20, 28, 36, 44].indexOf(modelData)]
                }
            }
            Item { implicitWidth: 20 }
            PosBadge { implicitWidth: 44; implicitHeight: 20; text: AppSettings.LanguageCode ? AppSettings.Translate("OrderSideBuy").toUpperCase() : ""; side: 0 }
            PosBadge { implicitWidth: 44; implicitHeight: 20; text: AppSettings.LanguageCode ? AppSettings.Translate("OrderSideSell").toUpperCase() : ""; side: 1 }
            Item { implicitWidth: 20 }
            Repeater {
                model: [0, 1, 2, 3]
                Row {
                    required property int modelData
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8; height: 8; radius: 4
                        color: ConnStateColors.forState(parent.modelData)
                    }
                    Text {
                        text: ["online", "connecting", "offline", "error"][parent.modelData]
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 12
                        color: ConnStateColors.forState(parent.modelData)
                    }
                }
            }
            Text { text: "+1,204.50"; font.family: ControlFonts.monoFamily; font.pixelSize: 12; color: ConnStateColors.forBool(true) }
            Text { text: "-88.10"; font.family: ControlFonts.monoFamily; font.pixelSize: 12; color: ConnStateColors.forBool(false) }
        }

        Heading { text: "ProductSpec" }
        RowLayout {
            spacing: 12
            ProductSpec {
                Layout.preferredWidth: 340
                label: AppSettings.LegProductLabel
                value: "XAUUSD"
                detail: page.zh ? "两条腿交易同一产品。" : "Both legs trade the same product."
                state: AppEnums.ProductSpecState.Ok
            }
            ProductSpec {
                Layout.preferredWidth: 340
                label: AppSettings.LegProductLabel
                value: "XAUUSD"
                detail: page.zh ? "腿 B 交易 XAGUSD。" : "Leg B trades XAGUSD, a different product."
                state: AppEnums.ProductSpecState.Bad
            }
            ProductSpec {
                Layout.preferredWidth: 340
                label: AppSettings.LegProductLabel
                state: AppEnums.ProductSpecState.None
                detail: page.zh ? "请为两条腿选择品种。" : "Pick a symbol for both legs."
            }
        }
        ProductSpec {
            Layout.preferredWidth: 520
            label: AppSettings.LegProductLabel
            value: "EURUSD"
            state: AppEnums.ProductSpecState.Ok
            detailContent: Row {
                spacing: 8
                Glyph { name: "ArrowLeftRight"; size: 16; color: Theme.NorvAccentBrush }
                Text { text: "EURUSD.r  ·  EURUSD"; font.family: ControlFonts.monoFamily; font.pixelSize: 12; color: Theme.NorvTextBrush }
            }
        }

        Heading { text: "Eyebrow · KvCell · ParamPreview · AuditList" }
        RowLayout {
            spacing: 14
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 10
                Layout.preferredWidth: 420
                Eyebrow { text: AppSettings.WzNewInstance }
                RowLayout {
                    spacing: 8
                    KvCell { Layout.preferredWidth: 130; label: page.zh ? "方向" : "DIRECTION"; value: "A↑B↓" }
                    KvCell { Layout.preferredWidth: 130; label: page.zh ? "入场区间" : "ENTRY BAND"; value: "0.25 – 1.75 points above spread" }
                    KvCell { Layout.preferredWidth: 130; label: page.zh ? "次数" : "EXECUTIONS"; value: undefined }
                }
                ParamPreview {
                    Layout.fillWidth: true
                    line1: page.zh ? "在 XAUUSD 上对冲账户 A 与 B，每笔 0.10 手。" : "Hedge accounts A and B on XAUUSD, 0.10 lot per order, when the basis widens past 1.75 points."
                    line2: page.zh ? "最多执行 3 次，价差回到 0.25 点时平仓。" : "Runs up to 3 executions and closes both legs when the basis returns to 0.25 points."
                }
            }
            AuditList {
                Layout.preferredWidth: 420
                Layout.alignment: Qt.AlignTop
                lines: page.zh ? ["腿 A 与 B 已绑定不同账户", "两条腿交易同一产品", "<b>字面显示</b>"]
                               : ["Legs A and B are bound to different accounts", "Both legs trade the same product",
                                  "Lot per order within the 0.40 limit", "<b>shown literally</b>"]
            }
        }

        Heading { text: "KpiTile" }
        RowLayout {
            spacing: 12
            Repeater {
                model: [
                    { key: "ExecLogKpiSetsLabel", value: "128", unit: "", delta: "412 orders routed", tone: 0 },
                    { key: "ExecLogKpiPnlLabel", value: "+1,204.50", unit: "USD", delta: "across 4 bound accounts", tone: 1 },
                    { key: "ExecLogKpiWinRateLabel", value: "71.9", unit: "%", delta: "92 / 128 sets profitable", tone: 0 },
                    { key: "ExecLogKpiLatencyLabel", value: "38", unit: "ms", delta: "p95 71ms", tone: 0 },
                    { key: "ExecLogKpiFailedLabel", value: "3", unit: "", delta: "", tone: 2 },
                ]
                Rectangle {
                    required property var modelData
                    implicitWidth: 196
                    implicitHeight: 84
                    radius: 8
                    color: Theme.NorvPanelBgBrush
                    border.color: Theme.NorvBorderBrush
                    KpiTile {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        label: AppSettings[parent.modelData.key]
                        value: parent.modelData.value
                        unit: parent.modelData.unit
                        delta: parent.modelData.delta
                        tone: parent.modelData.tone
                    }
                }
            }
        }

        Heading { text: "LifecycleTimeline" }
        LifecycleTimeline {
            Layout.fillWidth: true
            step1Label: AppSettings.ExecLogStepOpenSubmittedUpper
            step1Time: "09:31:02.114"
            step1Offset: "+0ms"
            step2Label: AppSettings.ExecLogStepOpenConfirmedUpper
            step2Time: "09:31:02.152"
            step2Offset: "+38ms"
            step3Label: AppSettings.ExecLogStepCloseSubmittedUpper
            step3Time: "09:48:40.007"
            step3Offset: "+17m 37s"
            step4Label: "CLOSE CONFIRMED"
            step4Time: "09:48:40.049"
            step4Offset: "+42ms"
        }
        LifecycleTimeline {
            Layout.fillWidth: true
            step1Label: AppSettings.ExecLogStepOpenSubmittedUpper
            step1Time: "10:02:11.870"
            step1Offset: "+0ms"
            step2Label: AppSettings.ExecLogStepOpenConfirmedUpper
            step2Time: "10:02:11.931"
            step2Offset: "+61ms"
            step3Label: AppSettings.ExecLogStepCloseSubmittedUpper
            step4Label: "REJECTED"
            isStep4Failure: true
        }

        Heading { text: "Glyphs" }
        Row {
            spacing: 14
            Repeater {
                model: ["AlertCircleOutline", "ArrowLeftRight", "ArrowRight", "Check", "ContentCopy", "LayersOutline",
                        "OpenInNew", "Pause", "Play", "Stop", "TrashCanOutline"]
                Glyph { required property string modelData; name: modelData; size: 20; color: Theme.NorvInk2Brush }
            }
        }
    }
}
