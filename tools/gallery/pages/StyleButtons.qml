// Every button class of the style sheets in its states: at rest, under the pointer, held and
// disabled (states forced, so one image shows them all), with the selection classes on and off.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation

Rectangle {
    id: page
    width: 1180
    height: column.implicitHeight + 48
    color: Theme.NorvAppBgBrush

    readonly property bool zh: AppSettings.LanguageCode === "zh"
    readonly property var looks: [
        [], ["primary"], ["actionButton"], ["actionButton", "restartAction"], ["actionButton", "historyAction"],
        ["accountActionBadge"], ["accountActionBadge", "connectBadge"], ["accountActionBadge", "removeBadge"],
        ["pauseAction"], ["stopAction"], ["authAction"], ["authCopy"], ["icon"], ["headerIcon"], ["linkAction"],
        ["nav"], ["nav", "active"], ["menuItem"], ["accountButton"], ["historyTab"], ["historyTab", "active"],
        ["brokerOption"], ["glassGhost"], ["brandCta"], ["iconBadge"], ["btnSm"], ["ghost"], ["btnPrimarySm"],
        ["segPillButton"], ["segPillButton", "on"], ["segInlineButton"], ["segInlineButton", "on"],
        ["btnSmDanger"], ["btnSmTextWarning"], ["btnSmTextSuccess"], ["btnSmWarning"], ["btnSmSuccess"],
        ["btnPrimaryBig"], ["btnDangerBig"], ["loginCtrl"], ["loginCtrl", "loginCtrlIcon"]
    ]
    readonly property var states: ["rest", "pointerover", "pressed", "disabled"]
    // Classes of a fixed small size hold an icon only.
    readonly property var iconOnly: ["icon", "headerIcon", "iconBadge", "authCopy", "loginCtrlIcon"]

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: page.width - 48
        spacing: 6

        Repeater {
            model: page.looks
            delegate: RowLayout {
                id: line
                required property var modelData
                spacing: 12
                Text {
                    Layout.preferredWidth: 280
                    text: line.modelData.length ? line.modelData.join(".") : "Button"
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                    font.family: "DejaVu Sans Mono"
                }
                Repeater {
                    model: page.states
                    delegate: Item {
                        id: cell
                        required property string modelData
                        Layout.preferredWidth: 200
                        Layout.preferredHeight: Math.max(50, button.implicitHeight + 4)
                        NorvButton {
                            id: button
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 196)
                            styleClasses: line.modelData
                            isPointerOver: cell.modelData === "pointerover" || cell.modelData === "pressed"
                            isPressed: cell.modelData === "pressed"
                            enabled: cell.modelData !== "disabled"
                            contentItem: RowLayout {
                                spacing: 6
                                Item { Layout.fillWidth: true }
                                NorvIcon { icon: "check"; size: 14; Layout.alignment: Qt.AlignVCenter }
                                NorvText {
                                    visible: !line.modelData.some(c => page.iconOnly.indexOf(c) >= 0)
                                    text: page.zh ? "确定" : cell.modelData
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            spacing: 24
            Layout.topMargin: 12
            Text { text: "Border.buildPill"; color: Theme.NorvMutedBrush; font.pixelSize: 12; Layout.preferredWidth: 280 }
            NorvBorder {
                styleClasses: ["buildPill"]
                NorvText { text: "v0.1.0 (build 42)"; styleClasses: ["caption"]; height: 22; verticalAlignment: Text.AlignVCenter }
            }
            Text { text: "FlyoutPresenter / .accountMenu"; color: Theme.NorvMutedBrush; font.pixelSize: 12 }
            Item {
                width: 360
                height: 90
                NorvFlyoutFrame {
                    visible: true
                    closePolicy: T.Popup.NoAutoClose
                    contentItem: NorvText { text: page.zh ? "弹出框" : "Flyout frame" }
                }
                NorvFlyoutFrame {
                    x: 180
                    visible: true
                    closePolicy: T.Popup.NoAutoClose
                    styleClasses: ["accountMenu"]
                    contentItem: NorvButton { styleClasses: ["menuItem"]; text: page.zh ? "退出登录" : "Sign out" }
                }
            }
        }
    }
}
