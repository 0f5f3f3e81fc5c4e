// The question before a sign-out while instances hold open legs, as its window shows it: with one
// instance, and with several whose names make the list wrap. Staying signed in is the first
// button.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

Rectangle {
    id: page
    width: 1340
    height: 310
    color: Theme.NorvWorkspaceBgBrush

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
            title: one.headerText
            ModalAlertPanel {
                id: one
                width: implicitWidth
                height: implicitHeight
                headerText: page.text("SignOutOpenLegsTitle")
                messageText: page.text("SignOutOpenLegsBodyFmt").replace("{0}", "Gold hedge")
                primaryText: page.text("SignOutOpenLegsStay")
                secondaryText: page.text("SignOutOpenLegsConfirm")
                hasSecondary: true
            }
        }

        DialogFrame {
            title: several.headerText
            ModalAlertPanel {
                id: several
                width: implicitWidth
                height: implicitHeight
                headerText: page.text("SignOutOpenLegsTitle")
                messageText: page.text("SignOutOpenLegsBodyFmt").replace(
                    "{0}", "Gold hedge, XAUUSD weekend spread (broker A / broker B), 黄金对冲 2, SI-20260302-0007")
                primaryText: page.text("SignOutOpenLegsStay")
                secondaryText: page.text("SignOutOpenLegsConfirm")
                hasSecondary: true
            }
        }
    }
}
