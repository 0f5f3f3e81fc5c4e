// Every class of the inputs sheet in its states: selects and text boxes at rest, under the
// pointer, with focus, with keyboard focus and with a validation error; the progress bar.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

Rectangle {
    id: page
    width: 1180
    height: column.implicitHeight + 48
    color: Theme.NorvAppBgBrush

    readonly property bool zh: AppSettings.LanguageCode === "zh"
    readonly property var states: ["rest", "pointerover", "focus", "focus-visible", "error"]

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: page.width - 48
        spacing: 14

        Repeater {
            model: [["formSelect"], ["compactSelect"]]
            delegate: RowLayout {
                id: selectLine
                required property var modelData
                spacing: 12
                Text { text: "ComboBox." + selectLine.modelData[0]; color: Theme.NorvMutedBrush; font.pixelSize: 12; Layout.preferredWidth: 180 }
                Repeater {
                    model: page.states
                    delegate: NorvComboBox {
                        required property string modelData
                        required property int index
                        Layout.preferredWidth: selectLine.modelData[0] === "formSelect" ? 170 : -1
                        styleClasses: selectLine.modelData
                        model: ["EURUSD", "XAUUSD"]
                        currentIndex: index === 0 ? -1 : 0
                        placeholderText: page.zh ? "选择品种" : "Choose a symbol"
                        isPointerOver: modelData === "pointerover"
                        isFocused: modelData === "focus" || modelData === "focus-visible"
                        isFocusVisible: modelData === "focus-visible"
                        hasError: modelData === "error"
                    }
                }
            }
        }

        Repeater {
            model: [[], ["formInput"], ["glass"]]
            delegate: RowLayout {
                id: boxLine
                required property var modelData
                spacing: 12
                Text { text: "TextBox" + (boxLine.modelData.length ? "." + boxLine.modelData[0] : ""); color: Theme.NorvMutedBrush; font.pixelSize: 12; Layout.preferredWidth: 180 }
                Repeater {
                    model: page.states
                    delegate: NorvTextBox {
                        required property string modelData
                        required property int index
                        Layout.preferredWidth: 170
                        styleClasses: boxLine.modelData
                        placeholderText: page.zh ? "登录账号" : "Login"
                        text: index === 0 ? "" : "1,250.00"
                        isPointerOver: modelData === "pointerover"
                        isFocused: modelData === "focus" || modelData === "focus-visible"
                        hasError: modelData === "error"
                    }
                }
            }
        }

        RowLayout {
            spacing: 12
            Text { text: "ProgressBar"; color: Theme.NorvMutedBrush; font.pixelSize: 12; Layout.preferredWidth: 180 }
            NorvProgressBar { value: 0.35; Layout.preferredWidth: 300 }
            NorvProgressBar { indeterminate: false; value: 1; Layout.preferredWidth: 300 }
        }
    }
}
