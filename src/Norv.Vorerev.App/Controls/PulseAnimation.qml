import QtQuick
import Norv.Vorerev.Controls

// The live pulse of a dot: opacity 1 to 0.45 and scale 1 to 0.8 and back over 2 s, in four
// steps on a shared beat rather than frame by frame (a running animation keeps the whole
// window redrawing at its full rate, which without a GPU costs a core). The beat is the
// screen's (ScreenBeat), on which the run times, figure ages and basis change too, so the
// pulse draws in their frames; without one, the pulses' own (PulseClock). It rests while the
// window is hidden or minimised. Stopping it puts the dot back to its still look; started
// again, it pulses from the start.
QtObject {
    id: pulse

    required property Item dot
    // Whether the owner wants the dot to pulse; it does while its window is shown too.
    property bool pulsing: false
    readonly property bool windowShown: dot.Window.visibility !== Window.Hidden
                                        && dot.Window.visibility !== Window.Minimized
    readonly property bool running: pulsing && windowShown

    readonly property int steps: 4
    readonly property QtObject clock: ScreenBeat.running ? ScreenBeat : PulseClock
    property int firstBeat: 0
    property bool joined: false

    function join(on) {
        // Only the pulses' own beat runs for its users; the screen's runs anyway.
        const want = on && clock === PulseClock
        if (want === joined)
            return
        joined = want
        PulseClock.users += want ? 1 : -1
    }
    function show() {
        const step = running ? ((clock.beat - firstBeat) % steps + steps) % steps : 0
        const half = steps / 2
        const depth = step <= half ? step / half : (steps - step) / half
        dot.opacity = 1 - 0.55 * depth
        dot.scale = 1 - 0.2 * depth
    }

    onRunningChanged: {
        firstBeat = clock.beat
        join(running)
        show()
    }
    Component.onCompleted: {
        firstBeat = clock.beat
        join(running)
    }
    Component.onDestruction: join(false)

    property Connections beat: Connections {
        target: pulse.clock
        enabled: pulse.running
        function onBeatChanged() { pulse.show() }
    }
}
