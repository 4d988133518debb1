pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// The list of a screen's files, with removal, clearing and, where wanted, reordering. Every
// change is reported through `edited`; the owner stores the new list and binds it back.
ColumnLayout {
    id: root
    property var files: []
    property bool allowReorder: false
    property int maximumListHeight: VarlenTheme.layout.fileListHeight
    // A line under a file's name, keyed by the file's URL as text (a signed document's signers).
    property var notes: ({})
    // What the note line starts with, and its symbol.
    property string notePrefix: ""
    property string noteSymbol: "info.circle"
    signal edited(var files)

    spacing: 6
    Layout.fillWidth: true

    Label {
        visible: root.files.length === 0
        text: VarlenTheme.labels.noFiles
        color: VarlenTheme.colors.secondary
        horizontalAlignment: Text.AlignHCenter
        Layout.fillWidth: true
        padding: 12
    }

    RowLayout {
        visible: root.files.length > 0
        Layout.fillWidth: true
        Label {
            objectName: "fileListHeader"
            text: VarlenTheme.labels.files + " (" + root.files.length + ")"
            font.pixelSize: VarlenTheme.fonts.headline
            font.weight: Font.DemiBold
        }
        Item { Layout.fillWidth: true }
        VarlenPlainButton {
            objectName: "clearButton"
            title: VarlenTheme.labels.clear
            onClicked: root.edited([])
        }
    }

    Rectangle {
        visible: root.files.length > 0
        Layout.fillWidth: true
        implicitHeight: 1
        color: Qt.rgba(0, 0, 0, 0.1)
    }

    ListView {
        id: list
        objectName: "fileRows"
        visible: root.files.length > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(contentHeight, root.maximumListHeight)
        clip: true
        model: root.files
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: RowLayout {
            id: row
            required property int index
            required property var modelData
            readonly property string note: root.notes[String(modelData)] ?? ""
            width: ListView.view.width
            spacing: 8
            height: note === "" ? 34 : 48

            Label {
                visible: root.allowReorder
                text: (row.index + 1) + "."
                font.family: "monospace"
                Layout.preferredWidth: 28
            }
            VarlenIcon {
                objectName: "fileSymbol"
                symbol: VarlenKit.symbolForFile(row.modelData)
                color: VarlenTheme.colors.secondary
                size: 16
            }
            ColumnLayout {
                spacing: 1
                Layout.fillWidth: true
                Label {
                    text: VarlenKit.fileName(row.modelData)
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                    ToolTip.visible: nameArea.containsMouse
                    ToolTip.text: VarlenKit.localPath(row.modelData)
                    MouseArea { id: nameArea; anchors.fill: parent; hoverEnabled: true }
                }
                RowLayout {
                    objectName: "fileNote"
                    visible: row.note !== ""
                    spacing: 4
                    Layout.fillWidth: true
                    VarlenIcon { symbol: root.noteSymbol; size: 12; color: VarlenTheme.colors.warning }
                    Label {
                        text: root.notePrefix + row.note
                        color: VarlenTheme.colors.warning
                        font.pixelSize: VarlenTheme.fonts.caption
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }
            ColumnLayout {
                visible: root.allowReorder
                spacing: 4
                VarlenIconButton {
                    objectName: "moveUp"
                    symbol: "chevron.up"
                    iconSize: 10
                    implicitHeight: 14
                    enabled: row.index > 0
                    accessibleName: "Przenieś wyżej"
                    onClicked: root.edited(VarlenKit.movedUp(root.files, row.index))
                }
                VarlenIconButton {
                    objectName: "moveDown"
                    symbol: "chevron.down"
                    iconSize: 10
                    implicitHeight: 14
                    enabled: row.index < root.files.length - 1
                    accessibleName: "Przenieś niżej"
                    onClicked: root.edited(VarlenKit.movedDown(root.files, row.index))
                }
            }
            VarlenIconButton {
                objectName: "removeButton"
                symbol: "xmark.circle.fill"
                iconSize: 16
                accessibleName: VarlenTheme.labels.remove + " " + VarlenKit.fileName(row.modelData)
                onClicked: root.edited(VarlenKit.removed(root.files, row.index))
            }
        }
    }
}
