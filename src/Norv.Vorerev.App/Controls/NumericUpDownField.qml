import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A decimal input: caption with an optional unit chip, a stepper (minus, text box, plus) and
// a hint or a validation message under it. `value`, `min`, `max` and `step` are invariant
// number text ("1.50"); the bounds and the step also take a number. A typed number within the
// bounds reaches `value` at once; Enter and focus loss commit, Escape discards the typing, Up
// and Down step.
Item {
    id: root

    property string label: ""
    property var suffix: null
    property var hint: null
    property alias value: stepper.value
    property alias min: stepper.min
    property alias max: stepper.max
    property alias step: stepper.step
    property alias decimalPlaces: stepper.decimalPlaces

    // The text in the box; writing it is what typing does (the two-way text of the box).
    property alias displayText: stepper.displayText
    readonly property bool hasValidationError: stepper.hasValidationError
    readonly property string validationMessage: stepper.validationMessage
    readonly property bool hintIsVisible: stepper.hintIsVisible
    readonly property bool textIsTyped: stepper.textIsTyped
    readonly property bool hasSuffix: suffix !== null && suffix !== undefined && String(suffix) !== ""

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    component StepButton: T.Button {
        id: stepButton
        property var styleClasses: ["numStep"]
        readonly property bool isPointerOver: hovered && enabled
        // Clicks step from the typed text; they leave the focus in the box.
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        implicitWidth: 32
        implicitHeight: 32
        padding: 0
        opacity: enabled ? 1 : 0.35
        font.pixelSize: 16
        font.weight: Font.DemiBold
        font.family: ControlFonts.uiFamily
        Layout.alignment: Qt.AlignVCenter
        HoverHandler { cursorShape: stepButton.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor }
        background: Rectangle {
            radius: 6
            color: stepButton.isPointerOver ? Theme.NorvControlHoverBrush : "transparent"
        }
        contentItem: Text {
            text: stepButton.text
            textFormat: Text.PlainText
            font: stepButton.font
            color: stepButton.isPointerOver ? Theme.NorvTextBrush : Theme.NorvMutedBrush
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    NumericStepper {
        id: stepper
        hint: root.hint === null || root.hint === undefined ? "" : String(root.hint)
    }

    Rectangle {
        id: card
        objectName: "NumCard"

        property var styleClasses: ["numCard"]

        anchors.fill: parent
        implicitWidth: Math.max(160, column.implicitWidth) + 2 * (14 + border.width)
        implicitHeight: column.implicitHeight + 2 * (12 + border.width)
        radius: 8
        border.width: 1
        border.color: Theme.NorvBorderBrush
        color: Theme.NorvControlBgBrush

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.leftMargin: 14 + card.border.width
            anchors.rightMargin: 14 + card.border.width
            anchors.topMargin: 12 + card.border.width
            anchors.bottomMargin: 12 + card.border.width
            spacing: 6

            RowLayout {
                spacing: 6

                Text {
                    objectName: "NumLabel"
                    text: root.label
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 0.8
                    color: Theme.NorvMutedBrush
                    Layout.alignment: Qt.AlignVCenter
                }

                Rectangle {
                    objectName: "SuffixChip"
                    visible: root.hasSuffix
                    implicitWidth: suffixText.implicitWidth + 2 * (5 + border.width)
                    implicitHeight: suffixText.implicitHeight + 2 * (1 + border.width)
                    radius: 3
                    border.width: 1
                    border.color: Theme.NorvBorderBrush
                    color: Theme.NorvAppBgBrush
                    Layout.alignment: Qt.AlignVCenter

                    Text {
                        id: suffixText
                        anchors.centerIn: parent
                        text: root.hasSuffix ? String(root.suffix) : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 9
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.4
                        color: Theme.NorvMuted2Brush
                    }
                }
            }

            Rectangle {
                id: stepperBorder
                objectName: "StepperBorder"

                readonly property bool isPointerOver: stepperHover.hovered
                property var styleClasses: stepper.hasValidationError ? ["numStepper", "invalid"] : ["numStepper"]
                readonly property bool isInvalid: styleClasses.indexOf("invalid") >= 0

                Layout.fillWidth: true
                implicitHeight: 34
                radius: 6
                border.width: 1
                // In table order: the hover look, then `invalid` over it.
                border.color: isInvalid ? Theme.NorvDangerBrush : Theme.NorvBorderBrush
                color: isInvalid ? Theme.NorvDangerSoftBrush
                     : isPointerOver ? Theme.NorvControlHoverBrush
                     : Theme.NorvPanelAltBgBrush

                HoverHandler { id: stepperHover }

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: stepperBorder.border.width
                    spacing: 0

                    StepButton {
                        objectName: "DecrementButton"
                        text: "\u2212"
                        onClicked: stepper.decrement()
                    }

                    TextInput {
                        id: valueInput
                        objectName: "ValueInput"

                        property var styleClasses: ["numInput"]

                        Layout.fillWidth: true
                        Layout.preferredHeight: 32
                        Layout.alignment: Qt.AlignVCenter
                        leftPadding: 6
                        rightPadding: 6
                        clip: true
                        selectByMouse: true
                        text: stepper.displayText
                        font.family: ControlFonts.monoFamily
                        font.weight: Font.DemiBold
                        font.pixelSize: 14
                        color: Theme.NorvTextBrush
                        selectionColor: Theme.NorvAccentSoftBrush
                        selectedTextColor: Theme.NorvTextBrush
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter

                        onTextEdited: stepper.displayText = text
                        onActiveFocusChanged: {
                            if (!activeFocus)
                                stepper.commitText()
                        }
                        Keys.onPressed: (event) => {
                            switch (event.key) {
                            case Qt.Key_Return:
                            case Qt.Key_Enter:
                                stepper.commitText()
                                break
                            case Qt.Key_Escape:
                                stepper.discardText()
                                break
                            case Qt.Key_Up:
                                stepper.increment()
                                break
                            case Qt.Key_Down:
                                stepper.decrement()
                                break
                            default:
                                event.accepted = false
                                return
                            }
                            event.accepted = true
                        }
                    }

                    StepButton {
                        objectName: "IncrementButton"
                        text: "+"
                        onClicked: stepper.increment()
                    }
                }
            }

            Text {
                objectName: "NumHint"
                visible: stepper.hintIsVisible
                text: stepper.hint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 11
                lineHeightMode: Text.FixedHeight
                lineHeight: 15
                color: Theme.NorvMutedBrush
                Layout.fillWidth: true
            }

            Text {
                objectName: "NumValidation"
                visible: stepper.hasValidationError
                text: stepper.validationMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: ControlFonts.uiFamily
                font.pixelSize: 11
                font.weight: Font.Medium
                lineHeightMode: Text.FixedHeight
                lineHeight: 15
                color: Theme.NorvDangerBrush
                Layout.fillWidth: true
            }
        }
    }
}
