import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 600
    height: 400

    Component {
        id: specComponent
        ProductSpec { width: 420 }
    }
    Component {
        id: contentComponent
        Rectangle { objectName: "Comparison"; width: 60; height: 30 }
    }
    Component {
        id: kvComponent
        KvCell {}
    }
    Component {
        id: previewComponent
        ParamPreview {}
    }
    Component {
        id: eyebrowComponent
        Eyebrow {}
    }
    Component {
        id: auditComponent
        AuditList { width: 300 }
    }
    Component {
        id: listModelComponent
        ListModel {}
    }
    Component {
        id: kpiComponent
        KpiTile {}
    }
    Component {
        id: timelineComponent
        LifecycleTimeline { width: 560 }
    }

    TestCase {
        name: "WizardDisplay"
        when: windowShown

        function cleanup() {
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
        function same(a, b, what) {
            verify(Qt.colorEqual(a, b), (what || "") + ": " + a + " vs " + b)
        }
        // Frame fill, outline, value and detail colours of a spec card.
        function specLook(spec) {
            const card = findChild(spec, "Card")
            return [card.color, card.border.color, findChild(spec, "ValueText").color,
                    findChild(spec, "DetailText").color]
        }
        function expectSpecLook(spec, keys, what) {
            const got = specLook(spec)
            for (let i = 0; i < keys.length; ++i)
                same(got[i], Theme[keys[i]], what + " " + i + " " + keys[i])
        }

        function test_newSpecShowsOnlyTheCaptionAndTheNeutralFrame() {
            const spec = createTemporaryObject(specComponent, scene)
            verify(!findChild(spec, "ValueText").visible)
            verify(!findChild(spec, "Divider").visible)
            verify(findChild(spec, "DetailText").visible)
            verify(!findChild(spec, "DetailSlot").visible)
            compare(spec.styleClasses.length, 0)
            expectSpecLook(spec, ["NorvControlBgBrush", "NorvBorderBrush", "NorvTextBrush", "NorvTextBrush"], "neutral")

            spec.value = "XAUUSD"
            verify(findChild(spec, "ValueText").visible)
            verify(findChild(spec, "Divider").visible)
            spec.value = ""
            verify(!findChild(spec, "ValueText").visible)
            verify(!findChild(spec, "Divider").visible)
        }

        function test_verdictsSwitchAndFollowTheTheme() {
            const spec = createTemporaryObject(specComponent, scene, { value: "XAUUSD", detail: "same product" })
            const looks = [
                { state: AppEnums.ProductSpecState.Ok, classes: ":ok",
                  keys: ["NorvAccentSoftBrush", "NorvAccentBrush", "NorvTextBrush", "NorvAccentBrush"] },
                { state: AppEnums.ProductSpecState.Bad, classes: ":bad",
                  keys: ["NorvWarningSoftBrush", "NorvAmberBrush", "NorvAmberBrush", "NorvTextBrush"] },
                { state: 7, classes: "",
                  keys: ["NorvControlBgBrush", "NorvBorderBrush", "NorvTextBrush", "NorvTextBrush"] },
                { state: AppEnums.ProductSpecState.None, classes: "",
                  keys: ["NorvControlBgBrush", "NorvBorderBrush", "NorvTextBrush", "NorvTextBrush"] },
            ]
            for (const dark of [false, true]) {
                if (dark)
                    AppSettings.UseDarkThemeCommand.Execute(undefined)
                for (const look of looks) {
                    spec.state = look.state
                    compare(spec.styleClasses.join(","), look.classes)
                    expectSpecLook(spec, look.keys, "state " + look.state + (dark ? " dark" : ""))
                }
            }
            // A switch while a verdict is shown recolours it at once.
            spec.state = 2
            AppSettings.UseLightThemeCommand.Execute(undefined)
            expectSpecLook(spec, looks[1].keys, "bad back to light")
        }

        function test_detailContentReplacesTheDetailText() {
            const spec = createTemporaryObject(specComponent, scene, { detail: "<b>x</b>" })
            compare(findChild(spec, "DetailText").text, "<b>x</b>")
            compare(findChild(spec, "DetailText").textFormat, Text.PlainText)
            const content = createTemporaryObject(contentComponent, scene)
            spec.detailContent = content
            verify(!findChild(spec, "DetailText").visible)
            verify(findChild(spec, "DetailSlot").visible)
            compare(content.parent, findChild(spec, "DetailSlot"))
            spec.detailContent = null
            verify(findChild(spec, "DetailText").visible)
            verify(!findChild(spec, "DetailSlot").visible)
        }

        function test_kvCellCutsTheValueNotTheKey() {
            const cell = createTemporaryObject(kvComponent, scene, {
                width: 120, label: "ENTRY BAND", value: "0.25 – 1.75 points above the quoted spread" })
            const valueText = findChild(cell, "ValueText")
            verify(valueText.truncated)
            compare(valueText.lineCount, 1)
            compare(findChild(cell, "KeyText").elide, Text.ElideNone)
            cell.value = undefined
            compare(valueText.text, "")
            cell.value = "<b>x</b>"
            compare(valueText.text, "<b>x</b>")
            compare(valueText.textFormat, Text.PlainText)
        }

        function test_previewWrapsLongLines() {
            const preview = createTemporaryObject(previewComponent, scene, {
                width: 200, line1: "Short", line2: "A long second sentence that cannot fit on one line of this box" })
            compare(findChild(preview, "Line1Text").lineCount, 1)
            verify(findChild(preview, "Line2Text").lineCount > 1)
            verify(preview.height > 2 * 20 + 28)
        }

        function test_eyebrowKeepsCaseAndSpacingAcrossThemes() {
            const eyebrow = createTemporaryObject(eyebrowComponent, scene, { text: "New Instance" })
            const caption = findChild(eyebrow, "Caption")
            compare(caption.text, "New Instance")
            compare(caption.font.letterSpacing, 2)
            same(caption.color, Theme.NorvGoldBrush, "light")
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            same(caption.color, Theme.NorvGoldBrush, "dark")
            compare(caption.font.letterSpacing, 2)
        }

        function rowTexts(list) {
            const texts = []
            const column = findChild(list, "Rows").parent
            for (let i = 0; i < column.children.length; ++i) {
                const row = column.children[i]
                if (row.objectName === "AuditRow")
                    texts.push(row.line)
            }
            return texts
        }

        function test_auditListFromAListAndFollowingAModel() {
            const list = createTemporaryObject(auditComponent, scene)
            compare(rowTexts(list).length, 0)
            list.lines = ["Leg A ready", "<b>x</b>", "Leg B ready"]
            compare(rowTexts(list), ["Leg A ready", "<b>x</b>", "Leg B ready"])
            const rows = findChild(list, "Rows")
            compare(rows.count, 3)
            for (let i = 0; i < 3; ++i) {
                compare(findChild(rows.itemAt(i), "Tick").name, "Check")
                compare(findChild(rows.itemAt(i), "LineText").textFormat, Text.PlainText)
            }
            list.lines = []
            compare(rows.count, 0)

            const model = createTemporaryObject(listModelComponent, scene)
            model.append({ display: "first" })
            list.lines = model
            compare(rowTexts(list), ["first"])
            model.append({ display: "third" })
            model.insert(1, { display: "second" })
            compare(rowTexts(list), ["first", "second", "third"])
            model.remove(0)
            compare(rowTexts(list), ["second", "third"])
            model.clear()
            compare(rows.count, 0)
            list.lines = null
            compare(rows.count, 0)
        }

        function test_kpiVisibilityRules() {
            const tile = createTemporaryObject(kpiComponent, scene, { label: "EXECUTED SETS", value: "12" })
            const row = findChild(tile, "FigureRow")
            verify(!findChild(tile, "UnitText").visible)
            verify(!findChild(tile, "DeltaText").visible)
            compare(row.width, findChild(tile, "ValueText").width)

            tile.unit = " "
            verify(findChild(tile, "UnitText").visible)
            tryCompare(row, "width", findChild(tile, "ValueText").width + 4 + findChild(tile, "UnitText").width, 60000)
            tile.delta = " "
            verify(findChild(tile, "DeltaText").visible)
            tile.delta = "<b>x</b>"
            compare(findChild(tile, "DeltaText").text, "<b>x</b>")
            compare(findChild(tile, "DeltaText").textFormat, Text.PlainText)
        }

        function test_kpiToneSwitchesAndFollowsTheTheme() {
            const tile = createTemporaryObject(kpiComponent, scene, { value: "-12.50" })
            const figure = findChild(tile, "ValueText")
            same(figure.color, Theme.NorvTextBrush, "no tone")
            const tones = [
                { tone: AppEnums.KpiTone.Positive, key: "NorvAccentBrush" },
                { tone: AppEnums.KpiTone.Negative, key: "NorvDangerBrush" },
                { tone: 3, key: "NorvDangerBrush" },
                { tone: -1, key: "NorvDangerBrush" },
                { tone: AppEnums.KpiTone.None, key: "NorvTextBrush" },
            ]
            for (const dark of [false, true]) {
                if (dark)
                    AppSettings.UseDarkThemeCommand.Execute(undefined)
                for (const t of tones) {
                    tile.tone = t.tone
                    same(figure.color, Theme[t.key], "tone " + t.tone + (dark ? " dark" : ""))
                }
            }
            tile.tone = 2
            AppSettings.UseLightThemeCommand.Execute(undefined)
            same(figure.color, Theme.NorvDangerBrush, "toned figure after a switch")
        }

        function test_timelineDotsFailureAndTheme() {
            const line = createTemporaryObject(timelineComponent, scene, {
                step1Label: "OPEN SUBMITTED", step1Offset: "+0ms", step4Label: "<b>x</b>" })
            for (const name of ["Step1Dot", "Step2Dot", "Step3Dot", "Step4Dot"])
                same(findChild(line, name).color, Theme.NorvAccentBrush, name)
            line.isStep4Failure = true
            same(findChild(line, "Step4Dot").color, Theme.NorvDangerBrush, "failed")
            same(findChild(line, "Step3Dot").color, Theme.NorvAccentBrush, "step 3 unchanged")

            AppSettings.UseDarkThemeCommand.Execute(undefined)
            same(findChild(line, "Step4Dot").color, Theme.NorvDangerBrush, "failed, dark")
            same(findChild(line, "Step1Dot").color, Theme.NorvAccentBrush, "step 1, dark")
            line.isStep4Failure = false
            same(findChild(line, "Step4Dot").color, Theme.NorvAccentBrush, "back, dark")
        }

        function test_timelineCardsKeepTheirHeightAndShareTheWidth() {
            const line = createTemporaryObject(timelineComponent, scene)
            const opening = findChild(line, "OpeningCard")
            const closing = findChild(line, "ClosingCard")
            compare(opening.height, 82)
            verify(findChild(line, "Step4Dot").visible)
            compare(findChild(line, "Step4Dot").width, 8)
            for (const width of [560, 200]) {
                line.width = width
                line.height = line.implicitHeight
                UiTest.render(line)
                compare(findChild(line, "Connector").width, 12)
                fuzzyCompare(opening.width, closing.width, 0.5)
                fuzzyCompare(opening.width + closing.width + 12 + 20, width, 0.5)
            }
        }
    }
}
