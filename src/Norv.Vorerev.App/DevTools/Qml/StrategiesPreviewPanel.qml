import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The strategies preview's content: the Strategy tab's instance cards on the left, the
// developer panel on the right (one row per instance: force a status, stop; a fake instance).
Rectangle {
    id: root

    property QtObject viewModel: null
    readonly property bool ready: viewModel !== null
    readonly property QtObject index: ready ? viewModel.IndexVm : null

    color: Theme.NorvAppBgBrush

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            NorvText {
                objectName: "NoInstances"
                anchors.centerIn: parent
                visible: root.index !== null && root.index.HasNoInstances
                styleClasses: ["caption"]
                text: root.index ? root.index.EmptyHint : ""
            }

            ListView {
                id: cards
                objectName: "InstanceCards"
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12
                clip: true
                model: root.index ? root.index.Instances : null
                delegate: RunningInstanceCard {
                    required property var model
                    width: ListView.view.width
                    row: model.row
                    settings: root.index ? root.index.Settings : null
                    openCommand: root.index ? root.index.OpenInstanceCommand : null
                    restartCommand: root.index ? root.index.RestartInstanceCommand : null
                    pauseCommand: root.index ? root.index.PauseInstanceCommand : null
                    stopCommand: root.index ? root.index.StopInstanceCommand : null
                    resumeParkedCommand: root.index ? root.index.ResumeInstanceCommand : null
                    endParkedCommand: root.index ? root.index.EndInstanceCommand : null
                }
            }
        }

        Rectangle {
            objectName: "DevPanel"
            Layout.preferredWidth: 440
            Layout.fillHeight: true
            color: Theme.NorvPanelBgBrush

            Rectangle {
                anchors.left: parent.left
                width: 1
                height: parent.height
                color: Theme.NorvBorderBrush
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12

                NorvText {
                    styleClasses: ["eyebrow"]
                    color: Theme.NorvGoldBrush
                    font.letterSpacing: 2
                    text: "DEV TOOLS"
                }
                NorvText {
                    objectName: "NoDevTools"
                    Layout.fillWidth: true
                    visible: root.ready && !root.viewModel.HasDevTools
                    wrapMode: Text.Wrap
                    styleClasses: ["caption"]
                    text: "No developer-tools service in this run: forcing a status, stopping and creating instances are off."
                }

                ListView {
                    objectName: "DevRows"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: 10
                    clip: true
                    model: root.ready ? root.viewModel.Rows : null
                    delegate: Rectangle {
                        id: devRow
                        required property int index
                        required property var model
                        readonly property QtObject rowObject: model.row
                        readonly property var options: root.ready ? root.viewModel.TargetStatusOptions : []

                        objectName: "DevRow" + index
                        width: ListView.view.width
                        height: rowColumn.implicitHeight + 20
                        radius: 8
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.NorvBorderBrush

                        ColumnLayout {
                            id: rowColumn
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 8

                            NorvText {
                                objectName: "InstanceId"
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                font.family: ControlFonts.monoFamily
                                text: devRow.rowObject && devRow.rowObject.Item ? devRow.rowObject.Item.Id : "—"
                            }
                            RowLayout {
                                spacing: 8
                                Layout.fillWidth: true

                                NorvComboBox {
                                    objectName: "TargetStatus"
                                    Layout.fillWidth: true
                                    model: devRow.options.map(status => root.viewModel.statusName(status))
                                    currentIndex: devRow.rowObject ? devRow.options.indexOf(devRow.rowObject.SelectedTargetStatus) : -1
                                    onActivated: (i) => { if (devRow.rowObject) devRow.rowObject.SelectedTargetStatus = devRow.options[i] }
                                }
                                NorvButton {
                                    objectName: "ApplyStatus"
                                    text: "Apply"
                                    command: root.ready ? root.viewModel.ApplyStatusCommand : null
                                    commandParameter: devRow.rowObject
                                }
                                NorvButton {
                                    objectName: "StopInstance"
                                    text: "Stop"
                                    command: root.ready ? root.viewModel.StopInstanceCommand : null
                                    commandParameter: devRow.rowObject
                                }
                            }
                        }
                    }
                }

                NorvText { styleClasses: ["caption"]; text: "NEW FAKE INSTANCE" }
                NorvTextBox {
                    objectName: "NewInstanceId"
                    Layout.fillWidth: true
                    text: root.ready ? root.viewModel.NewInstanceId : ""
                    onTextEdited: if (root.ready) root.viewModel.NewInstanceId = text
                }
                NorvTextBox {
                    objectName: "NewInstanceTypeCode"
                    Layout.fillWidth: true
                    text: root.ready ? root.viewModel.NewInstanceTypeCode : ""
                    onTextEdited: if (root.ready) root.viewModel.NewInstanceTypeCode = text
                }
                NorvButton {
                    objectName: "CreateFakeInstance"
                    text: "Create fake instance"
                    command: root.ready ? root.viewModel.CreateFakeInstanceCommand : null
                }
            }
        }
    }
}
