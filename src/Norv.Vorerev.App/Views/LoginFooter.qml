import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// The foot of the start-up and sign-in screens: copyright on the left, the build on the right.
RowLayout {
    id: root

    property string copyrightLine: ""
    property string versionLabel: ""

    spacing: 12

    NorvText {
        objectName: "CopyrightLine"
        text: root.copyrightLine
        color: Theme.NorvMutedBrush
        font.pixelSize: 12
    }
    Item { Layout.fillWidth: true }
    NorvBorder {
        id: pill
        objectName: "BuildPill"
        styleClasses: ["buildPill"]
        NorvText {
            objectName: "VersionLabel"
            // The pill's own height, so the label sits in its middle.
            height: pill.style.height ?? implicitHeight
            verticalAlignment: Text.AlignVCenter
            text: root.versionLabel
            color: Theme.NorvMutedBrush
            font.pixelSize: 11
        }
    }
}
