import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// One strategy type of the catalogue: logo, name and tagline, a "Coming soon" pill while the
// type is not available, a description of three lines, four facts (legs, horizon, risk tier,
// minimum accounts) and the action button. An available type's button configures an instance
// through `configureCommand` with the entry's Id, while that command can run for it; a type
// that is not available is drawn at 65 % and its disabled button reads "Notify on launch".
// The data context is `row`, a catalogue entry; captions come from `settings`, else the
// fallback settings object.
Item {
    id: root

    property var row: null
    property var settings: null
    property var configureCommand: null

    readonly property var resolvedSettings: settings ? settings : FallbackSettings
    // A catalogue entry carries its Id and whether it is available; anything else counts as none.
    readonly property bool isEntry: row !== null && row !== undefined && typeof row.Id === "string"
                                    && typeof row.Available === "boolean"
    readonly property bool available: isEntry && row.Available
    readonly property string language: resolvedSettings.LanguageCode
    readonly property string horizonText: isEntry ? (language, resolvedSettings.TranslateHorizon(row.Horizon)) : ""
    readonly property string riskTierText: isEntry ? (language, resolvedSettings.TranslateRiskTier(row.RiskTier)) : ""
    readonly property real cardOpacity: isEntry && !row.Available ? 0.65 : 1.0

    implicitWidth: 320
    implicitHeight: frame.implicitHeight

    component FactCell: Column {
        property string caption: ""
        property string value: ""
        spacing: 2
        Text {
            objectName: "Caption"
            width: parent.width
            text: parent.caption
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: ControlFonts.uiFamily
            font.pixelSize: 9
            font.weight: Font.Bold
            color: Theme.NorvMutedBrush
        }
        Text {
            objectName: "Value"
            width: parent.width
            text: parent.value
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: ControlFonts.uiFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.NorvTextBrush
        }
    }

    Rectangle {
        id: frame
        objectName: "CardFrame"
        width: parent.width
        height: parent.height
        implicitHeight: content.implicitHeight + 2 * (14 + border.width)
        radius: 10
        // The glass panel brush is not in the themes, so the card stays clear inside its border.
        color: Theme["NorvGlassPanelBrush"] ?? "transparent"
        border.width: 1
        border.color: Theme.NorvGlassBorderBrush
        opacity: root.cardOpacity

        ColumnLayout {
            id: content
            x: 16 + frame.border.width
            y: 14 + frame.border.width
            width: frame.width - 2 * x
            spacing: 10

            RowLayout {
                objectName: "Head"
                Layout.fillWidth: true
                spacing: 10

                StrategyLogo {
                    objectName: "Logo"
                    Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
                    size: 36
                    iconSize: 18
                    isAvailable: root.available
                    iconKey: root.isEntry ? root.row.IconKey : ""
                }
                Column {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 2
                    Text {
                        objectName: "Name"
                        width: parent.width
                        text: root.isEntry ? root.row.Name : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 14
                        font.weight: Font.Bold
                        color: Theme.NorvTextBrush
                    }
                    Text {
                        objectName: "Tagline"
                        width: parent.width
                        text: root.isEntry ? root.row.Tagline : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 11
                        color: Theme.NorvMutedBrush
                    }
                }
                Pill {
                    objectName: "ComingSoonPill"
                    Layout.alignment: Qt.AlignTop
                    visible: root.isEntry && root.row.IsDisabled === true
                    text: root.resolvedSettings.IxComingSoon
                }
            }

            Text {
                objectName: "Description"
                Layout.fillWidth: true
                // Always three lines of room, so cards of one row line up.
                Layout.minimumHeight: 54
                Layout.maximumHeight: 54
                Layout.preferredHeight: 54
                text: root.isEntry ? root.row.Description : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                lineHeightMode: Text.FixedHeight
                lineHeight: 18
                verticalAlignment: Text.AlignTop
                font.family: ControlFonts.uiFamily
                font.pixelSize: 12
                color: Theme.NorvInk2Brush
            }

            Item {
                objectName: "Facts"
                Layout.fillWidth: true
                implicitHeight: factRow.implicitHeight + 8 + factRule.height

                Rectangle {
                    id: factRule
                    objectName: "FactsRule"
                    width: parent.width
                    height: 1
                    color: Theme.NorvBorderBrush
                }
                Row {
                    id: factRow
                    y: factRule.height + 8
                    width: parent.width
                    readonly property real cellWidth: width / 4

                    FactCell {
                        objectName: "LegsCell"
                        width: factRow.cellWidth
                        caption: root.resolvedSettings.IxLegsLabel
                        value: root.isEntry ? root.row.LegsText : ""
                    }
                    FactCell {
                        objectName: "HorizonCell"
                        width: factRow.cellWidth
                        caption: root.resolvedSettings.IxHorizonLabel
                        value: root.horizonText
                    }
                    FactCell {
                        objectName: "RiskCell"
                        width: factRow.cellWidth
                        caption: root.resolvedSettings.IxRiskLabel
                        value: root.riskTierText
                    }
                    FactCell {
                        objectName: "MinAccountsCell"
                        width: factRow.cellWidth
                        caption: root.resolvedSettings.IxMinAcctsLabel
                        value: root.isEntry ? root.row.MinAccountsText : ""
                    }
                }
            }

            NorvButton {
                id: action
                objectName: "ConfigureButton"
                Layout.fillWidth: true
                styleClasses: ["btnPrimarySm"]
                command: root.configureCommand
                commandParameter: root.isEntry ? root.row.Id : undefined
                enabled: root.available && commandCanExecute

                contentItem: Item {
                    implicitWidth: actionRow.implicitWidth
                    implicitHeight: actionRow.implicitHeight
                    Row {
                        id: actionRow
                        anchors.centerIn: parent
                        spacing: 6
                        NorvText {
                            objectName: "ConfigureLabel"
                            visible: root.available
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.resolvedSettings.CatConfigureLabel
                            font.weight: Font.DemiBold
                        }
                        NorvText {
                            objectName: "NotifyLabel"
                            visible: root.isEntry && root.row.IsDisabled === true
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.resolvedSettings.CatNotifyOnLaunch
                            font.weight: Font.DemiBold
                        }
                        NorvIcon {
                            objectName: "ArrowIcon"
                            visible: root.available
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "ArrowRight"
                            size: 12
                        }
                    }
                }
            }
        }
    }
}
