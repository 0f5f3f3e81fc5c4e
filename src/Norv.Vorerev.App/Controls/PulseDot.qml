import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A dot that marks something live: a still halo and an inner dot that pulses for as long as
// it is shown (in steps on a shared beat, resting while the window is hidden or minimised).
// Not live (a feed gone quiet, or not yet heard), it is a still amber dot.
Item {
    id: root

    property bool live: true

    implicitWidth: 13
    implicitHeight: 13

    Rectangle {
        objectName: "Halo"
        anchors.centerIn: parent
        width: 13
        height: 13
        radius: 6.5
        color: root.live ? Theme.NorvAccentSoftBrush : Theme.NorvWarningSoftBrush
    }

    Rectangle {
        id: inner
        objectName: "Inner"

        property var styleClasses: root.live ? ["pulseInner"] : ["pulseInnerStill"]

        anchors.centerIn: parent
        width: 7
        height: 7
        radius: 3.5
        transformOrigin: Item.Center
        color: root.live ? Theme.NorvAccentBrush : Theme.NorvAmberBrush

        PulseAnimation {
            objectName: "Pulse"
            dot: inner
            pulsing: inner.styleClasses.indexOf("pulseInner") >= 0 && root.visible
        }
    }
}
