// The status and display controls: every badge kind, every banner severity (with and without
// a title, with a close button), the five display primitives and every glyph of the table.
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

Rectangle {
    id: page
    width: 1100
    // Fixed, so the four variants share one window size whatever the texts' lengths.
    height: 800
    color: Theme.NorvAppBgBrush

    readonly property var badgeKeys: ["", "ExecLogSetStatusRunning", "ExecLogSetStatusCompleted",
        "ExecLogSetStatusPartial", "ExecLogSetStatusFailed", "IxFilterWaiting", "IxFilterHedging", "IxFilterEnded",
        "ExecLogOrderStatusFilled", "ExecLogOrderStatusPending", "ExecLogOrderStatusCanceled",
        "ExecLogOrderStatusRejected", ""]
    readonly property var glyphNames: ["ChevronDown", "ChevronUp", "Magnify", "Check", "InformationOutline",
        "CheckCircleOutline", "AlertOutline", "AlertCircleOutline", "Close", "LinkOff", "LinkPlus",
        "TrashCanOutline", "Plus", "HelpCircleOutline", "WeatherNight", "WeatherSunny", "MonitorScreenshot",
        "EyeCircleOutline", "EyeClosed", "LanConnect", "ProgressClock", "Web", "ExitToApp", "Logout"]

    // Reading LanguageCode ties a binding that calls Translate to the language.
    function tr(key) {
        return AppSettings.LanguageCode ? AppSettings.Translate(key) : key
    }
    function caption(kind) {
        const key = badgeKeys[kind]
        return key ? page.tr(key) : (kind === 0 ? "—" : "KIND " + kind)
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: page.width - 48
        spacing: 18

        Text {
            text: "BadgePill · InfoBanner · Pill · PulseDot · KbdHint · PanelHeader · FormParam · Glyph  —  "
                  + AppSettings.LanguageLabel + " · " + (Theme.IsDark ? "Dark" : "Light")
            color: Theme.NorvTextBrush
            font.pixelSize: Theme.NorvFontSizeTitle
            font.weight: Font.DemiBold
        }

        Flow {
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: 13
                BadgePill { kind: index; text: page.caption(index) }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 16
            rowSpacing: 12
            Repeater {
                model: [0, 1, 2, 3, 4]
                InfoBanner {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    severity: modelData
                    title: modelData % 2 === 0 ? page.tr("SaveAccountFailed") : "   "
                    body: page.tr("ConnectionSucceeded") + " — " + page.tr("BoundAccountsTitle")
                          + ". " + page.tr("SearchAccountPlaceholder") + " " + page.tr("SaveAccountFailed")
                    isDismissible: modelData !== 1
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight
            color: Theme.NorvGlassPanelBgBrush
            radius: 10
            PanelHeader {
                id: header
                width: parent.width
                title: AppSettings.BoundAccountsTitle
                trailing: Pill { text: "5"; leading: PulseDot {} }
                actions: Row {
                    spacing: 6
                    KbdHint { text: "Ctrl" }
                    KbdHint { text: "K" }
                }
            }
        }

        RowLayout {
            spacing: 16
            Pill { text: AppSettings.FilterAll }
            Pill { text: "MT4"; leading: Glyph { name: "LanConnect"; size: 12; color: Theme.NorvAccentBrush } }
            PulseDot {}
            KbdHint { text: "Esc" }
            PanelHeader { title: AppSettings.Platform }
        }

        RowLayout {
            spacing: 16
            FormParam {
                Layout.preferredWidth: 300
                label: AppSettings.Login.toUpperCase()
                unit: "pts"
                hint: AppSettings.SearchAccountPlaceholder
                fieldContent: Rectangle {
                    width: 270
                    height: 30
                    radius: 6
                    color: Theme.NorvPanelAltBgBrush
                    border.color: Theme.NorvBorderBrush
                }
            }
            FormParam {
                Layout.preferredWidth: 300
                label: AppSettings.Server.toUpperCase()
                fieldContent: Rectangle {
                    width: 270
                    height: 30
                    radius: 6
                    color: Theme.NorvPanelAltBgBrush
                    border.color: Theme.NorvBorderBrush
                }
            }
        }

        Flow {
            Layout.fillWidth: true
            spacing: 14
            Repeater {
                model: page.glyphNames
                Column {
                    spacing: 2
                    width: 96
                    Glyph { anchors.horizontalCenter: parent.horizontalCenter; name: modelData; size: 24 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        color: Theme.NorvMutedBrush
                        font.pixelSize: 9
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
}
