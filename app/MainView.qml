import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// Sidebar of the seven tools and the selected tool's screen.
SplitView {
    id: root

    Pane {
        SplitView.minimumWidth: 190
        SplitView.preferredWidth: 220
        SplitView.maximumWidth: 280
        padding: 0
        background: Rectangle { color: VarlenTheme.colors.sidebar }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Label {
                text: "Tekstoria"
                font.bold: true
                font.pixelSize: 15
                Layout.margins: 12
            }

            ListView {
                id: sidebar
                objectName: "sidebar"
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: AppState.toolTitles
                currentIndex: AppState.selectedItem
                // Keys set the shared selection; moving currentIndex directly would break the binding.
                keyNavigationEnabled: false
                activeFocusOnTab: true
                Keys.onUpPressed: AppState.selectedItem = Math.max(0, currentIndex - 1)
                Keys.onDownPressed: AppState.selectedItem = Math.min(count - 1, currentIndex + 1)

                delegate: ItemDelegate {
                    required property int index
                    required property string modelData
                    width: ListView.view.width
                    text: modelData
                    highlighted: ListView.isCurrentItem
                    onClicked: AppState.selectedItem = index
                    background: Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        radius: 6
                        color: parent.highlighted ? VarlenTheme.colors.voru
                                                  : parent.hovered ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
                    }
                    leftPadding: 18
                }
            }
        }
    }

    Item {
        SplitView.fillWidth: true

        Label {
            anchors.centerIn: parent
            objectName: "detailTitle"
            text: AppState.selectedItem >= 0 ? AppState.toolTitles[AppState.selectedItem]
                                             : "Wybierz narzędzie z menu po lewej"
            color: AppState.selectedItem >= 0 ? palette.text : VarlenTheme.colors.secondary
            font.pixelSize: AppState.selectedItem >= 0 ? 22 : 14
        }
    }
}
