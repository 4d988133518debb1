import QtQuick
import VarlenUI
import QtQuick.Controls
import QtQuick.Layouts

// The bordered style for secondary buttons (choose folder, add files).
AbstractButton {
    id: root
    property string title
    property string symbol

    focusPolicy: Qt.StrongFocus
    Accessible.name: title
    leftPadding: 20
    rightPadding: 20
    topPadding: 8
    bottomPadding: 8
    Keys.onReturnPressed: clicked()
    Keys.onSpacePressed: clicked()

    contentItem: RowLayout {
        spacing: 6
        VarlenIcon {
            visible: root.symbol !== ""
            symbol: root.symbol
            size: 13
            color: root.pressed ? VarlenTheme.colors.secondary : VarlenTheme.colors.primaryText
        }
        Label {
            text: root.title
            font.pixelSize: VarlenTheme.fonts.body
            color: root.pressed || !root.enabled ? VarlenTheme.colors.secondary : VarlenTheme.colors.primaryText
        }
    }
    background: Rectangle {
        radius: 6
        color: root.pressed ? Qt.rgba(0.43, 0.43, 0.45, 0.3) : "transparent"
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? VarlenTheme.colors.voruDark : Qt.rgba(0.43, 0.43, 0.45, 0.3)
    }
}
