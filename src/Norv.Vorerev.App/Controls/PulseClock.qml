pragma Singleton
import QtQuick

// The one beat of every pulsing dot where the host runs no screen beat (ScreenBeat, which the
// pulses follow where there is one): a step each 500 ms while some dot pulses, none otherwise.
// All dots change on the same beat, so together they cost the window two frames a second;
// without a GPU each frame repaints the whole window.
QtObject {
    id: clock

    // The pulses that run now.
    property int users: 0
    property int beat: 0

    property Timer timer: Timer {
        objectName: "PulseBeat"
        interval: 500
        repeat: true
        running: clock.users > 0
        onTriggered: clock.beat = clock.beat + 1
    }
}
