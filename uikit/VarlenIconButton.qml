import QtQuick
import VarlenUI
import QtQuick.Controls

// An icon-only button; `accessibleName` tells what it does.
AbstractButton {
    id: root
    property string symbol
    property color iconColor: VarlenTheme.colors.secondary
    property int iconSize: 16
    property string accessibleName

    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName
    implicitWidth: iconSize + 12
    implicitHeight: iconSize + 12
    opacity: enabled ? 1 : 0.3
    Keys.onReturnPressed: clicked()
    Keys.onSpacePressed: clicked()

    contentItem: Item {
        VarlenIcon {
            anchors.centerIn: parent
            symbol: root.symbol
            size: root.iconSize
            color: root.pressed ? Qt.darker(root.iconColor, 1.4) : root.iconColor
        }
    }
    background: Rectangle {
        radius: 6
        color: root.hovered ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
        border.width: root.visualFocus ? 1.5 : 0
        border.color: VarlenTheme.colors.voruDark
    }
}
