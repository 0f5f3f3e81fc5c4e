import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Controls

Item {
    id: scene
    width: 400
    height: 300

    Component {
        id: bannerComponent
        InfoBanner { width: 320 }
    }
    Component {
        id: commandComponent
        CountingCommand {}
    }

    TestCase {
        id: testCase
        name: "InfoBanner"
        when: windowShown

    function part(item, name) {
        return findChild(item, name)
    }
    function makeBanner(properties) {
        const banner = createTemporaryObject(bannerComponent, scene, properties || {})
        verify(banner)
        UiTest.render(banner)
        return banner
    }
    function statusClasses(list) {
        return list.filter(c => StatusKindClasses.all.indexOf(c) >= 0)
    }

    function cleanup() {
        AppSettings.UseLightThemeCommand.Execute(undefined)
    }

    function test_defaultsAreTheInformationLook() {
        const banner = makeBanner({ body: "Body" })
        compare(banner.severity, 1)
        compare(banner.icon, "InformationOutline")
        compare(part(banner, "BannerBorder").styleClasses, ["norvInfoBanner", "norvInfo"])
        compare(statusClasses(part(banner, "BannerIcon").styleClasses), ["norvInfo"])
        verify(Qt.colorEqual(part(banner, "BannerBorder").color, Theme.NorvBlueSoftBrush))
        verify(Qt.colorEqual(part(banner, "BannerBorder").border.color, Theme.NorvBlueBrush))
        verify(!part(banner, "BannerClose").visible)
    }

    function test_severityClassesColoursAndIcons_data() {
        return [
            { tag: "success", severity: 2, cls: "norvSuccess", icon: "CheckCircleOutline",
              bg: "NorvAccentSoftBrush", border: "NorvAccentBrush", iconColor: "NorvAccentStrongBrush" },
            { tag: "warning", severity: 3, cls: "norvWarning", icon: "AlertOutline",
              bg: "NorvWarningSoftBrush", border: "NorvWarningBrush", iconColor: "NorvWarningBrush" },
            { tag: "danger", severity: 4, cls: "norvDanger", icon: "AlertCircleOutline",
              bg: "NorvDangerSoftBrush", border: "NorvDangerBrush", iconColor: "NorvDangerBrush" },
            { tag: "none", severity: 0, cls: "", icon: "InformationOutline",
              bg: "NorvBlueSoftBrush", border: "NorvBlueBrush", iconColor: "NorvBlueBrush" },
            { tag: "outside", severity: 7, cls: "", icon: "InformationOutline",
              bg: "NorvBlueSoftBrush", border: "NorvBlueBrush", iconColor: "NorvBlueBrush" },
        ]
    }
    function test_severityClassesColoursAndIcons(data) {
        const banner = makeBanner({ body: "Body" })
        banner.severity = data.severity
        const border = part(banner, "BannerBorder")
        const icon = part(banner, "BannerIcon")
        compare(statusClasses(border.styleClasses), data.cls ? [data.cls] : [])
        compare(statusClasses(icon.styleClasses), data.cls ? [data.cls] : [])
        verify(border.styleClasses.indexOf("norvInfoBanner") >= 0)
        compare(banner.icon, data.icon)
        compare(icon.name, data.icon)
        verify(Qt.colorEqual(border.color, Theme[data.bg]))
        verify(Qt.colorEqual(border.border.color, Theme[data.border]))
        verify(Qt.colorEqual(icon.color, Theme[data.iconColor]))
    }

    function test_aSeverityChangeReplacesAnIconTheParentSet() {
        const banner = makeBanner({ body: "Body" })
        banner.icon = "LinkOff"
        compare(part(banner, "BannerIcon").name, "LinkOff")
        banner.severity = 3
        compare(banner.icon, "AlertOutline")
        banner.severity = 2
        compare(banner.icon, "CheckCircleOutline")
        // Given together when the banner is made, the parent's icon stays.
        const given = makeBanner({ severity: 4, icon: "LinkOff" })
        compare(given.icon, "LinkOff")
        const plain = makeBanner({ severity: 4 })
        compare(plain.icon, "AlertCircleOutline")
    }

    function test_aBlankTitleIsHiddenAndCentresTheParts() {
        const banner = makeBanner({ title: "   ", body: "Body", isDismissible: true })
        verify(!banner.hasTitle)
        verify(!part(banner, "BannerTitle").visible)
        const border = part(banner, "BannerBorder")
        const middle = function(name) {
            const item = part(banner, name)
            return item.mapToItem(border, 0, item.height / 2).y
        }
        const top = function(name) {
            return part(banner, name).mapToItem(border, 0, 0).y
        }
        // Three parts of different heights, all centred on the banner's middle.
        for (const name of ["BannerIcon", "BannerBody", "BannerClose"]) {
            compare(part(banner, name).styleClasses.indexOf("alignTop"), -1, name)
            verify(Math.abs(middle(name) - border.height / 2) < 1, name + " " + middle(name))
        }
        banner.title = "Start failed"
        verify(banner.hasTitle)
        verify(part(banner, "BannerTitle").visible)
        compare(part(banner, "BannerTitle").text, "Start failed")
        UiTest.render(banner)
        // Now aligned to the top: border 1 and padding 10 above each.
        for (const name of ["BannerIcon", "BannerBody", "BannerClose"]) {
            verify(part(banner, name).styleClasses.indexOf("alignTop") >= 0, name)
            compare(top(name), 11, name)
        }
        banner.title = null
        verify(!banner.hasTitle)
    }

    function test_theCloseButtonRunsItsCommand() {
        const command = createTemporaryObject(commandComponent, scene)
        const banner = makeBanner({ body: "Body", isDismissible: true, dismissCommand: command })
        const close = part(banner, "BannerClose")
        verify(close.visible)
        mouseClick(close)
        compare(command.count, 1)
        banner.isDismissible = false
        verify(!close.visible)
        mouseClick(banner, close.x + close.width / 2, close.y + close.height / 2)
        compare(command.count, 1)
    }

    function test_theBodyWrapsInsideTheBannersWidth() {
        const banner = makeBanner({ body: "A long message that cannot fit on one line of a narrow banner, so it wraps onto the next lines." })
        const body = part(banner, "BannerBodyText")
        verify(body.lineCount > 1, body.lineCount)
        verify(body.mapToItem(banner, body.width, 0).x <= banner.width - 15)
        verify(banner.implicitHeight > 40)
    }

    function test_aShownBannerRecoloursOnAThemeSwitch() {
        const banner = makeBanner({ severity: 3, body: "Body" })
        const light = "" + part(banner, "BannerBorder").color
        AppSettings.UseDarkThemeCommand.Execute(undefined)
        verify(!Qt.colorEqual(part(banner, "BannerBorder").color, light))
        verify(Qt.colorEqual(part(banner, "BannerBorder").color, Theme.NorvWarningSoftBrush))
        verify(Qt.colorEqual(part(banner, "BannerIcon").color, Theme.NorvWarningBrush))
    }
    }
}
