import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria.Tools

// Text of scans and photos into Word documents.
ToolScreen {
    id: screen
    title: "Rozpoznawanie tekstu (OCR)"
    subtitle: "Rozpoznaj tekst ze skanów (PDF, JPG, PNG) i zapisz jako dokument Word"
    tool: Sidebar.Item.ocr
    readonly property OCRViewModel viewModel: ToolFactory.ocr(screen)
    onPendingFilesTaken: files => screen.viewModel.addFiles(files)
    Component.onCompleted: screen.viewModel.refreshCloud()

    FileDropArea {
        viewModel: screen.viewModel
        plainAddButton: true
    }

    SectionCard {
        RowLayout {
            spacing: 10
            Label { text: "Zapisz jako:" }
            SegmentedPicker {
                objectName: "ocrOutputPicker"
                options: ["Dokument Word", "PDF z warstwą tekstu"]
                currentIndex: screen.viewModel.searchablePdf ? 1 : 0
                accessiblePrefix: "Zapisz jako"
                onActivated: index => screen.viewModel.searchablePdf = index === 1
            }
        }
        Label {
            visible: screen.viewModel.searchablePdf
            text: "Strony zostają jak w skanie, a tekst da się wyszukać, zaznaczyć i skopiować."
            color: VarlenTheme.colors.secondary
            font.pixelSize: VarlenTheme.fonts.caption + 1
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 8
            Switch {
                objectName: "preserveFormattingSwitch"
                text: "Zachowaj formatowanie (Azure AI)"
                // The cloud writes Word documents only; the PDF's layer is made here.
                enabled: screen.viewModel.cloudConfigured && !screen.viewModel.searchablePdf
                // Off while the cloud is not set up: the local engine keeps no formatting.
                checked: screen.viewModel.cloudConfigured && screen.viewModel.preserveFormatting
                         && !screen.viewModel.searchablePdf
                onToggled: screen.viewModel.preserveFormatting = checked
            }
            Label {
                visible: !screen.viewModel.cloudConfigured
                text: "— nie skonfigurowano API"
                color: VarlenTheme.colors.secondary
            }
        }
        OutputFolderRow {
            viewModel: screen.viewModel
            label: "Własny katalog wyjściowy"
            useSwitch: true
            fullPath: true
            emptyText: VarlenTheme.labels.sameAsInput
            buttonTitle: VarlenTheme.labels.chooseDir
            buttonSymbol: "folder"
        }
    }

    VoruActionButton {
        title: "Rozpoznaj"
        symbol: "text.viewfinder"
        isProcessing: screen.viewModel.isProcessing
        disabled: !screen.viewModel.canProcess
        onClicked: screen.viewModel.recognize()
    }

    // Under the action button, so that neither the running run nor its result moves the
    // controls above it or the button.
    ToolProgress {
        visible: screen.viewModel.isProcessing
        done: screen.viewModel.progressDone
        total: screen.viewModel.progressTotal
        monospaced: true
    }
    // The pages of the file being read ("Strona 3 z 12"), for long scans.
    Label {
        objectName: "pageProgress"
        visible: screen.viewModel.isProcessing && screen.viewModel.pageTotal > 1
        text: "Strona " + Math.min(screen.viewModel.pageDone + 1, screen.viewModel.pageTotal)
              + " z " + screen.viewModel.pageTotal
        color: VarlenTheme.colors.secondary
        font.pixelSize: VarlenTheme.fonts.caption + 1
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
