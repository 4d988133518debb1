import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// PDF files to editable Word documents.
ToolScreen {
    id: screen
    title: "PDF na Word"
    subtitle: "Konwertuj dokumenty PDF na edytowalne pliki Word (.docx)"
    tool: 4
    property alias viewModel: model
    onPendingFilesTaken: files => model.addFiles(files)
    Component.onCompleted: model.refreshLibreOffice()

    PdfToWordViewModel { id: model }

    Rectangle {
        objectName: "libreOfficeStrip"
        visible: !model.isLibreOfficeInstalled
        Layout.fillWidth: true
        implicitHeight: strip.implicitHeight + 20
        radius: 8
        color: Qt.rgba(0.2, 0.48, 0.96, 0.1)
        RowLayout {
            id: strip
            anchors.fill: parent
            anchors.margins: 10
            spacing: 8
            VarlenIcon { symbol: "info.circle.fill"; size: 16; color: "#2f6fde" }
            Label {
                text: "Dla najlepszej jakości konwersji zainstaluj LibreOffice (darmowy). Bez niego tekst "
                      + "zostanie wyodrębniony bez formatowania."
                font.pixelSize: VarlenTheme.fonts.body - 1
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            VarlenPlainButton {
                title: VarlenTheme.labels.download
                onClicked: PanelHelper.openFile(model.libreOfficeDownloadURL)
            }
        }
    }

    ToolResult {
        shown: model.hasResult
        message: model.resultMessage
        isError: model.resultIsError
        outputs: model.lastOutputURLs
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
            spacing: 8
            Layout.fillWidth: true
            CheckBox {
                text: "Katalog wyjściowy:"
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
                title: VarlenTheme.labels.chooseDir
                onClicked: model.chooseOutputDir()
            }
        }
    }

    RowLayout {
        visible: model.isProcessing
        spacing: 8
        Layout.fillWidth: true
        ProgressBar {
            from: 0
            to: Math.max(1, model.progressTotal)
            value: model.progressDone
            Layout.fillWidth: true
        }
        Label { text: model.progressDone + "/" + model.progressTotal; color: VarlenTheme.colors.secondary }
    }

    VoruActionButton {
        title: "Konwertuj na Word"
        symbol: "doc.richtext"
        isProcessing: model.isProcessing
        disabled: !model.canProcess
        onClicked: model.convert()
    }
}
