import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Dialogs

Item {
    id: scene
    width: 1200
    height: 800

    Component {
        id: alertComponent
        ModalAlertPanel { width: implicitWidth; height: implicitHeight }
    }
    Component {
        id: endedComponent
        SessionEndedPanel { width: implicitWidth; height: implicitHeight }
    }
    Component {
        id: feedbackComponent
        SupportFeedbackPanel { width: 520; height: implicitHeight }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        id: test
        name: "DialogPanels"
        when: windowShown

        readonly property var panels: ["ComposePanel", "WorkingPanel", "SentPanel", "SavedPanel", "FailedPanel"]
        readonly property var buttons: ["SaveButton", "SendButton", "CancelButton", "CloseButton"]

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
        }

        function part(root, name) {
            const found = findChild(root, name)
            verify(found, "no part " + name)
            return found
        }

        // Visible up to the panel (visible is false for items under a hidden parent).
        function shown(root, names) {
            return names.filter(name => part(root, name).visible)
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(spyComponent, test, { target: target, signalName: signalName })
        }

        function test_alertShowsTheSecondaryButtonOnlyWhenAskedAndEachButtonSignals() {
            const single = createTemporaryObject(alertComponent, scene,
                { headerText: "Needs attention", messageText: "Connect both accounts.", primaryText: "OK" })
            compare(part(single, "SecondaryButton").visible, false)
            compare(part(single, "PrimaryButton").text, "OK")
            compare(single.implicitWidth, 440)
            const primary = spyOn(single, "primaryClicked")
            mouseClick(part(single, "PrimaryButton"))
            compare(primary.count, 1)

            const two = createTemporaryObject(alertComponent, scene,
                { headerText: "Open legs", messageText: "Two legs are open.", primaryText: "Close all",
                  secondaryText: "I'll close them myself", hasSecondary: true })
            const secondaryButton = part(two, "SecondaryButton")
            verify(secondaryButton.visible)
            verify(secondaryButton.x < part(two, "PrimaryButton").x)
            const secondary = spyOn(two, "secondaryClicked")
            const primaryTwo = spyOn(two, "primaryClicked")
            mouseClick(secondaryButton)
            compare(secondary.count, 1)
            compare(primaryTwo.count, 0)

            // A long message wraps at the widest the window may be.
            const wide = createTemporaryObject(alertComponent, scene,
                { headerText: "Title", messageText: "A message that goes on and on. ".repeat(30) })
            compare(wide.implicitWidth, 600)
            verify(part(wide, "MessageText").lineCount > 1)
        }

        function test_sessionEndedShowsItsOneButton() {
            const bare = createTemporaryObject(endedComponent, scene)
            compare(part(bare, "ContinueButton").text, "Sign in again")
            const panel = createTemporaryObject(endedComponent, scene,
                { headerText: AppSettings.SessionKickedSsoTitle, messageText: AppSettings.SessionKickedSsoDialogBody,
                  continueText: AppSettings.SessionEndedContinue })
            compare(part(panel, "HeaderText").text, "Signed out on this device")
            const clicked = spyOn(panel, "continueClicked")
            mouseClick(part(panel, "ContinueButton"))
            compare(clicked.count, 1)
        }

        function test_composeTakesTypedTextAndAnInvalidAddressDisablesSendAndSave() {
            const model = DialogScenes.supportFeedback(true)
            const panel = createTemporaryObject(feedbackComponent, scene, { viewModel: model })
            compare(shown(panel, panels), ["ComposePanel"])
            compare(shown(panel, buttons), ["SaveButton", "SendButton"])
            compare(part(panel, "SendButton").text, "Send")

            mouseClick(part(panel, "ProblemBox"))
            keyClick("h")
            keyClick("i")
            keyClick(Qt.Key_Return)
            keyClick("x")
            compare(model.UserMessage, "hi\nx")

            mouseClick(part(panel, "EmailBox"))
            keyClick("a")
            keyClick("@")
            compare(model.ContactEmail, "a@")
            compare(part(panel, "EmailBox").hasError, true)
            compare(part(panel, "SendButton").enabled, false)
            compare(part(panel, "SaveButton").enabled, false)
            keyClick("b")
            compare(model.ContactEmail, "a@b")
            compare(part(panel, "SendButton").enabled, true)
            compare(part(panel, "SaveButton").enabled, true)

            // Save asks for a file; cancelling the picker leaves the stage as it was.
            const before = DialogScenes.pickerRequests
            mouseClick(part(panel, "SaveButton"))
            tryCompare(DialogScenes, "pickerRequests", before + 1, 60000)
            compare(model.IsComposeStage, true)
        }

        function test_withoutCrashReportingOnlySaveIsOffered() {
            const panel = createTemporaryObject(feedbackComponent, scene,
                { viewModel: DialogScenes.supportFeedback(false) })
            compare(shown(panel, buttons), ["SaveButton"])
        }

        function test_eachStageShowsOnePanelAndItsButtons_data() {
            return [
                { tag: "working", stage: 1, status: "Sending...", id: "", path: "", panel: "WorkingPanel",
                  buttons: ["CancelButton"] },
                { tag: "sent", stage: 2, status: "", id: "ref-42", path: "", panel: "SentPanel",
                  buttons: ["CloseButton"] },
                { tag: "saved", stage: 3, status: "", id: "", path: "/tmp/norv-report.zip", panel: "SavedPanel",
                  buttons: ["CloseButton"] },
                { tag: "failed", stage: 4, status: "Saved locally instead.", id: "", path: "/tmp/norv-report.zip",
                  panel: "FailedPanel", buttons: ["CloseButton"] },
            ]
        }

        function test_eachStageShowsOnePanelAndItsButtons(data) {
            const model = DialogScenes.supportFeedback(true)
            const panel = createTemporaryObject(feedbackComponent, scene, { viewModel: model })
            DialogScenes.showStage(model, data.stage, data.status, data.id, data.path)
            compare(shown(panel, panels), [data.panel])
            compare(shown(panel, buttons), data.buttons)
            if (data.stage === 1)
                compare(part(panel, "StatusText").text, "Sending...")
            if (data.stage === 2)
                compare(part(panel, "ReferenceBox").text, "ref-42")
            if (data.stage === 3)
                compare(part(panel, "SavedPathBox").text, data.path)
            if (data.stage === 4) {
                compare(part(panel, "FailedPathBox").text, data.path)
                verify(part(panel, "RetryButton").enabled)
            }

            // Cancel and Close ask the window to close.
            const close = spyOn(panel, "closeRequested")
            mouseClick(part(panel, data.buttons[0]))
            compare(close.count, 1)
        }
    }
}
