import QtQuick
import QtQuick.Controls
import VarlenUI

// One choice out of a few, as a row of joined buttons; `accessiblePrefix` names the choice for
// screen readers ("Poziom kompresji Średnia").
Row {
    id: root
    property var options: []
    property int currentIndex: 0
    property string accessiblePrefix
    signal activated(int index)
    spacing: 0

    Repeater {
        model: root.options
        delegate: AbstractButton {
            required property int index
            required property string modelData
            checkable: true
            checked: root.currentIndex === index
            onClicked: root.activated(index)
            focusPolicy: Qt.StrongFocus
            Accessible.name: root.accessiblePrefix + " " + modelData
            leftPadding: 16
            rightPadding: 16
            topPadding: 6
            bottomPadding: 6
            contentItem: Label { text: modelData; color: "black" }
            background: Rectangle {
                color: parent.checked ? VarlenTheme.colors.voru : "white"
                border.width: parent.visualFocus ? 2 : 1
                border.color: parent.visualFocus ? VarlenTheme.colors.voruDark : Qt.rgba(0, 0, 0, 0.2)
                radius: 6
            }
        }
    }
}
