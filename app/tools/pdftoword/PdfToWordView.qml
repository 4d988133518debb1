import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// PDF files to editable Word documents.
ToolScreen {
    id: screen
    title: "PDF na Word"
    subtitle: "Konwertuj dokumenty PDF na edytowalne pliki Word (.docx)"
    tool: 4
    property alias viewModel: model
    onPendingFilesTaken: files => model.addFiles(files)
    Component.onCompleted: model.refreshLibreOffice()

    PdfToWordViewModel { id: model }

    LibreOfficeStrip {
        visible: !model.isLibreOfficeInstalled
        text: "Dla najlepszej jakości konwersji zainstaluj LibreOffice (darmowy). Bez niego tekst "
              + "zostanie wyodrębniony bez formatowania."
        downloadURL: model.libreOfficeDownloadURL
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
        allowedExtensions: ["pdf"]
        allowsMultipleSelection: true
        onFilesDropped: files => model.addFiles(files)
    }

    SectionCard {
        visible: model.files.length > 0
        FileListView {
            files: model.files
            maximumListHeight: VarlenTheme.layout.fileListHeight
            onEdited: files => model.files = files
        }
        VoruBorderedButton {
            title: Theme.labels.addFiles
            symbol: "plus"
            onClicked: model.addFiles(PanelHelper.chooseFiles(["pdf"]))
        }
    }

    SectionCard {
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            CheckBox {
                text: "Katalog wyjściowy:"
                checked: model.useCustomOutputDir
                onToggled: model.useCustomOutputDir = checked
            }
            Label {
                visible: model.useCustomOutputDir
                text: model.outputDir.toString() !== "" ? VarlenKit.localPath(model.outputDir) : "—"
                color: VarlenTheme.colors.secondary
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            VoruBorderedButton {
                visible: model.useCustomOutputDir
                title: VarlenTheme.labels.chooseDir
                onClicked: model.chooseOutputDir()
            }
        }
    }

    ToolProgress {
        visible: model.isProcessing
        done: model.progressDone
        total: model.progressTotal
    }

    VoruActionButton {
        title: "Konwertuj na Word"
        symbol: "doc.richtext"
        isProcessing: model.isProcessing
        disabled: !model.canProcess
        onClicked: model.convert()
    }
}
