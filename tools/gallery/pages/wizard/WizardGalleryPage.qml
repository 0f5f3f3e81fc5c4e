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
    // Texts typed into fields once the step shows, by the fields' object names: a number
    // field takes it as typed text, a lot box ("LegALot", "LegBLot") as its typed lot.
    property var typed: ({})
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
        typeTimer.start()
    }

    function find(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        const kids = item.children || []
        for (let i = 0; i < kids.length; ++i) {
            const found = find(kids[i], name)
            if (found)
                return found
        }
        return null
    }
    // After the shell has laid out its steps.
    Timer {
        id: typeTimer
        interval: 0
        onTriggered: {
            for (const name in page.typed) {
                const text = page.typed[name]
                if (name === "LegALot" || name === "LegBLot") {
                    const box = page.find(page.find(shell, name === "LegALot" ? "LegASlot" : "LegBSlot"), "LotInput")
                    box.text = text
                    const leg = name === "LegALot" ? page.rig.wizard.LegA : page.rig.wizard.LegB
                    leg.LotText = text
                } else {
                    page.find(shell, name).displayText = text
                }
            }
        }
    }

    WizardShell {
        id: shell
        anchors.fill: parent
        viewModel: page.rig ? page.rig.wizard : null
    }
}
