import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// The signed-in screen until its tabs arrive: who is signed in.
Item {
    id: root
    objectName: "ShellView"

    property QtObject viewModel: null

    Rectangle {
        anchors.fill: parent
        color: Theme.NorvAppBgBrush
    }

    NorvBorder {
        styleClasses: ["glass-panel"]
        anchors.centerIn: parent
        width: Math.min(520, root.width - 48)
        height: identity.implicitHeight + 48

        ColumnLayout {
            id: identity
            anchors.fill: parent
            anchors.margins: 24
            spacing: 8

            NorvText {
                objectName: "UserSubjectIdLabel"
                styleClasses: ["display"]
                Layout.fillWidth: true
                elide: Text.ElideMiddle
                text: root.viewModel ? root.viewModel.UserSubjectIdLabel : ""
            }
            NorvText {
                objectName: "WalletShortAddress"
                color: Theme.NorvSubtleBrush
                text: root.viewModel ? root.viewModel.WalletShortAddress : ""
            }
            NorvText {
                objectName: "WalletNanoIdLine"
                color: Theme.NorvMutedBrush
                font.pixelSize: 12
                Layout.fillWidth: true
                elide: Text.ElideMiddle
                text: root.viewModel ? root.viewModel.WalletNanoIdLine : ""
            }
        }
    }
}
