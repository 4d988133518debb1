import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Tekstoria"
    width: 1010
    height: 750
    minimumWidth: 800
    minimumHeight: 600
    visible: true
    palette.highlight: VarlenTheme.colors.voru
    palette.highlightedText: "black"

    MainView {
        anchors.fill: parent
    }
}
