import QtQuick
import QtQuick.Layouts

// Keys and values of a detail card in two equal columns.
GridLayout {
    columns: 2
    rowSpacing: 4
    columnSpacing: 16
}
