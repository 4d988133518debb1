import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// The settings window's content: two tabs, "Ogólne" and "Zaawansowane".
Page {
    id: root
    objectName: "settingsView"
    property alias viewModel: model
    property alias currentTab: tabs.currentIndex
    implicitWidth: 520
    implicitHeight: 420
    background: Rectangle { color: VarlenTheme.colors.windowBackground }

    SettingsViewModel { id: model }

    component Section: ColumnLayout {
        id: section
        property string title
        default property alias content: body.data
        spacing: 6
        Layout.fillWidth: true
        Label {
            visible: section.title !== ""
            text: section.title
            font.bold: true
            color: VarlenTheme.colors.secondary
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: body.implicitHeight + 20
            radius: 8
            color: "white"
            border.color: Qt.rgba(0, 0, 0, 0.08)
            ColumnLayout {
                id: body
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
            }
        }
    }
    component RedButton: VarlenPlainButton {
        title: "Wyczyść"
        textColor: VarlenTheme.colors.error
    }
    component StatusMark: VarlenIcon {
        property string status
        size: 14
        symbol: status === "custom-ok" || status === "auto" || status === "ok" ? "checkmark.circle.fill"
                                                                                   : "xmark.circle.fill"
        color: status === "custom-ok" || status === "auto" || status === "ok" ? VarlenTheme.colors.success
               : status === "none" ? VarlenTheme.colors.warning : VarlenTheme.colors.error
    }
    component SecretField: TextField {
        echoMode: TextInput.Password
        Layout.fillWidth: true
        Layout.maximumWidth: 250
        background: Rectangle {
            radius: 6
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? VarlenTheme.colors.voruDark : Qt.rgba(0, 0, 0, 0.2)
        }
    }

    header: TabBar {
        id: tabs
        TabButton {
            text: "Ogólne"
            icon.source: VarlenKit.iconSource("gearshape", VarlenTheme.colors.primaryText)
        }
        TabButton {
            text: "Zaawansowane"
            icon.source: VarlenKit.iconSource("wrench.and.screwdriver", VarlenTheme.colors.primaryText)
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabs.currentIndex

        ScrollView {
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width - 32
                x: 16
                spacing: 14
                Item { implicitHeight: 2 }
                Section {
                    title: "Katalog wyjściowy"
                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Label {
                            objectName: "defaultOutputDirLabel"
                            text: model.defaultOutputDirPath !== "" ? model.defaultOutputDirPath
                                                                     : VarlenTheme.labels.sameAsInput
                            color: model.defaultOutputDirPath !== "" ? VarlenTheme.colors.primaryText
                                                                      : VarlenTheme.colors.secondary
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            Layout.fillWidth: true
                        }
                        RedButton {
                            visible: model.defaultOutputDirPath !== ""
                            onClicked: model.defaultOutputDirPath = ""
                        }
                        VoruBorderedButton {
                            title: VarlenTheme.labels.chooseDir
                            onClicked: model.chooseDefaultOutputDir()
                        }
                    }
                }
                Section {
                    title: "Konwersja"
                    RowLayout {
                        spacing: 10
                        Label { text: "Domyślna orientacja stron:" }
                        SegmentedPicker {
                            options: model.orientationNames
                            currentIndex: model.orientation
                            accessiblePrefix: "Domyślna orientacja stron"
                            onActivated: index => model.orientation = index
                        }
                    }
                }
                Section {
                    title: "Szyfrowanie"
                    RowLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        SecretField {
                            objectName: "defaultPasswordField"
                            placeholderText: "Domyślne hasło"
                            text: model.defaultPassword
                            onTextEdited: model.defaultPassword = text
                            Accessible.name: "Domyślne hasło"
                        }
                        // Every control keeps its place whatever the field holds: nothing moves
                        // under the pointer between two clicks.
                        VoruBorderedButton {
                            objectName: "savePasswordButton"
                            title: "Zapisz"
                            enabled: model.defaultPassword !== ""
                            onClicked: model.savePassword()
                        }
                        StatusMark { opacity: model.savedPasswordConfirmation ? 1 : 0; status: "ok" }
                        Item { Layout.preferredWidth: 12 }
                        RedButton {
                            objectName: "clearPasswordButton"
                            enabled: model.defaultPassword !== ""
                            opacity: enabled ? 1 : 0
                            onClicked: model.clearPassword()
                        }
                        Item { Layout.fillWidth: true }
                    }
                    // Kept safe only when the store was found to hold it; a store that took
                    // nothing says so here, where the password was typed.
                    Label {
                        objectName: "passwordStoreNote"
                        visible: text.length > 0
                        text: model.passwordStoreProblem !== "" ? model.passwordStoreProblem
                              : model.passwordStored ? "Hasło jest bezpiecznie przechowywane w systemowym magazynie haseł"
                              : ""
                        font.pixelSize: VarlenTheme.fonts.caption
                        color: model.passwordStoreProblem !== "" ? VarlenTheme.colors.error : VarlenTheme.colors.secondary
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                Section {
                    title: "OCR"
                    CheckBox {
                        text: "Domyślnie zachowaj formatowanie (Azure AI)"
                        checked: model.preserveFormatting
                        onToggled: model.preserveFormatting = checked
                    }
                }
                Item { implicitHeight: 2 }
            }
        }

        ScrollView {
            contentWidth: availableWidth
            ColumnLayout {
                width: parent.width - 32
                x: 16
                spacing: 14
                Item { implicitHeight: 2 }
                Section {
                    title: "LibreOffice"
                    RowLayout {
                        objectName: "sofficeStatus"
                        spacing: 6
                        Layout.fillWidth: true
                        StatusMark { objectName: "sofficeMark"; status: model.sofficeStatus }
                        Label {
                            text: model.sofficeStatus === "none" ? "Nie znaleziono"
                                  : model.customSofficePath !== "" ? model.customSofficePath
                                  : model.detectedSofficePath
                            elide: Text.ElideMiddle
                            Layout.fillWidth: model.sofficeStatus !== "auto"
                        }
                        Label {
                            visible: model.sofficeStatus === "auto"
                            text: "(auto)"
                            font.pixelSize: VarlenTheme.fonts.caption
                            color: VarlenTheme.colors.secondary
                            Layout.fillWidth: true
                        }
                    }
                    RowLayout {
                        spacing: 8
                        RedButton {
                            visible: model.customSofficePath !== ""
                            onClicked: model.customSofficePath = ""
                        }
                        VoruBorderedButton {
                            title: "Wskaż…"
                            onClicked: model.chooseSoffice()
                        }
                    }
                }
                Section {
                    title: "Azure AI"
                    GridLayout {
                        columns: 2
                        columnSpacing: 8
                        rowSpacing: 6
                        Layout.fillWidth: true
                        Label { text: "Adres usługi:" }
                        TextField {
                            objectName: "azureEndpointField"
                            placeholderText: "https://nazwa.cognitiveservices.azure.com"
                            text: model.azureEndpoint
                            onTextEdited: model.azureEndpoint = text
                            Layout.fillWidth: true
                        }
                        Label { text: "Klucz:" }
                        SecretField {
                            objectName: "azureKeyField"
                            placeholderText: "Klucz zasobu"
                            text: model.azureKey
                            onTextEdited: model.azureKey = text
                            Layout.maximumWidth: 100000
                        }
                    }
                    Label {
                        visible: !model.azureEndpointValid
                        text: "Adres musi zaczynać się od https:// i zawierać tylko nazwę serwera."
                        color: VarlenTheme.colors.error
                        font.pixelSize: VarlenTheme.fonts.caption
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        spacing: 8
                        VoruBorderedButton {
                            title: "Zapisz"
                            enabled: model.azureEndpointValid
                            onClicked: model.saveAzure()
                        }
                        StatusMark { visible: model.savedAzureConfirmation; status: "ok" }
                        Label {
                            text: model.azureConfigured ? "Analiza układu dokumentu jest dostępna."
                                                        : "Bez adresu i klucza OCR działa tylko na tym komputerze."
                            font.pixelSize: VarlenTheme.fonts.caption
                            color: VarlenTheme.colors.secondary
                        }
                    }
                }
                Section {
                    RowLayout {
                        Item { Layout.fillWidth: true }
                        Button {
                            objectName: "resetButton"
                            text: "Resetuj wszystkie ustawienia"
                            palette.buttonText: VarlenTheme.colors.error
                            onClicked: model.resetAllSettings()
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
                Item { implicitHeight: 2 }
            }
        }
    }
}
