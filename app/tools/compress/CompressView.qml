pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria.Tools

// Make PDFs smaller by turning their pages into JPEG pictures.
ToolScreen {
    id: screen
    title: "Kompresja plików PDF"
    subtitle: "Zmniejsz rozmiar plików PDF zachowując czytelność"
    tool: Sidebar.Item.compress
    readonly property CompressViewModel viewModel: ToolFactory.compress(screen)
    onPendingFilesTaken: files => screen.viewModel.addFiles(files)

    FileDropArea {
        viewModel: screen.viewModel
    }

    SectionCard {
        RowLayout {
            spacing: 10
            Label { text: "Poziom kompresji:" }
            SegmentedPicker {
                options: screen.viewModel.levelNames
                currentIndex: screen.viewModel.compressionLevel
                accessiblePrefix: "Poziom kompresji"
                onActivated: index => screen.viewModel.compressionLevel = index
            }
        }
        // What each level means for the file: "Niska" makes the smallest one.
        Label {
            objectName: "levelDescription"
            text: ["najmniejszy plik, niższa jakość", "zrównoważona", "najwyższa jakość, większy plik"][screen.viewModel.compressionLevel] ?? ""
            color: VarlenTheme.colors.secondary
            font.pixelSize: VarlenTheme.fonts.caption + 1
        }
        CheckBox {
            objectName: "rasterizeCheck"
            text: "Zamień strony na obrazy"
            checked: screen.viewModel.rasterize
            onToggled: screen.viewModel.rasterize = checked
        }
        Label {
            visible: screen.viewModel.rasterize
            text: "Każda strona staje się zdjęciem: tekstu nie da się już wyszukać ani zaznaczyć, formularze znikają."
            color: VarlenTheme.colors.secondary
            font.pixelSize: VarlenTheme.fonts.caption + 1
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        OutputFolderRow {
            viewModel: screen.viewModel
        }
    }

    VoruActionButton {
        title: "Kompresuj"
        symbol: "arrow.down.doc"
        isProcessing: screen.viewModel.isProcessing
        disabled: !screen.viewModel.canProcess
        onClicked: screen.viewModel.compress()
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
        isNotice: screen.viewModel.resultIsNotice
        failures: screen.viewModel.failureLines
        outputs: screen.viewModel.lastOutputURLs
        onDismissed: screen.viewModel.dismissResult()
        VoruSmallButton {
            title: "Zaszyfruj"
            onClicked: {
                const outputs = screen.viewModel.lastOutputURLs
                screen.handOverRequested(outputs, Sidebar.Item.protect)
                screen.viewModel.dismissResult()
            }
        }
    }

    // The sizes of the last run, with the result.
    SectionCard {
        visible: screen.viewModel.fileInfoRows.length > 0
        title: "Wyniki"
        Repeater {
            model: screen.viewModel.fileInfoRows
            delegate: RowLayout {
                id: resultRow
                required property var modelData
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: resultRow.modelData.name
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                Label { text: resultRow.modelData.originalSize; font.family: "DejaVu Sans Mono"; font.pixelSize: VarlenTheme.fonts.caption + 1 }
                VarlenIcon {
                    visible: resultRow.modelData.note === ""
                    symbol: "arrow.right"; size: 12; color: VarlenTheme.colors.secondary
                }
                Label {
                    visible: resultRow.modelData.note !== ""
                    text: resultRow.modelData.note
                    color: VarlenTheme.colors.secondary
                    font.pixelSize: VarlenTheme.fonts.caption
                }
                Label {
                    visible: resultRow.modelData.error === "" && resultRow.modelData.note === ""
                    text: resultRow.modelData.compressedSize || ""
                    color: VarlenTheme.colors.accentText
                    font.weight: Font.DemiBold
                }
                Label {
                    visible: resultRow.modelData.error === "" && resultRow.modelData.saving !== ""
                    text: resultRow.modelData.saving || ""
                    color: VarlenTheme.colors.success
                    font.pixelSize: VarlenTheme.fonts.caption
                }
                Label {
                    visible: resultRow.modelData.error !== ""
                    text: resultRow.modelData.error
                    color: VarlenTheme.colors.error
                    font.pixelSize: VarlenTheme.fonts.caption
                }
            }
        }
    }
}
