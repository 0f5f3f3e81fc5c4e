import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Controls.Basic as B
import Qt5Compat.GraphicalEffects
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The header's language switch: a globe button that opens a small menu with one row per
// interface language. The control keeps no language of its own; the row of `selectedLanguage`
// ("en" or "zh" exactly) is highlighted and ticked. A press on a row runs the host's command
// for it when the command can run, and leaves the menu open. The menu takes no focus and
// closes on a press outside it or when the pointer moves 24 px beyond it.
Item {
    id: root

    property var selectedLanguage: "en"
    property var englishCommand: null
    property var chineseCommand: null
    property string headerText: "Language"
    property string toolTipText: "Language"
    readonly property bool isEnglishSelected: root.selectedLanguage === "en"
    readonly property bool isChineseSelected: root.selectedLanguage === "zh"
    readonly property alias popup: flyout

    implicitWidth: trigger.implicitWidth
    implicitHeight: trigger.implicitHeight

    function runRow(command) {
        if (command && command.CanExecute(undefined))
            command.Execute(undefined)
    }
    function has(classes, name) {
        return classes.indexOf(name) >= 0
    }

    NorvButton {
        id: trigger
        objectName: "LangTrigger"

        readonly property string toolTip: root.toolTipText

        anchors.fill: parent
        styleClasses: ["headerIcon"]
        B.ToolTip.text: toolTip
        B.ToolTip.visible: hovered && toolTip !== ""
        B.ToolTip.delay: 500
        onClicked: flyout.opened ? flyout.close() : flyout.open()

        contentItem: Item {
            implicitWidth: 14
            implicitHeight: 14
            Glyph {
                anchors.centerIn: parent
                name: "Web"
                size: 14
                color: Theme.NorvTextBrush
            }
        }
    }

    B.Popup {
        id: flyout
        objectName: "LangFlyout"

        parent: trigger
        x: trigger.width - width
        y: trigger.height + 6
        focus: false
        modal: false
        closePolicy: B.Popup.CloseOnPressOutsideParent | B.Popup.CloseOnEscape
        padding: 4
        width: Math.max(196, implicitWidth)

        background: Rectangle {
            objectName: "LangFlyoutFrame"
            color: Theme.NorvPopoverBgBrush
            border.width: 1
            border.color: Theme.NorvGlassBorderStrongBrush
            radius: 12
        }

        contentItem: Item {
            implicitWidth: rows.implicitWidth
            implicitHeight: rows.implicitHeight


            Column {
                id: rows
                width: parent.width
                spacing: 0

                Text {
                    objectName: "LangHeader"
                    leftPadding: 10
                    topPadding: 8
                    rightPadding: 10
                    bottomPadding: 6
                    text: root.headerText
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.6
                    color: Theme.NorvMutedBrush
                }

                LangRow {
                    id: englishRow
                    objectName: "EnglishRow"
                    hoverPoint: hoverBand.pointerInScene
                    selected: root.isEnglishSelected
                    command: root.englishCommand
                    languageName: "English"
                    code: "EN"
                    flag: englishFlag
                }
                LangRow {
                    id: chineseRow
                    objectName: "ChineseRow"
                    hoverPoint: hoverBand.pointerInScene
                    selected: root.isChineseSelected
                    command: root.chineseCommand
                    languageName: "中文"
                    code: "ZH"
                    flag: chineseFlag
                }
            }

            // The frame plus a 24 px band, on top of the rows: leaving it closes the
            // menu. It is the menu's one hover tracker (a handler over the rows would keep
            // hover from theirs); the rows read the pointer from it.
            Item {
                id: hoverBand
                objectName: "LangHoverBand"
                anchors.fill: parent
                anchors.margins: -(24 + flyout.padding + 1)
                // The pointer in scene coordinates while it is within the band, else null.
                readonly property var pointerInScene: band.hovered
                    ? mapToItem(null, band.point.position.x, band.point.position.y) : null
                HoverHandler {
                    id: band
                    cursorShape: englishRow.isPointerOver || chineseRow.isPointerOver
                                 ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onHoveredChanged: {
                        if (!hovered && flyout.opened)
                            flyout.close()
                    }
                }
            }
        }
    }

    component LangRow: Rectangle {
        id: row

        property bool selected: false
        property var command: null
        property string languageName: ""
        property string code: ""
        property Component flag: null
        // The pointer in scene coordinates, from the menu's hover tracker; null when away.
        property var hoverPoint: null
        readonly property bool isPointerOver: hoverPoint !== null
            && contains(mapFromItem(null, hoverPoint.x, hoverPoint.y))
        property var styleClasses: selected ? ["langRow", "on"] : ["langRow"]

        width: parent ? parent.width : implicitWidth
        implicitWidth: cells.implicitWidth + 20
        implicitHeight: cells.implicitHeight + 16
        radius: 6
        // Later rows win: `on`, then pointer over, then the plain row.
        color: styleClasses.indexOf("on") >= 0 ? Theme.NorvControlBgBrush
             : isPointerOver ? Theme.NorvControlBgBrush
             : "#00FFFFFF"

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onPressed: (mouse) => {
                if (row.command && row.command.CanExecute(undefined))
                    row.command.Execute(undefined)
                mouse.accepted = false
            }
        }

        RowLayout {
            id: cells
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 10

            Loader {
                objectName: "Flag"
                sourceComponent: row.flag
                Layout.preferredWidth: 22
                Layout.preferredHeight: 14
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                objectName: "LanguageName"
                text: row.languageName
                font.family: ControlFonts.uiFamily
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Theme.NorvTextBrush
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                objectName: "LanguageCode"
                text: row.code
                font.family: ControlFonts.monoFamily
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 0.4
                color: Theme.NorvMutedBrush
                Layout.alignment: Qt.AlignVCenter
            }
            Item {
                Layout.preferredWidth: 14
                Layout.preferredHeight: 12
                Layout.alignment: Qt.AlignVCenter
                Glyph {
                    objectName: "Tick"
                    anchors.centerIn: parent
                    visible: row.selected
                    name: "Check"
                    size: 12
                    color: Theme.NorvAccentBrush
                }
            }
        }
    }

    // A flag box 22 by 14 with corners of radius 2, its drawing stretched to fill it.
    component FlagBox: Item {
        id: box

        property color background: "transparent"
        property real canvasWidth: 1
        property real canvasHeight: 1
        default property alias drawing: canvas.data

        width: 22
        height: 14
        clip: true
        layer.enabled: true
        layer.samples: 4
        layer.effect: OpacityMask { maskSource: corners }

        Rectangle {
            id: corners
            anchors.fill: parent
            radius: 2
            visible: false
        }
        Rectangle {
            anchors.fill: parent
            color: box.background
        }
        Item {
            id: canvas
            width: box.canvasWidth
            height: box.canvasHeight
            transform: Scale { xScale: box.width / box.canvasWidth; yScale: box.height / box.canvasHeight }
        }
    }

    Component {
        id: englishFlag
        FlagBox {
            objectName: "EnglishFlag"
            background: "#012169"
            canvasWidth: 60
            canvasHeight: 30

            ShapeHost {
                sourceComponent: Shape {
                    ShapePath {
                        strokeColor: "white"
                        strokeWidth: 6
                        fillColor: "transparent"
                        PathSvg { path: "M0,0 L60,30 M60,0 L0,30" }
                    }
                }
            }
            // The red diagonals show only in the rectangles 0,0,30,15 and 30,15,30,15.
            Item {
                x: 0; y: 0; width: 30; height: 15
                clip: true
                ShapeHost {
                    sourceComponent: Shape {
                        ShapePath {
                            strokeColor: "#C8102E"
                            strokeWidth: 4
                            fillColor: "transparent"
                            PathSvg { path: "M0,0 L60,30 M60,0 L0,30" }
                        }
                    }
                }
            }
            Item {
                x: 30; y: 15; width: 30; height: 15
                clip: true
                ShapeHost {
                    x: -30; y: -15
                    sourceComponent: Shape {
                        ShapePath {
                            strokeColor: "#C8102E"
                            strokeWidth: 4
                            fillColor: "transparent"
                            PathSvg { path: "M0,0 L60,30 M60,0 L0,30" }
                        }
                    }
                }
            }
            ShapeHost {
                sourceComponent: Shape {
                    ShapePath {
                        strokeColor: "white"
                        strokeWidth: 10
                        fillColor: "transparent"
                        capStyle: ShapePath.FlatCap
                        PathSvg { path: "M30,0 V30 M0,15 H60" }
                    }
                    ShapePath {
                        strokeColor: "#C8102E"
                        strokeWidth: 6
                        fillColor: "transparent"
                        capStyle: ShapePath.FlatCap
                        PathSvg { path: "M30,0 V30 M0,15 H60" }
                    }
                }
            }
        }
    }

    Component {
        id: chineseFlag
        FlagBox {
            objectName: "ChineseFlag"
            background: "#EE1C25"
            canvasWidth: 30
            canvasHeight: 20

            ShapeHost {
                sourceComponent: Shape {
                    ShapePath {
                        strokeWidth: -1
                        fillColor: "#FFFF00"
                        PathSvg { path: "M5,3 L5.9,5.6 L8.6,5.6 L6.4,7.2 L7.3,9.8 L5,8.2 L2.7,9.8 L3.6,7.2 L1.4,5.6 L4.1,5.6 Z" }
                    }
                    ShapePath {
                        strokeWidth: -1
                        fillColor: "#FFFF00"
                        PathSvg { path: "M10,1.5 L10.3,2.4 L11.3,2.4 L10.5,3 L10.8,3.9 L10,3.4 L9.2,3.9 L9.5,3 L8.7,2.4 L9.7,2.4 Z" }
                    }
                    ShapePath {
                        strokeWidth: -1
                        fillColor: "#FFFF00"
                        PathSvg { path: "M12,4 L12.3,4.9 L13.3,4.9 L12.5,5.5 L12.8,6.4 L12,5.9 L11.2,6.4 L11.5,5.5 L10.7,4.9 L11.7,4.9 Z" }
                    }
                    ShapePath {
                        strokeWidth: -1
                        fillColor: "#FFFF00"
                        PathSvg { path: "M12,7.5 L12.3,8.4 L13.3,8.4 L12.5,9 L12.8,9.9 L12,9.4 L11.2,9.9 L11.5,9 L10.7,8.4 L11.7,8.4 Z" }
                    }
                    ShapePath {
                        strokeWidth: -1
                        fillColor: "#FFFF00"
                        PathSvg { path: "M10,10 L10.3,10.9 L11.3,10.9 L10.5,11.5 L10.8,12.4 L10,11.9 L9.2,12.4 L9.5,11.5 L8.7,10.9 L9.7,10.9 Z" }
                    }
                }
            }
        }
    }
}
