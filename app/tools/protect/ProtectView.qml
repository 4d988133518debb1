import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// Put a password on files: PDFs are encrypted, anything else goes into a protected ZIP archive.
ToolScreen {
    id: screen
    title: "Zabezpieczanie hasłem"
    subtitle: "Zaszyfruj pliki PDF hasłem lub utwórz chronione archiwum ZIP"
    tool: 5
    property alias viewModel: model
    onPendingFilesTaken: files => model.addFiles(files)

    ProtectViewModel { id: model }

    component PasswordField: TextField {
        echoMode: TextInput.Password
        Layout.preferredWidth: 250
        background: Rectangle {
            radius: 6
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? VarlenTheme.colors.voruDark : Qt.rgba(0, 0, 0, 0.2)
        }
    }

    ToolResult {
        shown: model.hasResult
        message: model.resultMessage
        isError: model.resultIsError
        outputs: model.lastOutputURLs
        onDismissed: model.dismissResult()
    }

    FileDropZone {
        visible: model.files.length === 0
        allowedExtensions: []
        allowsMultipleSelection: true
        onFilesDropped: files => model.addFiles(files)
    }

    SectionCard {
        visible: model.files.length > 0
        FileListView {
            files: model.files
            onEdited: files => model.files = files
        }
        VarlenPlainButton {
            title: "+ " + Theme.labels.addFiles
            onClicked: model.addFiles(PanelHelper.chooseFiles([]))
        }
    }

    SectionCard {
        visible: model.files.length > 0
        // Rows, not a grid: the optional button must not shift the cells when it is hidden.
        RowLayout {
            spacing: 10
            Label { text: "Hasło:"; horizontalAlignment: Text.AlignRight; Layout.preferredWidth: 60 }
            PasswordField {
                objectName: "passwordField"
                placeholderText: "Wpisz hasło"
                text: model.password
                onTextEdited: model.password = text
                Accessible.name: "Hasło"
            }
            VoruBorderedButton {
                visible: model.hasDefaultPassword
                title: "Użyj domyślnego"
                onClicked: model.useDefaultPassword()
            }
        }
        RowLayout {
            spacing: 10
            Label { text: "Powtórz:"; horizontalAlignment: Text.AlignRight; Layout.preferredWidth: 60 }
            PasswordField {
                placeholderText: "Powtórz hasło"
                text: model.passwordConfirm
                onTextEdited: model.passwordConfirm = text
                Accessible.name: "Powtórz hasło"
            }
        }
        Label {
            visible: model.passwordMismatch
            text: "Hasła nie są zgodne"
            font.pixelSize: VarlenTheme.fonts.caption
            color: VarlenTheme.colors.error
        }
        RowLayout {
            spacing: 8
            VarlenIcon {
                symbol: model.willUsePDFEncryption ? "lock.doc" : "lock.rectangle.on.rectangle"
                color: VarlenTheme.colors.voruDark
                size: 16
            }
            Label {
                text: model.willUsePDFEncryption ? "Pliki PDF zostaną zaszyfrowane natywnie"
                                                 : "Pliki zostaną spakowane do zaszyfrowanego archiwum ZIP"
                color: VarlenTheme.colors.secondary
            }
        }
    }

    SectionCard {
        visible: model.files.length > 0
        CheckBox {
            visible: model.allFilesArePdf
            text: "Wymuś archiwum ZIP (zamiast szyfrowania PDF)"
            checked: model.forceZip
            onToggled: model.forceZip = checked
        }
        RowLayout {
            spacing: 8
            CheckBox {
                text: "Katalog wyjściowy:"
                checked: model.useCustomOutputDir
                onToggled: model.useCustomOutputDir = checked
            }
            Label {
                visible: model.useCustomOutputDir
                text: model.outputDir.toString() !== "" ? VarlenKit.fileName(model.outputDir) : "—"
                color: VarlenTheme.colors.secondary
                elide: Text.ElideMiddle
            }
            VoruSmallButton {
                visible: model.useCustomOutputDir
                title: Theme.labels.chooseDir
                onClicked: model.chooseOutputDir()
            }
        }
    }

    ToolProgress {
        visible: model.isProcessing
        done: model.progressDone
        total: model.progressTotal
        monospaced: true
    }

    VoruActionButton {
        visible: model.files.length > 0
        title: "Zabezpiecz"
        symbol: "lock.fill"
        isProcessing: model.isProcessing
        disabled: !model.canProcess
        onClicked: model.protect()
    }
}
