import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing

Item {
    id: scene
    width: 400
    height: 600

    StrategyRowFactory { id: factory }
    Component { id: railComponent; StepRail { x: 10; y: 10; width: 300 } }
    Component { id: commandComponent; FakeCommand {} }
    Component { id: bareRailComponent; StepRail {} }

    TestCase {
        name: "StepRail"
        when: windowShown

        function init() { AppSettings.UseLightThemeCommand.Execute(undefined) }

        // Four steps: done, current, reached, not reached.
        function makeSteps(owner) {
            const list = factory.makeStepList(owner)
            const states = [
                { IsDone: true, IsUnlocked: true },
                { IsCurrent: true, IsUnlocked: true },
                { IsUnlocked: true },
                {},
            ]
            for (let i = 0; i < states.length; ++i) {
                const values = { Index: i, Label: "Step " + (i + 1), Description: "About step " + (i + 1) }
                for (const k in states[i])
                    values[k] = states[i][k]
                factory.append(list, factory.makeStep(owner, values))
            }
            return list
        }
        function makeRail(properties) {
            const rail = createTemporaryObject(railComponent, scene, properties)
            UiTest.render(rail)
            return rail
        }
        function rowAt(rail, i) { return findChild(rail, "StepRepeater").itemAt(i) }
        function rowCount(rail) { return findChild(rail, "StepRepeater").count }
        function part(row, name) { return findChild(row, name) }
        function frame(row) { return findChild(row, "presenter") }
        function hover(row) {
            mouseMove(row, row.width / 2, row.height / 2)
            UiTest.render(row)
        }
        function leave() { mouseMove(scene, 395, 595) }
        function colour(actual, expected) { verify(Qt.colorEqual(actual, expected), actual + " is not " + expected) }

        function test_unsetOrEmptyItemsShowNothing_data() {
            return [{ tag: "unset" }, { tag: "empty list", list: true }, { tag: "empty array", array: true }]
        }
        function test_unsetOrEmptyItemsShowNothing(data) {
            const items = data.list ? factory.makeStepList(scene) : data.array ? [] : null
            const rail = makeRail({ items: items })
            compare(rowCount(rail), 0)
            compare(rail.implicitHeight, 0)
        }

        function test_theFourLooks() {
            const command = createTemporaryObject(commandComponent, scene)
            const rail = makeRail({ items: makeSteps(scene), jumpCommand: command })
            compare(rowCount(rail), 4)
            const done = rowAt(rail, 0), current = rowAt(rail, 1), reached = rowAt(rail, 2), locked = rowAt(rail, 3)
            leave()

            compare(done.rowClasses, ["stepLi", "done", "unlocked"])
            compare(current.rowClasses, ["stepLi", "current", "unlocked"])
            compare(reached.rowClasses, ["stepLi", "unlocked"])
            compare(locked.rowClasses, ["stepLi"])

            // Current: a card with a border, a text-coloured mark and its number in the primary foreground.
            colour(frame(current).fill, Theme.NorvWorkspaceBgBrush)
            colour(frame(current).stroke, Theme.NorvBorderBrush)
            compare(part(current, "StepMark").color, Theme.NorvTextBrush)
            compare(part(current, "StepMark").styleClasses, ["stepMark", "current"])
            compare(part(current, "StepMarkText").text, "2")
            compare(part(current, "StepMarkText").color, Theme.NorvPrimaryFgBrush)
            compare(part(current, "StepMarkText").styleClasses, ["stepMarkText", "current"])

            // Done: an accent mark with only the white check.
            colour(frame(done).fill, Qt.rgba(1, 1, 1, 0))
            compare(part(done, "StepMark").color, Theme.NorvAccentBrush)
            compare(part(done, "StepMark").border.color, Theme.NorvAccentBrush)
            verify(part(done, "StepCheck").visible)
            verify(!part(done, "StepMarkText").visible)

            // Reached and locked look alike: a ring around the workspace colour, the number in ink.
            for (const row of [reached, locked]) {
                colour(frame(row).fill, Qt.rgba(1, 1, 1, 0))
                colour(frame(row).stroke, Qt.rgba(1, 1, 1, 0))
                compare(part(row, "StepMark").color, Theme.NorvWorkspaceBgBrush)
                compare(part(row, "StepMark").border.color, Theme.NorvStrongBorderBrush)
                compare(part(row, "StepMark").border.width, 2)
                compare(part(row, "StepMarkText").color, Theme.NorvInk2Brush)
                verify(!part(row, "StepCheck").visible)
                compare(part(row, "StepLabel").color, Theme.NorvTextBrush)
                compare(part(row, "StepDescription").color, Theme.NorvMutedBrush)
            }
            compare(part(reached, "StepMarkText").text, "3")
            compare(part(locked, "StepMarkText").text, "4")

            // Only the locked row is disabled, and it is not dimmed.
            verify(done.enabled && current.enabled && reached.enabled)
            verify(!locked.enabled)
            compare(locked.opacity, 1)

            // Reached rows light up under the pointer; a locked row does not.
            hover(reached)
            colour(frame(reached).fill, Theme.NorvWorkspaceBgBrush)
            hover(done)
            colour(frame(done).fill, Theme.NorvWorkspaceBgBrush)
            colour(frame(reached).fill, Qt.rgba(1, 1, 1, 0))
            hover(locked)
            colour(frame(locked).fill, Qt.rgba(1, 1, 1, 0))

            // A locked row takes no click.
            mouseClick(locked)
            compare(command.runs, 0)
            leave()
        }

        function test_theFirstStepShowsOneAndAStepTurningDoneShowsOnlyTheCheck() {
            const step = factory.makeStep(scene, { Index: 0, Label: "Accounts", IsCurrent: true, IsUnlocked: true })
            const rail = makeRail({ items: [step] })
            const row = rowAt(rail, 0)
            compare(part(row, "StepMarkText").text, "1")
            compare(part(row, "StepLabel").text, "Accounts")
            step.IsCurrent = false
            step.IsDone = true
            verify(part(row, "StepCheck").visible)
            verify(!part(row, "StepMarkText").visible)
            compare(part(row, "StepMark").color, Theme.NorvAccentBrush)
            compare(row.rowClasses, ["stepLi", "done", "unlocked"])
            compare(rowAt(rail, 0), row)
        }

        function test_aClickRunsTheJumpWithTheRowsIndex() {
            const command = createTemporaryObject(commandComponent, scene)
            const rail = makeRail({ items: makeSteps(scene), jumpCommand: command })
            mouseClick(rowAt(rail, 0))
            mouseClick(rowAt(rail, 2))
            compare(command.parameters, [0, 2])
            compare(typeof command.lastParameter, "number")
            leave()
        }

        function test_aRefusedJumpIsDrawnReachedWithoutHoverOrClick() {
            const command = createTemporaryObject(commandComponent, scene)
            // The wizard allows only steps up to the current one.
            command.acceptedParameter = 1
            const rail = makeRail({ items: makeSteps(scene), jumpCommand: command })
            const refused = rowAt(rail, 2)
            verify(!refused.enabled)
            compare(refused.rowClasses, ["stepLi", "unlocked"])
            compare(part(refused, "StepMark").color, Theme.NorvWorkspaceBgBrush)
            compare(part(refused, "StepMarkText").color, Theme.NorvInk2Brush)
            compare(refused.opacity, 1)
            hover(refused)
            colour(frame(refused).fill, Qt.rgba(1, 1, 1, 0))
            mouseClick(refused)
            compare(command.runs, 0)

            // The command changing its mind enables the row at once.
            command.acceptedParameter = 2
            verify(refused.enabled)
            mouseClick(refused)
            compare(command.parameters, [2])
            leave()
        }

        function test_withoutACommandReachedRowsHoverButAClickDoesNothing() {
            const rail = makeRail({ items: makeSteps(scene) })
            const reached = rowAt(rail, 2)
            verify(reached.enabled)
            hover(reached)
            colour(frame(reached).fill, Theme.NorvWorkspaceBgBrush)
            mouseClick(reached)
            compare(reached.rowClasses, ["stepLi", "unlocked"])
            verify(!rowAt(rail, 3).enabled)
            leave()
        }

        function test_rowsFollowTheListAndANewCommand() {
            const list = makeSteps(scene)
            const first = createTemporaryObject(commandComponent, scene)
            const second = createTemporaryObject(commandComponent, scene)
            const rail = makeRail({ items: list, jumpCommand: first })
            const kept = rowAt(rail, 0)
            factory.append(list, factory.makeStep(scene, { Index: 4, Label: "Review", IsUnlocked: true }))
            compare(rowCount(rail), 5)
            compare(rowAt(rail, 0), kept)
            factory.removeAt(list, 3)
            compare(rowCount(rail), 4)
            compare(part(rowAt(rail, 3), "StepLabel").text, "Review")

            rail.jumpCommand = second
            mouseClick(rowAt(rail, 3))
            compare(first.runs, 0)
            compare(second.parameters, [4])

            rail.items = null
            compare(rowCount(rail), 0)
            leave()
        }

        // Placed without a width, the rail takes its rows' and still stacks them.
        function test_rowsStackWithoutAGivenWidth() {
            const rail = createTemporaryObject(bareRailComponent, scene, { items: makeSteps(scene) })
            UiTest.render(rail)
            verify(rail.width > 0)
            for (let i = 1; i < rowCount(rail); ++i)
                compare(rowAt(rail, i).y, rowAt(rail, i - 1).y + rowAt(rail, i - 1).height + 4)
            compare(rail.height, rowAt(rail, 3).y + rowAt(rail, 3).height)
        }

        function test_aThemeSwitchRecolours() {
            const rail = makeRail({ items: makeSteps(scene) })
            const current = rowAt(rail, 1)
            AppSettings.UseDarkThemeCommand.Execute(undefined)
            compare(part(current, "StepMark").color, Theme.NorvTextBrush)
            colour(frame(current).fill, Theme.NorvWorkspaceBgBrush)
            AppSettings.UseLightThemeCommand.Execute(undefined)
        }
    }
}
