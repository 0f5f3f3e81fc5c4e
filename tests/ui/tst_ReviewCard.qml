import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 820
    height: 1100

    Component { id: wizardComponent; FakeStrategyWizardViewModel {} }
    Component { id: foreignComponent; QtObject { property string product: "XAUUSD" } }
    Component {
        id: cardComponent
        ReviewCard { x: 10; y: 10; width: 760 }
    }

    TestCase {
        name: "ReviewCard"
        when: windowShown

        property var wizard: null
        property var cards: []

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
            wizard = createTemporaryObject(wizardComponent, scene)
            wizard.SetSettings(AppSettings)
            wizard.catalogName = "Cross-account hedge"
            wizard.setTexts({
                Product: "XAUUSD", LegALotText: "0.10", LegBLotText: "0.10", LegCLotText: "0.10",
                DirectionLabel: "Auto · pick by spread sign", ExecutionCadenceText: "N times · 5 sets, 10 s apart",
                EntryBandText: "30–500 points", ExitPolicyLabel: "Auto · hold 5 min",
                AuditProductLine: "Both legs trade XAUUSD — product reconciled",
                AuditMarginLine: "Free margin sufficient for 0.10 / 0.10 lot"
            })
            wizard.LatencyBudget = 1000
            wizard.MarketMaxSpreadPoints = "100"
            wizard.LegA.Account = wizard.makeAccount({ accountId: "acc-1", login: "5512093", server: "Northwind-Live3",
                                                       broker: "Northwind Markets", color: "#2563EB" })
            wizard.LegA.Symbol = "XAUUSD"
        }
        function cleanup() {
            // The cards let go of the wizard before it goes, as views go before view models.
            for (const c of cards)
                c.viewModel = null
            cards = []
            AppSettings.UseLightThemeCommand.Execute(undefined)
            AppSettings.UseChineseCommand.Execute(undefined)
        }
        function same(a, b, what) { verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b) }

        function makeCard(viewModel) {
            const card = createTemporaryObject(cardComponent, scene)
            card.viewModel = viewModel
            cards.push(card)
            UiTest.render(card)
            return card
        }
        function part(card, name) {
            const found = findChild(card, name)
            verify(found !== null, name)
            return found
        }
        // Where a band begins and ends inside the card.
        function bandTop(card, name) { return part(card, name).mapToItem(card, 0, 0).y }
        function bandBottom(card, name) { return bandTop(card, name) + part(card, name).height }
        function checkRows(card) {
            const rows = []
            const list = part(card, "CheckRows")
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i].objectName === "CheckRow")
                    rows.push(list.children[i])
            }
            return rows
        }

        function test_legCOffLeavesNoGap() {
            const card = makeCard(wizard)
            verify(!part(card, "LegCardC").visible)
            verify(!part(card, "BackupBand").visible)
            verify(!part(card, "ChecksBand").visible)
            compare(bandTop(card, "AuditBand"), bandBottom(card, "AdvancedBand"))
            // The hedge pair band holds only the A and B row.
            compare(bandBottom(card, "HedgePairBand"), bandTop(card, "StrategyBand"))
            // The frame closes one pixel (its outline) below the last band.
            compare(part(card, "Frame").height, bandBottom(card, "AuditBand") + 1)
        }

        function test_legCOnShowsItsCardAndBand() {
            const card = makeCard(wizard)
            const pairBottomOff = bandBottom(card, "HedgePairBand")
            wizard.UseLegC = true
            UiTest.render(card)
            const legC = part(card, "LegCardC")
            verify(legC.visible)
            verify(legC.mapToItem(card, 0, 0).y >= part(card, "LegCardA").mapToItem(card, 0, 0).y + part(card, "LegCardA").height)
            verify(bandBottom(card, "HedgePairBand") > pairBottomOff)
            same(legC.border.color, "#80D28E2D", "leg C outline")
            same(part(legC, "LetterBadge").color, Theme.NorvAmberBrush, "leg C badge")
            compare(part(legC, "LetterText").text, "C")
            const pill = part(legC, "EventPill")
            compare(part(pill, "PillText").text, "EVENT")
            // The pill sits in the fourth column, after the symbol and lot.
            const symLot = part(legC, "SymLot")
            verify(pill.mapToItem(legC, 0, 0).x >= symLot.mapToItem(legC, 0, 0).x + symLot.width)
            compare(symLot.text, "— · 0.10 lot")
            verify(part(card, "BackupBand").visible)
            compare(bandTop(card, "BackupBand"), bandBottom(card, "AdvancedBand"))
            compare(bandTop(card, "AuditBand"), bandBottom(card, "BackupBand"))
            compare(findChild(part(card, "BackupTriggersCell"), "ValueText").text, "none")
            compare(part(card, "AuditList").lines.length, 3)

            wizard.UseLegC = false
            UiTest.render(card)
            verify(!legC.visible)
            compare(bandBottom(card, "HedgePairBand"), pairBottomOff)
            compare(bandTop(card, "AuditBand"), bandBottom(card, "AdvancedBand"))
        }

        function test_blockingLinesShowInOrderAndGoWhenResolved() {
            const card = makeCard(wizard)
            wizard.reviewBlockingLines = ["Leg B requires an account and a symbol.",
                                          "Leg A and leg B use the same account, which cannot hedge against itself: pick a second account on another server so that each leg of the pair opens on its own account and the hedge holds.",
                                          "Legs A and B trade different products."]
            UiTest.render(card)
            verify(part(card, "ChecksBand").visible)
            compare(bandTop(card, "ChecksBand"), bandBottom(card, "AdvancedBand"))
            compare(bandTop(card, "AuditBand"), bandBottom(card, "ChecksBand"))
            const rows = checkRows(card)
            compare(rows.length, 3)
            compare(findChild(rows[0], "CheckText").text, "Leg B requires an account and a symbol.")
            compare(findChild(rows[2], "CheckText").text, "Legs A and B trade different products.")
            for (let i = 0; i < rows.length; ++i) {
                compare(findChild(rows[i], "CheckIcon").name, "AlertCircleOutline")
                if (i > 0)
                    compare(rows[i].y, rows[i - 1].y + rows[i - 1].height + 6)
            }
            // A long line wraps within the band, and the next row moves down for it.
            const wrapped = findChild(rows[1], "CheckText")
            verify(wrapped.lineCount > 1, "lines: " + wrapped.lineCount)
            compare(wrapped.height, 18 * wrapped.lineCount)
            compare(wrapped.mapToItem(part(card, "ChecksBand"), wrapped.width, 0).x, part(card, "ChecksBand").width - 18)
            compare(part(card, "ChecksHeading").text, "START CHECKS")
            same(part(card, "ChecksHeading").color, Theme.NorvDangerBrush, "heading")
            same(part(card, "ChecksBand").color, Theme.NorvDangerSoftBrush, "band")

            wizard.UseLegC = true
            UiTest.render(card)
            compare(bandTop(card, "ChecksBand"), bandBottom(card, "BackupBand"))

            wizard.reviewBlockingLines = []
            UiTest.render(card)
            verify(!part(card, "ChecksBand").visible)
            compare(bandTop(card, "AuditBand"), bandBottom(card, "BackupBand"))
        }

        function test_valuesComeFromTheCardAndTheWizard() {
            wizard.utcOffsetHours = -5
            wizard.AllowedHoursStart = 22
            wizard.AllowedHoursEnd = 6
            const card = makeCard(wizard)
            const cells = [
                ["ProductCell", "PRODUCT", "XAUUSD"],
                ["DirectionCell", "DIRECTION", "Auto · pick by spread sign"],
                ["ExecutionsCell", "EXECUTIONS", "N times · 5 sets, 10 s apart"],
                ["EntryBandCell", "ENTRY BAND", "30–500 points"],
                ["EntryQualityFloorCell", "ENTRY BASIS GUARD", "disabled"],
                ["ExitPolicyCell", "EXIT POLICY", "Auto · hold 5 min"],
                ["SurvivorCell", "SURVIVOR", "Manual"],
                ["AllowedHoursCell", "ALLOWED HOURS", "03:00–11:00 UTC"],
                ["OpenFailureProtectionCell", "OPEN FAIL PROT.", "0× → Stop"],
                ["MaxQuoteAgeCell", "MAX QUOTE AGE", "1000 ms"],
                ["MaxSpreadCell", "MAX SPREAD", "100.0p"],
                ["EntryQualityProtectionCell", "QUALITY FAIL PROT.", "disabled"],
                ["MaxQuoteTimeDiffCell", "MAX QUOTE TIME DIFF", "500 ms"],
                ["BasisJumpCell", "MAX BASIS JUMP", "50.0p"],
                ["EntryModeCell", "ENTRY MODE", "Automatic"],
            ]
            for (const c of cells) {
                compare(findChild(part(card, c[0]), "KeyText").text, c[1], c[0])
                compare(findChild(part(card, c[0]), "ValueText").text, c[2], c[0])
            }
            compare(part(card, "TitleText").text, "Cross-account hedge · XAUUSD")
            const chip = part(part(card, "LegCardA"), "Chip")
            compare(chip.broker, "Northwind-Live3")
            compare(chip.initial, "N")
            compare(chip.accountNumber, "#5512093 · Northwind Markets · MT4")
            same(chip.tint, "#2563EB", "leg A tint")
            compare(part(part(card, "LegCardA"), "SymLot").text, "XAUUSD · 0.10 lot")
            // Leg B has no account: no tint.
            compare(part(part(card, "LegCardB"), "Chip").tint.a, 0)
            compare(part(part(card, "LegCardB"), "SymLot").text, " · 0.10 lot")

            wizard.setTexts({ DirectionLabel: "A long · B short" })
            compare(findChild(part(card, "DirectionCell"), "ValueText").text, "A long · B short")
            // The guards and the entry mode follow the wizard.
            wizard.MarketBasisJumpEnabled = false
            wizard.AutoExecuteKey = "manual"
            wizard.MarketMaxQuoteTimeDiffMs = 800
            compare(findChild(part(card, "BasisJumpCell"), "ValueText").text, "off")
            compare(findChild(part(card, "EntryModeCell"), "ValueText").text, "Manual")
            compare(findChild(part(card, "MaxQuoteTimeDiffCell"), "ValueText").text, "800 ms")
        }

        // A value too long for its tile wraps and stays whole; its row of tiles grows with it.
        function test_aLongValueWrapsWhole_data() {
            return [{ tag: "760", width: 760 }, { tag: "480", width: 480 }, { tag: "360", width: 360 }]
        }
        function test_aLongValueWrapsWhole(data) {
            wizard.setTexts({ ExitPolicyLabel: "Automatic at set profit ≥10.00 USD" })
            const card = makeCard(wizard)
            card.width = data.width
            UiTest.render(card)
            const names = ["ProductCell", "DirectionCell", "ExecutionsCell", "EntryBandCell", "EntryQualityFloorCell",
                           "ExitPolicyCell", "SurvivorCell", "AllowedHoursCell", "OpenFailureProtectionCell",
                           "MaxQuoteAgeCell", "MaxSpreadCell", "EntryQualityProtectionCell", "MaxQuoteTimeDiffCell",
                           "BasisJumpCell", "EntryModeCell"]
            for (const name of names) {
                const slot = part(card, name)
                const value = findChild(slot, "ValueText")
                verify(!value.truncated, name + " cut: " + value.text)
                verify(value.contentWidth <= value.width + 0.5, name + " wider than its tile")
                const tile = slot.children[0]
                verify(value.mapToItem(tile, 0, 0).y + value.contentHeight <= tile.height + 0.5, name + " below its tile")
            }
            const exit = findChild(part(card, "ExitPolicyCell"), "ValueText")
            compare(exit.text, "Automatic at set profit ≥10.00 USD")
            if (data.width < 760)
                verify(exit.lineCount > 1, "wraps at " + data.width)
        }

        function test_keyValueGridsHaveEqualSlotsAndThePartsMargins() {
            wizard.UseLegC = true
            const card = makeCard(wizard)
            const grids = [
                ["StrategyGrid", 3, ["ProductCell", "DirectionCell", "ExecutionsCell", "EntryBandCell",
                                    "EntryQualityFloorCell", "ExitPolicyCell", "SurvivorCell", "AllowedHoursCell",
                                    "OpenFailureProtectionCell", "CloseOrdersCell", "CloseFailureProtectionCell"]],
                ["AdvancedGrid", 3, ["MaxQuoteAgeCell", "MaxSpreadCell", "EntryQualityProtectionCell",
                                    "MaxQuoteTimeDiffCell", "BasisJumpCell", "EntryModeCell"]],
                ["BackupGrid", 2, ["BackupTriggersCell", "BackupDirectionCell", "BackupTpCell", "BackupSlCell"]],
            ]
            for (const g of grids) {
                const grid = part(card, g[0])
                const columns = g[1]
                const rows = Math.ceil(g[2].length / columns)
                const slotWidth = grid.width / columns
                for (let i = 0; i < g[2].length; ++i) {
                    const slot = part(grid, g[2][i])
                    const column = i % columns
                    const row = Math.floor(i / columns)
                    const tile = slot.children[0]
                    fuzzyCompare(slot.x, column * slotWidth, 0.01, g[2][i] + " x")
                    fuzzyCompare(slot.width, slotWidth, 0.01, g[2][i] + " width")
                    compare(slot.height, grid.slotHeight, g[2][i] + " height")
                    fuzzyCompare(tile.width, slotWidth - (column === columns - 1 ? 0 : 8), 0.01, g[2][i] + " tile width")
                    compare(tile.height, grid.slotHeight - (row === rows - 1 ? 0 : 8), g[2][i] + " tile height")
                }
            }
        }

        function test_everyCaptionFollowsTheLanguage() {
            wizard.UseLegC = true
            wizard.reviewBlockingLines = ["Leg B requires an account and a symbol."]
            const card = makeCard(wizard)
            const captions = [
                ["PendingIdText", "Instance ID will be assigned by the engine on launch.", "实例 ID 将在启动后由引擎分配。"],
                ["HedgePairHeading", "HEDGE PAIR · LEGS A & B", "对冲组 · A & B 双腿"],
                ["StrategyHeading", "STRATEGY", "策略"],
                ["AdvancedHeading", "ADVANCED", "高级"],
                ["BackupHeading", "EVENT-DRIVEN ACCOUNT", "事件驱动账户"],
                ["ChecksHeading", "START CHECKS", "启动检查"],
                ["AuditHeading", "AUDIT", "审计"],
            ]
            const cellKeys = [
                ["ProductCell", "PRODUCT", "产品"], ["DirectionCell", "DIRECTION", "方向"],
                ["ExecutionsCell", "EXECUTIONS", "执行"], ["EntryBandCell", "ENTRY BAND", "入场区间"],
                ["EntryQualityFloorCell", "ENTRY BASIS GUARD", "入场基差保护"], ["ExitPolicyCell", "EXIT POLICY", "出场策略"],
                ["SurvivorCell", "SURVIVOR", "幸存腿"], ["AllowedHoursCell", "ALLOWED HOURS", "允许时段"],
                ["OpenFailureProtectionCell", "OPEN FAIL PROT.", "开仓失败保护"],
                ["MaxQuoteAgeCell", "MAX QUOTE AGE", "报价最大年龄"], ["MaxSpreadCell", "MAX SPREAD", "最大点差"],
                ["EntryQualityProtectionCell", "QUALITY FAIL PROT.", "质量失败保护"],
                ["MaxQuoteTimeDiffCell", "MAX QUOTE TIME DIFF", "最大报价时间差"], ["BasisJumpCell", "MAX BASIS JUMP", "最大基差跳变"],
                ["EntryModeCell", "ENTRY MODE", "入场模式"],
                ["BackupTriggersCell", "TRIGGERS", "触发条件"], ["BackupDirectionCell", "DIRECTION", "方向"],
                ["BackupTpCell", "TP", "止盈"], ["BackupSlCell", "SL", "止损"],
            ]
            const check = function(index) {
                for (const c of captions)
                    compare(part(card, c[0]).text, c[index], c[0])
                for (const c of cellKeys)
                    compare(findChild(part(card, c[0]), "KeyText").text, c[index], c[0])
                compare(part(part(card, "WaitingBadge"), "Pill") !== null, true)
                compare(part(card, "WaitingBadge").text, index === 1 ? "Will arm as · Waiting" : "启动状态 · 等待中")
                compare(part(part(card, "EventPill"), "PillText").text, index === 1 ? "EVENT" : "事件")
                compare(findChild(part(card, "SurvivorCell"), "ValueText").text, index === 1 ? "Manual" : "手动")
                for (const leg of ["A", "B", "C"])
                    compare(part(part(card, "LegCard" + leg), "LetterText").text, leg)
            }
            check(1)
            AppSettings.UseChineseCommand.Execute(undefined)
            check(2)
            AppSettings.UseEnglishCommand.Execute(undefined)
            check(1)
        }

        function test_aThemeSwitchKeepsTheFixedColours() {
            wizard.UseLegC = true
            const card = makeCard(wizard)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            UiTest.render(card)
            same(part(card, "Frame").color, Theme.NorvGlassPanelBgBrush, "frame")
            same(part(part(card, "LegCardB"), "LetterBadge").color, Theme.NorvBlueBrush, "leg B badge")
            same(part(card, "LegCardC").border.color, "#80D28E2D", "leg C outline")
            for (const leg of ["A", "B", "C"])
                same(part(part(card, "LegCard" + leg), "LetterText").color, "#FFFFFFFF", "letter " + leg)
            same(part(card, "AuditBand").color, Theme.NorvAccentSoftBrush, "audit band")
            same(part(card, "AuditHeading").color, Theme.NorvAccentBrush, "audit heading")
        }

        function test_withoutAWizardEveryTextIsEmpty() {
            for (const context of [null, createTemporaryObject(foreignComponent, scene)]) {
                const card = makeCard(context)
                compare(part(card, "TitleText").text, "")
                compare(part(card, "PendingIdText").text, "")
                compare(part(card, "AuditHeading").text, "")
                compare(findChild(part(card, "ProductCell"), "ValueText").text, "")
                compare(findChild(part(card, "ProductCell"), "KeyText").text, "")
                compare(part(card, "AuditList").lines.length, 0)
                verify(!part(card, "ChecksBand").visible)
                verify(!part(card, "LegCardC").visible)
            }
        }

        function test_theCardStaysCurrentAfterLeavingAndReenteringTheWindow() {
            const card = makeCard(wizard)
            card.parent = null
            card.visible = false
            // Changed while the card is out of view.
            wizard.reviewBlockingLines = ["Leg B requires an account and a symbol."]
            wizard.setTexts({ AuditMarginLine: "Free margin sufficient for 0.20 / 0.20 lot" })
            card.parent = scene
            card.visible = true
            UiTest.render(card)
            verify(part(card, "ChecksBand").visible)
            compare(checkRows(card).length, 1)
            compare(part(card, "AuditList").lines[1], "Free margin sufficient for 0.20 / 0.20 lot")
            // And it keeps following the wizard afterwards.
            wizard.reviewBlockingLines = []
            verify(!part(card, "ChecksBand").visible)
        }
    }
}
