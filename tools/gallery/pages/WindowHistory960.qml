// The History tab in a 960x640 window over the sample log: the sets table with the first set
// open (its timeline, legs, routing and economics).
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Tabs
import "window"

WindowPage {
    id: page
    width: 960
    height: 640
    tab: 2

    ExecutionLogView {
        anchors.fill: parent
        viewModel: TabModels.history(page, false)
    }
}
