pragma Singleton
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls.Brushes

// Colours of an account's connection state (forState) and of an up/positive flag (forBool).
// The theme colours are read here so a binding that calls these follows a theme switch.
QtObject {
    function forState(value) {
        return ConnStateBrush.forState(value, Theme.NorvAccentBrush, Theme.NorvDangerBrush, Theme.NorvMutedBrush)
    }
    function forBool(value) {
        return ConnStateBrush.forBool(value, Theme.NorvAccentBrush, Theme.NorvDangerBrush, Theme.NorvMutedBrush)
    }
    // A figure's tone: 1 up, 2 down, anything else (not read) neutral.
    function forTone(tone) {
        return tone === 1 ? Theme.NorvAccentBrush : tone === 2 ? Theme.NorvDangerBrush : Theme.NorvMutedBrush
    }
}
