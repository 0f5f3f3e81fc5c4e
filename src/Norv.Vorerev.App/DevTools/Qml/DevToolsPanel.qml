import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views

// The developer tools' content: the scene list on the left, the selected scene's production
// screen on the right.
Rectangle {
    id: root

    property QtObject viewModel: null
    readonly property bool ready: viewModel !== null

    color: Theme.NorvAppBgBrush

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "ScenePanel"
            Layout.preferredWidth: 280
            Layout.fillHeight: true
            color: Theme.NorvPanelBgBrush

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Theme.NorvBorderBrush
            }

            ColumnLayout {
                anchors.fill: parent
                anchors.rightMargin: 1
                spacing: 0

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.topMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 12
                    spacing: 6

                    NorvText {
                        styleClasses: ["eyebrow"]
                        color: Theme.NorvGoldBrush
                        font.letterSpacing: 2
                        text: "DEV TOOLS"
                    }
                    NorvText {
                        styleClasses: ["heading"]
                        text: "状态预览"
                    }
                    NorvText {
                        styleClasses: ["caption"]
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: "Pick a scene to render the production view in that exact state. Live network calls are skipped — switching scenes is safe."
                    }
                }

                ListView {
                    id: sceneList
                    objectName: "SceneList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    leftMargin: 8
                    rightMargin: 8
                    topMargin: 4
                    bottomMargin: 4
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    model: root.ready ? root.viewModel.Scenes : null
                    currentIndex: root.ready && root.viewModel.Scenes ? root.viewModel.Scenes.indexOf(root.viewModel.SelectedScene) : -1

                    delegate: Rectangle {
                        id: row
                        required property int index
                        required property var model
                        readonly property bool selected: ListView.isCurrentItem

                        objectName: "Scene" + index
                        width: ListView.view.width - 16
                        height: labels.implicitHeight + 16
                        radius: 6
                        color: selected ? Theme.NorvAccentSoftBrush : (hover.hovered ? Theme.NorvControlHoverBrush : "transparent")

                        HoverHandler { id: hover }
                        TapHandler {
                            onTapped: if (root.ready) root.viewModel.SelectedScene = row.model.scene
                        }

                        ColumnLayout {
                            id: labels
                            anchors.fill: parent
                            anchors.leftMargin: 6
                            anchors.topMargin: 8
                            anchors.rightMargin: 6
                            anchors.bottomMargin: 8
                            spacing: 2

                            NorvText {
                                objectName: "ChineseLabel"
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                font.weight: 600
                                color: Theme.NorvTextBrush
                                text: row.model.ChineseLabel
                            }
                            NorvText {
                                objectName: "EnglishLabel"
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                styleClasses: ["caption"]
                                text: row.model.EnglishLabel
                            }
                        }
                    }
                }
            }
        }

        ScreenHost {
            objectName: "SceneHost"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: root.ready ? root.viewModel.Content : null
        }
    }
}
