import QtQuick

// The live pulse of a dot: opacity 1 to 0.45 and scale 1 to 0.8 and back over 1.6 s, linear,
// without end. Stopping it puts the dot back to its still look.
SequentialAnimation {
    id: pulse

    required property Item dot

    loops: Animation.Infinite

    ParallelAnimation {
        NumberAnimation { target: pulse.dot; property: "opacity"; from: 1; to: 0.45; duration: 800; easing.type: Easing.Linear }
        NumberAnimation { target: pulse.dot; property: "scale"; from: 1; to: 0.8; duration: 800; easing.type: Easing.Linear }
    }
    ParallelAnimation {
        NumberAnimation { target: pulse.dot; property: "opacity"; from: 0.45; to: 1; duration: 800; easing.type: Easing.Linear }
        NumberAnimation { target: pulse.dot; property: "scale"; from: 0.8; to: 1; duration: 800; easing.type: Easing.Linear }
    }

    onRunningChanged: {
        if (!running) {
            dot.opacity = 1
            dot.scale = 1
        }
    }
}
