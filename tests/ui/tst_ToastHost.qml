import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing
import Norv.Testing.Controls

Item {
    id: scene
    width: 900
    height: 600

    property int contentPresses: 0

    // The content under the layer.
    MouseArea {
        anchors.fill: parent
        onPressed: scene.contentPresses++
    }

    Component {
        id: hostComponent
        ToastHost { anchors.fill: parent }
    }
    Component {
        id: serviceComponent
        ToastServiceStandIn {}
    }
    Component {
        id: clockComponent
        ManualClock {}
    }

    TestCase {
        id: testCase
        name: "ToastHost"
        when: windowShown

        property var service: null
        property var clock: null

        function init() {
            scene.contentPresses = 0
            service = createTemporaryObject(serviceComponent, testCase)
            clock = createTemporaryObject(clockComponent, testCase)
        }

        function makeHost() {
            const host = createTemporaryObject(hostComponent, scene, { service: service, clock: clock })
            verify(host)
            return host
        }
        // The shown banners, top to bottom.
        function toasts(host) {
            const stack = findChild(host, "ToastStack")
            // The column places banners at its next polish, which may not have run yet.
            verify(waitForItemPolished(stack, 60000), "the banners were never laid out")
            const list = []
            for (let i = 0; i < stack.children.length; ++i) {
                if (stack.children[i].objectName === "Toast")
                    list.push(stack.children[i])
            }
            return list.sort((a, b) => a.y - b.y)
        }
        function bodies(host) {
            return toasts(host).map(t => t.row.Body)
        }
        function settle() {
            wait(0)
            UiTest.advanceAnimations(250)
        }

        function test_workerToastsShowAfterTheEventLoopStackedBottomRight() {
            const host = makeHost()
            service.publishFromWorker(3, "Toast", -1)
            compare(host.items.Count, 0)
            settle()
            compare(bodies(host), ["Toast 1", "Toast 2", "Toast 3"])
            const shown = toasts(host)
            for (let i = 0; i < shown.length; ++i) {
                const box = shown[i].mapToItem(scene, 0, 0, shown[i].width, shown[i].height)
                compare(box.x + box.width, scene.width - 16)
                compare(shown[i].width, 240)
                compare(shown[i].opacity, 1)
                if (i > 0) {
                    const above = shown[i - 1].mapToItem(scene, 0, 0, shown[i - 1].width, shown[i - 1].height)
                    compare(box.y - (above.y + above.height), 8)
                }
            }
            const last = shown[2].mapToItem(scene, 0, 0, shown[2].width, shown[2].height)
            compare(last.y + last.height, scene.height - 16)
        }

        function test_bannerWidthStaysBetween240And380AndLongBodiesWrap() {
            const host = makeHost()
            service.publish(1, null, "Short", -1)
            service.publish(4, "Title", "A long body that goes on and on well past the widest banner the layer allows, so it has to wrap onto more lines", -1)
            settle()
            const shown = toasts(host)
            compare(shown[0].width, 240)
            compare(shown[1].width, 380)
            // The banner's layouts settle in a polish pass, which may come after the first frame.
            tryVerify(() => shown[1].height > shown[0].height + 20, 60000)
            const text = findChild(shown[1], "BannerBodyText")
            tryVerify(() => text.lineCount > 1, 60000)
        }

        function test_aClosedToastIsGoneForGoodAndTheClockRemovesTheRest() {
            const host = makeHost()
            service.publish(1, null, "first", 5000)
            service.publish(2, null, "second", 5000)
            settle()
            const close = findChild(toasts(host)[0], "BannerClose")
            mouseClick(close)
            compare(bodies(host), ["second"])
            compare(clock.activeTimers(), 1)
            clock.advance(4999)
            compare(bodies(host), ["second"])
            clock.advance(1)
            wait(0)
            compare(bodies(host), [])
            clock.advance(60000)
            wait(0)
            compare(host.items.Count, 0)
        }

        function test_durationZeroNeverStaysAndNegativeStaysUntilClosed() {
            const host = makeHost()
            service.publish(1, null, "gone", 0)
            compare(host.items.Count, 0)
            service.publish(1, null, "sticky", -1)
            clock.advance(3600 * 1000)
            settle()
            compare(bodies(host), ["sticky"])
        }

        function test_aServiceSwapKeepsShownToastsAndStopsTheOldStream() {
            const host = makeHost()
            service.publish(1, null, "from first", 3000)
            const other = createTemporaryObject(serviceComponent, testCase)
            host.service = other
            compare(service.observerCount, 0)
            service.publish(1, null, "ignored", 3000)
            other.publish(1, null, "from second", 3000)
            settle()
            compare(bodies(host), ["from first", "from second"])
            clock.advance(3000)
            wait(0)
            compare(bodies(host), [])
        }

        function test_detachDismissesAllAndReattachListensAgain() {
            const host = makeHost()
            service.publish(1, null, "before", -1)
            compare(host.items.Count, 1)
            host.parent = null
            compare(host.items.Count, 0)
            compare(service.observerCount, 0)
            service.publish(1, null, "while away", -1)
            host.parent = scene
            compare(service.observerCount, 1)
            compare(host.items.Count, 0)
            service.publish(1, null, "after", -1)
            settle()
            compare(bodies(host), ["after"])
        }

        function test_pressesBesideTheToastsReachTheContentButNotThroughABanner() {
            const host = makeHost()
            service.publish(1, null, "Body", -1)
            settle()
            mouseClick(scene, 100, 100)
            compare(scene.contentPresses, 1)
            const banner = toasts(host)[0]
            mouseClick(banner, 20, banner.height / 2)
            compare(scene.contentPresses, 1)
            compare(host.items.Count, 1)
        }
    }
}
