import QtQuick
import QtTest
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing

Item {
    id: scene
    width: 700
    height: 300

    TestCase {
        id: testCase
        name: "SegmentedRadio"
        when: windowShown

        Component {
            id: radioComponent
            Item {
                id: host
                width: 660
                height: 200
                property int hostPresses: 0
                property int selections: 0
                property alias radio: radio

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onPressed: host.hostPresses += 1
                }
                SegmentedRadio {
                    id: radio
                    width: 640
                    onSelectionChanged: host.selections += 1
                    RadioOption { key: "ALongBShort"; label: "A long, B short" }
                    RadioOption {
                        key: "AShortBLong"
                        label: "A short, B long"
                        description: "Sell on A and buy on B when the basis is wide enough to pay for both legs"
                    }
                    RadioOption { key: "Auto"; label: "Either way" }
                }
            }
        }
        Component {
            id: optionComponent
            RadioOption {}
        }
        // A screen built in the background: the Repeater's cards are made after its count is set.
        Component {
            id: asyncLoaderComponent
            Loader {
                width: 660
                height: 200
                asynchronous: true
                sourceComponent: radioComponent
            }
        }

        function settle(item) {
            UiTest.render(item)
        }

        function cards(radio) {
            const found = []
            for (let i = 0; i < radio.options.length; ++i) {
                const slot = findChild(radio, "Strip").children[i]
                found.push(findChild(slot, "RadioCard"))
            }
            return found
        }
        function flags(radio) {
            const result = []
            for (let i = 0; i < radio.options.length; ++i)
                result.push(radio.options[i].isSelected)
            return result
        }

        function test_pressesSelectAndRaiseTheEventEveryTime() {
            const host = createTemporaryObject(radioComponent, scene)
            settle(host)
            const radio = host.radio
            const all = cards(radio)
            compare(all.length, 3)
            compare(flags(radio), [false, false, false])
            mouseClick(all[1])
            compare(radio.selectedKey, "AShortBLong")
            compare(flags(radio), [false, true, false])
            compare(all[1].styleClasses, ["dirCard", "on"])
            verify(findChild(all[1], "RadioInner").visible)
            verify(!findChild(all[0], "RadioInner").visible)
            compare(host.selections, 1)
            mouseClick(all[1], 5, 5, Qt.RightButton)
            compare(radio.selectedKey, "AShortBLong")
            compare(host.selections, 2)
            // Not taken: the host saw both presses.
            compare(host.hostPresses, 2)
        }

        function test_cardsShareTheWidthAndTakeTheTallestHeight() {
            const host = createTemporaryObject(radioComponent, scene)
            settle(host)
            const all = cards(host.radio)
            compare(all[0].width, all[1].width)
            compare(all[1].width, all[2].width)
            compare(all[0].height, all[1].height)
            verify(all[1].height >= findChild(all[1], "RadioDescription").height)
            verify(!findChild(all[0], "RadioDescription").visible)
            verify(findChild(all[1], "RadioDescription").visible)
        }

        function test_cardsBuiltInTheBackgroundTakeTheirHeight() {
            const loader = createTemporaryObject(asyncLoaderComponent, scene)
            tryCompare(loader, "status", Loader.Ready, 60000)
            const radio = loader.item.radio
            const all = cards(radio)
            tryVerify(() => radio.height > 0 && all.every(card => card.height > 0), 60000, "the cards have a height")
            verify(all[1].height >= findChild(all[1], "RadioDescription").height)
            compare(all[0].height, all[1].height)
        }

        function test_hostKeysCompareOrdinallyAndRaiseNoEvent() {
            const host = createTemporaryObject(radioComponent, scene)
            settle(host)
            const radio = host.radio
            radio.selectedKey = "Auto"
            compare(flags(radio), [false, false, true])
            radio.selectedKey = "auto"
            compare(flags(radio), [false, false, false])
            radio.selectedKey = "nothing"
            compare(flags(radio), [false, false, false])
            radio.options[0].key = "Twin"
            radio.options[2].key = "Twin"
            radio.selectedKey = "Twin"
            compare(flags(radio), [true, false, true])
            compare(host.selections, 0)
        }

        function test_anEmptyKeySelectsOptionsWithoutAKey() {
            const host = createTemporaryObject(radioComponent, scene)
            settle(host)
            const radio = host.radio
            radio.selectedKey = "Auto"
            const keyless = createTemporaryObject(optionComponent, scene, { label: "No key" })
            radio.options.push(keyless)
            radio.selectedKey = ""
            compare(flags(radio), [false, false, false, true])
        }

        function test_optionsAddedOrRemovedLaterAreKeptInStep() {
            const host = createTemporaryObject(radioComponent, scene)
            settle(host)
            const radio = host.radio
            radio.selectedKey = "Late"
            compare(flags(radio), [false, false, false])
            const late = createTemporaryObject(optionComponent, scene, { key: "Late", label: "Late" })
            radio.options.push(late)
            compare(radio.options.length, 4)
            verify(late.isSelected)
            compare(cards(radio).length, 4)
            verify(cards(radio)[3].isOn)
            const replaced = createTemporaryObject(optionComponent, scene, { key: "Auto", label: "Auto" })
            radio.options = [replaced]
            radio.selectedKey = "Auto"
            verify(replaced.isSelected)
            radio.options = []
            compare(cards(radio).length, 0)
        }
    }
}
