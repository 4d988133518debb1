import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// Office documents, web pages and text files to PDF.
ToolScreen {
    id: screen
    title: "Konwersja na .pdf"
    subtitle: "Konwertuj dokumenty do .pdf (DOCX, DOC, RTF, XLS, XLSX, PPT, PPTX, ODT...)"
    tool: 0
    property alias viewModel: model
    onPendingFilesTaken: files => model.addFiles(files)
    Component.onCompleted: model.refreshLibreOffice()

    ConvertViewModel { id: model }

    LibreOfficeStrip {
        visible: !model.isLibreOfficeInstalled
        text: "Dla uzyskania najwyższej jakości konwersji zainstaluj LibreOffice (darmowy)."
        downloadURL: model.libreOfficeDownloadURL
    }

    ToolResult {
        shown: model.hasResult
        message: model.resultMessage
        isError: model.resultIsError
        outputs: model.lastOutputURLs
        onDismissed: model.dismissResult()
        VoruSmallButton {
            visible: model.lastOutputURLs.length > 1
            title: "Scal w jeden PDF"
            onClicked: {
                const outputs = model.lastOutputURLs
                AppState.handOver(outputs, 1)
                model.dismissResult()
            }
        }
    }

    FileDropZone {
        visible: model.files.length === 0
        allowedExtensions: model.extensions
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
            onClicked: model.addFiles(PanelHelper.chooseFiles(model.extensions))
        }
    }

    SectionCard {
        RowLayout {
            spacing: 10
            Label { text: "Orientacja stron:" }
            SegmentedPicker {
                options: model.orientationNames
                currentIndex: model.orientation
                accessiblePrefix: "Orientacja stron"
                onActivated: index => model.orientation = index
            }
        }
        Label {
            visible: model.detectedOrientationText !== ""
            text: model.detectedOrientationText
            color: VarlenTheme.colors.secondary
            font.pixelSize: VarlenTheme.fonts.caption
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            CheckBox {
                text: "Własny katalog wyjściowy"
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
                title: "Wybierz…"
                symbol: "folder"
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
        title: "Konwertuj"
        symbol: "arrow.triangle.2.circlepath"
        isProcessing: model.isProcessing
        disabled: !model.canProcess
        onClicked: model.convert()
    }
}
