import QtQuick
import VarlenUI
import QtQuick.Controls
import QtQuick.Layouts

// A rounded card that groups the controls of one step.
Rectangle {
    id: root
    property string title
    default property alias content: body.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 32
    implicitWidth: column.implicitWidth + 32
    radius: 10
    color: VarlenTheme.colors.sectionBackground
    border.color: VarlenTheme.colors.sectionBorder
    border.width: 1.5

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Label {
            visible: root.title !== ""
            text: root.title
            font.pixelSize: VarlenTheme.fonts.headline
            font.weight: Font.DemiBold
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 8
        }
    }
}
