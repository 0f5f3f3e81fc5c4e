import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Qt5Compat.GraphicalEffects
import Norv.Vorerev.Foundation
import Norv.Vorerev.Controls

// The two-step dialog that binds an account: the form (server, account id, password) with a
// connection test, then the test's figures with the add. An overlay over its host, not a
// window: while closed it shows and catches nothing. It never closes itself; a press on the
// backdrop only asks (`closeRequested`). Escape and Enter are bound to nothing.
Item {
    id: root

    property var viewModel: null
    property bool isOpen: false

    signal closeRequested()

    // Only a bind form counts; anything else leaves the dialog without values.
    readonly property var form: viewModel && viewModel.TestConnectionCommand !== undefined ? viewModel : null
    readonly property var settings: form && form.Settings ? form.Settings : FallbackSettings
    readonly property bool hasPreview: form ? form.HasPreview === true : false
    readonly property bool loginRefused: form ? form.HasLoginError === true : false

    anchors.fill: parent
    visible: isOpen
    enabled: isOpen

    // The password never outlives the dialog's opening or its form.
    property bool clearingPassword: false
    function clearPassword() {
        clearingPassword = true
        maskedBox.text = ""
        clearingPassword = false
    }
    onIsOpenChanged: {
        if (!isOpen)
            clearPassword()
        else
            serverSelect.selectedItem = form ? form.SelectedBroker : null
    }
    onFormChanged: {
        clearPassword()
        serverSelect.selectedItem = form ? form.SelectedBroker : null
    }
    function writeBroker(item) {
        if (!form)
            return
        const value = item === undefined ? null : item
        if (form.SelectedBroker !== value)
            form.SelectedBroker = value
    }

    Item {
        id: contentGrid
        objectName: "Content"
        anchors.fill: parent
        visible: root.isOpen

        Rectangle {
            objectName: "Backdrop"
            anchors.fill: parent
            z: 200
            color: "#A6080B09"
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onPressed: root.closeRequested()
                onWheel: function(wheel) { wheel.accepted = true }
            }
        }

        Item {
            id: cardHolder
            objectName: "Card"
            z: 201
            width: 520
            height: card.implicitHeight
            anchors.centerIn: parent

            // Presses inside the card stay in the card.
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            Rectangle {
                id: shadowSource
                anchors.fill: parent
                radius: 14
                color: Theme.NorvGlassPanelBgBrush
                layer.enabled: true
                layer.effect: DropShadow {
                    transparentBorder: true
                    horizontalOffset: 0
                    verticalOffset: 18
                    radius: 32
                    samples: 65
                    spread: 0
                    color: "#40000000"
                }
            }

            Item {
                id: card
                anchors.fill: parent
                implicitHeight: Math.max(200, cardColumn.implicitHeight)
                layer.enabled: true
                layer.effect: OpacityMask { maskSource: cardMask }

                Rectangle {
                    id: cardMask
                    anchors.fill: parent
                    radius: 14
                    visible: false
                }

                ColumnLayout {
                    id: cardColumn
                    anchors.fill: parent
                    spacing: 0

                    // Header: title and step pill.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: header.implicitHeight + 28
                        color: "transparent"
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.NorvBorderBrush }
                        RowLayout {
                            id: header
                            x: 18
                            y: 16
                            width: parent.width - 36
                            spacing: 10
                            Text {
                                objectName: "Title"
                                Layout.alignment: Qt.AlignVCenter
                                text: root.form ? root.form.Title : ""
                                textFormat: Text.PlainText
                                font.family: ControlFonts.uiFamily
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: Theme.NorvTextBrush
                            }
                            Item { Layout.fillWidth: true }
                            Rectangle {
                                Layout.alignment: Qt.AlignVCenter
                                radius: height / 2
                                color: "transparent"
                                border.width: 1
                                border.color: Theme.NorvBorderBrush
                                implicitWidth: stepText.implicitWidth + 14
                                implicitHeight: stepText.implicitHeight + 6
                                Text {
                                    id: stepText
                                    objectName: "StepLabel"
                                    anchors.centerIn: parent
                                    text: root.form ? root.form.StepLabel : ""
                                    textFormat: Text.PlainText
                                    font.family: ControlFonts.monoFamily
                                    font.pixelSize: 10
                                    font.weight: Font.DemiBold
                                    font.letterSpacing: 0.6
                                    color: Theme.NorvMutedBrush
                                }
                            }
                        }
                    }

                    // Body: the form, the preview and the add error share one cell.
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.leftMargin: 18
                        Layout.rightMargin: 18
                        Layout.topMargin: 14
                        Layout.bottomMargin: 12
                        implicitHeight: Math.max(formColumn.visible ? formColumn.implicitHeight : 0,
                                                 previewColumn.visible ? previewColumn.implicitHeight : 0)

                        ColumnLayout {
                            id: formColumn
                            objectName: "Form"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            visible: !root.hasPreview
                            spacing: 12

                            ColumnLayout {
                                spacing: 4
                                FieldLabel { text: root.settings.Platform }
                                Rectangle {
                                    objectName: "PlatformSwitch"
                                    radius: 7
                                    color: "transparent"
                                    border.width: 1
                                    border.color: Theme.NorvBorderBrush
                                    implicitWidth: segments.implicitWidth
                                    implicitHeight: segments.implicitHeight
                                    layer.enabled: true
                                    layer.effect: OpacityMask { maskSource: segMask }
                                    Rectangle { id: segMask; anchors.fill: parent; radius: 7; visible: false }
                                    Row {
                                        id: segments
                                        ModalSegment { objectName: "Mt5Segment"; text: "MetaTrader 5"; enabled: false }
                                        ModalSegment { objectName: "Mt4Segment"; text: "MetaTrader 4"; isOn: true }
                                    }
                                }
                            }

                            ColumnLayout {
                                spacing: 4
                                FieldLabel { text: root.settings.Server }
                                SearchSelect {
                                    id: serverSelect
                                    objectName: "ServerSelect"
                                    Layout.fillWidth: true
                                    asyncPopulator: root.form ? root.form.BrokerPopulator : null
                                    placeholderText: root.settings.SearchBroker
                                    searchPlaceholder: root.settings.SearchBroker
                                    minPrefixText: root.settings.SearchBroker
                                    emptyText: root.settings.NoBrokerResults
                                    loadingText: root.settings.BrokerSearchSearching
                                    minimumPrefixLength: 2
                                    clearSelectionOnSearchTextChanged: true
                                    matchTriggerWidth: true
                                    triggerHeight: 34
                                    popupWidth: 360
                                    maxDropDownHeight: 260
                                    // Two-way: a commit, and a diverging query that clears the
                                    // select, both reach the form, which drops its preview.
                                    onSelectedItemChanged: root.writeBroker(selectedItem)
                                    onSelectionChanged: root.writeBroker(selectedItem)
                                }
                                // A Binding, not a property binding: the select's own writes
                                // would remove a plain one and leave the form's value behind.
                                Binding {
                                    target: serverSelect
                                    property: "selectedItem"
                                    value: root.form ? root.form.SelectedBroker : null
                                }
                            }

                            GridLayout {
                                Layout.fillWidth: true
                                columns: 2
                                columnSpacing: 8
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    Layout.alignment: Qt.AlignTop
                                    spacing: 4
                                    FieldLabel { text: root.settings.Login }
                                    FieldInput {
                                        id: loginInput
                                        objectName: "LoginInput"
                                        Layout.fillWidth: true
                                        placeholderText: "12345678"
                                        frameBorderBrush: root.loginRefused ? Theme.NorvDangerBrush
                                                          : activeFocus ? Theme.NorvAccentBrush : Theme.NorvBorderBrush
                                        inputMethodHints: Qt.ImhDigitsOnly
                                        onTextChanged: {
                                            loginFilter.sanitize()
                                            if (root.form && root.form.Login !== text)
                                                root.form.Login = text
                                        }
                                    }
                                    Binding {
                                        target: loginInput
                                        property: "text"
                                        value: root.form ? root.form.Login : ""
                                    }
                                    LoginDigitsFilter {
                                        id: loginFilter
                                        target: loginInput
                                    }
                                    // The field's own message: a login the platform does not take.
                                    Text {
                                        objectName: "LoginError"
                                        Layout.fillWidth: true
                                        visible: root.loginRefused
                                        text: root.loginRefused ? root.form.LoginError : ""
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                        font.family: ControlFonts.uiFamily
                                        font.pixelSize: 11
                                        color: Theme.NorvDangerBrush
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    Layout.alignment: Qt.AlignTop
                                    spacing: 4
                                    FieldLabel { text: root.settings.Password }
                                    RowLayout {
                                        spacing: 6
                                        // One box; the eye only switches its echo, so the
                                        // password is never held by a second, clear field.
                                        FieldInput {
                                            id: maskedBox
                                            objectName: "PasswordInput"
                                            Layout.fillWidth: true
                                            placeholderText: "••••••••"
                                            echoMode: root.form && root.form.IsPasswordVisible === true
                                                      ? TextInput.Normal : TextInput.Password
                                            passwordCharacter: "*"
                                            onTextChanged: {
                                                if (!root.clearingPassword && root.form && root.form.Password !== text)
                                                    root.form.Password = text
                                            }
                                        }
                                        Binding {
                                            target: maskedBox
                                            property: "text"
                                            value: root.form ? root.form.Password : ""
                                            when: root.form !== null
                                        }
                                        GhostButton {
                                            id: eyeButton
                                            objectName: "EyeButton"
                                            implicitWidth: 34
                                            implicitHeight: 34
                                            leftPadding: 0
                                            rightPadding: 0
                                            command: root.form ? root.form.TogglePasswordVisibilityCommand : null
                                            readonly property string toolTip: root.settings.ShowPassword
                                            B.ToolTip.text: toolTip
                                            B.ToolTip.visible: hovered && toolTip !== ""
                                            B.ToolTip.delay: 500
                                            contentItem: Item {
                                                Glyph {
                                                    objectName: "EyeOpenIcon"
                                                    anchors.centerIn: parent
                                                    name: "EyeCircleOutline"
                                                    size: 16
                                                    color: eyeButton.foreground
                                                    visible: !(root.form && root.form.IsPasswordVisible === true)
                                                }
                                                Glyph {
                                                    objectName: "EyeClosedIcon"
                                                    anchors.centerIn: parent
                                                    name: "EyeClosed"
                                                    size: 16
                                                    color: eyeButton.foreground
                                                    visible: root.form !== null && root.form.IsPasswordVisible === true
                                                }
                                            }
                                        }
                                    }
                                }
                            }

                            ErrorBox {
                                objectName: "ErrorBox"
                                Layout.fillWidth: true
                                visible: root.form ? root.form.HasError === true : false
                                message: root.form && root.form.ErrorMessage ? root.form.ErrorMessage : ""
                            }
                        }

                        // Step 2: what the test found.
                        ColumnLayout {
                            id: previewColumn
                            objectName: "Preview"
                            readonly property var preview: root.form && root.form.Preview ? root.form.Preview : null
                            readonly property var captions: preview && preview.Settings ? preview.Settings : root.settings
                            anchors.left: parent.left
                            anchors.right: parent.right
                            visible: root.hasPreview
                            spacing: 12

                            Rectangle {
                                Layout.fillWidth: true
                                radius: 8
                                color: Theme.NorvAccentSoftBrush
                                implicitHeight: successRow.implicitHeight + 20
                                Row {
                                    id: successRow
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 8
                                    Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 8; height: 8; radius: 4; color: Theme.NorvAccentBrush }
                                    Text {
                                        objectName: "SuccessText"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: previewColumn.captions.ConnectionSucceeded
                                        textFormat: Text.PlainText
                                        font.family: ControlFonts.uiFamily
                                        font.pixelSize: 12
                                        font.weight: Font.DemiBold
                                        color: Theme.NorvAccentBrush
                                    }
                                }
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                radius: 8
                                color: "transparent"
                                border.width: 1
                                border.color: Theme.NorvBorderBrush
                                implicitHeight: figures.implicitHeight + 16
                                GridLayout {
                                    id: figures
                                    x: 14
                                    y: 8
                                    width: parent.width - 28
                                    columns: 2
                                    columnSpacing: 0
                                    rowSpacing: 0
                                    Repeater {
                                        model: [
                                            ["Company", "Company"], ["Server", "Server"], ["Login", "Login"],
                                            ["AccountName", "Name"], ["Balance", "Balance"], ["NetValue", "Equity"],
                                            ["AvailableMargin", "FreeMargin"], ["MarginLevel", "MarginLevel"],
                                            ["Leverage", "Leverage"]
                                        ]
                                        delegate: Item {
                                            required property var modelData
                                            Layout.columnSpan: 2
                                            Layout.fillWidth: true
                                            implicitHeight: Math.max(keyText.implicitHeight, valueText.implicitHeight) + 8
                                            Text {
                                                id: keyText
                                                width: 120
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: previewColumn.captions[modelData[0]] ?? ""
                                                textFormat: Text.PlainText
                                                font.family: ControlFonts.uiFamily
                                                font.pixelSize: 11
                                                font.weight: Font.DemiBold
                                                color: Theme.NorvMutedBrush
                                            }
                                            Text {
                                                id: valueText
                                                objectName: "Value" + modelData[1]
                                                anchors.left: keyText.right
                                                anchors.right: parent.right
                                                anchors.verticalCenter: parent.verticalCenter
                                                horizontalAlignment: Text.AlignRight
                                                text: previewColumn.preview ? (previewColumn.preview[modelData[1]] ?? "") : ""
                                                textFormat: Text.PlainText
                                                font.family: ControlFonts.monoFamily
                                                font.pixelSize: 12
                                                font.weight: Font.DemiBold
                                                color: Theme.NorvTextBrush
                                                elide: Text.ElideLeft
                                            }
                                        }
                                    }
                                    Item {
                                        Layout.columnSpan: 2
                                        Layout.fillWidth: true
                                        implicitHeight: latencyKey.implicitHeight + 8
                                        Text {
                                            id: latencyKey
                                            width: 120
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: previewColumn.captions.Latency
                                            textFormat: Text.PlainText
                                            font.family: ControlFonts.uiFamily
                                            font.pixelSize: 11
                                            font.weight: Font.DemiBold
                                            color: Theme.NorvMutedBrush
                                        }
                                        Row {
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            spacing: 3
                                            Repeater {
                                                model: ["LatencyNumber", "LatencyUnit"]
                                                delegate: Text {
                                                    required property string modelData
                                                    objectName: "Value" + modelData
                                                    text: previewColumn.preview ? (previewColumn.preview[modelData] ?? "") : ""
                                                    textFormat: Text.PlainText
                                                    font.family: ControlFonts.monoFamily
                                                    font.pixelSize: 12
                                                    font.weight: Font.DemiBold
                                                    color: previewColumn.preview && previewColumn.preview.LatencyBrush
                                                           ? previewColumn.preview.LatencyBrush : Theme.NorvTextBrush
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }

                        ErrorBox {
                            objectName: "AddErrorBox"
                            anchors.fill: parent
                            visible: root.form ? root.form.HasAddError === true : false
                            caption: root.settings.SaveAccountFailed
                            message: root.form && root.form.AddErrorMessage ? root.form.AddErrorMessage : ""
                        }
                    }

                    // Footer.
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: footer.implicitHeight + 26
                        color: Theme.NorvControlBgBrush
                        Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.NorvBorderBrush }
                        RowLayout {
                            id: footer
                            x: 18
                            y: 12
                            width: parent.width - 36
                            spacing: 8
                            GhostButton {
                                objectName: "CancelButton"
                                text: root.settings.Cancel
                                command: root.form ? root.form.CancelCommand : null
                            }
                            Item { Layout.fillWidth: true }
                            GhostButton {
                                objectName: "BackButton"
                                visible: root.hasPreview
                                text: root.settings.Back
                                command: root.form ? root.form.BackToFormCommand : null
                            }
                            PrimaryButton {
                                objectName: "TestButton"
                                visible: !root.hasPreview
                                command: root.form ? root.form.TestConnectionCommand : null
                                iconName: root.form && root.form.IsTestingConnection === true ? "ProgressClock" : "LanConnect"
                                caption: root.settings.TestConnection
                            }
                            PrimaryButton {
                                objectName: "ConfirmButton"
                                visible: root.hasPreview
                                command: root.form ? root.form.ConfirmAddCommand : null
                                iconName: "Check"
                                caption: root.settings.ConfirmAdd
                            }
                        }
                    }
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: 14
                color: "transparent"
                border.width: 1
                border.color: Theme.NorvBorderBrush
            }
        }
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        font.family: ControlFonts.uiFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: Theme.NorvMutedBrush
    }

    component FieldInput: NorvTextBox {
        styleClasses: ["formInput", "fldInput"]
        implicitHeight: 34
        leftPadding: 10
        rightPadding: 10
        topPadding: 0
        bottomPadding: 0
        frameBorderBrush: activeFocus ? Theme.NorvAccentBrush : Theme.NorvBorderBrush
        frameBackground: Theme.NorvAppBgBrush
        borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
        cornerRadius: ({ topLeft: 7, topRight: 7, bottomRight: 7, bottomLeft: 7, uniform: true })
        fontFamily: ControlFonts.monoFamily
        fontSize: 13
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
    }

    component ModalSegment: NorvButton {
        property bool isOn: false
        styleClasses: isOn ? ["modalSeg", "modalSegOn"] : ["modalSeg"]
        backgroundColor: !enabled ? Theme.NorvControlBgBrush : isOn ? Theme.NorvTextBrush : "#00FFFFFF"
        presenterBackground: backgroundColor
        borderBrush: "transparent"
        presenterBorderBrush: "transparent"
        borderThickness: ({ left: 0, top: 0, right: 0, bottom: 0 })
        cornerRadius: ({ topLeft: 0, topRight: 0, bottomRight: 0, bottomLeft: 0, uniform: true })
        foreground: !enabled ? Theme.NorvMuted2Brush : isOn ? Theme.NorvPrimaryFgBrush : Theme.NorvInk2Brush
        opacity: enabled ? 1 : 0.85
        fontSize: 12
        fontWeight: Font.DemiBold
        leftPadding: 14
        rightPadding: 14
        topPadding: 7
        bottomPadding: 7
        focusPolicy: Qt.NoFocus
    }

    component GhostButton: NorvButton {
        backgroundColor: isPointerOver ? Theme.NorvControlHoverBrush : "transparent"
        borderBrush: isPointerOver ? Theme.NorvBorderBrush : "transparent"
        presenterBackground: backgroundColor
        presenterBorderBrush: borderBrush
        foreground: Theme.NorvTextBrush
        borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
        cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
        fontSize: 12
        leftPadding: 10
        rightPadding: 10
        topPadding: 0
        bottomPadding: 0
        implicitHeight: 28
    }

    component PrimaryButton: NorvButton {
        id: primary
        property string iconName: ""
        property string caption: ""
        backgroundColor: Theme.NorvTextBrush
        borderBrush: Theme.NorvTextBrush
        presenterBackground: Theme.NorvTextBrush
        presenterBorderBrush: Theme.NorvTextBrush
        foreground: Theme.NorvPrimaryFgBrush
        borderThickness: ({ left: 1, top: 1, right: 1, bottom: 1 })
        cornerRadius: ({ topLeft: 6, topRight: 6, bottomRight: 6, bottomLeft: 6, uniform: true })
        opacity: !enabled ? 0.45 : isPointerOver ? 0.88 : 1
        fontSize: 12
        fontWeight: Font.DemiBold
        leftPadding: 14
        rightPadding: 14
        topPadding: 0
        bottomPadding: 0
        implicitHeight: 28
        contentItem: Row {
            spacing: 6
            Glyph {
                objectName: "Icon"
                anchors.verticalCenter: parent.verticalCenter
                name: primary.iconName
                size: 13
                color: primary.foreground
            }
            Text {
                objectName: "Caption"
                anchors.verticalCenter: parent.verticalCenter
                text: primary.caption
                textFormat: Text.PlainText
                font.family: ControlFonts.uiFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: primary.foreground
            }
        }
    }

    component ErrorBox: Rectangle {
        id: box
        property string caption: ""
        property string message: ""
        radius: 8
        color: Theme.NorvDangerSoftBrush
        implicitHeight: boxRow.implicitHeight + 20
        Row {
            id: boxRow
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 8
            Glyph { anchors.verticalCenter: parent.verticalCenter; name: "AlertCircleOutline"; size: 14; color: Theme.NorvDangerBrush }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 22
                spacing: 2
                Text {
                    visible: box.caption !== ""
                    text: box.caption
                    textFormat: Text.PlainText
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Theme.NorvDangerBrush
                }
                Text {
                    objectName: "Message"
                    width: parent.width
                    text: box.message
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: ControlFonts.uiFamily
                    font.pixelSize: 12
                    color: Theme.NorvDangerBrush
                }
            }
        }
    }
}
