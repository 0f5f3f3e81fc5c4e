import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Login

Item {
    id: scene
    width: 1100
    height: 760

    Component {
        id: hostComponent
        ScreenHost { anchors.fill: parent }
    }
    Component {
        id: statusComponent
        StartupStatusView { anchors.fill: parent }
    }
    Component {
        id: signInComponent
        DeviceLoginView { anchors.fill: parent }
    }

    TestCase {
        id: test
        name: "LoginScreens"
        when: windowShown

        function init() {
            AppSettings.UseEnglishCommand.Execute(undefined)
            AppSettings.UseLightThemeCommand.Execute(undefined)
            LoginScenes.reset()
        }

        function part(root, name) {
            const found = findChild(root, name)
            verify(found, "no part " + name)
            return found
        }

        function clickPart(root, name) {
            const target = part(root, name)
            verify(target.visible, name + " is hidden")
            mouseClick(target)
            return target
        }

        function test_hostShowsTheViewOfEachModelAndRebuildsForANewOne() {
            const host = createTemporaryObject(hostComponent, scene)
            compare(host.kind, "")
            compare(host.view, null)

            // A view is built asynchronously; the last one stays until the next is ready.
            const status = LoginScenes.status("StartupHeadingStarting", "StartupDetailStarting", false)
            host.model = status
            compare(host.kind, "status")
            tryVerify(() => host.view !== null && host.view.viewModel === status, 60000)
            compare(host.view.objectName, "StartupStatusView")
            const statusView = host.view

            const first = LoginScenes.signIn("ABCD1234", "http://127.0.0.1:3000/device/auth?code=ABCD1234", 120)
            host.model = first
            verify(host.view !== null, "the screen went blank while the next view was built")
            tryVerify(() => host.view !== statusView, 60000)
            compare(host.view.objectName, "DeviceLoginView")
            compare(host.view.viewModel, first)
            const firstView = host.view

            // A new model of the same kind gets a view of its own.
            const second = LoginScenes.signIn("WXYZ9876", "http://127.0.0.1:3000/device/auth?code=WXYZ9876", 120)
            host.model = second
            tryVerify(() => host.view !== firstView, 60000)
            compare(host.view.viewModel, second)
            compare(part(host.view, "PairingCode").text, "WXYZ-9876")

            host.model = null
            compare(host.view, null)
        }

        function test_statusViewShowsTheStateAndItsMenusSwitchLanguageAndTheme() {
            const model = LoginScenes.status("StartupHeadingStartupFailed", "StartupDetailStarting", true)
            const view = createTemporaryObject(statusComponent, scene, { viewModel: model })
            tryCompare(part(view, "Heading"), "text", AppSettings.Translate("StartupHeadingStartupFailed"), 60000)
            compare(part(view, "Progress").visible, false)
            const english = part(view, "Heading").text

            clickPart(view, "LanguageButton")
            const menu = part(view, "LanguageMenu")
            tryCompare(menu, "opened", true, 60000)
            clickPart(menu.contentItem, "UseChinese")
            compare(AppSettings.Language, 1)
            tryVerify(() => part(view, "Heading").text === AppSettings.Translate("StartupHeadingStartupFailed") && part(view, "Heading").text !== english, 60000)
            tryCompare(menu, "visible", false, 60000)

            clickPart(view, "ThemeButton")
            const themes = part(view, "ThemeMenu")
            tryCompare(themes, "opened", true, 60000)
            clickPart(themes.contentItem, "UseDarkTheme")
            compare(Theme.IsDark, true)
        }

        function test_statusViewShowsProgressWhileStartupRuns() {
            const model = LoginScenes.status("StartupHeadingStarting", "StartupDetailStarting", false)
            const view = createTemporaryObject(statusComponent, scene, { viewModel: model })
            compare(part(view, "Progress").visible, true)
            compare(part(view, "Detail").text, AppSettings.Translate("StartupDetailStarting"))
            verify(part(view, "VersionLabel").text.length > 0)
            verify(part(view, "CopyrightLine").text.indexOf("©") >= 0)
        }

        function test_signInOpensTheBrowserAndCopiesByMouseAndKey() {
            const url = "http://127.0.0.1:3000/device/auth?code=QOLMAZ12"
            const model = LoginScenes.signIn("QOLMAZ12", url, 247)
            const view = createTemporaryObject(signInComponent, scene, { viewModel: model })
            compare(part(view, "PairingCode").text, "QOLM-AZ12")
            compare(part(view, "RemainingTime").text, model.RemainingTimeText)
            verify(part(view, "QrCode").hasImage)

            clickPart(view, "OpenInBrowserButton")
            tryCompare(LoginScenes, "launched", [url], 60000)
            tryCompare(model, "IsSignStepActive", true, 60000)

            clickPart(view, "CopyButton")
            tryCompare(LoginScenes, "copied", [url], 60000)

            // The keyboard reaches the same command.
            const open = part(view, "OpenInBrowserButton")
            open.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryCompare(LoginScenes, "launched", [url, url], 60000)
        }

        function test_signInWithoutACodeHidesCopyAndShowsNoCode() {
            const model = LoginScenes.signIn("", "", 0)
            const view = createTemporaryObject(signInComponent, scene, { viewModel: model })
            compare(part(view, "PairingCode").text, "—")
            compare(part(view, "CopyButton").visible, false)
            compare(part(view, "QrCode").hasImage, false)
            mouseClick(part(view, "OpenInBrowserButton"))
            wait(0)
            compare(LoginScenes.launched.length, 0)
        }

        function test_signInViewLetsGoOfItsModelWithoutABindingError() {
            // The screen host and the dev tools clear a view's model before the view goes.
            failOnWarning(/./)
            const model = LoginScenes.signIn("QOLMAZ12", "http://127.0.0.1:3000/device/auth?code=QOLMAZ12", 247)
            const view = createTemporaryObject(signInComponent, scene, { viewModel: model })
            verify(part(view, "QrCode").hasImage)
            view.viewModel = null
            compare(part(view, "QrCode").hasImage, false)
            compare(part(view, "PairingCode").text, "—")
        }

        function test_updatePrompt_data() {
            return [
                { tag: "recommended", state: 1, remind: true, mandatory: false },
                { tag: "required", state: 2, remind: false, mandatory: true },
            ]
        }

        function test_updatePrompt(data) {
            const model = LoginScenes.signIn("ABCD1234", "http://127.0.0.1:3000/device/auth?code=ABCD1234", 120)
            const view = createTemporaryObject(signInComponent, scene, { viewModel: model })
            const overlay = part(view, "UpdateOverlay")
            compare(overlay.visible, false)

            LoginScenes.setUpdate(model, data.state, "3.7.0")
            compare(overlay.visible, true)
            compare(part(view, "RemindLaterButton").visible, data.remind)
            compare(part(view, "UpdateMandatory").visible, data.mandatory)
            compare(part(view, "InstallUpdateButton").visible, true)
            verify(part(view, "UpdateVersions").text.indexOf("3.7.0") >= 0)

            // The prompt covers the screen: a click on the code's button does not reach it.
            mouseClick(part(view, "OpenInBrowserButton"))
            wait(0)
            compare(LoginScenes.launched.length, 0)

            if (data.remind) {
                clickPart(view, "RemindLaterButton")
                tryCompare(overlay, "visible", false, 60000)
            }
        }
    }
}
