import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// A small caption inside a step's group or bordered card.
NorvText {
    Layout.fillWidth: true
    font.pixelSize: 11
    font.weight: Font.Bold
    font.letterSpacing: 1.5
    color: Theme.NorvMutedBrush
    wrapMode: Text.Wrap
}
