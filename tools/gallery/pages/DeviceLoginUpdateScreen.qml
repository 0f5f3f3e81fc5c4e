// The device sign-in screen with the update prompt: recommended (left) and required (right).
import QtQuick
import Norv.Vorerev.Foundation
import Norv.Vorerev.Views
import Norv.Gallery

Rectangle {
    id: page
    width: 1800
    height: 720
    color: Theme.NorvAppBgBrush

    Row {
        anchors.fill: parent
        DeviceLoginView {
            width: page.width / 2
            height: page.height
            viewModel: GalleryScreens.signIn("QOLMAZ24", "http://127.0.0.1:3000/device/auth?code=QOLMAZ24", 247, 1, "3.7.0")
        }
        DeviceLoginView {
            width: page.width / 2
            height: page.height
            viewModel: GalleryScreens.signIn("QOLMAZ24", "http://127.0.0.1:3000/device/auth?code=QOLMAZ24", 247, 2, "3.7.0")
        }
    }
}
