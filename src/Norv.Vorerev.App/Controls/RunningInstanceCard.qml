import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The tile of one strategy instance in the strategy list: strategy name and label with the
// attention and paused chips and the state badge, four facts and the P/L, the legs' pips with
// their count and the product, the basis (or "closed" once ended), and the actions that apply
// to the instance now. A stripe on the left edge is blue while hedging, amber while waiting,
// muted otherwise. The data context is `row`, a strategy-instance row; anything else shows an
// empty card whose Open button runs without a parameter. Every button passes the row's Id.
Item {
    id: root

    property var row: null
    // A settings object; the fallback one while none is given.
    property var settings: null
    property var openCommand: null
    property var restartCommand: null
    property var pauseCommand: null
    property var stopCommand: null
    property var resumeParkedCommand: null
    property var endParkedCommand: null

    // The card's computed texts, P/L colour and action flags.
    readonly property RunningInstanceCardController derived: cardState
    // The row when it is a strategy-instance row, else null.
    readonly property var item: cardState.item
    readonly property var commandParameter: item ? item.Id : undefined

    readonly property var hostWindow: Window.window

    implicitWidth: 380
    implicitHeight: body.implicitHeight + 2 * (frame.border.width + 12)

    // A card that comes back into a window shows the values of now.
    onHostWindowChanged: if (hostWindow) cardState.refresh()

    RunningInstanceCardController {
        id: cardState
        row: root.row
        settings: root.settings
        theme: Theme
    }

    // The chips, cells and buttons hand their captions straight to their texts (aliases): a
    // string property of their own would cost a script-heap string per caption and card on
    // every language switch, and the collections that follow weigh on the whole list.
    component Chip: Rectangle {
        id: chip
        property alias text: chipText.text
        property color textColor: Theme.NorvTextBrush

        implicitWidth: chipText.implicitWidth + 2 * (6 + border.width)
        implicitHeight: chipText.implicitHeight + 2 * (2 + border.width)
        radius: 4
        color: Theme.NorvWorkspaceBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush

        Text {
            id: chipText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.family: ControlFonts.uiFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: chip.textColor
        }
    }

    component FactCell: Rectangle {
        id: cell
        property alias label: factLabel.text
        property alias value: factValue.text
        property color valueColor: Theme.NorvTextBrush
        readonly property real inset: 10 + border.width
        // The width that shows the label and the value side by side, both whole.
        readonly property real naturalWidth: factLabel.implicitWidth + 8 + factValue.implicitWidth + 2 * inset

        implicitHeight: Math.max(factLabel.implicitHeight, factValue.height) + 2 * (6 + border.width)
        radius: 7
        color: Theme.NorvWorkspaceBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush

        // Label at the left, value at the right with its whole text; a label without room
        // shortens. Anchors rather than a layout, as there are five of these on every card.
        Text {
            id: factLabel
            objectName: "Label"
            x: cell.inset
            width: Math.max(0, Math.min(implicitWidth, cell.width - 2 * cell.inset - 8 - factValue.width))
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: ControlFonts.uiFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Theme.NorvMutedBrush
        }
        Text {
            id: factValue
            objectName: "Value"
            // A value wider than the whole cell breaks over lines rather than lose characters.
            width: Math.min(implicitWidth, cell.width - 2 * cell.inset)
            anchors.right: parent.right
            anchors.rightMargin: cell.inset
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.WrapAnywhere
            font.family: ControlFonts.monoFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: cell.valueColor
        }
    }

    component CardButton: NorvButton {
        id: button
        property string iconName: ""
        property alias caption: captionText.text
        // The Open button puts its icon after the caption.
        property bool iconAfter: false

        commandParameter: root.commandParameter
        // A hidden button takes no hover, so the moves above it need not walk down to it.
        hoverEnabled: visible
        contentItem: Row {
            spacing: button.iconAfter ? 4 : 5
            NorvIcon {
                objectName: "LeadingIcon"
                visible: !button.iconAfter
                anchors.verticalCenter: parent.verticalCenter
                icon: button.iconName
                size: 12
            }
            NorvText {
                id: captionText
                objectName: "Caption"
                anchors.verticalCenter: parent.verticalCenter
            }
            NorvIcon {
                objectName: "TrailingIcon"
                visible: button.iconAfter
                anchors.verticalCenter: parent.verticalCenter
                icon: button.iconName
                size: 12
            }
        }
    }

    Rectangle {
        id: frame
        objectName: "Frame"

        anchors.fill: parent
        radius: 10
        color: Theme.NorvGlassPanelBgBrush
        border.width: 1
        border.color: Theme.NorvGlassBorderBrush
        clip: true

        // The left slice of a rounded tile the frame's size, so the stripe follows its corners.
        Item {
            id: stripe
            objectName: "AccentStripe"

            readonly property color accent: InstanceAccentConverter.convert(
                root.item ? [root.item.IsHedging, root.item.IsWaiting, root.item.IsEnded] : [],
                Theme.NorvBlueBrush, Theme.NorvAmberBrush, Theme.NorvMuted2Brush)

            x: frame.border.width
            y: frame.border.width
            width: 3
            height: frame.height - 2 * frame.border.width
            clip: true

            Rectangle {
                width: frame.width - 2 * frame.border.width
                height: stripe.height
                radius: frame.radius - frame.border.width
                color: stripe.accent
            }
        }

        // Positioners and anchors, not layouts: a language switch relays every caption of every
        // card in a list, and the card's layouts cost about as much as its texts.
        Column {
            id: body
            x: frame.border.width + 14
            y: frame.border.width + 12
            width: frame.width - 2 * x
            spacing: 10

            Item {
                objectName: "Header"
                width: parent.width
                implicitHeight: Math.max(logo.height, names.implicitHeight, badges.height)

                StrategyLogo {
                    id: logo
                    objectName: "Logo"
                    size: 32
                    iconSize: 16
                }
                Column {
                    id: names
                    x: logo.width + 10
                    width: Math.max(0, badges.x - 10 - x)
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        objectName: "DisplayName"
                        width: parent.width
                        text: cardState.DisplayName
                        textFormat: Text.PlainText
                        // The badges beside it may leave little room: the name breaks, never cut.
                        wrapMode: Text.Wrap
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        color: Theme.NorvTextBrush
                    }
                    Text {
                        objectName: "InstanceName"
                        width: parent.width
                        text: root.item ? root.item.Label : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        color: Theme.NorvMutedBrush
                    }
                }
                Row {
                    id: badges
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Chip {
                        objectName: "AttentionChip"
                        visible: root.item ? root.item.NeedsAttention : false
                        // A hidden chip keeps one space rather than its caption, so a language
                        // switch does not reshape it. Not an empty text: Qt leaves a text that
                        // was never laid out observing the viewport, and every move or resize
                        // above it then walks the card's items down to it.
                        text: visible ? cardState.NeedsAttentionLabel : " "
                    }
                    Chip {
                        objectName: "PausedChip"
                        visible: root.item ? root.item.IsPaused : false
                        text: visible ? cardState.PausedLabel : " "
                        textColor: Theme.NorvMutedBrush
                    }
                    BadgePill {
                        objectName: "StateBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        kind: root.item ? root.item.StateKind : 0
                        text: cardState.StateLabel
                    }
                }
            }

            Column {
                id: facts
                objectName: "Facts"
                width: parent.width
                spacing: 6

                readonly property real halfWidth: (width - 8) / 2

                // A pair shares a line while both show label and value whole in half of it;
                // else each takes a line of its own.
                Grid {
                    id: firstPair
                    readonly property bool wide: instanceCell.naturalWidth > facts.halfWidth
                                                 || timeCell.naturalWidth > facts.halfWidth
                    columns: wide ? 1 : 2
                    columnSpacing: 8
                    rowSpacing: 6
                    FactCell {
                        id: instanceCell
                        objectName: "InstanceCell"
                        width: firstPair.wide ? facts.width : facts.halfWidth
                        label: cardState.InstanceLabel
                        value: root.item ? root.item.Id : ""
                    }
                    FactCell {
                        id: timeCell
                        objectName: "TimeCell"
                        width: firstPair.wide ? facts.width : facts.halfWidth
                        label: cardState.StartLabelText
                        value: cardState.CardTimestampText
                    }
                }
                Grid {
                    id: secondPair
                    readonly property bool wide: runtimeCell.naturalWidth > facts.halfWidth
                                                 || setsCell.naturalWidth > facts.halfWidth
                    columns: wide ? 1 : 2
                    columnSpacing: 8
                    rowSpacing: 6
                    FactCell {
                        id: runtimeCell
                        objectName: "RuntimeCell"
                        width: secondPair.wide ? facts.width : facts.halfWidth
                        label: cardState.RuntimeLabel
                        value: root.item ? root.item.Runtime : ""
                    }
                    FactCell {
                        id: setsCell
                        objectName: "SetsCell"
                        width: secondPair.wide ? facts.width : facts.halfWidth
                        label: cardState.SetsFilledLabel
                        value: root.item ? root.item.FilledText : ""
                    }
                }
                FactCell {
                    objectName: "PnlCell"
                    width: facts.width
                    label: cardState.PnlLabel
                    // A floating profit worked out from stale quotes says how old it is.
                    readonly property bool stale: root.item ? root.item.IsPnlStale === true : false
                    value: stale && root.item.PnlAgeText ? cardState.CardPnlText + " · " + root.item.PnlAgeText
                                                         : cardState.CardPnlText
                    valueColor: stale ? Theme.NorvAmberBrush : cardState.PnlBrush
                }
            }

            Rectangle {
                objectName: "LegsStrip"
                width: parent.width
                implicitHeight: legs.implicitHeight + 2 * (7 + border.width)
                radius: 7
                color: Theme.NorvWorkspaceBgBrush
                border.width: 1
                border.color: Theme.NorvBorderBrush

                Item {
                    id: legs
                    anchors.fill: parent
                    anchors.leftMargin: 10 + parent.border.width
                    anchors.rightMargin: 10 + parent.border.width
                    anchors.topMargin: 7 + parent.border.width
                    anchors.bottomMargin: 7 + parent.border.width
                    implicitHeight: Math.max(pips.height, legsCount.implicitHeight, legsEnd.height)

                    Row {
                        id: pips
                        objectName: "Pips"
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Repeater {
                            model: root.item ? root.item.Accounts : []
                            LegPip {
                                required property var modelData
                                diameter: 20
                                text: modelData.Initial
                                pipBackground: modelData.ColorBrush
                            }
                        }
                    }
                    Text {
                        id: legsCount
                        objectName: "LegsCount"
                        x: pips.width + 6 + 4
                        // Never under the basis: a long one shortens the count instead.
                        width: Math.max(0, Math.min(implicitWidth, legs.width - x - legsEnd.width - 8))
                        elide: Text.ElideRight
                        anchors.verticalCenter: parent.verticalCenter
                        text: cardState.LegsCountText
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Theme.NorvMutedBrush
                    }
                    Row {
                        id: legsEnd
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        // Hidden texts keep one space, as the chips do.
                        Row {
                            id: basisGroup
                            objectName: "BasisGroup"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.item ? root.item.IsActive : false
                            spacing: 4
                            Text {
                                objectName: "BasisLabel"
                                // A basis from stale quotes: its age stands in the label's place.
                                readonly property bool stale: root.item ? root.item.IsBasisStale === true
                                                                          && root.item.BasisAgeText.length > 0 : false
                                anchors.verticalCenter: parent.verticalCenter
                                text: !basisGroup.visible ? " " : stale ? root.item.BasisAgeText : cardState.BasisLabel
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 11
                                font.weight: stale ? Font.DemiBold : Font.Normal
                                color: stale ? Theme.NorvAmberBrush : Theme.NorvMutedBrush
                            }
                            Text {
                                objectName: "BasisValue"
                                readonly property bool stale: root.item ? root.item.IsBasisStale === true : false
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.item ? root.item.BasisText : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.monoFamily
                                font.pixelSize: 11
                                font.weight: Font.DemiBold
                                color: stale ? Theme.NorvAmberBrush : Theme.NorvTextBrush
                            }
                        }
                        Text {
                            objectName: "ClosedText"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: root.item ? root.item.IsEnded : false
                            text: visible ? cardState.ClosedLabel : " "
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 11
                            color: Theme.NorvMutedBrush
                        }
                    }
                }
            }

            Item {
                objectName: "ActionRow"
                width: parent.width
                implicitHeight: actions.implicitHeight + 1 + 7

                Rectangle {
                    objectName: "ActionRule"
                    width: parent.width
                    height: 1
                    color: Theme.NorvBorderBrush
                }
                Item {
                    id: actions
                    y: 1 + 7
                    width: parent.width
                    implicitHeight: Math.max(leftActions.height, rightActions.height)

                    // Most of a card's buttons are hidden; their captions are laid out once shown
                    // and hold one space meanwhile, as the chips do.
                    Row {
                        id: leftActions
                        objectName: "LeftActions"
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        CardButton {
                            objectName: "PauseButton"
                            styleClasses: ["btnSmTextWarning"]
                            visible: cardState.CanPauseActive
                            command: root.pauseCommand
                            iconName: "Pause"
                            caption: visible ? cardState.PauseLabel : " "
                        }
                        CardButton {
                            objectName: "ResumeButton"
                            styleClasses: ["btnSmTextSuccess"]
                            visible: cardState.CanResumeActive
                            command: root.pauseCommand
                            iconName: "Play"
                            caption: visible ? cardState.ResumeLabel : " "
                        }
                        CardButton {
                            objectName: "StopButton"
                            styleClasses: ["btnSmDanger"]
                            visible: cardState.CanStopActive
                            command: root.stopCommand
                            iconName: "Stop"
                            caption: visible ? cardState.StopLabel : " "
                        }
                        CardButton {
                            objectName: "ResumeParkedButton"
                            styleClasses: ["btnSmTextSuccess"]
                            visible: cardState.CanResumeParked
                            command: root.resumeParkedCommand
                            iconName: "Play"
                            caption: visible ? cardState.ResumeParkedLabel : " "
                        }
                        CardButton {
                            objectName: "EndButton"
                            styleClasses: ["btnSmDanger"]
                            visible: cardState.CanEndAttention
                            command: root.endParkedCommand
                            iconName: "StopCircleOutline"
                            caption: visible ? cardState.EndParkedLabel : " "
                        }
                    }
                    Row {
                        id: rightActions
                        objectName: "RightActions"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        CardButton {
                            objectName: "RestartButton"
                            styleClasses: ["btnPrimarySm"]
                            visible: cardState.CanRestartWithSameConfig
                            command: root.restartCommand
                            iconName: "Refresh"
                            caption: visible ? cardState.RestartSameConfigLabel : " "
                        }
                        CardButton {
                            objectName: "OpenButton"
                            styleClasses: ["ghost"]
                            command: root.openCommand
                            iconName: "ChevronRight"
                            iconAfter: true
                            caption: cardState.OpenLabel
                        }
                    }
                }
            }
        }
    }
}
