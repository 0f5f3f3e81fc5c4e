// The danger toasts of a stop that left a leg to the user, as Home's console, the strategies list
// and the instance screen all raise them: a set whose close the broker refused, named with the
// broker's words, and a leg still open without a refusal (a lost link, an unreadable ledger).
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Rectangle {
    id: page
    width: 520
    height: 380
    color: Theme.NorvWorkspaceBgBrush

    // Re-read on a language switch: Translate alone is no binding source.
    function t(key) {
        return AppSettings.LanguageCode ? AppSettings.Translate(key) : ""
    }
    function refused() {
        const leg = page.t("ToastLegReasonFmt").replace("{0}", "A").replace("{1}", "Market is closed")
        return page.t("ToastSetNeedsAttentionFmt").replace("{0}", "ES-20260302-0007").replace("{1}", leg)
    }

    Column {
        x: 40
        y: 40
        spacing: 24

        Repeater {
            model: [
                { caption: "Stop: the broker refused a close", refused: true },
                { caption: "Stop: a leg left open", refused: false }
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
                        severity: 4
                        title: null
                        body: modelData.refused ? page.refused() : page.t("ToastStopLeftLegOpen")
                        isDismissible: true
                    }
                }
            }
        }
    }
}
