pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// One section of the help page: title with its symbol, description, supported files, options
// and an optional note on a light blue background.
ColumnLayout {
    id: root
    property string icon
    property string title
    property string description
    property string formats
    property var options: []
    property string note
    spacing: 8
    Layout.fillWidth: true

    RowLayout {
        spacing: 8
        VarlenIcon { symbol: root.icon; size: 18; color: VarlenTheme.colors.primaryText }
        Label { text: root.title; font.pixelSize: VarlenTheme.fonts.headline; font.bold: true }
    }
    Label {
        text: root.description
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
    }
    RowLayout {
        visible: root.formats !== ""
        spacing: 6
        Layout.fillWidth: true
        Label {
            text: "Obsługiwane pliki:"
            font.bold: true
            font.pixelSize: VarlenTheme.fonts.body - 1
            Layout.alignment: Qt.AlignTop
        }
        Label {
            text: root.formats
            color: VarlenTheme.colors.secondary
            font.pixelSize: VarlenTheme.fonts.body - 1
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
    ColumnLayout {
        visible: root.options.length > 0
        spacing: 6
        Layout.fillWidth: true
        Repeater {
            model: root.options
            delegate: RowLayout {
                id: option
                required property string modelData
                spacing: 6
                Layout.fillWidth: true
                Label { text: "•"; color: VarlenTheme.colors.secondary; Layout.alignment: Qt.AlignTop }
                Label {
                    text: option.modelData
                    color: VarlenTheme.colors.secondary
                    font.pixelSize: VarlenTheme.fonts.body - 1
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
        }
    }
    Rectangle {
        visible: root.note !== ""
        Layout.fillWidth: true
        implicitHeight: noteRow.implicitHeight + 16
        radius: 6
        color: Qt.rgba(0.18, 0.44, 0.87, 0.06)
        RowLayout {
            id: noteRow
            anchors.fill: parent
            anchors.margins: 8
            spacing: 8
            VarlenIcon { symbol: "info.circle.fill"; size: 14; color: "#2f6fde"; Layout.alignment: Qt.AlignTop }
            Label {
                text: root.note
                color: VarlenTheme.colors.secondary
                font.pixelSize: VarlenTheme.fonts.body - 1
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }
}
