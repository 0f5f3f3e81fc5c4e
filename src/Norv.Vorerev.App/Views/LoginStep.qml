import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// One step of the sign-in progress: done (on), in progress (active) or still ahead.
RowLayout {
    id: root

    property string text: ""
    property bool on: false
    property bool active: false

    spacing: 6

    Rectangle {
        objectName: "StepDot"
        width: 8
        height: 8
        radius: 4
        color: root.on ? Theme.NorvAccentBrush : root.active ? Theme.NorvGoldBrush : Theme.NorvStrongBorderBrush
    }
    NorvText {
        text: root.text
        font.pixelSize: 12
        color: root.on || root.active ? Theme.NorvTextBrush : Theme.NorvMutedBrush
    }
}
