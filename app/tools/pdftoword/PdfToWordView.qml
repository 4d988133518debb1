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

    VoruActionButton {
        title: "Konwertuj na Word"
        symbol: "doc.richtext"
        isProcessing: screen.viewModel.isProcessing
        disabled: !screen.viewModel.canProcess
        onClicked: screen.viewModel.convert()
    }

    // Under the action button, so that neither the running run nor its result moves the
    // controls above it or the button.
    ToolProgress {
        visible: screen.viewModel.isProcessing
        done: screen.viewModel.progressDone
        total: screen.viewModel.progressTotal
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
