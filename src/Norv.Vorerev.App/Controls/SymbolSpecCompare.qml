import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The digits and point, contract size and currency of the legs' symbol, with a value marked
// amber and bold where legs A and B disagree and one explaining line per disagreement. All
// texts, marks and hints are the view model's (`viewModel`, the wizard's comparison); the
// control is hidden while the view model says so.
Item {
    id: root

    property var viewModel: null
    readonly property var vm: viewModel && viewModel.IsVisible !== undefined ? viewModel : null

    visible: vm ? vm.IsVisible === true : false
    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight

    function textOf(value) {
        return value === undefined || value === null ? "" : String(value)
    }

    component RowCaption: Text {
        readonly property var styleClasses: ["specRowLabel"]
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 0.6
        color: Theme.NorvMutedBrush
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    component ValueCell: Text {
        property bool warn: false
        readonly property var styleClasses: warn ? ["specCell", "warn"] : ["specCell"]
        Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
        textFormat: Text.PlainText
        font.family: ControlFonts.monoFamily
        font.pixelSize: 13
        font.weight: warn ? Font.Bold : Font.Normal
        color: warn ? Theme.NorvAmberBrush : Theme.NorvTextBrush
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
    }
    component HintLine: Text {
        readonly property var styleClasses: ["specHint"]
        Layout.fillWidth: true
        visible: text !== ""
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 12
        lineHeightMode: Text.FixedHeight
        lineHeight: 18
        wrapMode: Text.Wrap
        color: Theme.NorvAmberBrush
    }

    ColumnLayout {
        id: stack
        width: root.width
        spacing: 10

        GridLayout {
            objectName: "SpecTable"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 6

            RowCaption {
                objectName: "DigitsPointLabel"
                text: root.vm ? root.textOf(root.vm.RowDigitsPointLabel) : ""
            }
            ValueCell {
                objectName: "DigitsPointValue"
                text: root.vm ? root.textOf(root.vm.DigitsPointText) : ""
                warn: root.vm ? root.vm.DigitsPointMismatch === true : false
            }
            RowCaption {
                objectName: "ContractSizeLabel"
                text: root.vm ? root.textOf(root.vm.RowContractSizeLabel) : ""
            }
            ValueCell {
                objectName: "ContractSizeValue"
                text: root.vm ? root.textOf(root.vm.ContractSizeText) : ""
                warn: root.vm ? root.vm.ContractSizeMismatch === true : false
            }
            RowCaption {
                objectName: "CurrencyLabel"
                text: root.vm ? root.textOf(root.vm.RowCurrencyLabel) : ""
            }
            ValueCell {
                objectName: "CurrencyValue"
                text: root.vm ? root.textOf(root.vm.CurrencyText) : ""
                warn: root.vm ? root.vm.CurrencyMismatch === true : false
            }
        }

        ColumnLayout {
            objectName: "HintBlock"
            Layout.fillWidth: true
            visible: root.vm ? root.vm.HasAnyHint === true : false
            spacing: 6

            HintLine {
                objectName: "DigitsHint"
                text: root.vm ? root.textOf(root.vm.DigitsHint) : ""
            }
            HintLine {
                objectName: "ContractSizeHint"
                text: root.vm ? root.textOf(root.vm.ContractSizeHint) : ""
            }
            HintLine {
                objectName: "CurrencyHint"
                text: root.vm ? root.textOf(root.vm.CurrencyHint) : ""
            }
        }
    }
}
