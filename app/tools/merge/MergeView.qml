import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria.Tools

// Merge several PDFs into one, in the user's order.
ToolScreen {
    id: screen
    title: "Scalanie plików .pdf"
    subtitle: "Połącz wiele plików .pdf w jeden dokument"
    tool: Sidebar.Item.merge
    readonly property MergeViewModel viewModel: ToolFactory.merge(screen)
    onPendingFilesTaken: files => screen.viewModel.addFiles(files)

    FileDropArea {
        id: inputs
        viewModel: screen.viewModel
        allowReorder: true
        showAddButton: false
        maximumListHeight: VarlenTheme.layout.fileListHeightLarge
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label { text: "Sortuj:"; color: VarlenTheme.colors.secondary }
            VarlenPlainButton { title: "A→Z"; onClicked: screen.viewModel.sortByName() }
            VarlenPlainButton { title: "Data"; onClicked: screen.viewModel.sortByDate() }
            Item { Layout.fillWidth: true }
            VoruBorderedButton {
                title: Theme.labels.addFiles
                symbol: "plus"
                onClicked: inputs.addFromPanel()
            }
        }
        footer: RowLayout {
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
        visible: screen.viewModel.files.length > 0
        GridLayout {
            columns: 3
            columnSpacing: 10
            rowSpacing: 8
            Layout.fillWidth: true
            Label { text: "Zapisz do:" }
            Label {
                text: screen.viewModel.outputFolderText
                elide: Text.ElideMiddle
                Layout.fillWidth: true
                color: VarlenTheme.colors.secondary
            }
            VoruBorderedButton {
                title: "Zmień…"
                onClicked: screen.viewModel.chooseOutputDir()
            }
            Label { text: "Nazwa pliku:" }
            TextField {
                objectName: "outputNameField"
                text: screen.viewModel.outputFilename
                placeholderText: "Scalony.pdf"
                onTextEdited: screen.viewModel.outputFilename = text
                // Enter merges, as the button would.
                onAccepted: {
                    if (screen.viewModel.canProcess)
                        screen.viewModel.merge()
                }
                Layout.fillWidth: true
                Layout.columnSpan: 2
                Accessible.name: "Nazwa pliku"
            }
            // Said before the run, under the field: a name the merge cannot use.
            Item { visible: outputNameError.visible }
            Label {
                id: outputNameError
                objectName: "outputNameError"
                visible: text.length > 0
                text: screen.viewModel.outputNameError
                color: VarlenTheme.colors.error
                font.pixelSize: VarlenTheme.fonts.caption
                wrapMode: Text.Wrap
                Layout.columnSpan: 2
                Layout.fillWidth: true
            }
        }
    }

    // What the merged file carries besides the pages: bookmarks to find each file by, page numbers.
    SectionCard {
        visible: screen.viewModel.files.length > 0
        CheckBox {
            objectName: "bookmarkPerFileCheck"
            text: "Zakładka dla każdego pliku"
            checked: screen.viewModel.bookmarkPerFile
            onToggled: screen.viewModel.bookmarkPerFile = checked
        }
        RowLayout {
            spacing: 10
            Label { text: "Numeruj strony:" }
            ComboBox {
                objectName: "pageNumberStyle"
                model: screen.viewModel.pageNumberStyles
                currentIndex: screen.viewModel.pageNumberStyle
                onActivated: index => screen.viewModel.pageNumberStyle = index
                Accessible.name: "Numeruj strony"
                Layout.preferredWidth: 160
            }
            SegmentedPicker {
                objectName: "pageNumberPosition"
                visible: screen.viewModel.pageNumberStyle > 0
                options: ["Na dole pośrodku", "Z prawej"]
                currentIndex: screen.viewModel.pageNumberPosition
                accessiblePrefix: "Położenie numeru"
                onActivated: index => screen.viewModel.pageNumberPosition = index
            }
        }
    }

    Label {
        visible: screen.viewModel.files.length === 1
        text: "Potrzeba min. 2 plików"
        font.pixelSize: VarlenTheme.fonts.caption
        color: VarlenTheme.colors.warning
    }

    VoruActionButton {
        objectName: "actionButton"
        title: "Scal"
        symbol: "doc.on.doc"
        isProcessing: screen.viewModel.isProcessing
        disabled: !screen.viewModel.canProcess
        onClicked: screen.viewModel.merge()
    }

    // Under the action button, so that neither the running run nor its result moves the
    // controls above it or the button.
    RowLayout {
        visible: screen.viewModel.isProcessing
        spacing: 8
        BusyIndicator { running: screen.viewModel.isProcessing; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
        Label { text: Theme.labels.processing; color: VarlenTheme.colors.secondary }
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
