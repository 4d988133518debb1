import QtQuick
import VarlenUI
import QtQuick.Controls
import QtQuick.Layouts

// The small brand line under every tool screen; clicking it opens the maker's website.
RowLayout {
    id: root
    property string websiteLabel
    property url websiteURL

    spacing: 6
    Layout.alignment: Qt.AlignHCenter
    Rectangle { width: 8; height: 8; radius: 4; color: VarlenTheme.colors.voru }
    Label {
        text: "Tekstoria · " + root.websiteLabel
        font.pixelSize: VarlenTheme.fonts.caption
        color: VarlenTheme.colors.secondary
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: PanelHelper.openFile(root.websiteURL)
        }
    }
}
