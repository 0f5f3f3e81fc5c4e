// The two blocking dialogs as their windows show them, each under a stand-in title bar: the
// modal alert with one button (a resume that needs attention) and with two (ending an instance
// with open legs), and the session-ended notice; below, the alert of a ledger the check after
// start-up found damaged, with a long path in its body, and the End that could not settle a
// leg's unanswered send.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

Rectangle {
    id: page
    width: 1940
    height: 600
    color: Theme.NorvWorkspaceBgBrush

    // Callers hand the alert translated texts; read again on a language switch.
    function text(key) {
        return AppSettings.Language >= 0 ? AppSettings.Translate(key) : ""
    }

    component DialogFrame: Rectangle {
        id: frame
        property string title: ""
        default property alias content: body.data
        width: body.childrenRect.width + 2
        height: bar.height + body.childrenRect.height + 2
        color: Theme.NorvPanelBgBrush
        border.color: Theme.NorvStrongBorderBrush
        border.width: 1

        Rectangle {
            id: bar
            x: 1
            y: 1
            width: frame.width - 2
            height: 30
            color: Theme.NorvTitlebarBrush
            Text {
                anchors.centerIn: parent
                text: frame.title
                textFormat: Text.PlainText
                color: Theme.NorvSubtleBrush
                font.pixelSize: 12
            }
        }
        Item {
            id: body
            x: 1
            y: bar.height + 1
        }
    }

    Row {
        x: 30
        y: 30
        spacing: 30

        DialogFrame {
            title: panelOne.headerText
            ModalAlertPanel {
                id: panelOne
                width: implicitWidth
                height: implicitHeight
                headerText: page.text("ResumeNeedsAttentionTitle")
                messageText: page.text("ResumeMissingAccountsBody")
                primaryText: page.text("ModalAcknowledge")
            }
        }

        DialogFrame {
            title: panelTwo.headerText
            ModalAlertPanel {
                id: panelTwo
                width: implicitWidth
                height: implicitHeight
                headerText: page.text("EndOpenLegsTitle")
                messageText: page.text("EndOpenLegsBodyFmt").replace("{0}", "2")
                primaryText: page.text("EndOpenLegsCloseAll")
                secondaryText: page.text("EndOpenLegsInformedOverride")
                hasSecondary: true
            }
        }

        DialogFrame {
            title: ended.headerText
            SessionEndedPanel {
                id: ended
                width: implicitWidth
                height: implicitHeight
                headerText: AppSettings.SessionKickedSsoTitle
                messageText: AppSettings.SessionKickedSsoDialogBody
                continueText: AppSettings.SessionEndedContinue
            }
        }
    }

    Row {
        x: 30
        y: 300
        spacing: 30

        DialogFrame {
            title: damaged.headerText
            ModalAlertPanel {
                id: damaged
                width: implicitWidth
                height: implicitHeight
                headerText: page.text("LedgerDamagedInUseTitle")
                messageText: page.text("LedgerDamagedInUseBody").replace(
                    "{1}", "/home/trader/.local/share/Vorerev/ledger/state.db")
                primaryText: page.text("LedgerNoticeAcknowledge")
            }
        }

        DialogFrame {
            title: unsettled.headerText
            ModalAlertPanel {
                id: unsettled
                width: implicitWidth
                height: implicitHeight
                headerText: page.text("EndCloseAllIncompleteTitle")
                messageText: page.text("EndSendUnsettledBody")
                primaryText: page.text("ModalAcknowledge")
            }
        }
    }
}
