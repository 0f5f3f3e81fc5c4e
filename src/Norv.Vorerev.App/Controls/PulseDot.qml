import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A dot that marks something live: a still halo and an inner dot that pulses for as long as
// it is shown (in steps on a shared beat, resting while the window is hidden or minimised).
Item {
    id: root

    implicitWidth: 13
    implicitHeight: 13

    Rectangle {
        objectName: "Halo"
        anchors.centerIn: parent
        width: 13
        height: 13
        radius: 6.5
        color: Theme.NorvAccentSoftBrush
    }

    Rectangle {
        id: inner
        objectName: "Inner"

        property var styleClasses: ["pulseInner"]

        anchors.centerIn: parent
        width: 7
        height: 7
        radius: 3.5
        transformOrigin: Item.Center
        color: Theme.NorvAccentBrush

        PulseAnimation {
            objectName: "Pulse"
            dot: inner
            pulsing: inner.styleClasses.indexOf("pulseInner") >= 0 && root.visible
        }
    }
}
