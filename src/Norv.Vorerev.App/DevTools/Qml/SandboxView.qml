import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The component sandbox: the common controls over the model's demo values, which every
// control writes back on the user's action, and the toast, bundle and update buttons.
Rectangle {
    id: root

    property QtObject viewModel: null
    readonly property bool ready: viewModel !== null

    color: Theme.NorvAppBgBrush
    implicitWidth: 1120
    implicitHeight: 900

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 18

            NorvText {
                styleClasses: ["eyebrow"]
                color: Theme.NorvGoldBrush
                font.letterSpacing: 2
                text: "COMPONENT SANDBOX"
            }

            GridLayout {
                columns: 3
                columnSpacing: 20
                rowSpacing: 14
                Layout.fillWidth: true

                NumericUpDownField {
                    objectName: "NumEntryMin"
                    Layout.fillWidth: true
                    label: "LOWER BOUND"
                    suffix: "pts"
                    decimalPlaces: 1
                    step: 0.5
                    min: 0
                    max: 50
                    value: root.ready ? root.viewModel.NumEntryMin : "0"
                    onValueChanged: if (root.ready) root.viewModel.NumEntryMin = value
                }
                NumericUpDownField {
                    objectName: "NumEntryMax"
                    Layout.fillWidth: true
                    label: "UPPER BOUND"
                    suffix: "pts"
                    decimalPlaces: 1
                    step: 0.5
                    min: 0
                    max: 50
                    value: root.ready ? root.viewModel.NumEntryMax : "0"
                    onValueChanged: if (root.ready) root.viewModel.NumEntryMax = value
                }
                NumericUpDownField {
                    objectName: "NumLatencyMs"
                    Layout.fillWidth: true
                    label: "LATENCY BUDGET"
                    suffix: "ms"
                    step: 10
                    min: 0
                    max: 5000
                    value: root.ready ? root.viewModel.NumLatencyMs : "0"
                    onValueChanged: if (root.ready) root.viewModel.NumLatencyMs = value
                }
                NumericUpDownField {
                    objectName: "NumExecutions"
                    Layout.fillWidth: true
                    label: "EXECUTIONS"
                    min: 1
                    max: 20
                    value: root.ready ? root.viewModel.NumExecutions : "0"
                    onValueChanged: if (root.ready) root.viewModel.NumExecutions = value
                }
                NumericUpDownField {
                    objectName: "NumOutOfRange"
                    Layout.fillWidth: true
                    label: "INTENTIONALLY OUT OF RANGE"
                    min: 0
                    max: 100
                    value: root.ready ? root.viewModel.NumOutOfRange : "0"
                    onValueChanged: if (root.ready) root.viewModel.NumOutOfRange = value
                }
            }

            RowLayout {
                spacing: 20
                Layout.fillWidth: true

                ToggleField {
                    objectName: "SlipGuard"
                    Layout.preferredWidth: 520
                    Layout.alignment: Qt.AlignTop
                    label: "Slippage guard"
                    isToggled: root.ready && root.viewModel.SlipGuardEnabled
                    onToggleChanged: if (root.ready) root.viewModel.SlipGuardEnabled = isToggled
                    childContent: NumericUpDownField {
                        objectName: "SlipGuardPoints"
                        width: 460
                        label: "MAX SLIPPAGE"
                        suffix: "pts"
                        min: 0
                        max: 100
                        value: root.ready ? root.viewModel.SlipGuardPoints : "0"
                        onValueChanged: if (root.ready) root.viewModel.SlipGuardPoints = value
                    }
                }
                ToggleField {
                    objectName: "Backup"
                    Layout.preferredWidth: 520
                    Layout.alignment: Qt.AlignTop
                    label: "Event-driven account"
                    isToggled: root.ready && root.viewModel.BackupEnabled
                    onToggleChanged: if (root.ready) root.viewModel.BackupEnabled = isToggled
                }
            }

            RowLayout {
                spacing: 20
                Layout.fillWidth: true

                AdvancedExpander {
                    objectName: "MarketProtection"
                    Layout.preferredWidth: 520
                    Layout.alignment: Qt.AlignTop
                    title: "MARKET PROTECTION"
                    isExpanded: root.ready && root.viewModel.MarketProtExpanded
                    onExpandedChanged: if (root.ready) root.viewModel.MarketProtExpanded = isExpanded
                    bodyContent: NorvText {
                        width: 480
                        wrapMode: Text.Wrap
                        text: "Pause entries while the spread is wide."
                    }
                }
                AdvancedExpander {
                    objectName: "FrequentProtection"
                    Layout.preferredWidth: 520
                    Layout.alignment: Qt.AlignTop
                    title: "FREQUENT SLIPPAGE PROTECTION"
                    isExpanded: root.ready && root.viewModel.FrequentProtExpanded
                    onExpandedChanged: if (root.ready) root.viewModel.FrequentProtExpanded = isExpanded
                    bodyContent: NorvText {
                        width: 480
                        wrapMode: Text.Wrap
                        text: "Stop after three slipped fills in a row."
                    }
                }
            }

            RowLayout {
                spacing: 20
                Layout.fillWidth: true

                TimeRangePicker {
                    objectName: "AllowedHours"
                    Layout.preferredWidth: 520
                    Layout.alignment: Qt.AlignTop
                    startHour: root.ready ? root.viewModel.AllowedStartHour : 0
                    endHour: root.ready ? root.viewModel.AllowedEndHour : 0
                    onStartHourChanged: if (root.ready) root.viewModel.AllowedStartHour = startHour
                    onEndHourChanged: if (root.ready) root.viewModel.AllowedEndHour = endHour
                }
                TimeRangePicker {
                    objectName: "OvernightWindow"
                    Layout.preferredWidth: 520
                    Layout.alignment: Qt.AlignTop
                    label: "OVERNIGHT WINDOW"
                    startHour: root.ready ? root.viewModel.WrapStartHour : 0
                    endHour: root.ready ? root.viewModel.WrapEndHour : 0
                    onStartHourChanged: if (root.ready) root.viewModel.WrapStartHour = startHour
                    onEndHourChanged: if (root.ready) root.viewModel.WrapEndHour = endHour
                }
            }

            RowLayout {
                spacing: 20
                Layout.fillWidth: true

                ColumnLayout {
                    spacing: 12
                    Layout.preferredWidth: 300
                    Layout.alignment: Qt.AlignTop

                    NorvText { styleClasses: ["caption"]; text: "SYMBOL" }
                    SearchSelect {
                        id: symbolSelect
                        objectName: "SymbolSelect"
                        Layout.fillWidth: true
                        itemsSource: root.ready ? root.viewModel.DemoSymbols : []
                        placeholderText: "Select a symbol"
                        searchPlaceholder: "Search symbols"
                        onSelectionChanged: if (root.ready) root.viewModel.SelectedDemoSymbol = selectedItem
                        Binding on selectedItem { value: root.ready ? root.viewModel.SelectedDemoSymbol : null }
                    }
                    NorvText { styleClasses: ["caption"]; text: "BROKER SERVER" }
                    SearchSelect {
                        id: brokerSelect
                        objectName: "BrokerSelect"
                        Layout.fillWidth: true
                        asyncPopulator: root.ready ? root.viewModel.DemoBrokerPopulator : null
                        minimumPrefixLength: 2
                        placeholderText: "Search a broker server"
                        searchPlaceholder: "Type at least 2 characters"
                        onSelectionChanged: if (root.ready) root.viewModel.SelectedDemoBroker = selectedItem
                        Binding on selectedItem { value: root.ready ? root.viewModel.SelectedDemoBroker : null }
                    }
                }
                CheckboxGroup {
                    objectName: "EventTriggers"
                    Layout.preferredWidth: 520
                    Layout.alignment: Qt.AlignTop
                    title: "EVENT TRIGGERS"
                    items: root.ready ? root.viewModel.EventTriggerOptions : null
                    selectedKeys: root.ready ? root.viewModel.EventTriggerSelected : null
                }
            }

            Flow {
                spacing: 10
                Layout.fillWidth: true

                NorvButton {
                    objectName: "InfoToastButton"
                    text: "Info toast"
                    command: root.ready ? root.viewModel.ShowInfoToastCommand : null
                }
                NorvButton {
                    objectName: "SuccessToastButton"
                    text: "Success toast"
                    command: root.ready ? root.viewModel.ShowSuccessToastCommand : null
                }
                NorvButton {
                    objectName: "WarningToastButton"
                    text: "Warning toast"
                    command: root.ready ? root.viewModel.ShowWarningToastCommand : null
                }
                NorvButton {
                    objectName: "ErrorToastButton"
                    text: "Error toast"
                    command: root.ready ? root.viewModel.ShowErrorToastCommand : null
                }
                NorvButton {
                    objectName: "SaveBundleButton"
                    text: "Save diagnostic bundle"
                    command: root.ready ? root.viewModel.SaveDiagnosticBundleCommand : null
                }
                NorvButton {
                    objectName: "CheckUpdatesButton"
                    text: "Check for updates"
                    command: root.ready ? root.viewModel.CheckForUpdatesCommand : null
                }
            }
        }
    }
}
