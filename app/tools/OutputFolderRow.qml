import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// The choice of a tool's own output folder: the switch, the chosen folder and the button that
// asks for one.
RowLayout {
    id: root
    // The screen's view model (a BatchViewModel).
    required property var viewModel
    property string label: "Katalog wyjściowy:"
    // A switch instead of a check box.
    property bool useSwitch: false
    // The whole path instead of the folder's name.
    property bool fullPath: false
    property string emptyText: "—"
    property string buttonTitle: "Zmień…"
    property string buttonSymbol: ""
    property bool smallButton: false

    spacing: 8
    Layout.fillWidth: true

    CheckBox {
        objectName: "outputFolderCheck"
        visible: !root.useSwitch
        text: root.label
        checked: root.viewModel.useCustomOutputDir
        onToggled: root.viewModel.useCustomOutputDir = checked
    }
    Switch {
        objectName: "outputFolderSwitch"
        visible: root.useSwitch
        text: root.label
        checked: root.viewModel.useCustomOutputDir
        onToggled: root.viewModel.useCustomOutputDir = checked
    }
    Label {
        objectName: "outputFolderText"
        visible: root.viewModel.useCustomOutputDir
        text: root.viewModel.outputDir.toString() === "" ? root.emptyText
              : root.fullPath ? VarlenKit.localPath(root.viewModel.outputDir)
              : VarlenKit.fileName(root.viewModel.outputDir)
        color: VarlenTheme.colors.secondary
        elide: Text.ElideMiddle
        maximumLineCount: 1
        Layout.fillWidth: true
    }
    VoruBorderedButton {
        visible: root.viewModel.useCustomOutputDir && !root.smallButton
        title: root.buttonTitle
        symbol: root.buttonSymbol
        onClicked: root.viewModel.chooseOutputDir()
    }
    VoruSmallButton {
        visible: root.viewModel.useCustomOutputDir && root.smallButton
        title: root.buttonTitle
        onClicked: root.viewModel.chooseOutputDir()
    }
}
