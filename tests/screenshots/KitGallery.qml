import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// Every kit widget in its states, for the screenshot tool.
ApplicationWindow {
    width: 1010
    height: 750
    visible: true
    color: VarlenTheme.colors.windowBackground

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width - 48
            x: 24
            spacing: 14
            Item { height: 8 }
            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                FileDropZone { allowsMultipleSelection: true; Layout.preferredWidth: 1 }
                FileDropZone { allowsMultipleSelection: false; isTargeted: true; Layout.preferredWidth: 1 }
            }
            SectionCard {
                title: "Pliki do scalenia"
                FileListView {
                    files: ["file:///home/ala/Dokumenty/umowa najmu.pdf", "file:///home/ala/skan.tif",
                            "file:///home/ala/zdjęcie paragonu.jpeg"]
                    allowReorder: true
                }
            }
            SectionCard {
                FileListView { files: [] }
            }
            ResultBanner { message: "Scalono 7 stron → Scalony.pdf"; style: "success" }
            ResultBanner {
                message: "Nie można otworzyć PDF: bardzo długa nazwa pliku, która nie mieści się w jednym wierszu komunikatu i musi się zawinąć.pdf"
                style: "error"
            }
            RowLayout {
                spacing: 8
                VoruSmallButton { title: VarlenTheme.labels.showInFinder }
                VoruSmallButton { title: VarlenTheme.labels.openFile }
                VoruSmallButton { title: VarlenTheme.labels.sendViaEmail }
                VoruBorderedButton { title: VarlenTheme.labels.addFiles; symbol: "plus" }
                VoruBorderedButton { title: VarlenTheme.labels.chooseDir }
            }
            VoruActionButton { title: "Scal"; symbol: "doc.on.doc" }
            VoruActionButton { title: "Scal"; symbol: "doc.on.doc"; isProcessing: true }
            VoruActionButton { title: "Scal"; symbol: "doc.on.doc"; disabled: true }
            Item { height: 8 }
        }
    }
}
