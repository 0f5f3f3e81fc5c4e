import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// Four steps of an execution set's or order's life in two cards (opening, closing) joined by a
// 12-pixel connector. The dot of step 4 is the danger colour when that step failed.
Item {
    id: root
    objectName: "Root"

    property string step1Label: ""
    property string step1Time: ""
    property string step1Offset: ""
    property string step2Label: ""
    property string step2Time: ""
    property string step2Offset: ""
    property string step3Label: ""
    property string step3Time: ""
    property string step3Offset: ""
    property string step4Label: ""
    property string step4Time: ""
    property string step4Offset: ""
    property bool isStep4Failure: false

    implicitWidth: grid.implicitWidth
    implicitHeight: grid.implicitHeight + 8

    component Card: Rectangle {
        id: card
        property alias first: firstStep
        property alias second: secondStep

        color: Theme.NorvBgDeepBrush
        border.color: Theme.NorvBorderBrush
        border.width: 1
        radius: 6
        implicitHeight: Math.max(82, cardRow.implicitHeight + 20)
        implicitWidth: cardRow.implicitWidth + 20

        RowLayout {
            id: cardRow
            anchors.fill: parent
            anchors.margins: 10
            spacing: 10

            TimelineStep {
                id: firstStep
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
            }
            Rectangle {
                objectName: "Separator"
                Layout.alignment: Qt.AlignTop
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                implicitWidth: 12
                implicitHeight: 1
                color: Theme.NorvBorderBrush
            }
            TimelineStep {
                id: secondStep
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
            }
        }
    }

    RowLayout {
        id: grid
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 10

        Card {
            objectName: "OpeningCard"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            first.label: root.step1Label
            first.time: root.step1Time
            first.offset: root.step1Offset
            first.dotName: "Step1Dot"
            second.label: root.step2Label
            second.time: root.step2Time
            second.offset: root.step2Offset
            second.dotName: "Step2Dot"
        }
        Rectangle {
            objectName: "Connector"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 12
            Layout.preferredWidth: 12
            Layout.minimumWidth: 12
            implicitHeight: 1
            color: Theme.NorvBorderBrush
        }
        Card {
            objectName: "ClosingCard"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            first.label: root.step3Label
            first.time: root.step3Time
            first.offset: root.step3Offset
            first.dotName: "Step3Dot"
            second.label: root.step4Label
            second.time: root.step4Time
            second.offset: root.step4Offset
            second.dotName: "Step4Dot"
            // Bound to the theme so a light/dark switch recolours it too; a missing key hides it.
            second.dotColor: ThemeKeys.colorOr(root.isStep4Failure ? "NorvDangerBrush" : "NorvAccentBrush", "#00ffffff")
        }
    }
}
