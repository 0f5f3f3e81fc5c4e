// The new-strategy wizard's building blocks and the instance screen's pre-trade checks: the
// step rail (done, current, reached and not yet reached steps), symbol pickers empty and
// preset, the symbol comparison with one leg known, with every value differing and with
// only a status, the warning line with a lead, without one and wrapping, and the check list
// in its three states with and without value texts.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Rectangle {
    id: page
    width: 1180
    height: 820
    color: Theme.NorvAppBgBrush

    readonly property string language: AppSettings.LanguageCode
    onLanguageChanged: fill()

    StrategyRowFactory { id: factory }
    PreChecksHost { id: checkHost }

    component Heading: Text {
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        font.weight: Font.Bold
        color: Theme.NorvMutedBrush
    }
    component Panel: Rectangle {
        default property alias content: holder.data
        implicitWidth: holder.implicitWidth + 28
        implicitHeight: holder.implicitHeight + 28
        color: Theme.NorvPanelBgBrush
        border.color: Theme.NorvBorderBrush
        radius: 10
        ColumnLayout {
            id: holder
            x: 14
            y: 14
            width: parent.width - 28
            spacing: 10
        }
    }

    readonly property var stepKeys: ["VorerevAccounts", "Entry", "ExitSurvivor", "RiskGuards", "BackupC", "Review"]
    readonly property var checkKeys: ["PcLabelMargin", "PcLabelSpreadGuard", "PcLabelFreshness", "PcLabelSessionWindow",
                                      "PcLabelOpenFailures"]
    property var steps: null
    readonly property var eurusd: ({ Digits: 5, Point: "0.00001", ContractSize: "100000", ProfitCurrency: "USD", MarginCurrency: "EUR" })
    readonly property var oneLeg: factory.makeSpecCompare(page, AppSettings)
    readonly property var allDiffer: factory.makeSpecCompare(page, AppSettings)
    readonly property var statusOnly: factory.makeSpecCompare(page, AppSettings)

    // As the wizard and the instance screen do on each language: the rows again, in its texts.
    function fill() {
        const list = factory.makeStepList(page)
        for (let i = 0; i < stepKeys.length; ++i) {
            factory.append(list, factory.makeStep(page, {
                Index: i, Label: AppSettings.Translate("WzRail" + stepKeys[i] + "Label"),
                Description: AppSettings.Translate("WzRail" + stepKeys[i] + "Desc"),
                IsDone: i < 2, IsCurrent: i === 2, IsUnlocked: i <= 3 }))
        }
        steps = list

        const rows = factory.makeCheckList(page)
        const values = [
            { state: 0 }, { state: 1 }, { state: 2 },
            { state: 0, CurrentValueText: "1.2 pt", ThresholdText: "3.0 pt" }, { state: 2, CurrentValueText: "4" },
        ]
        for (let i = 0; i < checkKeys.length; ++i) {
            const v = values[i]
            v.Label = AppSettings.Translate(checkKeys[i])
            factory.append(rows, factory.makeCheck(page, AppSettings, v.state, v))
        }
        checkHost.PreChecks = rows

        factory.applySymbols(oneLeg, eurusd, "", null, AppSettings.Translate("WzSpecStatusLoading"))
        factory.applySymbols(allDiffer, eurusd, "", { Digits: 3, Point: "0.001", ContractSize: "1000", ProfitCurrency: "JPY",
                                                   MarginCurrency: "JPY" }, "")
        factory.applySymbols(statusOnly, null, AppSettings.Translate("WzSpecStatusNoAccount"), null,
                           AppSettings.Translate("WzSpecStatusNoSymbol"))
    }
    Component.onCompleted: fill()

    RowLayout {
        x: 24
        y: 24
        width: page.width - 48
        spacing: 24

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 260
            spacing: 10

            Heading { text: "StepRail" }
            Panel {
                Layout.fillWidth: true
                StepRail {
                    Layout.fillWidth: true
                    items: page.steps
                }
            }

            Heading { text: "SymbolPicker" }
            SymbolPicker {
                Layout.preferredWidth: 260
                symbols: ["EURUSD", "GBPUSD", "XAUUSD"]
                searchPlaceholder: AppSettings.SearchSymbol
                emptyText: AppSettings.NoSymbolResults
            }
            SymbolPicker {
                Layout.preferredWidth: 260
                symbols: ["EURUSD", "GBPUSD", "XAUUSD"]
                selectedSymbol: "EURUSD"
                searchPlaceholder: AppSettings.SearchSymbol
                emptyText: AppSettings.NoSymbolResults
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 10

            Heading { text: "SymbolSpecCompare" }
            Panel {
                Layout.preferredWidth: 516
                SymbolSpecCompare { Layout.fillWidth: true; viewModel: page.oneLeg }
            }
            Panel {
                Layout.preferredWidth: 516
                SymbolSpecCompare { Layout.fillWidth: true; viewModel: page.statusOnly }
            }
            Panel {
                Layout.preferredWidth: 516
                SymbolSpecCompare { Layout.fillWidth: true; viewModel: page.allDiffer }
            }

            Heading { text: "WizardWarn" }
            WizardWarn {
                Layout.preferredWidth: 516
                leadText: AppSettings.WzWarnSameBrokerLead
                text: AppSettings.WzWarnSameBrokerBody
            }
            WizardWarn {
                Layout.preferredWidth: 516
                text: AppSettings.WzWarnProductMismatchBody
            }
            WizardWarn {
                Layout.preferredWidth: 360
                leadText: AppSettings.WzWarnProductMismatchLead
                text: AppSettings.WzWarnSameBrokerBody + " " + AppSettings.WzWarnProductMismatchBody
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 330
            spacing: 10

            Heading { text: "PreCheckList" }
            Panel {
                Layout.fillWidth: true
                PreCheckList {
                    Layout.fillWidth: true
                    viewModel: checkHost
                }
            }
        }
    }
}
