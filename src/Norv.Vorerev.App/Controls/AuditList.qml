import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// Texts in order, each after a check mark. `lines` is a list of texts or an item model (its
// `display` role is the text); a model's inserts and removals show at once, a replaced list
// rebuilds the rows. No lines, no rows.
Item {
    id: root
    objectName: "Root"

    property var lines: null

    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight

    Column {
        id: stack
        width: root.width
        spacing: 6

        Repeater {
            id: rows
            objectName: "Rows"
            model: root.lines === null || root.lines === undefined ? 0 : root.lines

            delegate: Row {
                id: row
                objectName: "AuditRow"

                required property var modelData
                required property var model
                readonly property string line: {
                    const shown = row.model.display
                    if (shown !== undefined && shown !== null)
                        return String(shown)
                    return row.modelData === undefined || row.modelData === null ? "" : String(row.modelData)
                }

                width: stack.width
                spacing: 8

                Glyph {
                    objectName: "Tick"
                    anchors.verticalCenter: parent.verticalCenter
                    name: "Check"
                    size: 14
                    color: Theme.NorvAccentBrush
                }
                Text {
                    objectName: "LineText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(0, row.width - 14 - row.spacing)
                    text: row.line
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 13
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 18
                    color: Theme.NorvTextBrush
                }
            }
        }
    }
}
