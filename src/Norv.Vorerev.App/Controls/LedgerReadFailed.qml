import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// Said in place of a list whose ledger read failed: what happened, and Retry, which runs
// `retryCommand` to read again. A failed read never looks like an empty list.
Item {
    id: root

    // The screen's settings object (its texts); the controls' fallback texts when none.
    property var labelSettings: null
    property var retryCommand: null

    readonly property var texts: labelSettings ? labelSettings : labels.settings

    implicitWidth: 420
    implicitHeight: content.implicitHeight

    LabelSource {
        id: labels
    }

    ColumnLayout {
        id: content
        objectName: "LedgerReadFailed"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, 420)
        spacing: 10

        InfoBanner {
            objectName: "LedgerReadFailedBanner"
            Layout.fillWidth: true
            severity: 4
            title: root.texts.LedgerReadFailedTitle
            body: root.texts.LedgerReadFailedBody
        }
        NorvButton {
            objectName: "LedgerRetryButton"
            Layout.alignment: Qt.AlignHCenter
            styleClasses: ["primary"]
            text: root.texts.LedgerReadRetry
            command: root.retryCommand
        }
    }
}
