import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// One page of the thumbnail grid: the picture (a placeholder of the page's shape until it is
// drawn), the page number, and the selection mark.
Item {
    id: cell
    property string image
    property int pageNumber
    property bool isSelected
    property real aspectRatio: 0.75
    signal tapped()

    implicitWidth: 130
    implicitHeight: 150 + 28
    Accessible.role: Accessible.CheckBox
    Accessible.name: "Strona " + pageNumber
    Accessible.checked: isSelected

    Rectangle {
        id: frame
        anchors.horizontalCenter: parent.horizontalCenter
        y: 2
        height: 150
        width: Math.min(cell.width - 4, height * cell.aspectRatio)
        radius: 6
        color: "white"
        border.width: 3
        border.color: cell.isSelected ? VarlenTheme.colors.voru : "transparent"

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.leftMargin: 1
            anchors.rightMargin: -1
            anchors.bottomMargin: -2
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Image {
            anchors.fill: parent
            anchors.margins: 3
            source: cell.image
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            smooth: true
        }
        VarlenIcon {
            visible: cell.isSelected
            symbol: "checkmark.circle.fill"
            color: VarlenTheme.colors.voruDark
            size: 20
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
        }
    }
    Label {
        anchors.top: frame.bottom
        anchors.topMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        text: cell.pageNumber
        font.pixelSize: VarlenTheme.fonts.caption
        font.weight: cell.isSelected ? Font.DemiBold : Font.Normal
        color: cell.isSelected ? VarlenTheme.colors.accentText : VarlenTheme.colors.secondary
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: cell.tapped()
    }
}
