import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation

// What the "Report an issue" dialog shows of its model: one panel per stage (compose, working,
// sent, saved, failed) and the buttons of that stage. Every text comes from the model's Settings;
// the buttons bound to a command follow its can-run state. Cancel and Close ask the window to close
// through closeRequested. It is a focus scope, so the window's keys still reach it after the
// focused button hides.
FocusScope {
    id: root
    objectName: "SupportFeedbackPanel"

    property var viewModel: null
    readonly property var settings: viewModel ? viewModel.Settings : null
    readonly property real padding: 22

    signal closeRequested()

    function textOf(key) {
        return settings ? settings[key] : ""
    }

    implicitWidth: 520
    implicitHeight: column.height + 2 * padding

    Rectangle {
        anchors.fill: parent
        color: Theme.NorvPanelBgBrush
    }

    component Caption: NorvText {
        width: parent ? parent.width : 0
        color: Theme.NorvSubtleBrush
        font.pixelSize: Theme.NorvFontSizeCaption
        wrapMode: Text.Wrap
    }

    component PanelTitle: NorvText {
        width: parent ? parent.width : 0
        color: Theme.NorvTextBrush
        font.pixelSize: Theme.NorvFontSizeBody
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }

    // A value to read and copy, in the theme's monospace family when it has one.
    component ValueBox: NorvTextBox {
        readOnly: true
        fontSize: Theme.NorvFontSizeMicro
        fontFamily: Theme["NorvMonoFontFamily"] ?? (style.fontFamily ?? "Inter")
    }

    component ActionButton: NorvButton {
        Layout.minimumWidth: 120
    }

    // Columns, not layouts: wrapped texts give them their real height.
    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        spacing: 14

        NorvText {
            objectName: "Heading"
            width: column.width
            text: root.textOf("SupportFeedbackTitle")
            color: Theme.NorvTextBrush
            font.pixelSize: Theme.NorvFontSizeHeading
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }

        Column {
            objectName: "ComposePanel"
            width: column.width
            visible: root.viewModel ? root.viewModel.IsComposeStage : false
            spacing: 10

            // Grows with its text from 96 to 180 high, then scrolls.
            Flickable {
                id: problemScroll
                objectName: "ProblemScroll"
                width: parent.width
                height: Math.max(96, Math.min(180, problemBox.implicitHeight))
                contentWidth: width
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick

                T.TextArea.flickable: NorvTextArea {
                    id: problemBox
                    objectName: "ProblemBox"
                    placeholderText: root.textOf("SupportFeedbackProblemHint")
                    text: root.viewModel ? root.viewModel.UserMessage : ""
                    onTextChanged: {
                        if (root.viewModel && root.viewModel.UserMessage !== text)
                            root.viewModel.UserMessage = text
                    }
                }
            }
            NorvTextBox {
                id: emailBox
                objectName: "EmailBox"
                width: parent.width
                placeholderText: root.textOf("SupportFeedbackEmailHint")
                hasError: root.viewModel ? !root.viewModel.EmailValid : false
                text: root.viewModel ? root.viewModel.ContactEmail : ""
                onTextChanged: {
                    if (root.viewModel && root.viewModel.ContactEmail !== text)
                        root.viewModel.ContactEmail = text
                }
            }
            Caption {
                objectName: "ContentsNote"
                text: root.textOf("SupportFeedbackContentsDescription")
            }
        }

        Column {
            objectName: "WorkingPanel"
            width: column.width
            visible: root.viewModel ? root.viewModel.IsWorkingStage : false
            spacing: 12

            NorvText {
                objectName: "StatusText"
                width: parent.width
                text: root.viewModel ? root.viewModel.StatusMessage : ""
                color: Theme.NorvSubtleBrush
                font.pixelSize: Theme.NorvFontSizeBody
                wrapMode: Text.Wrap
            }
            NorvProgressBar {
                objectName: "Progress"
                width: parent.width
                indeterminate: true
            }
        }

        Column {
            objectName: "SentPanel"
            width: column.width
            visible: root.viewModel ? root.viewModel.IsSentStage : false
            spacing: 10

            PanelTitle { text: root.textOf("SupportFeedbackSentTitle") }
            NorvText {
                width: parent.width
                text: root.textOf("SupportFeedbackReferenceLabel")
                color: Theme.NorvSubtleBrush
                font.pixelSize: Theme.NorvFontSizeCaption
            }
            RowLayout {
                width: parent.width
                spacing: 8

                ValueBox {
                    objectName: "ReferenceBox"
                    Layout.fillWidth: true
                    text: root.viewModel ? root.viewModel.ResultExternalId : ""
                }
                NorvButton {
                    objectName: "CopyReferenceButton"
                    styleClasses: ["ghost"]
                    Layout.minimumWidth: 72
                    text: root.textOf("SupportFeedbackCopy")
                    command: root.viewModel ? root.viewModel.CopyReferenceCommand : null
                }
            }
            Caption { text: root.textOf("SupportFeedbackSentHint") }
        }

        Column {
            objectName: "SavedPanel"
            width: column.width
            visible: root.viewModel ? root.viewModel.IsSavedStage : false
            spacing: 10

            PanelTitle { text: root.textOf("SupportFeedbackSavedTitle") }
            ValueBox {
                objectName: "SavedPathBox"
                width: parent.width
                text: root.viewModel ? root.viewModel.ResultLocalPath : ""
            }
            RowLayout {
                spacing: 10

                ActionButton {
                    objectName: "SavedOpenFolderButton"
                    styleClasses: ["ghost"]
                    text: root.textOf("SupportFeedbackOpenFolder")
                    command: root.viewModel ? root.viewModel.OpenFolderCommand : null
                }
                ActionButton {
                    objectName: "CopyPathButton"
                    styleClasses: ["ghost"]
                    text: root.textOf("SupportFeedbackCopyPath")
                    command: root.viewModel ? root.viewModel.CopyPathCommand : null
                }
            }
            Caption { text: root.textOf("SupportFeedbackSavedHint") }
        }

        Column {
            objectName: "FailedPanel"
            width: column.width
            visible: root.viewModel ? root.viewModel.IsFailedStage : false
            spacing: 10

            PanelTitle {
                text: root.textOf("SupportFeedbackFailedTitle")
                color: Theme.NorvDangerBrush
            }
            ValueBox {
                objectName: "FailedPathBox"
                width: parent.width
                text: root.viewModel ? root.viewModel.ResultLocalPath : ""
            }
            RowLayout {
                spacing: 10

                ActionButton {
                    objectName: "FailedOpenFolderButton"
                    styleClasses: ["ghost"]
                    text: root.textOf("SupportFeedbackOpenFolder")
                    command: root.viewModel ? root.viewModel.OpenFolderCommand : null
                }
                ActionButton {
                    objectName: "RetryButton"
                    styleClasses: ["btnPrimarySm"]
                    text: root.textOf("SupportFeedbackRetry")
                    command: root.viewModel ? root.viewModel.RetryCommand : null
                }
            }
            Caption { text: root.textOf("SupportFeedbackFailedHint") }
        }

        Item {
            objectName: "ButtonRow"
            width: column.width
            height: buttonRow.implicitHeight + 6

            RowLayout {
                id: buttonRow
                anchors.right: parent.right
                y: 6
                spacing: 10

                ActionButton {
                    objectName: "SaveButton"
                    styleClasses: ["ghost"]
                    visible: root.viewModel ? root.viewModel.IsComposeStage : false
                    text: root.textOf("SupportFeedbackSaveButton")
                    command: root.viewModel ? root.viewModel.SaveLocalCommand : null
                }
                ActionButton {
                    objectName: "SendButton"
                    styleClasses: ["btnPrimarySm"]
                    visible: root.viewModel ? root.viewModel.IsComposeStage && root.viewModel.IsSendAvailable : false
                    text: root.viewModel ? root.viewModel.SendButtonLabel : ""
                    command: root.viewModel ? root.viewModel.SendCommand : null
                }
                ActionButton {
                    objectName: "CancelButton"
                    styleClasses: ["ghost"]
                    visible: root.viewModel ? root.viewModel.IsWorkingStage : false
                    text: root.textOf("SupportFeedbackCancel")
                    onClicked: root.closeRequested()
                }
                ActionButton {
                    objectName: "CloseButton"
                    styleClasses: ["btnPrimarySm"]
                    visible: root.viewModel ? root.viewModel.IsResultStage : false
                    text: root.textOf("SupportFeedbackClose")
                    onClicked: root.closeRequested()
                }
            }
        }
    }
}
