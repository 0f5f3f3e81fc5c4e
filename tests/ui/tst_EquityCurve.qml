import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui

Item {
    id: scene
    width: 640
    height: 240

    Component {
        id: accountComponent
        FakeTerminalAccountItem {}
    }
    Component {
        id: curveComponent
        EquityCurve {
            width: 600
            height: 200
            utcOffsetSeconds: 0
        }
    }

    TestCase {
        name: "EquityCurve"
        when: windowShown

        readonly property real t0: Date.UTC(2026, 2, 14, 10, 0, 0)

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
        }
        function cleanup() {
            AppSettings.UseChineseCommand.Execute(undefined)
        }
        function make(withSettings) {
            const account = createTemporaryObject(accountComponent, scene)
            const props = { account: account }
            if (withSettings)
                props.settings = AppSettings
            const curve = createTemporaryObject(curveComponent, scene, props)
            return { account: account, curve: curve, plot: findChild(curve, "Plot") }
        }
        function load(account, equities) {
            const points = []
            for (let i = 0; i < equities.length; ++i)
                points.push({ at: t0 + i * 30000, equity: equities[i] })
            account.finishReload(points, [], t0, t0 + 3600000)
        }
        // Waits for the redraw that a change asked for; `since` is the count before the change.
        function settle(plot, since) {
            tryVerify(function() { return plot.redrawCount > since }, 60000, "a redraw")
        }

        function test_placeholderWithoutHistory() {
            const c = make(true)
            settle(c.plot, 0)
            const placeholder = findChild(c.curve, "Placeholder")
            verify(placeholder.visible)
            compare(placeholder.text, "Historical equity is not yet recorded for this account.")
            compare(findChild(c.curve, "LastValue").text, "")
            compare(findChild(c.curve, "DeltaValue").text, "")
            // One loaded point is no history either.
            let n = c.plot.redrawCount
            load(c.account, ["100"])
            settle(c.plot, n)
            verify(placeholder.visible)
            compare(c.curve.hasHistory, false)
        }

        function test_historyShowsTheValueAndTheChange() {
            const c = make(true)
            load(c.account, ["12300", "12290", "12287.7"])
            settle(c.plot, 0)
            compare(c.curve.hasHistory, true)
            verify(!findChild(c.curve, "Placeholder").visible)
            compare(findChild(c.curve, "LastValue").text, "$12,287.70")
            compare(findChild(c.curve, "DeltaValue").text, "-$12.30 (-0.10%)")
            verify(Qt.colorEqual(findChild(c.curve, "DeltaValue").color, Theme.NorvDangerBrush))
            // Live samples newer than the history extend it, and the window slides past 12,300.
            let n = c.plot.redrawCount
            c.account.appendLive(t0 + 3600000 + 10000, "12400")
            c.account.appendLive(t0 + 3600000 + 20000, "12500")
            settle(c.plot, n)
            compare(findChild(c.curve, "LastValue").text, "$12,500.00")
            compare(findChild(c.curve, "DeltaValue").text, "+$210.00 (+1.71%)")
            n = c.plot.redrawCount
            c.account.clearLoadedSeries()
            settle(c.plot, n)
            compare(findChild(c.curve, "DeltaValue").text, "+$100.00 (+0.81%)")
        }

        function test_rangeClickWritesOnlyAChange() {
            const c = make(true)
            const fourHours = findChild(c.curve, "Range4H")
            const oneHour = findChild(c.curve, "Range1H")
            verify(oneHour.styleClasses.indexOf("ecSegOn") >= 0)
            mouseClick(fourHours)
            compare(c.account.SelectedRange, 1)
            compare(c.account.rangeWrites, 1)
            compare(c.account.pendingReloads, 1)
            mouseClick(fourHours)
            compare(c.account.rangeWrites, 1)
            compare(c.account.pendingReloads, 1)
            verify(fourHours.styleClasses.indexOf("ecSegOn") >= 0)
            compare(oneHour.styleClasses.indexOf("ecSegOn"), -1)
            compare(fourHours.styleClasses.indexOf("ecSeg"), 0)
            mouseClick(findChild(c.curve, "Range30D"))
            compare(c.account.SelectedRange, 4)
            compare(c.account.rangeWrites, 2)
            // Without an account a click does nothing.
            c.curve.account = null
            mouseClick(fourHours)
            verify(oneHour.styleClasses.indexOf("ecSegOn") >= 0)
        }

        function test_languageSwitchRelabelsAtOnce() {
            const c = make(true)
            const header = findChild(c.curve, "HeaderText")
            const placeholder = findChild(c.curve, "Placeholder")
            compare(header.text, "EQUITY CURVE")
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(header.text, "净值曲线")
            compare(placeholder.text, "该账户暂无历史净值数据。")
            AppSettings.UseEnglishCommand.Execute(undefined)
            compare(header.text, "EQUITY CURVE")
        }

        function test_settingsDefaultToTheFallback() {
            const c = make(false)
            compare(c.curve.settings, FallbackSettings)
            compare(findChild(c.curve, "HeaderText").text, FallbackSettings.EquityCurveLabel)
            c.curve.settings = null
            compare(findChild(c.curve, "HeaderText").text, FallbackSettings.EquityCurveLabel)
        }

        function test_themeSwitchRedrawsInTheNewColours() {
            const c = make(true)
            load(c.account, ["100", "101"])
            settle(c.plot, 0)
            const before = c.plot.redrawCount
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            settle(c.plot, before)
            verify(Qt.colorEqual(findChild(c.curve, "DeltaValue").color, Theme.NorvAccentBrush))
            AppSettings.UseLightThemeCommand.Execute(undefined)
            settle(c.plot, c.plot.redrawCount)
            verify(Qt.colorEqual(findChild(c.curve, "DeltaValue").color, Theme.NorvAccentBrush))
        }

        function test_manyDataNotificationsMakeOneRedraw() {
            const c = make(true)
            load(c.account, ["100", "101"])
            settle(c.plot, 0)
            const before = c.plot.redrawCount
            for (let i = 0; i < 30; ++i)
                c.account.appendLive(t0 + 3600000 + (i + 1) * 1000, String(102 + i))
            load(c.account, ["100", "101", "102"])
            c.account.SelectedRange = 2
            settle(c.plot, before)
            wait(50)  // a few frames more: no second redraw follows
            compare(c.plot.redrawCount, before + 1)
            // The Day1 range reads its times with the day.
            compare(c.account.SelectedRange, 2)
        }

        // A live point redraws only when the curve would move: a flat equity slides its line a
        // seventh of a pixel a second over an hour, so points add up before one redraw; a line
        // that grows, or a new last value, redraws at once.
        function test_livePointsRedrawWhenTheCurveMoves() {
            const c = make(true)
            const flat = []
            for (let i = 0; i < 120; ++i)
                flat.push("100")
            load(c.account, flat)
            settle(c.plot, 0)
            const end = t0 + 3600000
            let n = c.plot.redrawCount
            // One live point alone is no tail yet; the second grows the line to itself.
            c.account.appendLive(end + 1000, "100")
            verify(!c.plot.redrawPending, "a lone live point draws nothing new")
            c.account.appendLive(end + 2000, "100")
            verify(c.plot.redrawPending, "the line grows to the new point")
            settle(c.plot, n)
            n = c.plot.redrawCount
            for (let s = 3; s <= 5; ++s)
                c.account.appendLive(end + s * 1000, "100")
            verify(!c.plot.redrawPending, "three seconds of a flat line move it under half a pixel")
            compare(c.plot.redrawCount, n)
            c.account.appendLive(end + 6000, "100")
            verify(c.plot.redrawPending, "the fourth second moves it past half a pixel")
            settle(c.plot, n)
            n = c.plot.redrawCount
            c.account.appendLive(end + 6500, "100")
            verify(!c.plot.redrawPending)
            c.account.appendLive(end + 7000, "100.01")
            verify(c.plot.redrawPending, "a new last value redraws")
            settle(c.plot, n)
            compare(findChild(c.curve, "LastValue").text, "$100.01")
        }
    }
}
