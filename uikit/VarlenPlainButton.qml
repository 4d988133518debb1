import QtQuick
import VarlenUI
import QtQuick.Controls

// A borderless text button ("Wyczyść", "A→Z").
AbstractButton {
    id: root
    property string title
    property color textColor: VarlenTheme.colors.accentText

    focusPolicy: Qt.StrongFocus
    Accessible.name: title
    padding: 4
    Keys.onReturnPressed: clicked()
    Keys.onSpacePressed: clicked()

    contentItem: Label {
        text: root.title
        font.pixelSize: VarlenTheme.fonts.body
        font.underline: root.visualFocus
        color: root.pressed ? VarlenTheme.colors.secondary : root.textColor
    }
    background: Item {}
}
