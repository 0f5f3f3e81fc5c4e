// The multi-line text area, plain (as the support dialog uses it) and with the formInput class,
// in its states: empty with its placeholder, at rest with wrapped lines and line breaks, under
// the pointer, with focus, with a validation error and disabled.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

Rectangle {
    id: page
    width: 1180
    height: grid.implicitHeight + 48
    color: Theme.NorvAppBgBrush

    readonly property bool zh: AppSettings.LanguageCode === "zh"
    readonly property string sample: zh
        ? "点击“开始”后没有任何反应。\n账户 A 已连接，账户 B 显示离线，重启程序后仍然如此。"
        : "Nothing happened after pressing Start.\nAccount A is connected, account B shows offline, and it stays so after a restart."
    readonly property var states: ["empty", "rest", "pointerover", "focus", "error", "disabled"]
    readonly property var cells: {
        const all = []
        for (const classes of [[], ["formInput"]])
            for (const state of page.states)
                all.push({ classes: classes, name: state })
        return all
    }

    GridLayout {
        id: grid
        x: 24
        y: 24
        width: page.width - 48
        columns: 3
        columnSpacing: 20
        rowSpacing: 14

        Repeater {
            model: page.cells
            delegate: ColumnLayout {
                id: cell
                required property var modelData
                spacing: 6
                Layout.preferredWidth: 360
                Text {
                    text: "TextArea" + (cell.modelData.classes.length ? "." + cell.modelData.classes[0] : "") + " · " + cell.modelData.name
                    color: Theme.NorvMutedBrush
                    font.pixelSize: 12
                }
                NorvTextArea {
                    Layout.preferredWidth: 360
                    Layout.minimumHeight: 96
                    Layout.maximumHeight: 180
                    styleClasses: cell.modelData.classes
                    placeholderText: AppSettings.SupportFeedbackProblemHint
                    text: cell.modelData.name === "empty" ? "" : page.sample
                    isPointerOver: cell.modelData.name === "pointerover"
                    isFocused: cell.modelData.name === "focus"
                    hasError: cell.modelData.name === "error"
                    enabled: cell.modelData.name !== "disabled"
                }
            }
        }
    }
}
