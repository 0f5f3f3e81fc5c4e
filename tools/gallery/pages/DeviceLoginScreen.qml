// The device sign-in screen with a pairing code waiting for approval.
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Gallery

Rectangle {
    id: page
    width: 1100
    height: 720
    color: Theme.NorvAppBgBrush

    DeviceLoginView {
        anchors.fill: parent
        viewModel: GalleryScreens.signIn("QOLMAZ24", "http://127.0.0.1:3000/device/auth?code=QOLMAZ24", 247, 0, "")
    }
}
