import QtQuick
import QtQuick.Controls
import VarlenUI

// A clear ring around whichever control has keyboard focus in `window`: the style's own marks
// are faint, worst on check boxes and switches, and one ring serves every kind of control. It
// lives on the focused control itself, so it follows scrolling and is clipped with it.
Rectangle {
    id: ring
    required property Window window
    // Controls say when focus came from the keyboard; text fields mark focus themselves.
    readonly property Item target: {
        const item = window ? window.activeFocusItem : null
        return item && item["visualFocus"] === true ? item : null
    }

    parent: target
    visible: target !== null
    anchors.fill: parent
    anchors.margins: -3
    z: 1000
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: VarlenTheme.colors.focusRing
}
