import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A rounded status chip: a dot and a short monospace caption in the tone of `kind` (a badge
// kind number; one outside the known kinds looks like Canceled). The running kinds pulse.
// Every colour is bound to the theme, so a shown badge recolours on a theme switch.
Item {
    id: root

    // An alias, not a string of its own: a string property written from a binding costs a
    // script-heap string, and lists write thousands on a language switch.
    property alias text: label.text
    property int kind: 0

    readonly property string toneKey: BadgeTones.toneKey(kind)
    readonly property bool isNeutral: BadgeTones.isNeutral(kind)
    readonly property color tone: ThemeKeys.colorOr(toneKey, "#00ffffff")
    // The caption ends in an ellipsis: the pill is narrower than its caption.
    readonly property bool truncated: label.truncated

    implicitWidth: pill.implicitWidth
    implicitHeight: pill.implicitHeight

    Rectangle {
        id: pill
        objectName: "Pill"

        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: implicitHeight
        // From the caption's own width: a pill narrower than its caption ends it in an ellipsis.
        implicitWidth: statusDot.width + row.spacing + label.implicitWidth + 2 * (7 + border.width)
        implicitHeight: row.implicitHeight + 2 * (2 + border.width)
        radius: height / 2
        border.width: 1
        border.color: root.isNeutral ? ThemeKeys.colorOr("NorvBorderBrush", "#00ffffff") : root.tone
        color: root.isNeutral ? "#00ffffff" : Qt.rgba(root.tone.r, root.tone.g, root.tone.b, root.tone.a * 0.1)

        Row {
            id: row
            x: 7 + pill.border.width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5

            Rectangle {
                id: statusDot
                objectName: "Dot"

                property var styleClasses: BadgeTones.pulses(root.kind) ? ["bdgPulse"] : []

                anchors.verticalCenter: parent.verticalCenter
                width: 5
                height: 5
                radius: 2.5
                transformOrigin: Item.Center
                color: root.isNeutral ? ThemeKeys.colorOr("NorvMuted2Brush", "#00ffffff") : root.tone

                // Made on the first pulse and kept (stopped while the kind is still): most
                // badges in a list never pulse.
                Loader {
                    id: pulse
                    objectName: "Pulse"

                    readonly property bool pulses: statusDot.styleClasses.indexOf("bdgPulse") >= 0

                    active: false
                    onPulsesChanged: if (pulses) active = true
                    Component.onCompleted: if (pulses) active = true
                    sourceComponent: PulseAnimation {
                        dot: statusDot
                        pulsing: pulse.pulses && statusDot.visible
                    }
                }
            }

            Text {
                id: label
                objectName: "Label"

                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, pill.width - 2 * (7 + pill.border.width) - statusDot.width - row.spacing))
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.family: ControlFonts.monoFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 0.2
                color: root.tone
            }
        }
    }
}
