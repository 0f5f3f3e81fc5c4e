import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The wizard's last-step summary of the whole hedging configuration: title, the hedge pair,
// the strategy, advanced and event-driven settings, the start checks and the audit lines, one
// band below the other. The data context is `viewModel`, the wizard; the captions come only
// from its settings, so without a wizard every text is empty. Leg C and its band show while
// leg C is used, the start checks while there are any; a hidden band takes no space.
Item {
    id: root
    objectName: "Root"

    property var viewModel: null

    readonly property alias cardModel: card
    readonly property var texts: card.hasWizard && root.viewModel.Settings ? root.viewModel.Settings : null

    function caption(name) { return root.texts ? root.texts[name] : "" }
    function tintOf(text) { return text === "" ? "#00000000" : text }

    implicitWidth: 720
    implicitHeight: frame.implicitHeight

    ReviewCardModel {
        id: card
        viewModel: root.viewModel
    }

    // A band: padding 18, 14, 18, 14 and a rule along its bottom edge.
    component Band: Rectangle {
        id: band
        property bool hasRule: true
        property color ruleColor: Theme.NorvBorderBrush
        default property alias content: inner.data

        width: parent ? parent.width : 0
        height: inner.height + 28 + (hasRule ? 1 : 0)
        color: "transparent"

        Item {
            id: inner
            x: 18
            y: 14
            width: Math.max(0, band.width - 36)
            height: childrenRect.height
        }
        Rectangle {
            objectName: "BandRule"
            visible: band.hasRule
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: band.ruleColor
        }
    }

    component Heading: Text {
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 9
        font.weight: Font.Bold
        font.letterSpacing: 2
        color: Theme.NorvMutedBrush
    }

    // One slot of a key/value grid: all slots of a grid are equally wide and high; the cell
    // keeps 8 to its right and below, except in the last column and the last row. A value
    // wraps rather than lose its end, and the grid's slots grow with the tallest.
    component KvSlot: Item {
        id: slot
        property int column: 0
        property int row: 0
        property int columns: 1
        property int rows: 1
        property alias label: cell.label
        property alias value: cell.value
        readonly property bool lastColumn: column === columns - 1
        readonly property bool lastRow: row === rows - 1

        implicitHeight: cell.implicitHeight + (lastRow ? 0 : 8)
        width: parent ? parent.width / columns : 0
        height: parent ? parent.slotHeight : implicitHeight

        KvCell {
            id: cell
            wrapsValue: true
            width: Math.max(0, slot.width - (slot.lastColumn ? 0 : 8))
            height: Math.max(0, slot.height - (slot.lastRow ? 0 : 8))
        }
    }

    component KvGrid: Grid {
        id: grid
        readonly property real slotHeight: {
            let h = 0
            for (let i = 0; i < children.length; ++i)
                h = Math.max(h, children[i].implicitHeight)
            return h
        }
        width: parent ? parent.width : 0
        spacing: 0
    }

    // A leg: letter badge, account chip taking the remaining width, symbol and lot, and an
    // optional fourth item.
    component LegCard: Rectangle {
        id: leg
        property string letter: ""
        property color badgeColor: Theme.NorvAccentBrush
        property string broker: ""
        property string initial: ""
        property string tint: ""
        property string subtitle: ""
        property string symLot: ""
        property Item fourth: null

        readonly property real autoWidth: 24 + symLotText.implicitWidth + 8 + (fourthHolder.visible ? fourthHolder.width : 0)
        readonly property int columnCount: fourthHolder.visible ? 4 : 3

        radius: 8
        color: Theme.NorvWorkspaceBgBrush
        border.width: 1
        border.color: Theme.NorvBorderBrush
        implicitHeight: content.height + 2 * (10 + border.width)

        Item {
            id: content
            x: 12 + leg.border.width
            y: 10 + leg.border.width
            width: Math.max(0, leg.width - 2 * x)
            height: Math.max(24, chip.implicitHeight, symLotText.implicitHeight, fourthHolder.height)

            Rectangle {
                objectName: "LetterBadge"
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                radius: 6
                color: leg.badgeColor
                Text {
                    objectName: "LetterText"
                    anchors.centerIn: parent
                    text: leg.letter
                    textFormat: Text.PlainText
                    // Fixed white on every tone and in both themes.
                    color: "#FFFFFFFF"
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 11
                    font.weight: Font.ExtraBold
                }
            }
            AccountChip {
                id: chip
                objectName: "Chip"
                x: 24 + 10
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, content.width - leg.autoWidth - 10 * (leg.columnCount - 1))
                broker: leg.broker
                initial: leg.initial
                tint: root.tintOf(leg.tint)
                accountNumber: leg.subtitle
            }
            Text {
                id: symLotText
                objectName: "SymLot"
                x: chip.x + chip.width + 10 + 8
                anchors.verticalCenter: parent.verticalCenter
                text: leg.symLot
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 11
                color: Theme.NorvMutedBrush
            }
            SlotHolder {
                id: fourthHolder
                objectName: "Fourth"
                x: symLotText.x + symLotText.implicitWidth + 10
                anchors.verticalCenter: parent.verticalCenter
                item: leg.fourth
            }
        }
    }

    Rectangle {
        id: frame
        objectName: "Frame"
        width: parent.width
        implicitHeight: bands.height + 2 * border.width
        height: implicitHeight
        radius: 10
        color: Theme.NorvGlassPanelBgBrush
        border.width: 1
        border.color: Theme.NorvGlassBorderBrush
        clip: true

        Column {
            id: bands
            objectName: "Bands"
            x: frame.border.width
            y: frame.border.width
            width: Math.max(0, frame.width - 2 * frame.border.width)
            spacing: 0

            Band {
                objectName: "TitleBand"
                Item {
                    width: parent.width
                    height: Math.max(32, titleTexts.height, waitingBadge.implicitHeight)

                    Rectangle {
                        objectName: "IconTile"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        radius: 8
                        color: Theme.NorvWorkspaceBgBrush
                        border.width: 1
                        border.color: Theme.NorvBorderBrush
                        Glyph {
                            objectName: "TitleIcon"
                            anchors.centerIn: parent
                            name: "LayersOutline"
                            size: 16
                            color: Theme.NorvInk2Brush
                        }
                    }
                    Column {
                        id: titleTexts
                        x: 32 + 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, parent.width - x - 12 - waitingBadge.width)
                        spacing: 2
                        Text {
                            objectName: "TitleText"
                            width: parent.width
                            text: card.RcTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 15
                            font.weight: Font.Bold
                            color: Theme.NorvTextBrush
                        }
                        Text {
                            objectName: "PendingIdText"
                            width: parent.width
                            text: root.caption("RvPendingInstanceId")
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 11
                            color: Theme.NorvMutedBrush
                        }
                    }
                    BadgePill {
                        id: waitingBadge
                        objectName: "WaitingBadge"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: implicitWidth
                        kind: 5
                        text: root.caption("RvWillArmAsWaiting")
                    }
                }
            }

            Band {
                objectName: "HedgePairBand"
                Column {
                    width: parent.width
                    spacing: 10
                    Heading {
                        objectName: "HedgePairHeading"
                        text: root.caption("RvHedgePairLabel")
                    }
                    Item {
                        id: pair
                        width: parent.width
                        height: Math.max(legA.implicitHeight, legB.implicitHeight, 14)
                        readonly property real legWidth: Math.max(0, (width - 22 - 2 * 12) / 2)

                        LegCard {
                            id: legA
                            objectName: "LegCardA"
                            anchors.verticalCenter: parent.verticalCenter
                            width: pair.legWidth
                            height: implicitHeight
                            letter: "A"
                            badgeColor: Theme.NorvAccentBrush
                            broker: card.LegABroker
                            initial: card.LegAInitial
                            tint: card.LegATint
                            subtitle: card.LegASubtitle
                            symLot: card.LegASymLot
                        }
                        Item {
                            objectName: "PairArrow"
                            x: pair.legWidth + 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 14
                            // The arrows' outline spans 22 of the set's 24-unit box.
                            Glyph {
                                anchors.centerIn: parent
                                name: "ArrowLeftRight"
                                size: 24
                                color: Theme.NorvMutedBrush
                            }
                        }
                        LegCard {
                            id: legB
                            objectName: "LegCardB"
                            x: pair.legWidth + 22 + 2 * 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: pair.legWidth
                            height: implicitHeight
                            letter: "B"
                            badgeColor: Theme.NorvBlueBrush
                            broker: card.LegBBroker
                            initial: card.LegBInitial
                            tint: card.LegBTint
                            subtitle: card.LegBSubtitle
                            symLot: card.LegBSymLot
                        }
                    }
                    LegCard {
                        objectName: "LegCardC"
                        visible: card.HasLegC
                        width: parent.width
                        height: implicitHeight
                        letter: "C"
                        badgeColor: Theme.NorvAmberBrush
                        // Amber at half opacity in both themes.
                        border.color: "#80D28E2D"
                        broker: card.LegCBroker
                        initial: card.LegCInitial
                        tint: card.LegCTint
                        subtitle: card.LegCSubtitle
                        symLot: card.LegCSymLot
                        fourth: Pill {
                            objectName: "EventPill"
                            text: root.caption("RvBackupChip")
                        }
                    }
                }
            }

            Band {
                objectName: "StrategyBand"
                Column {
                    width: parent.width
                    spacing: 10
                    Heading {
                        objectName: "StrategyHeading"
                        text: root.caption("RvStrategyHeader")
                    }
                    KvGrid {
                        objectName: "StrategyGrid"
                        columns: 3
                        KvSlot { objectName: "ProductCell"; columns: 3; rows: 4; column: 0; row: 0
                                 label: root.caption("RvProductLabel"); value: card.ProductText }
                        KvSlot { objectName: "DirectionCell"; columns: 3; rows: 4; column: 1; row: 0
                                 label: root.caption("RvDirectionLabel"); value: card.DirectionText }
                        KvSlot { objectName: "ExecutionsCell"; columns: 3; rows: 4; column: 2; row: 0
                                 label: root.caption("RvExecutionsLabel"); value: card.ExecutionsText }
                        KvSlot { objectName: "EntryBandCell"; columns: 3; rows: 4; column: 0; row: 1
                                 label: root.caption("RvEntryBandLabel"); value: card.EntryBandText }
                        KvSlot { objectName: "EntryQualityFloorCell"; columns: 3; rows: 4; column: 1; row: 1
                                 label: root.caption("RvEntryQualityFloorLabel"); value: card.EntryQualityFloorText }
                        KvSlot { objectName: "ExitPolicyCell"; columns: 3; rows: 4; column: 2; row: 1
                                 label: root.caption("RvExitPolicyLabel"); value: card.ExitPolicyText }
                        KvSlot { objectName: "SurvivorCell"; columns: 3; rows: 4; column: 0; row: 2
                                 label: root.caption("RvSurvivorLabel"); value: card.SurvivorText }
                        KvSlot { objectName: "AllowedHoursCell"; columns: 3; rows: 4; column: 1; row: 2
                                 label: root.caption("RvAllowedHoursLabel"); value: card.AllowedHoursText }
                        KvSlot { objectName: "OpenFailureProtectionCell"; columns: 3; rows: 4; column: 2; row: 2
                                 label: root.caption("RvOpenFailureProtectionLabel"); value: card.OpenFailureProtectionText }
                        // What decides how a set closes beside the exit policy.
                        KvSlot { objectName: "CloseOrdersCell"; columns: 3; rows: 4; column: 0; row: 3
                                 label: root.caption("RvCloseOrdersLabel"); value: card.CloseOrdersText }
                        KvSlot { objectName: "CloseFailureProtectionCell"; columns: 3; rows: 4; column: 1; row: 3
                                 label: root.caption("RvCloseFailureProtectionLabel"); value: card.CloseFailureProtectionText }
                    }
                }
            }

            Band {
                objectName: "AdvancedBand"
                Column {
                    width: parent.width
                    spacing: 10
                    Heading {
                        objectName: "AdvancedHeading"
                        text: root.caption("RvAdvancedHeader")
                    }
                    KvGrid {
                        objectName: "AdvancedGrid"
                        columns: 3
                        KvSlot { objectName: "MaxQuoteAgeCell"; columns: 3; rows: 2; column: 0; row: 0
                                 label: root.caption("RvMaxQuoteAgeLabel"); value: card.MaxQuoteAgeText }
                        KvSlot { objectName: "MaxSpreadCell"; columns: 3; rows: 2; column: 1; row: 0
                                 label: root.caption("RvMaxSpreadLabel"); value: card.MaxSpreadText }
                        KvSlot { objectName: "EntryQualityProtectionCell"; columns: 3; rows: 2; column: 2; row: 0
                                 label: root.caption("RvEntryQualityProtectionLabel"); value: card.EntryQualityProtectionText }
                        // The rest of what decides when a set opens: the quote-time and jump guards
                        // and whether entries are automatic.
                        KvSlot { objectName: "MaxQuoteTimeDiffCell"; columns: 3; rows: 2; column: 0; row: 1
                                 label: root.caption("WzMaxQuoteTimeDiffLabel"); value: card.MaxQuoteTimeDiffText }
                        KvSlot { objectName: "BasisJumpCell"; columns: 3; rows: 2; column: 1; row: 1
                                 label: root.caption("WzMaxBasisJumpLabel"); value: card.BasisJumpText }
                        KvSlot { objectName: "EntryModeCell"; columns: 3; rows: 2; column: 2; row: 1
                                 label: root.caption("WzEntryModeLabel"); value: card.EntryModeText }
                    }
                }
            }

            Band {
                objectName: "BackupBand"
                visible: card.HasLegC
                Column {
                    width: parent.width
                    spacing: 10
                    Heading {
                        objectName: "BackupHeading"
                        text: root.caption("RvBackupCHeader")
                    }
                    KvGrid {
                        objectName: "BackupGrid"
                        columns: 2
                        KvSlot { objectName: "BackupTriggersCell"; columns: 2; rows: 2; column: 0; row: 0
                                 label: root.caption("RvBackupTriggersLabel"); value: card.BackupTriggersText }
                        KvSlot { objectName: "BackupDirectionCell"; columns: 2; rows: 2; column: 1; row: 0
                                 label: root.caption("RvBackupDirectionLabel"); value: card.BackupDirectionText }
                        KvSlot { objectName: "BackupTpCell"; columns: 2; rows: 2; column: 0; row: 1
                                 label: root.caption("RvBackupTpLabel"); value: card.BackupTpText }
                        KvSlot { objectName: "BackupSlCell"; columns: 2; rows: 2; column: 1; row: 1
                                 label: root.caption("RvBackupSlLabel"); value: card.BackupSlText }
                    }
                }
            }

            Band {
                objectName: "ChecksBand"
                visible: card.HasReviewBlockingIssues
                color: Theme.NorvDangerSoftBrush
                ruleColor: Theme.NorvDangerBrush
                Column {
                    width: parent.width
                    spacing: 10
                    Heading {
                        objectName: "ChecksHeading"
                        text: root.caption("RvValidationHeader")
                        color: Theme.NorvDangerBrush
                    }
                    Column {
                        objectName: "CheckRows"
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: card.ReviewBlockingLines
                            delegate: Row {
                                id: checkRow
                                objectName: "CheckRow"
                                required property string modelData
                                width: parent ? parent.width : 0
                                spacing: 8
                                Glyph {
                                    objectName: "CheckIcon"
                                    name: "AlertCircleOutline"
                                    size: 14
                                    color: Theme.NorvDangerBrush
                                }
                                Text {
                                    objectName: "CheckText"
                                    width: Math.max(0, checkRow.width - 14 - checkRow.spacing)
                                    text: checkRow.modelData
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
            }

            Band {
                objectName: "AuditBand"
                hasRule: false
                color: Theme.NorvAccentSoftBrush
                Column {
                    width: parent.width
                    spacing: 10
                    Heading {
                        objectName: "AuditHeading"
                        text: root.caption("RvAuditHeader")
                        color: Theme.NorvAccentBrush
                    }
                    AuditList {
                        objectName: "AuditList"
                        width: parent.width
                        lines: card.AuditLines
                    }
                }
            }
        }
    }
}
