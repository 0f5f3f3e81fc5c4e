import QtQuick
import Norv.Vorerev.Foundation

// A one-pixel rule in the border colour, laid along one edge by its anchors.
Rectangle {
    color: Theme.NorvBorderBrush
    implicitWidth: 1
    implicitHeight: 1
}
