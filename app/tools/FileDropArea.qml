import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// A screen's input files: the drop zone while there are none, else their list with an add
// button. Locked while the screen's run goes, since a run works on the list as it started.
ColumnLayout {
    id: root
    // The screen's view model (a BatchViewModel).
    required property var viewModel
    property bool allowReorder: false
    property int maximumListHeight: VarlenTheme.layout.fileListHeight
    // The merge screen puts its own add button beside its sorting.
    property bool showAddButton: true
    property bool plainAddButton: false
    // Protect: the question about signed files also offers the archive, which keeps them as they are.
    property bool signedFilesFitZip: false
    // Shown above and below the list inside its card.
    default property alias cardContent: extra.data
    property alias footer: footerHolder.data

    spacing: 0
    Layout.fillWidth: true
    enabled: !viewModel.isProcessing

    function addFromPanel() {
        viewModel.addFiles(PanelHelper.chooseFiles(viewModel.extensions))
    }

    SignatureQuestion {
        viewModel: root.viewModel
        offerZip: root.signedFilesFitZip
    }

    FileDropZone {
        visible: root.viewModel.files.length === 0
        allowedExtensions: root.viewModel.extensions
        allowsMultipleSelection: true
        onFilesDropped: files => root.viewModel.addFiles(files)
    }

    SectionCard {
        visible: root.viewModel.files.length > 0
        ColumnLayout {
            id: extra
            Layout.fillWidth: true
            visible: children.length > 0
            spacing: 8
        }
        FileListView {
            objectName: "fileList"
            files: root.viewModel.files
            allowReorder: root.allowReorder
            maximumListHeight: root.maximumListHeight
            notes: root.viewModel.signedFiles
            notePrefix: "Podpisany elektronicznie: "
            noteSymbol: "signature"
            onEdited: files => root.viewModel.files = files
        }
        VoruBorderedButton {
            objectName: "addFilesButton"
            visible: root.showAddButton && !root.plainAddButton
            title: Theme.labels.addFiles
            symbol: "plus"
            onClicked: root.addFromPanel()
        }
        VarlenPlainButton {
            visible: root.showAddButton && root.plainAddButton
            title: "+ " + Theme.labels.addFiles
            onClicked: root.addFromPanel()
        }
        ColumnLayout {
            id: footerHolder
            Layout.fillWidth: true
            visible: children.length > 0
            spacing: 6
        }
    }
}
