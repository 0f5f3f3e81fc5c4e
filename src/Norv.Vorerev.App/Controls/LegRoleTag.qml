import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// An order leg's letter on its leg's colour (A accent, B blue, C amber), as the execution-set
// rows and the set detail show it. A leg of no known role shows its letter without a fill.
Rectangle {
    id: root

    property var leg: null
    property real size: 16

    readonly property string legClass: !leg ? "" : leg.IsLegA === true ? "legA" : leg.IsLegB === true ? "legB"
                                       : leg.IsLegC === true ? "legC" : ""
    readonly property var styleClasses: legClass === "" ? ["legRoleTag"] : ["legRoleTag", legClass]

    objectName: "LegTag"
    width: size
    height: size
    radius: 4
    color: legClass === "legA" ? Theme.NorvAccentBrush
         : legClass === "legB" ? Theme.NorvBlueBrush
         : legClass === "legC" ? Theme.NorvAmberBrush : "transparent"

    Text {
        objectName: "LegLetter"
        anchors.centerIn: parent
        text: root.leg ? root.leg.RoleLabel : ""
        textFormat: Text.PlainText
        font.family: ControlFonts.monoFamily
        font.pixelSize: 9
        font.weight: Font.Black
        color: "#ffffffff"
    }
}
