import QtQuick
import VarlenUI
import QtQuick.Controls

// A compact lime pill for the actions on a result.
AbstractButton {
    id: root
    property string title

    focusPolicy: Qt.StrongFocus
    Accessible.name: title
    leftPadding: 10
    rightPadding: 10
    topPadding: 3
    bottomPadding: 3
    Keys.onReturnPressed: clicked()
    Keys.onSpacePressed: clicked()

    contentItem: Label {
        text: root.title
        font.pixelSize: VarlenTheme.fonts.caption
        font.weight: Font.Medium
        color: "black"
    }
    background: Rectangle {
        radius: 6
        color: root.pressed ? VarlenTheme.colors.voruDark : VarlenTheme.colors.voru
        border.width: root.visualFocus ? 1.5 : 0
        border.color: VarlenTheme.colors.voruDark
    }
}
