import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// A run's progress under a tool's options: the bar and "done/total".
RowLayout {
    id: root
    property int done
    property int total
    // Digits of equal width, so the text does not jitter as it counts.
    property bool monospaced: false
    spacing: 8
    Layout.fillWidth: true

    ProgressBar {
        from: 0
        to: Math.max(1, root.total)
        value: root.done
        Layout.fillWidth: true
    }
    Label {
        text: root.done + "/" + root.total
        color: VarlenTheme.colors.secondary
        font.family: root.monospaced ? "DejaVu Sans Mono" : Application.font.family
    }
}
