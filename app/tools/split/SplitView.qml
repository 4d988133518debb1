pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria.Tools

// Extract chosen pages of one PDF, into one file or one file per page.
ToolScreen {
    id: screen
    title: "Podział pliku .pdf"
    subtitle: "Wyodrębnij wybrane strony z dokumentu PDF"
    tool: Sidebar.Item.split
    readonly property SplitViewModel viewModel: ToolFactory.split(screen)
    property string rangeText
    // The split tool works on one file: the first of those handed over.
    onPendingFilesTaken: files => screen.viewModel.loadFile(files[0])

    SignatureQuestion { viewModel: screen.viewModel }

    FileDropZone {
        visible: !screen.viewModel.hasDocument
        enabled: !screen.viewModel.isProcessing
        allowedExtensions: ["pdf"]
        allowsMultipleSelection: false
        onFilesDropped: files => screen.viewModel.loadFile(files[0])
    }

    SectionCard {
        visible: screen.viewModel.hasDocument
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            VarlenIcon { symbol: "doc.fill"; size: 28; color: VarlenTheme.colors.voruDark }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label {
                    text: VarlenKit.fileName(screen.viewModel.file)
                    font.weight: Font.DemiBold
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
                Label { text: screen.viewModel.pageCountText; color: VarlenTheme.colors.secondary }
                RowLayout {
                    objectName: "signedNote"
                    readonly property string signers: screen.viewModel.signedFiles[String(screen.viewModel.file)] ?? ""
                    visible: signers !== ""
                    spacing: 4
                    VarlenIcon { symbol: "signature"; size: 12; color: VarlenTheme.colors.warning }
                    Label {
                        text: "Podpisany elektronicznie: " + parent.signers
                        color: VarlenTheme.colors.warning
                        font.pixelSize: VarlenTheme.fonts.caption
                    }
                }
            }
            VoruBorderedButton {
                enabled: !screen.viewModel.isProcessing
                title: Theme.labels.changeFile
                symbol: "arrow.triangle.2.circlepath"
                onClicked: {
                    const file = PanelHelper.chooseSingleFile(["pdf"])
                    if (file.toString() !== "")
                        screen.viewModel.loadFile(file)
                }
            }
            VoruBorderedButton {
                enabled: !screen.viewModel.isProcessing
                title: Theme.labels.clear
                symbol: "xmark"
                onClicked: screen.viewModel.clear()
            }
        }
    }

    SectionCard {
        visible: screen.viewModel.hasDocument
        // Two groups that wrap onto two lines when the window is narrow.
        Flow {
            Layout.fillWidth: true
            spacing: 10
            RowLayout {
                spacing: 10
                Label {
                    objectName: "selectionCount"
                    text: "Zaznaczono: " + screen.viewModel.selectedPages.length + "/" + screen.viewModel.pageCount
                }
                VarlenPlainButton { title: Theme.labels.selectAll; onClicked: screen.viewModel.selectAll() }
                VarlenPlainButton { title: Theme.labels.deselectAll; onClicked: screen.viewModel.deselectAll() }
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
                    onAccepted: screen.viewModel.selectRange(screen.rangeText)
                    background: Rectangle {
                        radius: 6
                        border.width: rangeField.activeFocus ? 2 : 1
                        border.color: rangeField.activeFocus ? VarlenTheme.colors.voruDark : Qt.rgba(0, 0, 0, 0.2)
                    }
                }
                VoruBorderedButton { title: "Zastosuj"; onClicked: screen.viewModel.selectRange(screen.rangeText) }
            }
            Label {
                objectName: "rangeHint"
                visible: screen.viewModel.rangeHint.length > 0
                text: screen.viewModel.rangeHint
                color: VarlenTheme.colors.error
                font.pixelSize: VarlenTheme.fonts.caption + 1
                wrapMode: Text.Wrap
                Layout.fillWidth: true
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
            model: screen.viewModel.pages
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: cell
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
                    image: cell.thumbnail
                    pageNumber: cell.pageNumber
                    isSelected: cell.isSelected
                    aspectRatio: cell.aspectRatio
                    onTapped: screen.viewModel.togglePage(cell.index)
                }
            }
        }
    }

    SectionCard {
        visible: screen.viewModel.hasDocument
        CheckBox {
            text: "Osobne pliki dla każdej strony"
            checked: screen.viewModel.extractAsSeparateFiles
            onToggled: screen.viewModel.extractAsSeparateFiles = checked
        }
        OutputFolderRow {
            viewModel: screen.viewModel
        }
    }

    VoruActionButton {
        title: "Wyodrębnij"
        symbol: "scissors"
        isProcessing: screen.viewModel.isProcessing
        disabled: !screen.viewModel.canProcess
        onClicked: screen.viewModel.extract()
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
