import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// Extract chosen pages of one PDF, into one file or one file per page.
ToolScreen {
    id: screen
    title: "Podział pliku .pdf"
    subtitle: "Wyodrębnij wybrane strony z dokumentu PDF"
    tool: 2
    property alias viewModel: model
    property string rangeText
    // The split tool works on one file: the first of those handed over.
    onPendingFilesTaken: files => model.loadFile(files[0])

    SplitViewModel { id: model }

    ToolResult {
        shown: model.hasResult
        message: model.resultMessage
        isError: model.resultIsError
        outputs: model.lastOutputURLs
        onDismissed: model.clear()
    }

    FileDropZone {
        visible: !model.hasDocument
        allowedExtensions: ["pdf"]
        allowsMultipleSelection: false
        onFilesDropped: files => model.loadFile(files[0])
    }

    SectionCard {
        visible: model.hasDocument
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            VarlenIcon { symbol: "doc.fill"; size: 28; color: VarlenTheme.colors.voruDark }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    text: VarlenKit.fileName(model.file)
                    font.weight: Font.DemiBold
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                Label { text: model.pageCount + " stron"; color: VarlenTheme.colors.secondary }
            }
            VoruBorderedButton {
                title: Theme.labels.changeFile
                symbol: "arrow.triangle.2.circlepath"
                onClicked: {
                    const file = PanelHelper.chooseSingleFile(["pdf"])
                    if (file.toString() !== "")
                        model.loadFile(file)
                }
            }
            VoruBorderedButton {
                title: Theme.labels.clear
                symbol: "xmark"
                onClicked: model.clear()
            }
        }
    }

    SectionCard {
        visible: model.hasDocument
        // Two groups that wrap onto two lines when the window is narrow.
        Flow {
            Layout.fillWidth: true
            spacing: 10
            RowLayout {
                spacing: 10
                Label {
                    objectName: "selectionCount"
                    text: "Zaznaczono: " + model.selectedPages.length + "/" + model.pageCount
                }
                VarlenPlainButton { title: Theme.labels.selectAll; onClicked: model.selectAll() }
                VarlenPlainButton { title: Theme.labels.deselectAll; onClicked: model.deselectAll() }
            }
            RowLayout {
                spacing: 8
                Label { text: "Zakres:" }
                TextField {
                    id: rangeField
                    text: screen.rangeText
                    placeholderText: "np. 1-5, 8, 12"
                    Layout.preferredWidth: 150
                    Accessible.name: "Zakres stron"
                    onTextEdited: screen.rangeText = text
                    onAccepted: model.selectRange(screen.rangeText)
                    background: Rectangle {
                        radius: 6
                        border.width: rangeField.activeFocus ? 2 : 1
                        border.color: rangeField.activeFocus ? VarlenTheme.colors.voruDark : Qt.rgba(0, 0, 0, 0.2)
                    }
                }
                VoruBorderedButton { title: "Zastosuj"; onClicked: model.selectRange(screen.rangeText) }
            }
        }
        GridView {
            id: grid
            objectName: "thumbnailGrid"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 420)
            clip: true
            // Columns at least 120 points wide, 12 points apart.
            readonly property int columns: Math.max(1, Math.floor((width + 12) / (120 + 12)))
            cellWidth: width / columns
            cellHeight: 150 + 28 + 12
            model: model.pages
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                required property int index
                required property int pageNumber
                required property bool isSelected
                required property string thumbnail
                required property real aspectRatio
                width: grid.cellWidth
                height: grid.cellHeight
                PageThumbnailCell {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.max(120, parent.width - 12)
                    image: thumbnail
                    pageNumber: parent.pageNumber
                    isSelected: parent.isSelected
                    aspectRatio: parent.aspectRatio
                    onTapped: model.togglePage(index)
                }
            }
        }
    }

    SectionCard {
        visible: model.hasDocument
        CheckBox {
            text: "Osobne pliki dla każdej strony"
            checked: model.extractAsSeparateFiles
            onToggled: model.extractAsSeparateFiles = checked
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

    RowLayout {
        visible: model.isProcessing
        spacing: 8
        BusyIndicator { running: model.isProcessing; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
        Label { text: Theme.labels.processing; color: VarlenTheme.colors.secondary }
    }

    VoruActionButton {
        title: "Wyodrębnij"
        symbol: "scissors"
        isProcessing: model.isProcessing
        disabled: !model.canProcess
        onClicked: model.extract()
    }
}
