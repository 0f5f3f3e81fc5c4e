import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A bordered message box tinted by a status kind: icon, optional bold title, body text and an
// optional close button that runs `dismissCommand`. A change of `severity` puts the severity's
// own icon back, replacing one the parent set; an icon given together with the severity when
// the banner is made is kept.
Item {
    id: root

    property int severity: 1
    property string icon: defaultIconFor(severity)
    property var title: null
    property string body: ""
    property bool isDismissible: false
    property var dismissCommand: null
    readonly property bool hasTitle: title !== null && title !== undefined && /\S/.test(String(title))

    QtObject {
        id: internal
        property bool completed: false
    }

    function defaultIconFor(kind) {
        switch (kind) {
        case 2: return "CheckCircleOutline"
        case 3: return "AlertOutline"
        case 4: return "AlertCircleOutline"
        default: return "InformationOutline"
        }
    }
    function has(classes, name) {
        return classes.indexOf(name) >= 0
    }

    onSeverityChanged: {
        if (internal.completed)
            icon = Qt.binding(function() { return root.defaultIconFor(root.severity) })
    }
    Component.onCompleted: internal.completed = true

    implicitWidth: bannerBorder.implicitWidth
    implicitHeight: bannerBorder.implicitHeight

    Rectangle {
        id: bannerBorder
        objectName: "BannerBorder"

        property var styleClasses: StatusKindClasses.apply(["norvInfoBanner"], root.severity)

        anchors.fill: parent
        implicitWidth: content.implicitWidth + 2 * (14 + border.width)
        implicitHeight: content.implicitHeight + 2 * (10 + border.width)
        border.width: 1
        radius: Theme.NorvRadiusM
        color: root.has(styleClasses, "norvDanger") ? Theme.NorvDangerSoftBrush
             : root.has(styleClasses, "norvWarning") ? Theme.NorvWarningSoftBrush
             : root.has(styleClasses, "norvSuccess") ? Theme.NorvAccentSoftBrush
             : Theme.NorvBlueSoftBrush
        border.color: root.has(styleClasses, "norvDanger") ? Theme.NorvDangerBrush
                    : root.has(styleClasses, "norvWarning") ? Theme.NorvWarningBrush
                    : root.has(styleClasses, "norvSuccess") ? Theme.NorvAccentBrush
                    : Theme.NorvBlueBrush

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 14 + bannerBorder.border.width
            anchors.rightMargin: 14 + bannerBorder.border.width
            anchors.topMargin: 10 + bannerBorder.border.width
            anchors.bottomMargin: 10 + bannerBorder.border.width
            spacing: 12

            Glyph {
                id: bannerIcon
                objectName: "BannerIcon"

                property var styleClasses: StatusKindClasses.apply(
                    root.hasTitle ? ["norvInfoBannerIcon", "alignTop"] : ["norvInfoBannerIcon"], root.severity)

                name: root.icon
                size: 20
                color: root.has(styleClasses, "norvDanger") ? Theme.NorvDangerBrush
                     : root.has(styleClasses, "norvWarning") ? Theme.NorvWarningBrush
                     : root.has(styleClasses, "norvSuccess") ? Theme.NorvAccentStrongBrush
                     : Theme.NorvBlueBrush
                Layout.alignment: root.has(styleClasses, "alignTop") ? Qt.AlignTop : Qt.AlignVCenter
            }

            ColumnLayout {
                id: bodyStack
                objectName: "BannerBody"

                property var styleClasses: root.hasTitle ? ["norvInfoBannerBody", "alignTop"] : ["norvInfoBannerBody"]

                spacing: 2
                Layout.fillWidth: true
                Layout.alignment: root.has(styleClasses, "alignTop") ? Qt.AlignTop : Qt.AlignVCenter

                Text {
                    objectName: "BannerTitle"
                    visible: root.hasTitle
                    text: root.hasTitle ? String(root.title) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: Theme.NorvFontSizeBody
                    font.weight: Font.DemiBold
                    color: Theme.NorvTextBrush
                    Layout.fillWidth: true
                }

                Text {
                    objectName: "BannerBodyText"
                    text: root.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: Theme.NorvFontSizeBody
                    color: Theme.NorvTextBrush
                    Layout.fillWidth: true
                }
            }

            NorvButton {
                id: closeButton
                objectName: "BannerClose"

                styleClasses: root.hasTitle ? ["icon", "alignTop"] : ["icon"]
                visible: root.isDismissible
                command: root.dismissCommand
                Layout.alignment: styleClasses.indexOf("alignTop") >= 0 ? Qt.AlignTop : Qt.AlignVCenter

                contentItem: Item {
                    implicitWidth: 16
                    implicitHeight: 16
                    Glyph {
                        anchors.centerIn: parent
                        name: "Close"
                        size: 16
                        color: Theme.NorvMutedBrush
                    }
                }
            }
        }
    }
}
