pragma Singleton
import QtQuick

// The one beat of every pulsing dot: a step each 200 ms while some dot pulses, none otherwise.
// All dots change on the same beat, so together they cost the window five frames a second.
QtObject {
    id: clock

    // The pulses that run now.
    property int users: 0
    property int beat: 0

    property Timer timer: Timer {
        objectName: "PulseBeat"
        interval: 200
        repeat: true
        running: clock.users > 0
        onTriggered: clock.beat = clock.beat + 1
    }
}
