import QtQuick
import QtQuick.Controls
import QtQuick.Controls as Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria
import Tekstoria.Tools

// Sidebar of the seven tools and the selected tool's screen. (The split tool's screen is also
// called SplitView, hence the qualified name.)
Controls.SplitView {
    id: root
    readonly property var symbols: ["doc.richtext", "doc.on.doc", "scissors", "arrow.down.doc", "doc.richtext",
                                     "lock.fill", "text.viewfinder"]
    readonly property var screens: [convertScreen, mergeScreen, splitScreen, compressScreen, pdfToWordScreen, protectScreen,
                                     ocrScreen]
    // "all": the sidebar and the screen; "detailOnly": the sidebar collapsed, the screen kept.
    property string columnVisibility: "all"

    function toggleSidebar() {
        columnVisibility = columnVisibility === "all" ? "detailOnly" : "all"
    }

    handle: Rectangle {
        implicitWidth: 1
        color: Qt.rgba(0, 0, 0, 0.12)
    }

    Pane {
        objectName: "sidebarColumn"
        visible: root.columnVisibility === "all"
        Controls.SplitView.minimumWidth: 190
        Controls.SplitView.preferredWidth: 220
        Controls.SplitView.maximumWidth: 280
        padding: 0
        background: Rectangle { color: VarlenTheme.colors.sidebar }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Label {
                text: "Tekstoria"
                font.bold: true
                font.pixelSize: VarlenTheme.fonts.headline
                Layout.margins: 14
            }

            ListView {
                id: sidebar
                objectName: "sidebar"
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Each row's title and symbol.
                model: Array.from(AppState.toolTitles, (title, index) => ({ title: title, symbol: root.symbols[index] }))
                currentIndex: AppState.selectedItem
                // Keys set the shared selection; moving currentIndex directly would break the binding.
                keyNavigationEnabled: false
                activeFocusOnTab: true
                Keys.onUpPressed: AppState.selectedItem = Math.max(0, currentIndex - 1)
                Keys.onDownPressed: AppState.selectedItem = Math.min(count - 1, currentIndex + 1)
                Accessible.role: Accessible.List
                Accessible.name: "Narzędzia"

                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property var modelData
                    readonly property bool listFocused: ListView.view.activeFocus
                    // The tools whose job runs behind another, as a JavaScript array.
                    readonly property var workingTools: ToolFactory.workingTools
                    readonly property bool working: workingTools.includes(index)
                    objectName: "sidebarRow" + index
                    width: ListView.view.width
                    height: 34
                    highlighted: ListView.isCurrentItem
                    focusPolicy: Qt.NoFocus
                    onClicked: AppState.selectedItem = index
                    Accessible.name: modelData.title
                    leftPadding: 18
                    contentItem: RowLayout {
                        spacing: 8
                        VarlenIcon {
                            symbol: row.modelData.symbol
                            size: 16
                            color: row.highlighted ? "black" : VarlenTheme.colors.secondary
                        }
                        Label {
                            text: row.modelData.title
                            color: "black"
                            font.pixelSize: VarlenTheme.fonts.body
                            Layout.fillWidth: true
                        }
                        // A tool whose job runs while another is shown.
                        Rectangle {
                            objectName: "sidebarWorking" + row.index
                            visible: row.working
                            implicitWidth: 9
                            implicitHeight: 9
                            radius: 4.5
                            color: VarlenTheme.colors.voruDark
                            Layout.rightMargin: 12
                            Accessible.role: Accessible.Indicator
                            Accessible.name: "Pracuje"
                            SequentialAnimation on opacity {
                                running: row.working
                                loops: Animation.Infinite
                                NumberAnimation { to: 0.25; duration: 600 }
                                NumberAnimation { to: 1; duration: 600 }
                            }
                        }
                    }
                    background: Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        radius: 6
                        color: row.highlighted ? VarlenTheme.colors.voru
                                               : row.hovered ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
                        border.width: row.highlighted && row.listFocused ? 1.5 : 0
                        border.color: VarlenTheme.colors.voruDark
                    }
                }
            }
        }
    }

    Rectangle {
        Controls.SplitView.fillWidth: true
        color: VarlenTheme.colors.windowBackground

        // A new screen for every selection: switching tools discards the old one with its state,
        // except a running job, which the next screen of its tool takes back (see ToolFactory).
        Loader {
            id: detail
            objectName: "detail"
            anchors.fill: parent
            sourceComponent: AppState.selectedItem < 0 ? noSelection
                             : root.screens[AppState.selectedItem]
            onLoaded: {
                if (AppState.selectedItem >= 0) {
                    item.websiteLabel = AppConfig.hasWebsite ? AppConfig.websiteLabel : ""
                    item.websiteURL = AppConfig.websiteUrl
                }
                root.deliverPendingFiles()
            }
        }
        VarlenIconButton {
            objectName: "sidebarToggle"
            symbol: "sidebar.left"
            accessibleName: root.columnVisibility === "all" ? "Ukryj pasek boczny" : "Pokaż pasek boczny"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.margins: 4
            z: 1
            onClicked: root.toggleSidebar()
        }
        Connections {
            target: AppState.selectedItem >= 0 ? detail.item : null
            ignoreUnknownSignals: true
            function onHandOverRequested(files, tool) { AppState.handOver(files, tool) }
        }
    }

    // The shown screen takes the files published for its tool, when it appears and whenever
    // they or the selection change.
    function deliverPendingFiles() {
        const screen = detail.item as ToolScreen
        if (AppState.selectedItem < 0 || !screen)
            return
        const files = Array.from(AppState.takePendingFiles(screen.tool))
        if (files.length > 0)
            screen.pendingFilesTaken(files)
    }
    Connections {
        target: AppState
        function onPendingFilesChanged() { root.deliverPendingFiles() }
        function onSelectedItemChanged() { root.deliverPendingFiles() }
    }

    Component {
        id: noSelection
        Item {
            Label {
                anchors.centerIn: parent
                text: "Wybierz narzędzie z menu po lewej"
                color: VarlenTheme.colors.secondary
            }
        }
    }
    Component { id: convertScreen; ConvertView {} }
    Component { id: mergeScreen; MergeView {} }
    Component { id: splitScreen; SplitView {} }
    Component { id: compressScreen; CompressView {} }
    Component { id: pdfToWordScreen; PdfToWordView {} }
    Component { id: ocrScreen; OCRView {} }
    Component { id: protectScreen; ProtectView {} }
}
