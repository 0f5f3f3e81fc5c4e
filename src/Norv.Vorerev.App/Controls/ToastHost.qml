import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The layer of short notices over a window's content: each toast of the service's stream is a
// dismissible banner in a stack at the bottom right, newest at the bottom. The layer itself
// takes no pointer input, so presses beside the toasts reach the content below; each banner
// takes its own. It listens only while it sits in a window.
Item {
    id: root

    // A QObject implementing the toast service, or null.
    property alias service: controller.service
    // The clock of the toasts' waits; null is the system clock.
    property alias clock: controller.clock
    readonly property alias items: controller.Items

    ToastHostController {
        id: controller
        attached: root.Window.window !== null
    }

    Column {
        id: stack
        objectName: "ToastStack"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        spacing: 8

        Repeater {
            model: controller.Items

            delegate: Item {
                id: toast
                objectName: "Toast"

                required property var row

                width: Math.max(240, Math.min(380, banner.implicitWidth))
                height: banner.implicitHeight
                anchors.right: parent ? parent.right : undefined
                opacity: 0
                Component.onCompleted: opacity = 1
                Behavior on opacity { NumberAnimation { duration: 200 } }

                // Takes the presses on the banner that its close button leaves.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                }

                InfoBanner {
                    id: banner
                    objectName: "ToastBanner"
                    anchors.fill: parent
                    severity: toast.row.Severity
                    title: toast.row.Title
                    body: toast.row.Body
                    isDismissible: true
                    dismissCommand: toast.row.DismissCommand
                }
            }
        }
    }
}
