pragma Singleton
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// Theme colours by key for code that holds a key rather than a property: the theme's colour,
// or the fallback when the key is missing or is not a colour. Reading Theme[key] here makes a
// binding that calls colorOr follow a theme switch.
QtObject {
    function colorOr(key, fallback) {
        return ThemeColors.colorOrValue(Theme[key], fallback)
    }
}
