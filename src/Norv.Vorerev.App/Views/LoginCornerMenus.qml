import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation

// The language and theme menus in the corner of the start-up and sign-in screens. Each entry
// runs the settings object's own command.
RowLayout {
    id: root

    property QtObject settings: null
    property string languageName: ""
    property string languageTooltip: ""
    property string themeTooltip: ""

    spacing: 8

    NorvButton {
        id: languageButton
        objectName: "LanguageButton"
        styleClasses: ["loginCtrl"]
        Accessible.name: root.languageTooltip
        onClicked: languageMenu.open()
        contentItem: RowLayout {
            spacing: 6
            NorvIcon { icon: "globe"; size: 16 }
            NorvText { objectName: "LanguageName"; text: root.languageName }
        }

        NorvFlyoutFrame {
            id: languageMenu
            objectName: "LanguageMenu"
            y: languageButton.height + 6
            padding: 4
            contentItem: ColumnLayout {
                spacing: 2
                NorvButton {
                    objectName: "UseEnglish"
                    Layout.fillWidth: true
                    styleClasses: ["loginCtrl"]
                    text: "English"
                    command: root.settings ? root.settings.UseEnglishCommand : null
                    onClicked: languageMenu.close()
                }
                NorvButton {
                    objectName: "UseChinese"
                    Layout.fillWidth: true
                    styleClasses: ["loginCtrl"]
                    text: "简体中文"
                    command: root.settings ? root.settings.UseChineseCommand : null
                    onClicked: languageMenu.close()
                }
            }
        }
    }

    NorvButton {
        id: themeButton
        objectName: "ThemeButton"
        styleClasses: ["loginCtrl", "loginCtrlIcon"]
        Accessible.name: root.themeTooltip
        onClicked: themeMenu.open()
        contentItem: Item {
            implicitWidth: 16
            implicitHeight: 16
            NorvIcon { anchors.centerIn: parent; icon: Theme.IsDark ? "moon" : "sun"; size: 16 }
        }

        NorvFlyoutFrame {
            id: themeMenu
            objectName: "ThemeMenu"
            x: themeButton.width - width
            y: themeButton.height + 6
            padding: 4
            contentItem: ColumnLayout {
                spacing: 2
                NorvButton {
                    objectName: "UseSystemTheme"
                    Layout.fillWidth: true
                    styleClasses: ["loginCtrl"]
                    text: root.settings ? root.settings.ThemeSystem : ""
                    command: root.settings ? root.settings.UseSystemThemeCommand : null
                    onClicked: themeMenu.close()
                }
                NorvButton {
                    objectName: "UseLightTheme"
                    Layout.fillWidth: true
                    styleClasses: ["loginCtrl"]
                    text: root.settings ? root.settings.ThemeLight : ""
                    command: root.settings ? root.settings.UseLightThemeCommand : null
                    onClicked: themeMenu.close()
                }
                NorvButton {
                    objectName: "UseDarkTheme"
                    Layout.fillWidth: true
                    styleClasses: ["loginCtrl"]
                    text: root.settings ? root.settings.ThemeDark : ""
                    command: root.settings ? root.settings.UseDarkThemeCommand : null
                    onClicked: themeMenu.close()
                }
            }
        }
    }
}
