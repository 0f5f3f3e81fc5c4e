import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

// A text of the History page and its rows: its classes resolve against the page's own styles
// as well. A tone (1 positive, 2 negative) adds "pnlPos" or "pnlNeg" and its colour wins over
// every other class and over the text's own colour; without one the own colour, where the text
// sets one, else the classes' colour shows.
NorvText {
    id: root

    property var baseClasses: []
    property int tone: 0
    property bool hasOwnColor: false
    property color ownColor: "transparent"

    styleClasses: tone === 1 ? baseClasses.concat(["pnlPos"])
                             : tone === 2 ? baseClasses.concat(["pnlNeg"]) : baseClasses
    __styleQuery.scope: ExecutionLogStyles
    // A button around the text may not have its weight yet while both are being made.
    font.weight: __styleQuery.textWeight > 0 ? __styleQuery.textWeight : Font.Normal
    color: tone === 1 ? Theme.NorvAccentBrush
                      : tone === 2 ? Theme.NorvDangerBrush
                                   : hasOwnColor ? ownColor : __styleQuery.textColor
}
