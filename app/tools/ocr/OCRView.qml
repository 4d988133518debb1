import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// Text of scans and photos into Word documents.
ToolScreen {
    id: screen
    title: "Rozpoznawanie tekstu (OCR)"
    subtitle: "Rozpoznaj tekst ze skanów (PDF, JPG, PNG) i zapisz jako dokument Word"
    tool: 6
    property alias viewModel: model
    onPendingFilesTaken: files => model.addFiles(files)
    Component.onCompleted: model.refreshCloud()

    OCRViewModel { id: model }

    ToolResult {
        shown: model.hasResult
        message: model.resultMessage
        isError: model.resultIsError
        outputs: model.lastOutputURLs
        onDismissed: model.dismissResult()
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
        VarlenPlainButton {
            title: "+ " + Theme.labels.addFiles
            onClicked: model.addFiles(PanelHelper.chooseFiles(model.extensions))
        }
    }

    SectionCard {
        RowLayout {
            spacing: 8
            Switch {
                objectName: "preserveFormattingSwitch"
                text: "Zachowaj formatowanie (Azure AI)"
                enabled: model.cloudConfigured
                checked: model.preserveFormatting
                onToggled: model.preserveFormatting = checked
            }
            Label {
                visible: !model.cloudConfigured
                text: "— nie skonfigurowano API"
                color: VarlenTheme.colors.secondary
            }
        }
        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            Switch {
                text: "Własny katalog wyjściowy"
                checked: model.useCustomOutputDir
                onToggled: model.useCustomOutputDir = checked
            }
            Label {
                visible: model.useCustomOutputDir
                text: model.outputDir.toString() !== "" ? VarlenKit.localPath(model.outputDir)
                                                        : VarlenTheme.labels.sameAsInput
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
        monospaced: true
    }

    VoruActionButton {
        title: "Rozpoznaj"
        symbol: "text.viewfinder"
        isProcessing: model.isProcessing
        disabled: !model.canProcess
        onClicked: model.recognize()
    }
}
