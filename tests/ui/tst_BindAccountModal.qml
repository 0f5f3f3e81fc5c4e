import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Ui
import Norv.Testing.Tabs
import Norv.Testing

Item {
    id: scene
    width: 900
    height: 640

    Component { id: viewModelComponent; FakeTerminalAccountsViewModel { Component.onCompleted: Settings = AppSettings } }
    // The Home view's wiring: the modal is the last child, open while the screen says so, its
    // data context the screen's bind form, and a close request runs the screen's close command.
    Component {
        id: homeComponent
        Item {
            id: home
            property var viewModel: null
            readonly property bool isBindModalOpen: viewModel ? viewModel.IsBindModalOpen === true : false
            anchors.fill: parent
            BoundAccountsPanel { objectName: "Accounts"; width: 280; height: parent.height; viewModel: home.viewModel }
            BindAccountModal {
                objectName: "BindModal"
                isOpen: home.isBindModalOpen
                viewModel: home.viewModel ? home.viewModel.BindForm : null
                onCloseRequested: if (home.viewModel) home.viewModel.CloseBindModalCommand.Execute(undefined)
            }
        }
    }

    TextInput { id: clipboardSource; visible: false }

    // The dialog over a real bind form whose test fails as the platform object's does.
    Component { id: ownerComponent; QtObject {} }
    Component {
        id: realFormHost
        Item {
            property var form: null
            anchors.fill: parent
            BindAccountModal { objectName: "BindModal"; isOpen: true; viewModel: parent.form }
        }
    }

    TestCase {
        name: "BindAccountModal"
        when: windowShown

        property var hosts: []
        function init() { AppSettings.UseEnglishCommand.Execute(undefined) }
        function cleanup() {
            for (const h of hosts) {
                if (h.viewModel && h.viewModel.IsBindModalOpen)
                    h.viewModel.CloseBindModalCommand.Execute(undefined)
                h.viewModel = null
            }
            hosts = []
            AppSettings.UseChineseCommand.Execute(undefined)
        }

        function setClipboard(text) {
            clipboardSource.text = text
            clipboardSource.selectAll()
            clipboardSource.copy()
        }
        function open() {
            const vm = createTemporaryObject(viewModelComponent, scene)
            const home = createTemporaryObject(homeComponent, scene, { viewModel: vm })
            hosts.push(home)
            mouseClick(findChild(home, "BindButton"))
            const modal = findChild(home, "BindModal")
            verify(modal.isOpen)
            const form = vm.BindForm
            form.addBroker("IC Markets", "ICMarkets-Live07", "MT4")
            form.addBroker("Exness", "Exness-Real9", "MT4")
            return { vm: vm, home: home, modal: modal, form: form, login: findChild(modal, "LoginInput"),
                     password: findChild(modal, "PasswordInput"), test: findChild(modal, "TestButton") }
        }
        function fillForm(c) {
            c.form.SelectedBroker = c.form.broker(0)
            mouseClick(c.login)
            keyClick(Qt.Key_1); keyClick(Qt.Key_2)
            mouseClick(c.password)
            keyClick(Qt.Key_S); keyClick(Qt.Key_3)
        }

        function test_closedTheModalShowsAndCatchesNothing() {
            const vm = createTemporaryObject(viewModelComponent, scene)
            const home = createTemporaryObject(homeComponent, scene, { viewModel: vm })
            hosts.push(home)
            const modal = findChild(home, "BindModal")
            verify(!modal.visible)
            verify(!modal.enabled)
            // A press where the backdrop would be reaches the panel below.
            mouseClick(findChild(home, "BindButton"))
            compare(vm.openRuns, 1)
        }

        function test_typedNonDigitsAreDroppedAndDigitsInserted() {
            const c = open()
            mouseClick(c.login)
            keyClick(Qt.Key_A)
            compare(c.login.text, "")
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Minus)
            keyClick(Qt.Key_2)
            compare(c.login.text, "12")
            compare(c.form.Login, "12")
        }

        function test_pastedTextIsCleanedWithTheCaretBehindTheLastDigit() {
            const c = open()
            mouseClick(c.login)
            setClipboard("12-34 56")
            keySequence(StandardKey.Paste)
            compare(c.login.text, "123456")
            compare(c.login.cursorPosition, 6)
            compare(c.form.Login, "123456")
            setClipboard("7\uFF18\uFF199")
            keySequence(StandardKey.Paste)
            compare(c.login.text, "12345679")
            compare(c.login.cursorPosition, 8)
        }

        function test_aBoundLoginShowsTheStoredDigits() {
            const c = open()
            c.form.Login = "12ab"
            compare(c.form.Login, "12")
            compare(c.login.text, "12")
        }

        function test_testButtonNeedsServerLoginAndPassword() {
            const c = open()
            verify(!c.test.enabled)
            c.form.SelectedBroker = c.form.broker(0)
            verify(!c.test.enabled)
            mouseClick(c.login)
            keyClick(Qt.Key_7)
            verify(!c.test.enabled)
            mouseClick(c.password)
            keyClick(Qt.Key_P)
            verify(c.test.enabled)
            compare(c.form.Password, "p")
        }

        function test_bothStepsBackKeepsInputsAndErrorsClearOnEdit() {
            const c = open()
            fillForm(c)
            compare(findChild(c.modal, "StepLabel").text, "Step 1 of 2")
            // A failed test shows its message under the form; editing clears it.
            c.form.scriptTest("Invalid account")
            mouseClick(c.test)
            const error = findChild(c.modal, "ErrorBox")
            verify(error.visible)
            compare(findChild(error, "Message").text, "Invalid account")
            mouseClick(c.login)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_3)
            verify(!error.visible)

            c.form.scriptTest("")
            mouseClick(c.test)
            compare(findChild(c.modal, "StepLabel").text, "Step 2 of 2")
            verify(!findChild(c.modal, "Form").visible)
            verify(findChild(c.modal, "Preview").visible)
            compare(findChild(c.modal, "ValueServer").text, "ICMarkets-Live07")
            compare(findChild(c.modal, "ValueLogin").text, "123")
            compare(findChild(c.modal, "ValueLatencyNumber").text, "42")

            // A failed add keeps step 2 with its box over the preview.
            c.form.scriptAdd("This login already exists on the same server.")
            waitForItemPolished(findChild(c.modal, "ConfirmButton").parent)
            mouseClick(findChild(c.modal, "ConfirmButton"))
            const addError = findChild(c.modal, "AddErrorBox")
            verify(addError.visible)
            compare(findChild(addError, "Message").text, "This login already exists on the same server.")
            verify(c.modal.isOpen)

            waitForItemPolished(findChild(c.modal, "BackButton").parent)
            mouseClick(findChild(c.modal, "BackButton"))
            compare(findChild(c.modal, "StepLabel").text, "Step 1 of 2")
            verify(!addError.visible)
            compare(c.login.text, "123")
            compare(c.password.text, "s3")
            compare(c.form.SelectedBroker, c.form.broker(0))
        }

        function serverSelect(c) { return findChild(c.modal, "ServerSelect") }
        // Opens the server select with the mouse and types the query into its search box.
        function searchServer(c, query) {
            const select = serverSelect(c)
            if (!select.isOpen)
                mouseClick(findChild(select, "Trigger"))
            tryCompare(select, "isOpen", true, 60000)
            const box = findChild(select, "SearchBox")
            tryCompare(box, "activeFocus", true, 60000)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_Backspace)
            for (const ch of query)
                keyClick(ch)
            return select
        }
        function triggerText(c) { return findChild(serverSelect(c), "TriggerText").text }

        function test_aServerPickedByTypingReachesTheForm() {
            const c = open()
            const select = searchServer(c, "ICM")
            tryCompare(select, "hasOptions", true, 60000)
            keyClick(Qt.Key_Return)
            tryCompare(select, "isOpen", false, 60000)
            compare(c.form.SelectedBroker, c.form.broker(0))
            compare(triggerText(c), "ICMarkets-Live07")
            // The form's own change shows in the trigger, also after the select wrote.
            c.form.SelectedBroker = c.form.broker(1)
            compare(triggerText(c), "Exness-Real9")
            c.form.SelectedBroker = null
            verify(select.isPlaceholder)
        }

        function test_aDivergingQueryClearsTheFormsBrokerPreviewAndTest() {
            const c = open()
            const select = searchServer(c, "ICM")
            tryCompare(select, "hasOptions", true, 60000)
            keyClick(Qt.Key_Return)
            tryCompare(select, "isOpen", false, 60000)
            mouseClick(c.login)
            keyClick(Qt.Key_1); keyClick(Qt.Key_2)
            mouseClick(c.password)
            keyClick(Qt.Key_S)
            verify(c.test.enabled)

            searchServer(c, "Exn")
            tryCompare(c.form, "SelectedBroker", null, 60000)
            verify(!c.form.HasPreview)
            keyClick(Qt.Key_Escape)
            tryCompare(select, "isOpen", false, 60000)
            verify(select.isPlaceholder)
            verify(!c.test.enabled)
            mouseClick(c.test)
            verify(!c.form.HasPreview)
        }

        function test_eachOpeningStartsWithAnEmptyServer() {
            const c = open()
            const select = searchServer(c, "ICM")
            tryCompare(select, "hasOptions", true, 60000)
            keyClick(Qt.Key_Return)
            tryCompare(select, "isOpen", false, 60000)
            compare(triggerText(c), "ICMarkets-Live07")
            c.vm.CloseBindModalCommand.Execute(undefined)
            verify(!c.modal.isOpen)
            mouseClick(findChild(c.home, "BindButton"))
            verify(c.modal.isOpen)
            const form = c.vm.BindForm
            verify(form !== c.form)
            compare(form.SelectedBroker, null)
            verify(select.isPlaceholder)
            compare(triggerText(c), c.modal.settings.SearchBroker)
        }

        function test_backdropPressRequestsCloseOnceAndTheCardDoesNot() {
            const c = open()
            let requests = 0
            c.modal.closeRequested.connect(function() { ++requests })
            const card = findChild(c.modal, "Card")
            mouseClick(card, 10, 10)
            compare(requests, 0)
            mouseClick(c.modal, 20, 20, Qt.RightButton)
            compare(requests, 1)
            compare(c.vm.closeRuns, 1)
            verify(!c.modal.isOpen)
            verify(!c.modal.visible)
        }

        function test_escapeAndEnterDoNothing() {
            const c = open()
            fillForm(c)
            keyClick(Qt.Key_Escape)
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            verify(c.modal.isOpen)
            compare(c.form.testRuns, 0)
            compare(c.form.cancelRuns, 0)
        }

        function test_eyeTogglesTheEchoAndClosingEmptiesThePassword() {
            const c = open()
            fillForm(c)
            compare(c.password.echoMode, TextInput.Password)
            compare(c.password.passwordCharacter, "*")
            const eye = findChild(c.modal, "EyeButton")
            compare(eye.toolTip, "Show password")
            mouseClick(eye)
            compare(c.password.echoMode, TextInput.Normal)
            compare(c.password.text, "s3")
            compare(eye.toolTip, "Show password")
            verify(findChild(c.modal, "EyeClosedIcon").visible)
            mouseClick(eye)
            compare(c.password.echoMode, TextInput.Password)

            mouseClick(findChild(c.modal, "CancelButton"))
            verify(!c.modal.isOpen)
            compare(c.password.text, "")
            // The next opening starts empty.
            mouseClick(findChild(c.home, "BindButton"))
            compare(findChild(c.modal, "PasswordInput").text, "")
            compare(c.login.text, "")
        }

        function realForm(failure) {
            const owner = createTemporaryObject(ownerComponent, scene)
            const host = createTemporaryObject(realFormHost, scene, { form: TabModels.bindFormFailing(owner, failure) })
            const modal = findChild(host, "BindModal")
            UiTest.render(modal)
            return { form: host.form, modal: modal, login: findChild(modal, "LoginInput"),
                     password: findChild(modal, "PasswordInput"), test: findChild(modal, "TestButton") }
        }

        function test_aRefusedLoginSaysWhichFailureItWasAndNamesTheLogin() {
            const c = realForm("refused")
            mouseClick(c.login)
            for (const key of [Qt.Key_5, Qt.Key_0, Qt.Key_0, Qt.Key_1])
                keyClick(key)
            mouseClick(c.password)
            for (const key of [Qt.Key_P, Qt.Key_W, Qt.Key_9])
                keyClick(key)
            compare(c.form.Password, "pw9")
            verify(c.test.enabled)
            mouseClick(c.test)
            const error = findChild(c.modal, "ErrorBox")
            tryVerify(() => error.visible, 60000)
            const message = findChild(error, "Message").text
            compare(message, "Account ID 5001: wrong password, or the server has no such account.")
            verify(message.indexOf("pw9") < 0)
            verify(c.test.enabled)
            // The same failure in the other language.
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(error, "Message").text, "账户 ID 5001：密码错误，或该服务器上没有此账户。")
        }

        function test_aLoginPastTheRangeIsTheFieldsMessageAndTestStaysOff() {
            const c = realForm("unreachable")
            mouseClick(c.password)
            keyClick(Qt.Key_P)
            mouseClick(c.login)
            for (let i = 0; i < 11; ++i)
                keyClick(Qt.Key_9)
            const fieldMessage = findChild(c.modal, "LoginError")
            verify(fieldMessage.visible)
            compare(fieldMessage.text, "Account ID 99999999999 is out of range: it must be a number from 1 to 2147483647.")
            verify(!c.test.enabled)
            mouseClick(c.test)
            verify(!findChild(c.modal, "ErrorBox").visible)
            // Back in range: the message goes, and the test reports the unreachable server.
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_Backspace)
            verify(!fieldMessage.visible)
            verify(c.test.enabled)
            mouseClick(c.test)
            const error = findChild(c.modal, "ErrorBox")
            tryVerify(() => error.visible, 60000)
            compare(findChild(error, "Message").text,
                    "Account ID 999999999: server ICMarkets-Live07 cannot be reached (no answer, connection refused or unknown address).")
        }

        function test_languageSwitchRelabelsAllButTitleAndStep() {
            const c = open()
            compare(findChild(c.modal, "Title").text, "Add account")
            AppSettings.UseChineseCommand.Execute(undefined)
            compare(findChild(c.modal, "Title").text, "Add account")
            compare(findChild(c.modal, "StepLabel").text, "Step 1 of 2")
            compare(findChild(findChild(c.modal, "TestButton"), "Caption").text, AppSettings.TestConnection)
            compare(findChild(c.modal, "CancelButton").text, AppSettings.Cancel)
            compare(findChild(c.modal, "EyeButton").toolTip, AppSettings.ShowPassword)
        }
    }
}
