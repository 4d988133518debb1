import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// The help window's content.
ScrollView {
    contentWidth: availableWidth
    ColumnLayout {
        width: parent.width
        spacing: 8
        Label {
            text: "Tekstoria — pomoc"
            font.pixelSize: VarlenTheme.fonts.title
            font.bold: true
            Layout.margins: 20
        }
        Label {
            text: "Wersja " + AppConfig.version
            color: VarlenTheme.colors.secondary
            Layout.leftMargin: 20
        }
    }
}
