import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// The light blue strip that advises installing LibreOffice, with a link to its download page.
Rectangle {
    id: root
    property string text
    property url downloadURL
    objectName: "libreOfficeStrip"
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
            text: root.text
            font.pixelSize: VarlenTheme.fonts.body - 1
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        VarlenPlainButton {
            title: VarlenTheme.labels.download
            onClicked: PanelHelper.openFile(root.downloadURL)
        }
    }
}
