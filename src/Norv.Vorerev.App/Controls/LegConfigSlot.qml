import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import QtQuick.Templates as T
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The wizard's card of one hedge leg: its tag and title with a clear button, the account it
// trades (from the eligible accounts), and once an account is chosen the symbol and the lot per
// order. The data context is `row`, the wizard's leg row; `role` says which leg (1 A, 2 B,
// 3 C) and so its accent colour. Only the leg C card reserves accounts: those of legs A and B
// (`disabledAccountIds`, else the row's) are listed greyed and cannot become its account; one
// that arrives anyway (by keyboard, by binding, or chosen for leg A or B) is cleared at once.
// The lot box keeps what is typed; a text that is no lot of the leg (above its maximum, finer
// than its step, not a number) stays marked with the leg's reason under the box. Captions come
// from `settings`, else the row's `Settings`, else the fallback object.
Item {
    id: root

    property var row: null
    property int role: 1
    property var disabledAccountIds: undefined
    property var settings: null
    // Declared for hosts; the card uses the row's own.
    property var clearCommand: null
    property var eligibleAccounts: null

    readonly property bool isLegA: role === 1
    readonly property bool isLegB: role === 2
    readonly property bool isLegC: role === 3
    readonly property bool hasRow: slotState.hasRow
    readonly property var leg: hasRow ? row : null
    // Why the typed lot is no lot, from the leg; empty while it is one.
    readonly property string lotIssue: leg && leg.LotInputIssue ? String(leg.LotInputIssue) : ""
    readonly property bool isFilled: leg !== null && leg.IsFilled === true
    readonly property string accountSubtitle: slotState.accountSubtitle
    readonly property var resolvedSettings: settings ? settings
                                           : (leg && leg.Settings ? leg.Settings : FallbackSettings)
    readonly property color accent: isLegB ? Theme.NorvBlueBrush : isLegC ? Theme.NorvAmberBrush : Theme.NorvAccentBrush

    implicitWidth: 360
    implicitHeight: card.implicitHeight

    LegConfigSlotState {
        id: slotState
        row: root.row
        role: root.role
        disabledAccountIds: root.disabledAccountIds
    }

    component FieldCaption: Text {
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 1.6
        color: Theme.NorvMutedBrush
    }

    Rectangle {
        id: card
        objectName: "LegCard"
        width: parent.width
        height: parent.height
        implicitHeight: content.implicitHeight + 7 + 2 * 12 + 3
        radius: 10
        color: Theme.NorvWorkspaceBgBrush
        border.width: 1
        border.color: root.isFilled ? Theme.NorvStrongBorderBrush : Theme.NorvBorderBrush
        readonly property var styleClasses: root.isFilled ? ["legCard", "filled"] : ["legCard"]

        // The accent strip along the top edge, rounded with the card's top corners.
        Item {
            objectName: "AccentStrip"
            width: parent.width
            height: 3
            clip: true
            readonly property color stripColor: root.accent
            Rectangle {
                width: parent.width
                height: 20
                radius: 10
                color: parent.stripColor
            }
        }

        ColumnLayout {
            id: content
            x: 14
            y: 3 + 7 + 12 - 3
            width: card.width - 28
            spacing: 10

            RowLayout {
                objectName: "Header"
                Layout.fillWidth: true
                spacing: 10

                Rectangle {
                    objectName: "LegTag"
                    implicitWidth: 24
                    implicitHeight: 24
                    radius: 6
                    color: root.accent
                    Text {
                        objectName: "LegKey"
                        anchors.centerIn: parent
                        text: root.leg ? root.leg.Key : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.ExtraBold
                        color: "#FFFFFFFF"
                    }
                }
                Text {
                    objectName: "Title"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: root.leg ? root.leg.Title : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.NorvTextBrush
                }
                NorvButton {
                    id: clearButton
                    objectName: "ClearButton"
                    visible: root.isFilled
                    styleClasses: ["ghost"]
                    command: root.leg ? root.leg.ClearCommand : null
                    commandParameter: root.leg ? root.leg.Key : undefined
                    readonly property string toolTip: root.resolvedSettings.WzClear
                    B.ToolTip.text: toolTip
                    B.ToolTip.visible: hovered && toolTip !== ""
                    B.ToolTip.delay: 500
                    contentItem: Item {
                        implicitWidth: 12
                        implicitHeight: 12
                        Glyph {
                            anchors.centerIn: parent
                            name: "TrashCanOutline"
                            size: 12
                            color: clearButton.foreground
                        }
                    }
                }
            }

            RowLayout {
                objectName: "AccountRow"
                Layout.fillWidth: true
                spacing: 10

                FieldCaption {
                    objectName: "AccountLabel"
                    Layout.preferredWidth: 60
                    Layout.alignment: Qt.AlignVCenter
                    elide: Text.ElideRight
                    text: root.resolvedSettings.LegAccountLabel
                }
                NorvComboBox {
                    id: accountCombo
                    objectName: "AccountCombo"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    Layout.minimumHeight: 32
                    styleClasses: ["formSelect"]
                    model: root.leg ? root.leg.EligibleAccounts : []
                    textRole: "AccountPickerDisplay"
                    placeholderText: root.resolvedSettings.LegPickAnAccount

                    // The list shows the row's account; the user's choice goes back through the
                    // card, which refuses a reserved account and clears it from both.
                    onActivated: function(index) {
                        const accounts = root.leg ? root.leg.EligibleAccounts : []
                        if (!slotState.pick(index >= 0 && index < accounts.length ? accounts[index] : null))
                            currentIndex = -1
                    }

                    delegate: T.ItemDelegate {
                        id: accountItem
                        objectName: "AccountItem"
                        required property var modelData
                        required property int index
                        readonly property bool reserved: (slotState.marksRevision, slotState.isReserved(modelData))
                        readonly property string reservedToolTip: reserved ? root.resolvedSettings.LegAccountReservedForBackupC : ""

                        width: ListView.view ? ListView.view.width : implicitWidth
                        implicitHeight: 34
                        leftPadding: 8
                        rightPadding: 8
                        hoverEnabled: true
                        highlighted: accountCombo.highlightedIndex === index
                        enabled: !reserved
                        opacity: reserved ? 0.45 : 1.0
                        // A disabled item still reports the pointer over it.
                        readonly property bool reservedToolTipShown: reservedToolTip !== "" && hovered
                        B.ToolTip.text: reservedToolTip
                        B.ToolTip.visible: reservedToolTipShown
                        B.ToolTip.delay: 300

                        contentItem: RowLayout {
                            spacing: 8
                            Rectangle {
                                objectName: "AccountInitial"
                                Layout.preferredWidth: 22
                                Layout.preferredHeight: 22
                                Layout.leftMargin: 1
                                Layout.rightMargin: 1
                                Layout.alignment: Qt.AlignVCenter
                                radius: 5
                                color: accountItem.modelData ? accountItem.modelData.ColorBrush : "#FF808080"
                                Text {
                                    anchors.centerIn: parent
                                    text: accountItem.modelData ? accountItem.modelData.Initial : ""
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 10
                                    font.weight: Font.ExtraBold
                                    color: "#FFFFFFFF"
                                }
                            }
                            Text {
                                objectName: "AccountDisplay"
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                text: accountItem.modelData ? accountItem.modelData.AccountPickerDisplay : ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: Theme.NorvTextBrush
                            }
                            Rectangle {
                                objectName: "PlatformTag"
                                Layout.alignment: Qt.AlignVCenter
                                implicitWidth: platformText.implicitWidth + 10 + 2
                                implicitHeight: platformText.implicitHeight + 2 + 2
                                radius: 3
                                color: Theme.NorvWorkspaceBgBrush
                                border.width: 1
                                border.color: Theme.NorvBorderBrush
                                Text {
                                    id: platformText
                                    anchors.centerIn: parent
                                    text: accountItem.modelData ? accountItem.modelData.PlatformLabel : ""
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.uiFamily
                                    font.pixelSize: 9
                                    font.weight: Font.Bold
                                    color: Theme.NorvMutedBrush
                                }
                            }
                        }
                        background: Rectangle {
                            color: accountItem.highlighted || accountItem.hovered ? Theme.NorvControlHoverBrush : "transparent"
                            radius: 4
                        }
                    }
                }
                Binding {
                    target: accountCombo
                    property: "currentIndex"
                    value: slotState.accountIndex
                }
            }

            RowLayout {
                objectName: "ProductLotRow"
                Layout.fillWidth: true
                visible: root.isFilled
                spacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 4
                    FieldCaption {
                        objectName: "ProductLabel"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: root.resolvedSettings.LegProductLabel
                    }
                    SymbolPicker {
                        id: symbolPicker
                        objectName: "SymbolPicker"
                        Layout.fillWidth: true
                        symbols: root.leg ? root.leg.AvailableSymbols : null
                        searchPlaceholder: root.resolvedSettings.SearchSymbol
                        emptyText: root.resolvedSettings.NoSymbolResults
                        onSymbolChanged: {
                            if (root.leg && root.leg.Symbol !== selectedSymbol)
                                root.leg.Symbol = selectedSymbol
                        }
                    }
                    Binding {
                        target: symbolPicker
                        property: "selectedSymbol"
                        value: root.leg ? root.leg.Symbol : ""
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 4
                    FieldCaption {
                        objectName: "LotLabel"
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: root.resolvedSettings.LegLotPerOrderLabel
                    }
                    NorvTextBox {
                        id: lotInput
                        objectName: "LotInput"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 32
                        Layout.minimumHeight: 32
                        Layout.maximumHeight: 32
                        styleClasses: ["formInput"]
                        fontFamily: ControlFonts.monoFamily
                        fontWeight: Font.DemiBold
                        fontSize: 13
                        placeholderText: root.resolvedSettings.LegLotPlaceholder
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        hasError: root.lotIssue !== ""
                        onTextEdited: lotFilter.writeBack()
                        onActiveFocusChanged: if (!activeFocus) lotFilter.restore()
                    }
                    LotInputFilter {
                        id: lotFilter
                        target: lotInput
                        row: root.row
                    }
                    NorvText {
                        objectName: "LotIssue"
                        Layout.fillWidth: true
                        visible: root.lotIssue !== ""
                        text: root.lotIssue
                        wrapMode: Text.Wrap
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.NorvDangerBrush
                    }
                }
            }
        }
    }
}
