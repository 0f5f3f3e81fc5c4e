// The warning toasts the program raises by itself, each as the toast layer draws it (a
// dismissible banner 240 to 380 px wide): the password store running in memory and the
// notice of a run that ended unexpectedly.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Rectangle {
    id: page
    width: 520
    height: 310
    color: Theme.NorvWorkspaceBgBrush

    // Re-read on a language switch: Translate alone is no binding source.
    function t(key) {
        return AppSettings.LanguageCode ? AppSettings.Translate(key) : ""
    }

    Column {
        x: 40
        y: 40
        spacing: 24

        Repeater {
            model: [
                { caption: "Password store in memory", title: "VolatileVaultToastTitle", body: "VolatileVaultToastBody" },
                { caption: "Previous run crashed", title: "", body: "PreviousRunCrashedToast" }
            ]

            delegate: Column {
                required property var modelData
                spacing: 8

                Text {
                    text: modelData.caption
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                }
                Item {
                    width: Math.max(240, Math.min(380, banner.implicitWidth))
                    height: banner.implicitHeight

                    InfoBanner {
                        id: banner
                        anchors.fill: parent
                        severity: 3
                        title: modelData.title ? page.t(modelData.title) : null
                        body: page.t(modelData.body)
                        isDismissible: true
                    }
                }
            }
        }
    }
}
