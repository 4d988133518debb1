import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria.Tools

// Office documents, web pages and text files to PDF.
ToolScreen {
    id: screen
    title: "Konwersja na .pdf"
    subtitle: "Konwertuj dokumenty do .pdf (DOCX, DOC, RTF, XLS, XLSX, PPT, PPTX, ODT...)"
    tool: Sidebar.Item.convert
    readonly property ConvertViewModel viewModel: ToolFactory.convert(screen)
    onPendingFilesTaken: files => screen.viewModel.addFiles(files)
    Component.onCompleted: screen.viewModel.refreshLibreOffice()

    LibreOfficeStrip {
        visible: !screen.viewModel.isLibreOfficeInstalled
        text: "Dla uzyskania najwyższej jakości konwersji zainstaluj LibreOffice (darmowy)."
        downloadURL: screen.viewModel.libreOfficeDownloadURL
    }

    FileDropArea {
        viewModel: screen.viewModel
    }

    SectionCard {
        RowLayout {
            spacing: 10
            Label { text: "Orientacja stron:" }
            SegmentedPicker {
                options: screen.viewModel.orientationNames
                currentIndex: screen.viewModel.orientation
                accessiblePrefix: "Orientacja stron"
                onActivated: index => screen.viewModel.orientation = index
            }
        }
        Label {
            visible: screen.viewModel.detectedOrientationText !== ""
            text: screen.viewModel.detectedOrientationText
            color: VarlenTheme.colors.secondary
            font.pixelSize: VarlenTheme.fonts.caption
        }
        // The same option, worded and drawn as on the OCR screen.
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
        title: "Konwertuj"
        symbol: "arrow.triangle.2.circlepath"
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
        VoruSmallButton {
            visible: screen.viewModel.lastOutputURLs.length > 1
            title: "Scal w jeden PDF"
            onClicked: {
                const outputs = screen.viewModel.lastOutputURLs
                screen.handOverRequested(outputs, Sidebar.Item.merge)
                screen.viewModel.dismissResult()
            }
        }
    }
}
