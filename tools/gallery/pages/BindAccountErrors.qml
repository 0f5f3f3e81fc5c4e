// The bind-account dialog's failures over real bind forms: the server refused the login and
// password, the server cannot be reached, and a login past the platform's range (the field's
// own message, no test made).
import QtQuick
import QtQuick.Layouts
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls
import Norv.Testing.Tabs

Rectangle {
    id: page
    width: 1760
    height: 640
    color: Theme.NorvAppBgBrush

    readonly property var refused: TabModels.bindFormFailing(page, "refused")
    readonly property var unreachable: TabModels.bindFormFailing(page, "unreachable")
    readonly property var outOfRange: TabModels.bindFormFailing(page, "unreachable")
    readonly property bool settled: refused.HasError && unreachable.HasError

    component Host: Item {
        id: host
        property var form: null
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        BindAccountModal { isOpen: true; viewModel: host.form }
    }

    Component.onCompleted: {
        for (const form of [refused, unreachable]) {
            form.Login = "5512093"
            form.Password = "secret"
            form.TestConnectionCommand.Execute(undefined)
        }
        outOfRange.Login = "12345678901234567890123"
        outOfRange.Password = "secret"
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10
        Host { form: page.refused }
        Host { form: page.unreachable }
        Host { form: page.outOfRange }
    }
}
