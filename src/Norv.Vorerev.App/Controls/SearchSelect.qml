import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// A drop-down selector with a search box. The trigger shows the selected item's title or the
// placeholder; pressing it opens a pop-up below it with the search box (which takes the focus)
// and the matching rows or a status line. A row press or Enter commits: `selectedItem` is set,
// `selectionChanged` is raised (also for the item already selected) and the pop-up closes.
// Escape and a press outside close it. Rows come from `itemsSource`, filtered here, or, when
// `asyncPopulator` is set, from that populator on every change of the query. Enter always
// takes the first row; there is no moving between rows by key and no debounce.
Item {
    id: root

    property var itemsSource: null
    // Two-way: written here only on a commit or when a diverging query clears it.
    property var selectedItem: null
    property var asyncPopulator: null
    property string placeholderText: "Select"
    property string searchPlaceholder: "Search"
    property string emptyText: "No results found."
    property string loadingText: "Loading..."
    property string minPrefixText: "Type to search."
    property int minimumPrefixLength: 0
    property bool clearSelectionOnSearchTextChanged: false
    property real triggerHeight: 32
    property real popupWidth: 280
    property bool matchTriggerWidth: false
    property real maxDropDownHeight: 220

    readonly property string triggerText: state_.triggerText
    readonly property string statusText: state_.statusText
    readonly property bool hasOptions: state_.hasOptions
    readonly property bool isStatusVisible: state_.isStatusVisible
    readonly property bool isPlaceholder: state_.isPlaceholder
    readonly property real effectivePopupWidth: state_.effectivePopupWidth
    readonly property real optionMinWidth: state_.optionMinWidth
    readonly property real optionTextMinWidth: state_.optionTextMinWidth
    readonly property var options: state_.Options
    readonly property bool isOpen: popup.opened

    // Only after the user commits an item.
    signal selectionChanged()

    function open() { popup.open() }
    function close() { popup.close() }

    implicitWidth: 200
    implicitHeight: triggerHeight

    SearchSelectModel {
        id: state_
        itemsSource: root.itemsSource ? root.itemsSource : []
        selectedItem: root.selectedItem
        asyncPopulator: root.asyncPopulator
        placeholderText: root.placeholderText
        emptyText: root.emptyText
        loadingText: root.loadingText
        minPrefixText: root.minPrefixText
        minimumPrefixLength: root.minimumPrefixLength
        clearSelectionOnSearchTextChanged: root.clearSelectionOnSearchTextChanged
        popupWidth: root.popupWidth
        matchTriggerWidth: root.matchTriggerWidth
        controlWidth: root.width
        triggerWidth: trigger.width

        // Only what the select itself chose goes back: echoing the host's own value would
        // replace the host's binding with a copy.
        onSelectionWritten: root.selectedItem = selectedItem === undefined ? null : selectedItem
        onSelectionCommitted: root.selectionChanged()
        onCloseRequested: popup.close()
    }

    // Gaining a window refills the local list; losing it cancels a running search.
    readonly property var attachedWindow: Window.window
    onAttachedWindowChanged: attachedWindow ? state_.attached() : state_.detached()
    Component.onDestruction: state_.detached()

    NorvButton {
        id: trigger
        objectName: "Trigger"
        styleClasses: ["ssTrigger"]
        anchors.left: parent.left
        anchors.right: parent.right
        height: root.triggerHeight
        leftPadding: 10
        rightPadding: 10
        topPadding: 0
        bottomPadding: 0
        cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
        borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
        presenterBackground: isPressed ? Theme.NorvControlPressedBrush
                           : isPointerOver ? Theme.NorvControlHoverBrush
                           : Theme.NorvControlBgBrush
        presenterBorderBrush: Theme.NorvBorderBrush
        focusPolicy: Qt.StrongFocus

        HoverHandler { cursorShape: Qt.PointingHandCursor }

        onClicked: popup.opened ? popup.close() : popup.open()

        contentItem: RowLayout {
            spacing: 6

            Text {
                objectName: "TriggerText"
                readonly property var styleClasses: root.isPlaceholder ? ["ssTriggerText", "placeholder"] : ["ssTriggerText"]
                text: root.triggerText
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 13
                font.weight: root.isPlaceholder ? Font.Medium : Font.DemiBold
                color: root.isPlaceholder ? Theme.NorvMutedBrush : Theme.NorvTextBrush
                lineHeightMode: Text.FixedHeight
                lineHeight: 17
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.alignment: Qt.AlignVCenter
            }
            Glyph {
                objectName: "TriggerChevron"
                name: "ChevronDown"
                size: 14
                color: Theme.NorvMutedBrush
                Layout.alignment: Qt.AlignVCenter
            }
        }

        T.Popup {
            id: popup
            objectName: "SearchPopup"
            y: trigger.height + 4
            width: root.effectivePopupWidth
            implicitHeight: contentItem ? contentItem.implicitHeight : 0
            padding: 0
            focus: true
            // Presses on the trigger toggle the pop-up themselves.
            closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
            // Only the frame shows.
            background: null

            onOpened: {
                state_.popupOpened()
                searchBox.text = ""
                searchBox.forceActiveFocus()
            }
            onClosed: state_.popupClosed()

            contentItem: Rectangle {
                id: frame
                objectName: "PopupFrame"
                implicitWidth: root.effectivePopupWidth
                implicitHeight: Math.max(120, column.implicitHeight + 2)
                color: Theme.NorvPopoverBgBrush
                border.color: Theme.NorvStrongBorderBrush
                border.width: 1
                radius: 8

                ColumnLayout {
                    id: column
                    anchors.fill: parent
                    anchors.margins: 1
                    spacing: 0

                    Item {
                        objectName: "SearchRow"
                        Layout.fillWidth: true
                        implicitHeight: searchRow.implicitHeight + 16

                        RowLayout {
                            id: searchRow
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            anchors.rightMargin: 10
                            anchors.topMargin: 8
                            anchors.bottomMargin: 8
                            spacing: 6

                            Glyph {
                                name: "Magnify"
                                size: 14
                                color: Theme.NorvMutedBrush
                                Layout.alignment: Qt.AlignVCenter
                            }
                            T.TextField {
                                id: searchBox
                                objectName: "SearchBox"
                                readonly property var styleClasses: ["ssSearchInput"]
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                implicitHeight: Math.max(20, contentHeight)
                                padding: 0
                                background: null
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: Theme.NorvTextBrush
                                selectionColor: Theme.NorvAccentSoftBrush
                                selectedTextColor: Theme.NorvTextBrush
                                verticalAlignment: TextInput.AlignVCenter
                                placeholderText: root.searchPlaceholder

                                onTextChanged: state_.searchTextChanged(text)
                                Keys.onPressed: (event) => {
                                    if (event.key === Qt.Key_Escape) {
                                        popup.close()
                                        event.accepted = true
                                    } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                        event.accepted = state_.commitFirst()
                                    }
                                }

                                Text {
                                    objectName: "SearchPlaceholder"
                                    anchors.fill: parent
                                    visible: searchBox.length === 0 && searchBox.preeditText === ""
                                    text: searchBox.placeholderText
                                    textFormat: Text.PlainText
                                    font: searchBox.font
                                    color: Theme.NorvMutedBrush
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: 1
                            color: Theme.NorvBorderBrush
                        }
                    }

                    Item {
                        id: scroller
                        objectName: "ResultScroller"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 44
                        readonly property real contentNeed: root.isStatusVisible
                            ? statusBox.implicitHeight + 8
                            : optionsList.contentHeight + 8
                        implicitHeight: Math.max(44, Math.min(root.maxDropDownHeight, contentNeed))

                        ListView {
                            id: optionsList
                            objectName: "OptionsList"
                            anchors.fill: parent
                            anchors.margins: 4
                            visible: root.hasOptions
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: root.options

                            T.ScrollBar.vertical: T.ScrollBar {
                                objectName: "ResultScrollBar"
                                policy: T.ScrollBar.AsNeeded
                                implicitWidth: 6
                                contentItem: Rectangle {
                                    implicitWidth: 4
                                    radius: 2
                                    color: Theme.NorvStrongBorderBrush
                                    visible: optionsList.contentHeight > optionsList.height
                                }
                            }

                            delegate: NorvButton {
                                id: rowButton
                                objectName: "OptionRow"
                                required property int index
                                required property var row
                                readonly property var option: row
                                readonly property var tag: option ? option.Item : undefined
                                readonly property bool isOn: option !== null && option.IsSelected

                                styleClasses: isOn ? ["ssRow", "on"] : ["ssRow"]
                                width: Math.max(root.optionMinWidth, optionsList.width)
                                height: 46
                                leftPadding: 8
                                rightPadding: 8
                                topPadding: 6
                                bottomPadding: 6
                                clip: true
                                focusPolicy: Qt.NoFocus
                                cornerRadius: ({ topLeft: 4, topRight: 4, bottomRight: 4, bottomLeft: 4, uniform: true })
                                borderThickness: ({ left: 0, top: 0, right: 0, bottom: 0 })
                                presenterBorderBrush: "transparent"
                                presenterBackground: isOn ? Theme.NorvAccentSoftBrush
                                                   : isPointerOver ? Theme.NorvControlHoverBrush
                                                   : "transparent"

                                HoverHandler { cursorShape: Qt.PointingHandCursor }

                                onClicked: state_.commitRow(index)

                                contentItem: RowLayout {
                                    spacing: 6
                                    Layout.minimumWidth: root.optionTextMinWidth

                                    ColumnLayout {
                                        spacing: 1
                                        Layout.fillWidth: true
                                        Layout.alignment: Qt.AlignVCenter

                                        Text {
                                            objectName: "OptionTitle"
                                            text: rowButton.option ? rowButton.option.Title : ""
                                            textFormat: Text.PlainText
                                            font.family: ControlFonts.uiFamily
                                            font.pixelSize: 13
                                            font.weight: Font.DemiBold
                                            lineHeightMode: Text.FixedHeight
                                            lineHeight: 16
                                            elide: Text.ElideRight
                                            color: Theme.NorvTextBrush
                                            Layout.fillWidth: true
                                            Layout.minimumWidth: 0
                                        }
                                        Text {
                                            objectName: "OptionSubtitle"
                                            visible: rowButton.option !== null && rowButton.option.HasSubtitle
                                            text: rowButton.option ? rowButton.option.Subtitle : ""
                                            textFormat: Text.PlainText
                                            font.family: ControlFonts.uiFamily
                                            font.pixelSize: 11
                                            lineHeightMode: Text.FixedHeight
                                            lineHeight: 14
                                            elide: Text.ElideRight
                                            color: Theme.NorvMutedBrush
                                            Layout.fillWidth: true
                                            Layout.minimumWidth: 0
                                        }
                                    }
                                    Glyph {
                                        objectName: "OptionCheck"
                                        name: "Check"
                                        size: 14
                                        color: Theme.NorvAccentBrush
                                        visible: rowButton.isOn
                                        Layout.alignment: Qt.AlignVCenter
                                    }
                                }
                            }
                        }

                        Item {
                            id: statusBox
                            objectName: "StatusBox"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.margins: 4
                            visible: root.isStatusVisible
                            implicitHeight: Math.max(40, statusText.implicitHeight + 24)
                            height: implicitHeight

                            Text {
                                id: statusText
                                objectName: "StatusText"
                                anchors.fill: parent
                                anchors.leftMargin: 10
                                anchors.rightMargin: 10
                                anchors.topMargin: 12
                                anchors.bottomMargin: 12
                                text: root.statusText
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 12
                                lineHeightMode: Text.FixedHeight
                                lineHeight: 16
                                wrapMode: Text.Wrap
                                color: Theme.NorvMutedBrush
                            }
                        }
                    }
                }
            }
        }
    }
}
