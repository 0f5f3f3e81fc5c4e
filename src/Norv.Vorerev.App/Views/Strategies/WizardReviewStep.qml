import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Vorerev.Views

// The last step: the whole configuration for a final check before the start.
WizardStepPanel {
    id: root

    property StrategyWizardViewModel vm: null
    readonly property var settings: vm && vm.Settings ? vm.Settings : FallbackSettings

    title: settings.WzReviewTitle
    description: settings.WzReviewSubtitle

    ReviewCard {
        objectName: "ReviewCard"
        Layout.fillWidth: true
        viewModel: root.vm
    }
}
