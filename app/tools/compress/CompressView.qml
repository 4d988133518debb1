import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// Make PDFs smaller by turning their pages into JPEG pictures.
ToolScreen {
    id: screen
    title: "Kompresja plików PDF"
    subtitle: "Zmniejsz rozmiar plików PDF zachowując czytelność"
    tool: 3
    property alias viewModel: model
    onPendingFilesTaken: files => model.addFiles(files)

    CompressViewModel { id: model }

    ToolResult {
        shown: model.hasResult
        message: model.resultMessage
        isError: model.resultIsError
        outputs: model.lastOutputURLs
        onDismissed: model.dismissResult()
        VoruSmallButton {
            title: "Zaszyfruj"
            onClicked: {
                const outputs = model.lastOutputURLs
                AppState.handOver(outputs, 5)
                model.dismissResult()
            }
        }
    }

    SectionCard {
        visible: model.fileInfoRows.length > 0
        title: "Wyniki"
        Repeater {
            model: model.fileInfoRows
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: modelData.name
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                Label { text: modelData.originalSize; font.family: "DejaVu Sans Mono"; font.pixelSize: VarlenTheme.fonts.caption + 1 }
                VarlenIcon { symbol: "arrow.right"; size: 12; color: VarlenTheme.colors.secondary }
                Label {
                    visible: modelData.error === ""
                    text: modelData.compressedSize || ""
                    color: VarlenTheme.colors.voruDark
                    font.weight: Font.DemiBold
                }
                Label {
                    visible: modelData.error === "" && modelData.saving !== ""
                    text: modelData.saving || ""
                    color: VarlenTheme.colors.success
                    font.pixelSize: VarlenTheme.fonts.caption
                }
                Label {
                    visible: modelData.error !== ""
                    text: modelData.error
                    color: VarlenTheme.colors.error
                    font.pixelSize: VarlenTheme.fonts.caption
                }
            }
        }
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
            spacing: 10
            Label { text: "Poziom kompresji:" }
            SegmentedPicker {
                options: model.levelNames
                currentIndex: model.compressionLevel
                accessiblePrefix: "Poziom kompresji"
                onActivated: index => model.compressionLevel = index
            }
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
            }
            VoruBorderedButton {
                visible: model.useCustomOutputDir
                title: "Zmień…"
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
        title: "Kompresuj"
        symbol: "arrow.down.doc"
        isProcessing: model.isProcessing
        disabled: !model.canProcess
        onClicked: model.compress()
    }
}
