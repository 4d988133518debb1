import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria.Tools

// PDF files to editable Word documents.
ToolScreen {
    id: screen
    title: "PDF na Word"
    subtitle: "Konwertuj dokumenty PDF na edytowalne pliki Word (.docx)"
    tool: Sidebar.Item.pdfToWord
    readonly property PdfToWordViewModel viewModel: ToolFactory.pdfToWord(screen)
    onPendingFilesTaken: files => screen.viewModel.addFiles(files)
    Component.onCompleted: screen.viewModel.refreshLibreOffice()

    LibreOfficeStrip {
        visible: !screen.viewModel.isLibreOfficeInstalled
        text: "Dla najlepszej jakości konwersji zainstaluj LibreOffice (darmowy). Bez niego tekst "
              + "zostanie wyodrębniony bez formatowania."
        downloadURL: screen.viewModel.libreOfficeDownloadURL
    }

    ToolResult {
        shown: screen.viewModel.hasResult
        message: screen.viewModel.resultMessage
        isError: screen.viewModel.resultIsError
        failures: screen.viewModel.failureLines
        outputs: screen.viewModel.lastOutputURLs
        onDismissed: screen.viewModel.dismissResult()
    }

    FileDropArea {
        viewModel: screen.viewModel
    }

    SectionCard {
        OutputFolderRow {
            viewModel: screen.viewModel
            fullPath: true
            buttonTitle: VarlenTheme.labels.chooseDir
        }
    }

    ToolProgress {
        visible: screen.viewModel.isProcessing
        done: screen.viewModel.progressDone
        total: screen.viewModel.progressTotal
    }

    VoruActionButton {
        title: "Konwertuj na Word"
        symbol: "doc.richtext"
        isProcessing: screen.viewModel.isProcessing
        disabled: !screen.viewModel.canProcess
        onClicked: screen.viewModel.convert()
    }
}
