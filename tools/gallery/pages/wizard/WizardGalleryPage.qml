// The wizard's screens over the real wizard and session (two bound accounts on stand-in
// platforms), legs A and B (and C when switched on) filled and moved forward `step` steps; with `failStart`, the start
// is tried with a maximum spread of 0 so the failure banner shows.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Wizard

Rectangle {
    id: page

    property int step: 0
    property bool legC: false
    property bool failStart: false
    property var rig: null
    // The gallery grabs once this holds: a start's failure comes back from a worker.
    readonly property bool settled: !failStart || (rig !== null && rig.wizard.HasError)

    width: 1280
    height: 900
    color: Theme.NorvAppBgBrush

    QtObject { id: owner }

    Component.onCompleted: {
        const made = WizardModels.rig(owner, legC)
        made.fillLegs()
        if (legC)
            made.fillLegC()
        made.setTradeable(false)
        if (failStart)
            made.wizard.MarketMaxSpreadPoints = "0"
        for (let i = 0; i < step; ++i)
            made.wizard.NextCommand.Execute(undefined)
        if (failStart)
            made.wizard.NextCommand.Execute(undefined)
        rig = made
    }

    WizardShell {
        anchors.fill: parent
        viewModel: page.rig ? page.rig.wizard : null
    }
}
