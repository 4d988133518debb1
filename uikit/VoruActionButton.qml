import QtQuick
import VarlenUI
import QtQuick.Controls
import QtQuick.Layouts

// The full-width main button of a tool screen.
AbstractButton {
    id: root
    property string title
    // The symbol shown before the title.
    property string symbol
    property bool isProcessing: false
    property bool disabled: false

    enabled: !disabled
    focusPolicy: Qt.StrongFocus
    implicitHeight: implicitContentHeight + 24
    implicitWidth: implicitContentWidth + 32
    Layout.fillWidth: true
    Accessible.name: isProcessing ? VarlenTheme.labels.processing : title

    Keys.onReturnPressed: if (!disabled) clicked()
    Keys.onEnterPressed: if (!disabled) clicked()

    background: Rectangle {
        radius: 10
        color: root.disabled ? Qt.rgba(VarlenTheme.colors.voru.r, VarlenTheme.colors.voru.g, VarlenTheme.colors.voru.b, 0.3)
                             : root.pressed ? VarlenTheme.colors.voruDark : VarlenTheme.colors.voru
        border.width: root.visualFocus ? 2 : 0
        border.color: VarlenTheme.colors.voruDark
    }

    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        RowLayout {
            anchors.centerIn: parent
            spacing: 8
            BusyIndicator {
                visible: root.isProcessing
                running: root.isProcessing
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                palette.dark: "black"
            }
            VarlenIcon {
                visible: !root.isProcessing && root.symbol !== ""
                symbol: root.symbol
                size: 18
                color: root.disabled ? VarlenTheme.colors.secondary : "black"
            }
            Label {
                text: root.isProcessing ? VarlenTheme.labels.processing : root.title
                font.pixelSize: VarlenTheme.fonts.headline
                font.weight: Font.DemiBold
                color: root.disabled ? VarlenTheme.colors.secondary : "black"
            }
        }
    }
}
