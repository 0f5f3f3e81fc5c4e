import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// Orders open at a bound account's broker that the ledger does not hold: a title, a line per
// order (ticket, symbol, side, lots, account) and the note that nothing here closes them. Shown
// only while there is one. On an instance's screen (instance set) it lists only that instance's
// accounts and its title says so; accountIds narrows it the same way; empty: every account's.
Rectangle {
    id: panel
    objectName: "UnrecordedOrdersPanel"

    property QtObject source: null
    property var instance: null  // the instance view model, or anything with its Accounts
    property var accountIds: instance && instance.Accounts ? instance.Accounts.map(function(a) { return a.AccountId }) : []
    readonly property bool narrowed: accountIds.length > 0
    readonly property var rows: source ? rowsOf(source.Revision, accountIds) : []

    function rowsOf(revision, ids) { return source.RowsFor(ids) }

    implicitHeight: visible ? content.implicitHeight + 16 : 0
    visible: rows.length > 0
    color: Theme.NorvAppBgBrush

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 2
        NorvText {
            objectName: "UnrecordedOrdersTitle"
            Layout.fillWidth: true
            font.bold: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: !panel.source ? "" : panel.narrowed ? panel.source.InstanceTitle : panel.source.Title
        }
        Repeater {
            model: panel.rows
            delegate: NorvText {
                required property var modelData
                objectName: "UnrecordedOrderRow_" + modelData.ticket
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: modelData.text
            }
        }
        NorvText {
            objectName: "UnrecordedOrdersNote"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: panel.source ? panel.source.Note : ""
        }
    }
}
