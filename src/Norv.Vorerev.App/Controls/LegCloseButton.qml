import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A leg's own Close: shown while the screen hands in a close command and the leg says it can
// be closed from its row; the command takes the leg, and while its close is out it takes no
// second one.
NorvButton {
    id: root

    property var leg: null
    property var closeCommand: null
    property var labelSettings: null

    objectName: "LegCloseButton"
    visible: !!closeCommand && !!leg && leg.CanClose === true
    command: closeCommand
    commandParameter: leg
    focusPolicy: Qt.NoFocus
    height: 22
    implicitHeight: 22
    topPadding: 0
    bottomPadding: 0
    leftPadding: 8
    rightPadding: 8
    borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
    cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
    borderBrush: Theme.NorvDangerBrush
    backgroundColor: "#00FFFFFF"
    presenterBackground: isPointerOver ? Theme.NorvDangerSoftBrush : "#00FFFFFF"
    foreground: Theme.NorvDangerBrush
    contentItem: Text {
        objectName: "LegCloseCaption"
        text: root.labelSettings ? root.labelSettings.PtCloseAction : ""
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: ControlFonts.uiFamily
        font.pixelSize: 11
        font.weight: Font.Bold
        color: Theme.NorvDangerBrush
    }
}
