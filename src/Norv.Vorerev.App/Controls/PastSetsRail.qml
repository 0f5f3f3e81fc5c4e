import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The side panel of an instance's detail screen listing the execution sets it has opened: a
// header with the count and a filter button (no action yet), then one row per set with its
// status, creation time, id, symbol, lot and latency, the accounts of its legs as pips and the
// realised result, each as the set log and History write them (the rows are theirs). A press on
// a row selects it through the view model's SelectPastSetCommand with the row's id; the
// selected row (the view model's IsSelected) is highlighted and carries an accent bar. While
// there are no sets a short explanation replaces the list. Everything is the view model's
// (`viewModel`, the instance screen's); a view model of another kind leaves the rail empty and
// its rows inert.
Item {
    id: root

    property var viewModel: null

    readonly property var vm: viewModel && viewModel.PastSets !== undefined
                              && viewModel.SelectPastSetCommand !== undefined ? viewModel : null
    readonly property var labelSettings: labels.settings
    readonly property bool hasSets: vm ? vm.HasPastSets === true : false
    readonly property bool readFailed: vm ? vm.LedgerReadFailed === true : false
    readonly property bool hasNoSets: vm ? vm.HasNoPastSets === true : false

    implicitWidth: 300
    implicitHeight: 420

    LabelSource {
        id: labels
        viewModel: root.vm
    }

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }
    function select(id) {
        const command = root.vm ? root.vm.SelectPastSetCommand : null
        if (command && command.CanExecute(id))
            command.Execute(id)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            objectName: "Header"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 2 * 12

            RowLayout {
                id: headerRow
                x: 14
                y: 12
                width: parent.width - 2 * 14
                spacing: 8

                Text {
                    objectName: "Title"
                    Layout.alignment: Qt.AlignVCenter
                    text: root.labelSettings.PsrTitle
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: Theme.NorvTextBrush
                }
                Pill {
                    objectName: "CountPill"
                    Layout.alignment: Qt.AlignVCenter
                    text: root.vm ? root.textOf(root.vm.PastSetsCountText) : ""
                }
                Item { Layout.fillWidth: true }
                NorvButton {
                    id: filterButton
                    objectName: "FilterButton"
                    readonly property string toolTip: root.labelSettings.PsrFilterTooltip
                    Layout.alignment: Qt.AlignVCenter
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    styleClasses: ["ghost"]
                    padding: 6
                    focusPolicy: Qt.NoFocus
                    B.ToolTip.text: toolTip
                    B.ToolTip.visible: hovered && toolTip !== ""
                    B.ToolTip.delay: 500
                    contentItem: Item {
                        implicitWidth: 14
                        implicitHeight: 14
                        Glyph {
                            objectName: "FilterGlyph"
                            anchors.centerIn: parent
                            name: "FilterVariant"
                            size: 14
                            color: filterButton.foreground
                        }
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.NorvBorderBrush
            }
        }

        Item {
            objectName: "Body"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0

            // A failed read says so in the list's place, with Retry.
            LedgerReadFailed {
                objectName: "ReadFailed"
                visible: root.readFailed
                anchors.horizontalCenter: parent.horizontalCenter
                y: 24
                width: parent.width - 24
                labelSettings: root.labelSettings
                retryCommand: root.vm ? root.vm.RetryLedgerReadCommand : null
            }
            Column {
                objectName: "EmptyState"
                visible: root.hasNoSets
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(32, (parent.height - height) / 2)
                width: Math.min(220, parent.width)
                spacing: 6
                Text {
                    objectName: "EmptyTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.labelSettings.PsrEmptyTitle
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvInk2Brush
                }
                Text {
                    objectName: "EmptyHint"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.labelSettings.PsrEmptyHint
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 11
                    color: Theme.NorvMutedBrush
                }
            }

            ListView {
                id: list
                objectName: "SetList"
                visible: root.hasSets
                anchors.fill: parent
                topMargin: 4
                bottomMargin: 8
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.VerticalFlick
                model: root.vm ? root.vm.PastSets : null
                B.ScrollBar.vertical: B.ScrollBar {
                    objectName: "VerticalScrollBar"
                    // Shown whenever the content is taller: a hidden bar tells no one there is more.
                    policy: size < 1.0 ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded
                }
                delegate: SetRow {}
            }
        }
    }

    component SetRow: Rectangle {
        id: setRow
        required property var row
        readonly property bool selected: row ? row.IsSelected === true : false
        readonly property var styleClasses: selected ? ["selected"] : []

        objectName: "PastSetRow"
        width: ListView.view ? ListView.view.width : 0
        // Summed here rather than taken from the positioners, so the list has the row's height
        // as soon as it makes it.
        implicitHeight: 10 + Math.max(statusBadge.implicitHeight, createdText.implicitHeight) + 6
                        + idText.implicitHeight + 2 + metaText.implicitHeight + 6
                        + Math.max(16, pnlText.implicitHeight) + 10
        color: selected ? Theme.NorvControlBgBrush : "#00ffffff"

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.NorvBorderBrush
        }
        Rectangle {
            objectName: "AccentBar"
            visible: setRow.selected
            width: 2
            height: parent.height
            color: Theme.NorvAccentBrush
        }

        Item {
            id: button
            objectName: "RowButton"
            x: 14 + 2
            width: parent.width - x - 14
            height: parent.height
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: root.select(setRow.row ? setRow.row.Id : "") }

            Column {
                id: content
                width: parent.width
                y: 10
                spacing: 6

                RowLayout {
                    width: parent.width
                    spacing: 6
                    BadgePill {
                        id: statusBadge
                        objectName: "StatusBadge"
                        Layout.alignment: Qt.AlignVCenter
                        text: setRow.row ? root.textOf(setRow.row.StatusText) : ""
                        kind: setRow.row ? setRow.row.StatusKind : 0
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        id: createdText
                        objectName: "CreatedText"
                        Layout.alignment: Qt.AlignVCenter
                        text: setRow.row ? root.textOf(setRow.row.Created) : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 10
                        color: Theme.NorvMutedBrush
                    }
                }

                Column {
                    width: parent.width
                    spacing: 2
                    Text {
                        id: idText
                        objectName: "IdText"
                        width: parent.width
                        elide: Text.ElideRight
                        text: setRow.row ? root.textOf(setRow.row.Id) : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.NorvTextBrush
                    }
                    Text {
                        id: metaText
                        objectName: "MetaText"
                        width: parent.width
                        elide: Text.ElideRight
                        text: setRow.row ? root.textOf(setRow.row.MetaText) : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 10
                        color: Theme.NorvMutedBrush
                    }
                }

                RowLayout {
                    width: parent.width
                    Item {
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: Math.max(0, pips.width - 4)
                        implicitHeight: 16
                        // Each pip lies 4 over its left neighbour, the first 4 into the padding.
                        Row {
                            id: pips
                            objectName: "Pips"
                            x: -4
                            spacing: -4
                            Repeater {
                                model: setRow.row && setRow.row.AccountChips ? setRow.row.AccountChips : []
                                delegate: LegPip {
                                    required property var modelData
                                    objectName: "LegPip"
                                    diameter: 16
                                    text: root.textOf(modelData.Initial)
                                    pipBackground: modelData.ColorBrush ? modelData.ColorBrush : "transparent"
                                }
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        id: pnlText
                        objectName: "PnlText"
                        // A figure not read is neutral: neither up nor down.
                        readonly property int tone: !setRow.row ? 0 : setRow.row.PnlTone !== undefined ? setRow.row.PnlTone
                                                    : setRow.row.PnlIsPositive === true ? 1 : 2
                        readonly property bool positive: tone === 1
                        readonly property var styleClasses: tone === 1 ? ["pos"] : tone === 2 ? ["neg"] : []
                        Layout.alignment: Qt.AlignVCenter
                        text: setRow.row ? root.textOf(setRow.row.PnlText) : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: ConnStateColors.forTone(tone)
                    }
                }
            }
        }
    }
}
