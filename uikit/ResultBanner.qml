import QtQuick
import VarlenUI
import QtQuick.Controls
import QtQuick.Layouts

// The strip that reports the outcome of the last run; it never closes by itself.
Rectangle {
    id: root
    property string message
    // "success", "error" or "notice" (neither: nothing needed doing)
    property string style: "success"
    readonly property bool isError: style === "error"
    readonly property bool isNotice: style === "notice"
    readonly property color tint: isError ? VarlenTheme.colors.error
                                : isNotice ? VarlenTheme.colors.secondary : VarlenTheme.colors.success
    readonly property string symbol: isError ? "exclamationmark.triangle.fill"
                                   : isNotice ? "info.circle.fill" : "checkmark.circle.fill"
    readonly property color textColor: isError ? VarlenTheme.colors.error : VarlenTheme.colors.primaryText
    signal dismissed()

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 20
    radius: 10
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.08)
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        VarlenIcon {
            objectName: "bannerSymbol"
            symbol: root.symbol
            color: root.tint
            size: 18
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            objectName: "bannerText"
            text: root.message
            color: root.textColor
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            font.pixelSize: VarlenTheme.fonts.body
        }
        VarlenIconButton {
            objectName: "bannerClose"
            symbol: "xmark.circle.fill"
            iconSize: 16
            implicitWidth: 28
            implicitHeight: 28
            accessibleName: "Zamknij komunikat"
            onClicked: root.dismissed()
        }
    }
}
