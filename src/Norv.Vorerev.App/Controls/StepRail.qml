import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The wizard's vertical list of steps: one row button per step row of `items` (a row model
// or a list), with the step's mark (number, or a check once done), label and description.
// The rail decides nothing: the rows say which step is current, done or reached, and
// `jumpCommand` decides whether a jump may run. A row is enabled while it is reached and the
// command can run for its Index; a click runs the command with that Index.
Item {
    id: root

    property var items: null
    property var jumpCommand: null

    implicitWidth: list.implicitWidth
    implicitHeight: list.implicitHeight

    ColumnLayout {
        id: list
        objectName: "StepList"
        width: root.width
        spacing: 4

        Repeater {
            id: repeater
            objectName: "StepRepeater"
            model: root.items ? root.items : null

            delegate: NorvButton {
                id: rowButton
                objectName: "StepRow"

                // A list gives each element as `modelData`; a row model gives its row as `row`.
                readonly property var step: model.modelData !== undefined ? model.modelData : model.row
                readonly property bool isCurrent: step ? step.IsCurrent === true : false
                readonly property bool isDone: step ? step.IsDone === true : false
                readonly property bool isUnlocked: step ? step.IsUnlocked === true : false
                readonly property int stepIndex: step && typeof step.Index === "number" ? step.Index : 0
                readonly property string markText: step && step.MarkText !== undefined && step.MarkText !== null
                                                   ? String(step.MarkText) : ""

                readonly property var rowClasses: {
                    const classes = ["stepLi"]
                    if (isCurrent)
                        classes.push("current")
                    if (isDone)
                        classes.push("done")
                    if (isUnlocked)
                        classes.push("unlocked")
                    return classes
                }
                readonly property var markClasses: {
                    const classes = ["stepMark"]
                    if (isCurrent)
                        classes.push("current")
                    if (isDone)
                        classes.push("done")
                    return classes
                }

                Layout.fillWidth: true
                Layout.minimumHeight: 0
                Layout.minimumWidth: 0
                command: root.jumpCommand
                commandParameter: stepIndex
                enabled: isUnlocked && commandCanExecute

                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                cornerRadius: ({ topLeft: 8, topRight: 8, bottomRight: 8, bottomLeft: 8, uniform: true })
                borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
                // A locked row keeps full opacity.
                opacity: 1
                presenterBackground: !enabled ? "#00FFFFFF"
                                   : isUnlocked && isPointerOver ? Theme.NorvWorkspaceBgBrush
                                   : isCurrent ? Theme.NorvWorkspaceBgBrush
                                   : "#00FFFFFF"
                presenterBorderBrush: enabled && isCurrent ? Theme.NorvBorderBrush : "#00FFFFFF"

                contentItem: RowLayout {
                    spacing: 12

                    Rectangle {
                        objectName: "StepMark"
                        readonly property var styleClasses: rowButton.markClasses
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 24
                        implicitHeight: 24
                        radius: 12
                        border.width: 2
                        border.color: rowButton.isCurrent ? Theme.NorvTextBrush
                                    : rowButton.isDone ? Theme.NorvAccentBrush
                                    : Theme.NorvStrongBorderBrush
                        color: rowButton.isCurrent ? Theme.NorvTextBrush
                             : rowButton.isDone ? Theme.NorvAccentBrush
                             : Theme.NorvWorkspaceBgBrush

                        Glyph {
                            objectName: "StepCheck"
                            anchors.centerIn: parent
                            visible: rowButton.isDone
                            name: "Check"
                            size: 14
                            color: "#FFFFFFFF"
                        }
                        Text {
                            objectName: "StepMarkText"
                            readonly property var styleClasses: rowButton.isCurrent ? ["stepMarkText", "current"] : ["stepMarkText"]
                            anchors.centerIn: parent
                            visible: !rowButton.isDone
                            text: rowButton.markText
                            textFormat: Text.PlainText
                            font.family: ControlFonts.monoFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            color: rowButton.isCurrent ? Theme.NorvPrimaryFgBrush : Theme.NorvInk2Brush
                        }
                    }

                    ColumnLayout {
                        Layout.alignment: Qt.AlignVCenter
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        spacing: 2

                        Text {
                            objectName: "StepLabel"
                            Layout.fillWidth: true
                            text: rowButton.step && rowButton.step.Label ? String(rowButton.step.Label) : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Theme.NorvTextBrush
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "StepDescription"
                            Layout.fillWidth: true
                            text: rowButton.step && rowButton.step.Description ? String(rowButton.step.Description) : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 11
                            color: Theme.NorvMutedBrush
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
