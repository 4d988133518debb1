pragma ComponentBehavior: Bound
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
        // Not checkable: a click on the chosen segment would uncheck it and break the binding
        // that shows the choice.
        delegate: AbstractButton {
            id: segment
            required property int index
            required property string modelData
            readonly property bool chosen: root.currentIndex === index
            objectName: "segment" + index
            onClicked: root.activated(index)
            Accessible.role: Accessible.RadioButton
            Accessible.checkable: true
            Accessible.checked: chosen
            focusPolicy: Qt.StrongFocus
            Accessible.name: root.accessiblePrefix + " " + modelData
            leftPadding: 16
            rightPadding: 16
            topPadding: 6
            bottomPadding: 6
            contentItem: Label { text: segment.modelData; color: "black" }
            background: Rectangle {
                color: segment.chosen ? VarlenTheme.colors.voru : "white"
                border.width: segment.visualFocus ? 2 : 1
                border.color: segment.visualFocus ? VarlenTheme.colors.voruDark : Qt.rgba(0, 0, 0, 0.2)
                radius: 6
            }
        }
    }
}
