import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// The frame of a tool screen: header, the screen's sections, footer; scrolls when tall. It
// takes the files that the routing layer publishes for its tool.
ScrollView {
    id: root
    property string title
    property string subtitle
    // The sidebar index of the screen's tool.
    property int tool: -1
    default property alias sections: column.data
    // Receives the pending files published for this tool.
    signal pendingFilesTaken(var files)

    contentWidth: availableWidth
    clip: true

    function consumePendingFiles() {
        const files = AppState.takePendingFiles(root.tool)
        if (files.length > 0)
            root.pendingFilesTaken(files)
    }
    Component.onCompleted: consumePendingFiles()
    Connections {
        target: AppState
        function onPendingFilesChanged() { root.consumePendingFiles() }
        function onSelectedItemChanged() { root.consumePendingFiles() }
    }

    ColumnLayout {
        width: root.availableWidth
        spacing: 0
        ColumnLayout {
            id: column
            Layout.fillWidth: true
            Layout.maximumWidth: 760
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 24
            spacing: 16

            ColumnLayout {
                spacing: 4
                Label {
                    text: root.title
                    font.pixelSize: VarlenTheme.fonts.title
                    font.weight: Font.Bold
                }
                Label {
                    text: root.subtitle
                    color: VarlenTheme.colors.secondary
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
        VarlenFooter {
            websiteLabel: AppConfig.websiteLabel
            websiteURL: AppConfig.websiteUrl
            Layout.bottomMargin: 12
        }
    }
}
