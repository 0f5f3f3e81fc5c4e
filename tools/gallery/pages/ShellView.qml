// The signed-in screen: the header over the History tab with its sample log, and the Mine tab
// with its diagnostics card below it.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Testing.Shell

Rectangle {
    id: page
    width: 1480
    height: 1320
    color: Theme.NorvAppBgBrush

    ShellView {
        x: 0
        y: 0
        width: page.width
        height: 900
        viewModel: ShellModels.shell(2)
    }
    Rectangle {
        x: 0
        y: 900
        width: page.width
        height: 1
        color: Theme.NorvBorderBrush
    }
    ShellView {
        x: 0
        y: 901
        width: page.width
        height: 419
        viewModel: ShellModels.shell(3)
    }
}
