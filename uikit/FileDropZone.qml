import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// The large target of a screen without files: drop files on it or click to pick them.
Rectangle {
    id: root
    property var allowedExtensions: []
    property bool allowsMultipleSelection: true
    property bool isTargeted: dropArea.containsDrag
    // Receives the accepted files of one drop or one pick.
    signal filesDropped(var files)

    Layout.fillWidth: true
    implicitHeight: Math.max(VarlenTheme.layout.dropZoneMinHeight, content.implicitHeight + 40)
    radius: 10
    color: isTargeted ? VarlenTheme.colors.dropZoneActive : VarlenTheme.colors.dropZone
    border.width: 1.5
    border.color: isTargeted ? VarlenTheme.colors.voru : VarlenTheme.colors.sectionBorder
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: VarlenKit.dropHint(allowsMultipleSelection)

    function pick() {
        if (allowsMultipleSelection) {
            const files = PanelHelper.chooseFiles(allowedExtensions)
            if (files.length > 0)
                filesDropped(files)
        } else {
            const file = PanelHelper.chooseSingleFile(allowedExtensions)
            if (file.toString() !== "")
                filesDropped([file])
        }
    }

    Keys.onReturnPressed: pick()
    Keys.onSpacePressed: pick()

    DropCollector {
        id: collector
        allowedExtensions: root.allowedExtensions
        onCollected: files => root.filesDropped(files)
    }

    DropArea {
        id: dropArea
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: drop => {
            collector.collect(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.pick()
    }

    ColumnLayout {
        id: content
        anchors.centerIn: parent
        spacing: 10
        VarlenIcon {
            symbol: "arrow.down.doc"
            size: 36
            color: root.isTargeted ? VarlenTheme.colors.voruDark : VarlenTheme.colors.secondary
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            objectName: "dropHint"
            text: VarlenKit.dropHint(root.allowsMultipleSelection)
            font.pixelSize: VarlenTheme.fonts.headline
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: root.allowsMultipleSelection ? VarlenTheme.labels.selectFiles : VarlenTheme.labels.selectFile
            font.pixelSize: VarlenTheme.fonts.body
            color: "black"
            leftPadding: 20
            rightPadding: 20
            topPadding: 6
            bottomPadding: 6
            background: Rectangle { radius: 6; color: VarlenTheme.colors.voru }
            Layout.alignment: Qt.AlignHCenter
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: root.activeFocus ? 2 : 0
        border.color: VarlenTheme.colors.voruDark
    }
}
