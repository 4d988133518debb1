import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// The result of a tool's last run: the banner and, when files were written, the buttons that
// reveal, open (one file only) and mail them. Extra buttons of a screen follow these.
ColumnLayout {
    id: root
    property bool shown
    property string message
    property bool isError
    property var outputs: []
    default property alias extraButtons: buttons.data
    signal dismissed()

    visible: shown
    Layout.fillWidth: true
    spacing: 8

    ResultBanner {
        objectName: "resultBanner"
        message: root.message
        style: root.isError ? "error" : "success"
        onDismissed: root.dismissed()
    }
    RowLayout {
        id: buttons
        visible: root.outputs.length > 0
        spacing: 8
        VoruSmallButton {
            title: Theme.labels.showInFinder
            onClicked: PanelHelper.revealInFinder(root.outputs)
        }
        VoruSmallButton {
            visible: root.outputs.length === 1
            title: Theme.labels.openFile
            onClicked: PanelHelper.openFile(root.outputs[0])
        }
        VoruSmallButton {
            title: Theme.labels.sendViaEmail
            onClicked: EmailHelper.sendViaEmail(root.outputs)
        }
    }
}
