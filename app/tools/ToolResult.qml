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
    // Neither a success nor an error (nothing needed doing).
    property bool isNotice
    property var outputs: []
    // Each failed file with its reason; shown under the banner when it tells more than the banner.
    property var failures: []
    default property alias extraButtons: buttons.data
    // Why the last button press opened nothing (no program for the file, no mail program).
    property string launchProblem
    // The screen that scrolls a new result into view.
    property ToolScreen screen
    signal dismissed()

    onOutputsChanged: launchProblem = ""
    onMessageChanged: {
        launchProblem = ""
        if (shown && screen)
            screen.reveal(root)
    }
    onShownChanged: if (shown && screen) screen.reveal(root)

    visible: shown
    Layout.fillWidth: true
    spacing: 8

    ResultBanner {
        objectName: "resultBanner"
        message: root.message
        style: root.isError ? "error" : root.isNotice ? "notice" : "success"
        onDismissed: root.dismissed()
    }
    ScrollView {
        objectName: "failureList"
        visible: root.failures.length > 1 || (root.failures.length === 1 && root.failures[0] !== root.message)
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(failureColumn.implicitHeight, 120)
        clip: true
        ColumnLayout {
            id: failureColumn
            width: parent.width
            spacing: 2
            Repeater {
                model: root.failures
                delegate: Label {
                    required property string modelData
                    text: "• " + modelData
                    color: VarlenTheme.colors.error
                    font.pixelSize: VarlenTheme.fonts.caption + 1
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
    RowLayout {
        id: buttons
        visible: root.outputs.length > 0
        spacing: 8
        VoruSmallButton {
            title: Theme.labels.showInFinder
            onClicked: {
                root.launchProblem = ""
                PanelHelper.revealInFinder(root.outputs, message => root.launchProblem = message)
            }
        }
        VoruSmallButton {
            visible: root.outputs.length === 1
            title: Theme.labels.openFile
            onClicked: {
                root.launchProblem = ""
                PanelHelper.openFile(root.outputs[0], message => root.launchProblem = message)
            }
        }
        VoruSmallButton {
            title: Theme.labels.sendViaEmail
            onClicked: {
                root.launchProblem = ""
                EmailHelper.sendViaEmail(root.outputs, message => root.launchProblem = message)
            }
        }
    }
    Label {
        objectName: "launchProblem"
        visible: root.launchProblem.length > 0
        text: root.launchProblem
        color: VarlenTheme.colors.error
        font.pixelSize: VarlenTheme.fonts.caption + 1
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
