import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// What the session-ended notice shows: a heading, the message and the one button that leads back to
// sign-in. It is a focus scope, so the window's keys still reach it after the focused button hides.
FocusScope {
    id: root
    objectName: "SessionEndedPanel"

    property string headerText: ""
    property string messageText: ""
    property string continueText: "Sign in again"
    property real minimumWidth: 420
    property real maximumWidth: 560

    signal continueClicked()

    readonly property real padding: 22

    implicitWidth: Math.min(maximumWidth, Math.max(minimumWidth,
        Math.max(heading.implicitWidth, message.implicitWidth, buttons.implicitWidth) + 2 * padding))
    implicitHeight: column.height + 2 * padding

    Rectangle {
        anchors.fill: parent
        color: Theme.NorvPanelBgBrush
    }

    // A column, not a layout: wrapped texts give it their real height.
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 14

        NorvText {
            id: heading
            objectName: "HeaderText"
            width: column.width
            text: root.headerText
            color: Theme.NorvTextBrush
            font.pixelSize: Theme.NorvFontSizeHeading
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }

        NorvText {
            id: message
            objectName: "MessageText"
            width: column.width
            text: root.messageText
            color: Theme.NorvSubtleBrush
            font.pixelSize: Theme.NorvFontSizeBody
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 20
        }

        Item {
            width: column.width
            height: buttons.implicitHeight + 8

            RowLayout {
                id: buttons
                anchors.right: parent.right
                y: 8
                spacing: 10

                NorvButton {
                    objectName: "ContinueButton"
                    styleClasses: ["primary"]
                    Layout.minimumWidth: 120
                    text: root.continueText
                    onClicked: root.continueClicked()
                }
            }
        }
    }
}
