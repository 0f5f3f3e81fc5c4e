import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// A caption above a group of inputs of a step.
NorvText {
    Layout.fillWidth: true
    font.pixelSize: 12
    font.weight: Font.Bold
    font.letterSpacing: 2
    color: Theme.NorvInk2Brush
    wrapMode: Text.Wrap
}
