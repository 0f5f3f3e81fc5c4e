import QtQuick

// The live pulse of a dot: opacity 1 to 0.45 and scale 1 to 0.8 and back over 1.6 s, in four
// steps on the shared beat rather than frame by frame (a running animation keeps the whole
// window redrawing at its full rate, which without a GPU costs a core). It rests while the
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
    property int firstBeat: 0
    property bool joined: false

    function join(on) {
        if (on === joined)
            return
        joined = on
        PulseClock.users += on ? 1 : -1
    }
    function show() {
        const step = running ? ((PulseClock.beat - firstBeat) % steps + steps) % steps : 0
        const half = steps / 2
        const depth = step <= half ? step / half : (steps - step) / half
        dot.opacity = 1 - 0.55 * depth
        dot.scale = 1 - 0.2 * depth
    }

    onRunningChanged: {
        firstBeat = PulseClock.beat
        join(running)
        show()
    }
    Component.onCompleted: {
        firstBeat = PulseClock.beat
        join(running)
    }
    Component.onDestruction: join(false)

    property Connections beat: Connections {
        target: PulseClock
        enabled: pulse.running
        function onBeatChanged() { pulse.show() }
    }
}
