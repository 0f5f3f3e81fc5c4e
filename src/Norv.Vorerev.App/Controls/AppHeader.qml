import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The main screen's top bar, 56 high: logo, the four tabs, then help, language, theme and the
// user menu at the right edge. It keeps no state: the active tab, the theme choice and every
// text come from `viewModel` (the shell view model) and its `Settings`, and it changes them only
// by running their commands.
Item {
    id: root

    property var viewModel: null
    readonly property var settings: viewModel ? viewModel.Settings : null
    readonly property alias themeMenu: themeFlyout

    implicitHeight: 56
    implicitWidth: bar.implicitWidth + 28

    function textOf(name) {
        return settings ? settings[name] : ""
    }
    function run(command) {
        if (command && command.CanExecute(undefined))
            command.Execute(undefined)
    }

    RowLayout {
        id: bar
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 14

        // The brand block, with a divider after the logo.
        Item {
            objectName: "BrandBlock"
            implicitWidth: logo.width + 14 + 1
            implicitHeight: 32
            Layout.alignment: Qt.AlignVCenter

            BrandLogo {
                id: logo
                objectName: "HeaderLogo"
                height: 26
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Theme.NorvBorderBrush
            }
        }

        Row {
            objectName: "TabBar"
            spacing: 2
            Layout.alignment: Qt.AlignVCenter

            HeaderTab {
                objectName: "HomeTab"
                text: root.textOf("NavAccounts")
                active: root.viewModel ? root.viewModel.IsHomeVisible === true : false
                onClicked: root.run(root.viewModel ? root.viewModel.SelectHomeCommand : null)
            }
            HeaderTab {
                objectName: "StrategyTab"
                text: root.textOf("NavStrategies")
                active: root.viewModel ? root.viewModel.IsStrategyVisible === true : false
                onClicked: root.run(root.viewModel ? root.viewModel.SelectStrategyCommand : null)
            }
            HeaderTab {
                objectName: "HistoryTab"
                text: root.textOf("NavExecutionLog")
                active: root.viewModel ? root.viewModel.IsHistoryVisible === true : false
                onClicked: root.run(root.viewModel ? root.viewModel.SelectHistoryCommand : null)
            }
            HeaderTab {
                objectName: "MineTab"
                text: root.textOf("NavSettings")
                active: root.viewModel ? root.viewModel.IsMineVisible === true : false
                onClicked: root.run(root.viewModel ? root.viewModel.SelectMineCommand : null)
            }
        }

        Item { Layout.fillWidth: true }

        Row {
            objectName: "ToolGroup"
            spacing: 6
            Layout.alignment: Qt.AlignVCenter

            NorvButton {
                id: helpButton
                objectName: "HelpButton"

                readonly property string toolTip: root.textOf("SupportFeedbackHelpButtonTooltip")

                styleClasses: ["headerIcon"]
                command: root.viewModel ? root.viewModel.OpenSupportFeedbackCommand : null
                anchors.verticalCenter: parent.verticalCenter
                B.ToolTip.text: toolTip
                B.ToolTip.visible: hovered && toolTip !== ""
                B.ToolTip.delay: 500
                contentItem: Item {
                    implicitWidth: 14
                    implicitHeight: 14
                    Glyph { anchors.centerIn: parent; name: "HelpCircleOutline"; size: 14; color: Theme.NorvTextBrush }
                }
            }

            LangPickerPopover {
                objectName: "LanguagePicker"
                anchors.verticalCenter: parent.verticalCenter
                selectedLanguage: root.settings ? root.settings.LanguageCode : null
                headerText: root.textOf("LanguageLabel")
                toolTipText: root.textOf("LanguageLabel")
                englishCommand: root.settings ? root.settings.UseEnglishCommand : null
                chineseCommand: root.settings ? root.settings.UseChineseCommand : null
            }

            NorvButton {
                id: themeButton
                objectName: "ThemeButton"

                readonly property string toolTip: root.textOf("Theme")

                styleClasses: ["headerIcon"]
                anchors.verticalCenter: parent.verticalCenter
                B.ToolTip.text: toolTip
                B.ToolTip.visible: hovered && toolTip !== ""
                B.ToolTip.delay: 500
                onClicked: themeFlyout.opened ? themeFlyout.close() : themeFlyout.open()
                // The moon in every theme.
                contentItem: Item {
                    implicitWidth: 14
                    implicitHeight: 14
                    Glyph { objectName: "ThemeIcon"; anchors.centerIn: parent; name: "WeatherNight"; size: 14; color: Theme.NorvTextBrush }
                }

                B.Popup {
                    id: themeFlyout
                    objectName: "ThemeMenu"

                    x: themeButton.width - width
                    y: themeButton.height + 6
                    focus: false
                    modal: false
                    closePolicy: B.Popup.CloseOnPressOutsideParent | B.Popup.CloseOnEscape
                    padding: 4
                    width: Math.max(180, implicitWidth)

                    background: Rectangle {
                        objectName: "ThemeMenuFrame"
                        color: Theme.NorvPopoverBgBrush
                        border.width: 1
                        border.color: Theme.NorvGlassBorderStrongBrush
                        radius: 12
                    }

                    contentItem: Item {
                        implicitWidth: themeRows.implicitWidth
                        implicitHeight: themeRows.implicitHeight


                        Column {
                            id: themeRows
                            width: parent.width
                            spacing: 0

                            Text {
                                objectName: "ThemeHeader"
                                leftPadding: 10
                                topPadding: 8
                                rightPadding: 10
                                bottomPadding: 6
                                text: root.textOf("Theme")
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                                font.letterSpacing: 0.6
                                color: Theme.NorvMutedBrush
                            }
                            ThemeRow {
                                id: systemRow
                                objectName: "SystemThemeRow"
                                hoverPoint: themeBand.pointerInScene
                                glyph: "MonitorScreenshot"
                                text: root.textOf("ThemeSystem")
                                on: root.settings ? root.settings.IsSystemThemeSelected === true : false
                                onClicked: root.run(root.settings ? root.settings.UseSystemThemeCommand : null)
                            }
                            ThemeRow {
                                id: lightRow
                                objectName: "LightThemeRow"
                                hoverPoint: themeBand.pointerInScene
                                glyph: "WeatherSunny"
                                text: root.textOf("ThemeLight")
                                on: root.settings ? root.settings.IsLightThemeSelected === true : false
                                onClicked: root.run(root.settings ? root.settings.UseLightThemeCommand : null)
                            }
                            ThemeRow {
                                id: darkRow
                                objectName: "DarkThemeRow"
                                hoverPoint: themeBand.pointerInScene
                                glyph: "WeatherNight"
                                text: root.textOf("ThemeDark")
                                on: root.settings ? root.settings.IsDarkThemeSelected === true : false
                                onClicked: root.run(root.settings ? root.settings.UseDarkThemeCommand : null)
                            }
                        }

                        // The frame plus a 24 px band, on top of the rows: leaving it closes the
                        // menu. It is the menu's one hover tracker (a handler over the rows would
                        // keep hover from theirs); the rows read the pointer from it.
                        Item {
                            id: themeBand
                            objectName: "ThemeHoverBand"
                            anchors.fill: parent
                            anchors.margins: -(24 + themeFlyout.padding + 1)
                            // The pointer in scene coordinates while it is within the band, else null.
                            readonly property var pointerInScene: themeHover.hovered
                                ? mapToItem(null, themeHover.point.position.x, themeHover.point.position.y) : null
                            HoverHandler {
                                id: themeHover
                                cursorShape: systemRow.isPointerOver || lightRow.isPointerOver || darkRow.isPointerOver
                                             ? Qt.PointingHandCursor : Qt.ArrowCursor
                                onHoveredChanged: {
                                    if (!hovered && themeFlyout.opened)
                                        themeFlyout.close()
                                }
                            }
                        }
                    }
                }
            }

            WalletButton {
                objectName: "UserMenu"
                anchors.verticalCenter: parent.verticalCenter
                shortAddress: root.viewModel ? root.viewModel.WalletShortAddress : ""
                longAddress: root.viewModel ? root.viewModel.WalletLongAddress : ""
                nanoIdLine: root.viewModel ? root.viewModel.WalletNanoIdLine : ""
                signOutCaption: root.textOf("Logout")
                signOutCommand: root.viewModel ? root.viewModel.LogoutCommand : null
            }
        }
    }

    // A tab: muted text on a clear fill, the text's colour under the pointer, the control fill
    // while active; fill and text change over 180 ms.
    component HeaderTab: T.Button {
        id: tab

        property bool active: false
        readonly property var styleClasses: active ? ["headerNav", "active"] : ["headerNav"]
        property color fill: active ? Theme.NorvControlBgBrush : "#00FFFFFF"
        property color foreground: active || hovered ? Theme.NorvTextBrush : Theme.NorvMutedBrush

        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 12
        rightPadding: 12
        topPadding: 7
        bottomPadding: 7
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
        font.family: ControlFonts.uiFamily
        font.pixelSize: 13
        font.weight: Font.Medium

        Behavior on fill { ColorAnimation { duration: 180; easing.type: Easing.Linear } }
        Behavior on foreground { ColorAnimation { duration: 180; easing.type: Easing.Linear } }

        background: Rectangle {
            objectName: "TabBackground"
            radius: 6
            color: tab.fill
            border.width: 0
        }
        contentItem: Text {
            objectName: "TabLabel"
            text: tab.text
            textFormat: Text.PlainText
            font: tab.font
            color: tab.foreground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A theme menu row: icon, text and, on the chosen row, a check; the chosen row keeps the
    // control fill, also while pressed.
    component ThemeRow: T.Button {
        id: themeRow

        property string glyph: ""
        property bool on: false
        // The pointer in scene coordinates, from the menu's hover tracker; null when away.
        property var hoverPoint: null
        readonly property bool isPointerOver: hoverPoint !== null
            && contains(mapFromItem(null, hoverPoint.x, hoverPoint.y))
        readonly property var styleClasses: on ? ["themeRow", "on"] : ["themeRow"]

        width: parent ? parent.width : implicitWidth
        hoverEnabled: false
        focusPolicy: Qt.NoFocus
        leftPadding: 10
        rightPadding: 10
        topPadding: 8
        bottomPadding: 8
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding

        background: Rectangle {
            objectName: "presenter"
            radius: 6
            border.width: 0
            color: themeRow.on ? Theme.NorvControlBgBrush
                 : themeRow.down ? Theme.NorvControlPressedBrush
                 : themeRow.isPointerOver ? Theme.NorvControlBgBrush
                 : "#00FFFFFF"
        }
        contentItem: RowLayout {
            spacing: 10
            Item {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 16
                Layout.alignment: Qt.AlignVCenter
                Glyph { anchors.centerIn: parent; name: themeRow.glyph; size: 16; color: Theme.NorvMutedBrush }
            }
            Text {
                objectName: "ThemeRowText"
                text: themeRow.text
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Theme.NorvTextBrush
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 12
                Layout.alignment: Qt.AlignVCenter
                Glyph { objectName: "ThemeRowCheck"; anchors.centerIn: parent; visible: themeRow.on; name: "Check"; size: 12; color: Theme.NorvAccentBrush }
            }
        }
    }
}
