import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// Merge several PDFs into one, in the user's order.
ToolScreen {
    id: screen
    title: "Scalanie plików .pdf"
    subtitle: "Połącz wiele plików .pdf w jeden dokument"
    tool: 1
    property alias viewModel: model
    onPendingFilesTaken: files => model.addFiles(files)

    MergeViewModel { id: model }

    ToolResult {
        shown: model.hasResult
        message: model.resultMessage
        isError: model.resultIsError
        outputs: model.lastOutputURL.toString() !== "" ? [model.lastOutputURL] : []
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
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label { text: "Sortuj:"; color: VarlenTheme.colors.secondary }
            VarlenPlainButton { title: "A→Z"; onClicked: model.sortByName() }
            VarlenPlainButton { title: "Data"; onClicked: model.sortByDate() }
            Item { Layout.fillWidth: true }
            VoruBorderedButton {
                title: Theme.labels.addFiles
                symbol: "plus"
                onClicked: model.addFiles(PanelHelper.chooseFiles(["pdf"]))
            }
        }
        FileListView {
            files: model.files
            allowReorder: true
            maximumListHeight: VarlenTheme.layout.fileListHeightLarge
            onEdited: files => model.files = files
        }
        RowLayout {
            spacing: 6
            VarlenIcon { symbol: "info.circle"; size: 13; color: VarlenTheme.colors.secondary }
            Label {
                text: "Przeciągaj lub użyj strzałek aby zmienić kolejność"
                font.pixelSize: VarlenTheme.fonts.caption
                color: VarlenTheme.colors.secondary
            }
        }
    }

    SectionCard {
        visible: model.files.length > 0
        GridLayout {
            columns: 3
            columnSpacing: 10
            rowSpacing: 8
            Layout.fillWidth: true
            Label { text: "Zapisz do:" }
            Label {
                text: model.outputFolderText
                elide: Text.ElideMiddle
                Layout.fillWidth: true
                color: VarlenTheme.colors.secondary
            }
            VoruBorderedButton {
                title: "Zmień…"
                onClicked: {
                    const folder = PanelHelper.chooseDirectory()
                    if (folder.toString() !== "")
                        model.outputDir = folder
                }
            }
            Label { text: "Nazwa pliku:" }
            TextField {
                text: model.outputFilename
                placeholderText: "Scalony.pdf"
                onTextEdited: model.outputFilename = text
                Layout.fillWidth: true
                Layout.columnSpan: 2
                Accessible.name: "Nazwa pliku"
            }
        }
    }

    RowLayout {
        visible: model.isProcessing
        spacing: 8
        BusyIndicator { running: model.isProcessing; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
        Label { text: Theme.labels.processing; color: VarlenTheme.colors.secondary }
    }

    Label {
        visible: model.files.length === 1
        text: "Potrzeba min. 2 plików"
        font.pixelSize: VarlenTheme.fonts.caption
        color: VarlenTheme.colors.warning
    }

    VoruActionButton {
        objectName: "actionButton"
        title: "Scal"
        symbol: "doc.on.doc"
        isProcessing: model.isProcessing
        disabled: !model.canProcess
        onClicked: model.merge()
    }
}
