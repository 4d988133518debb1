import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria.Tools

// Put a password on files: PDFs are encrypted, anything else goes into a protected ZIP archive.
ToolScreen {
    id: screen
    title: "Zabezpieczanie hasłem"
    subtitle: "Zaszyfruj pliki PDF hasłem lub utwórz chronione archiwum ZIP"
    tool: Sidebar.Item.protect
    readonly property ProtectViewModel viewModel: ToolFactory.protect(screen)
    onPendingFilesTaken: files => screen.viewModel.addFiles(files)

    component PasswordField: TextField {
        echoMode: TextInput.Password
        Layout.preferredWidth: 250
        background: Rectangle {
            radius: 6
            border.width: parent.activeFocus ? 2 : 1
            border.color: parent.activeFocus ? VarlenTheme.colors.voruDark : Qt.rgba(0, 0, 0, 0.2)
        }
    }

    FileDropArea {
        viewModel: screen.viewModel
        plainAddButton: true
        signedFilesFitZip: true
    }

    SectionCard {
        visible: screen.viewModel.files.length > 0
        // Rows, not a grid: the optional button must not shift the cells when it is hidden.
        RowLayout {
            spacing: 10
            Label { text: "Hasło:"; horizontalAlignment: Text.AlignRight; Layout.preferredWidth: 60 }
            PasswordField {
                id: passwordField
                objectName: "passwordField"
                placeholderText: "Wpisz hasło"
                text: screen.viewModel.password
                onTextEdited: screen.viewModel.password = text
                // Enter goes on to the repeated password.
                onAccepted: confirmField.forceActiveFocus()
                Accessible.name: "Hasło"
            }
            VoruBorderedButton {
                visible: screen.viewModel.hasDefaultPassword
                title: "Użyj domyślnego"
                onClicked: screen.viewModel.useDefaultPassword()
            }
        }
        RowLayout {
            spacing: 10
            Label { text: "Powtórz:"; horizontalAlignment: Text.AlignRight; Layout.preferredWidth: 60 }
            PasswordField {
                id: confirmField
                objectName: "confirmField"
                placeholderText: "Powtórz hasło"
                text: screen.viewModel.passwordConfirm
                onTextEdited: screen.viewModel.passwordConfirm = text
                // Enter runs the screen's action, as its button would.
                onAccepted: {
                    if (screen.viewModel.canProcess)
                        screen.viewModel.protect()
                }
                Accessible.name: "Powtórz hasło"
            }
        }
        Label {
            visible: screen.viewModel.passwordMismatch
            text: "Hasła nie są zgodne"
            font.pixelSize: VarlenTheme.fonts.caption
            color: VarlenTheme.colors.error
        }
        RowLayout {
            spacing: 8
            VarlenIcon {
                symbol: screen.viewModel.willUsePDFEncryption ? "lock.doc" : "lock.rectangle.on.rectangle"
                color: VarlenTheme.colors.voruDark
                size: 16
            }
            Label {
                text: screen.viewModel.willUsePDFEncryption ? "Pliki PDF zostaną zaszyfrowane natywnie"
                                                 : "Pliki zostaną spakowane do zaszyfrowanego archiwum ZIP"
                color: VarlenTheme.colors.secondary
            }
        }
    }

    SectionCard {
        visible: screen.viewModel.files.length > 0
        CheckBox {
            visible: screen.viewModel.allFilesArePdf
            text: "Wymuś archiwum ZIP (zamiast szyfrowania PDF)"
            checked: screen.viewModel.forceZip
            onToggled: screen.viewModel.forceZip = checked
        }
        OutputFolderRow {
            viewModel: screen.viewModel
            buttonTitle: Theme.labels.chooseDir
            smallButton: true
        }
    }

    VoruActionButton {
        visible: screen.viewModel.files.length > 0
        title: "Zabezpiecz"
        symbol: "lock.fill"
        isProcessing: screen.viewModel.isProcessing
        disabled: !screen.viewModel.canProcess
        onClicked: screen.viewModel.protect()
    }

    // Under the action button, so that neither the running run nor its result moves the
    // controls above it or the button.
    ToolProgress {
        visible: screen.viewModel.isProcessing
        done: screen.viewModel.progressDone
        total: screen.viewModel.progressTotal
        monospaced: true
    }

    ToolResult {
        screen: screen
        shown: screen.viewModel.hasResult
        message: screen.viewModel.resultMessage
        isError: screen.viewModel.resultIsError
        failures: screen.viewModel.failureLines
        outputs: screen.viewModel.lastOutputURLs
        onDismissed: screen.viewModel.dismissResult()
    }
}
