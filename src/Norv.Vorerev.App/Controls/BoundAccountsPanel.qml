import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The Home screen's list of bound accounts with its search, platform filter and bind button.
// Everything lives in the view model; a click on a row selects that account (again, when it is
// already selected). An empty list shows nothing.
NorvBorder {
    id: root

    property var viewModel: null

    LabelSource {
        id: labels
        viewModel: root.viewModel
    }
    readonly property var settings: labels.settings
    readonly property var accounts: root.viewModel && root.viewModel.FilteredAccounts ? root.viewModel.FilteredAccounts : null

    styleClasses: ["surface"]
    implicitWidth: 280
    implicitHeight: 480

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Title, search and platform filter.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 12
            Layout.bottomMargin: 10
            spacing: 8

            Text {
                objectName: "Title"
                text: root.settings.BoundAccountsTitle
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 13
                font.weight: Font.Bold
                color: Theme.NorvTextBrush
            }
            Rectangle {
                objectName: "SearchField"
                Layout.fillWidth: true
                implicitHeight: 30
                radius: 6
                color: Theme.NorvControlBgBrush
                border.width: 1
                border.color: Theme.NorvBorderBrush

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 8
                    Glyph {
                        Layout.alignment: Qt.AlignVCenter
                        name: "Magnify"
                        size: 13
                        color: Theme.NorvMutedBrush
                    }
                    TextInput {
                        id: searchBox
                        objectName: "SearchBox"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        clip: true
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 12
                        color: Theme.NorvTextBrush
                        selectionColor: Theme.NorvAccentBrush
                        selectedTextColor: Theme.NorvPrimaryFgBrush
                        selectByMouse: true
                        // Every keystroke reaches the view model.
                        onTextEdited: if (root.viewModel) root.viewModel.SearchText = text

                        Text {
                            objectName: "SearchPlaceholder"
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: searchBox.text.length === 0 && searchBox.preeditText.length === 0
                            text: root.settings.SearchAccountPlaceholder
                            textFormat: Text.PlainText
                            font: searchBox.font
                            color: Theme.NorvMutedBrush
                            elide: Text.ElideRight
                        }
                    }
                    Binding {
                        target: searchBox
                        property: "text"
                        value: root.viewModel && typeof root.viewModel.SearchText === "string" ? root.viewModel.SearchText : ""
                    }
                }
            }
            Rectangle {
                objectName: "PlatformFilter"
                Layout.fillWidth: true
                implicitHeight: 32
                radius: 6
                color: Theme.NorvControlBgBrush
                border.width: 1
                border.color: Theme.NorvBorderBrush

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 2
                    spacing: 0
                    FilterSegment {
                        objectName: "FilterAll"
                        caption: root.settings.FilterAll
                        filter: "All"
                        on: root.viewModel ? root.viewModel.IsAllSelected === true : false
                    }
                    FilterSegment {
                        objectName: "FilterMt5"
                        caption: "MT5"
                        filter: "MT5"
                        on: root.viewModel ? root.viewModel.IsMt5Selected === true : false
                    }
                    FilterSegment {
                        objectName: "FilterMt4"
                        caption: "MT4"
                        filter: "MT4"
                        on: root.viewModel ? root.viewModel.IsMt4Selected === true : false
                    }
                }
            }
        }

        // The accounts.
        ListView {
            id: list
            objectName: "AccountList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            topMargin: 4
            bottomMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.accounts
                // Shown whenever the content is taller: a hidden bar tells no one there is more.
                B.ScrollBar.vertical: B.ScrollBar { policy: size < 1.0 ? B.ScrollBar.AlwaysOn : B.ScrollBar.AsNeeded }
            delegate: AccountRow {
                required property var row
                width: list.width
                account: row
            }
        }

        // Bind another account.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: bindButton.implicitHeight + 20
            color: "transparent"
            Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.NorvBorderBrush }

            NorvButton {
                id: bindButton
                objectName: "BindButton"
                x: 10
                y: 10
                width: parent.width - 20
                styleClasses: ["bindBtn"]
                command: root.viewModel ? root.viewModel.OpenBindModalCommand : null
                backgroundColor: Theme.NorvTextBrush
                borderBrush: Theme.NorvTextBrush
                presenterBackground: Theme.NorvTextBrush
                presenterBorderBrush: Theme.NorvTextBrush
                foreground: Theme.NorvPrimaryFgBrush
                borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
                cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
                opacity: isPointerOver ? 0.88 : 1
                leftPadding: 10
                rightPadding: 10
                topPadding: 0
                bottomPadding: 0
                implicitHeight: 28
                contentItem: Item {
                    implicitWidth: bindRow.implicitWidth
                    implicitHeight: bindRow.implicitHeight
                    Row {
                        id: bindRow
                        anchors.centerIn: parent
                        spacing: 6
                        Glyph {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "Plus"
                            size: 11
                            color: bindButton.foreground
                        }
                        Text {
                            objectName: "BindText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.settings.BindAccount
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: bindButton.foreground
                        }
                    }
                }
            }
        }
    }

    // One segment of the platform filter.
    component FilterSegment: NorvButton {
        id: segment
        property string caption: ""
        property string filter: ""
        property bool on: false

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        Layout.minimumHeight: 0
        styleClasses: on ? ["rrSegBtn", "rrSegBtnOn"] : ["rrSegBtn"]
        command: root.viewModel ? root.viewModel.SetPlatformFilterCommand : null
        commandParameter: filter
        backgroundColor: "transparent"
        borderBrush: "transparent"
        borderThickness: ({ left: 0, top: 0, right: 0, bottom: 0 })
        cornerRadius: ({ topLeft: 4, topRight: 4, bottomRight: 4, bottomLeft: 4, uniform: true })
        presenterBackground: on ? Theme.NorvAppBgBrush : isPointerOver ? Theme.NorvControlHoverBrush : "transparent"
        presenterBorderBrush: "transparent"
        foreground: on ? Theme.NorvTextBrush : Theme.NorvMutedBrush
        padding: 0
        leftPadding: 0
        rightPadding: 0
        topPadding: 0
        bottomPadding: 0
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        contentItem: NorvText {
            text: segment.caption
            styleClasses: ["tlLine11"]
            styleHost: segment
            font.weight: Font.Medium
            color: segment.foreground
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // One account of the list; a click selects it through the panel's own view model.
    component AccountRow: NorvButton {
        id: rowButton
        property var account: null
        readonly property color stateColour: ConnStateColors.forState(account ? account.Conn : -1)

        objectName: "AccountRow"
        styleClasses: ["acctRow"]
        command: root.viewModel ? root.viewModel.SelectAccountCommand : null
        commandParameter: account
        backgroundColor: "transparent"
        borderBrush: "transparent"
        presenterBackground: isPointerOver ? Theme.NorvControlBgBrush : "transparent"
        presenterBorderBrush: "transparent"
        borderThickness: ({ left: 2, top: 0, right: 0, bottom: 0 })
        cornerRadius: ({ topLeft: 0, topRight: 0, bottomRight: 0, bottomLeft: 0, uniform: true })
        leftPadding: 12
        rightPadding: 12
        topPadding: 9
        bottomPadding: 9
        implicitHeight: rowGrid.implicitHeight + 18

        contentItem: RowLayout {
            id: rowGrid
            spacing: 10
            BrokerGlyph {
                Layout.preferredWidth: 28
                Layout.alignment: Qt.AlignVCenter
                diameter: 28
                initial: rowButton.account ? rowButton.account.Initial : ""
                tint: rowButton.account ? rowButton.account.ColorBrush : "#00000000"
            }
            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                Text {
                    objectName: "RowTitle"
                    width: parent.width
                    text: rowButton.account ? rowButton.account.AccountPrimaryDisplay : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.NorvTextBrush
                    elide: Text.ElideRight
                }
                Row {
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 3
                        color: Theme.NorvTextBrush
                        width: rowPlatform.implicitWidth + 10
                        height: rowPlatform.implicitHeight + 2
                        Text {
                            id: rowPlatform
                            anchors.centerIn: parent
                            text: rowButton.account ? rowButton.account.Platform : ""
                            textFormat: Text.PlainText
                            font.family: ControlFonts.uiFamily
                            font.pixelSize: 9
                            font.weight: Font.Bold
                            font.letterSpacing: 0.4
                            color: Theme.NorvPrimaryFgBrush
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: rowButton.account ? rowButton.account.AccountSecondaryDisplay : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.monoFamily
                        font.pixelSize: 10
                        color: Theme.NorvMutedBrush
                    }
                }
            }
            Column {
                Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                spacing: 3
                Text {
                    anchors.right: parent.right
                    text: rowButton.account ? rowButton.account.EquityShort : ""
                    textFormat: Text.PlainText
                    font.family: ControlFonts.monoFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.NorvTextBrush
                }
                Row {
                    anchors.right: parent.right
                    spacing: 4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: rowButton.stateColour
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: rowButton.account ? rowButton.account.ConnText : ""
                        textFormat: Text.PlainText
                        font.family: ControlFonts.uiFamily
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: rowButton.stateColour
                    }
                }
            }
        }
    }
}
