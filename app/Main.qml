import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    title: "Tekstoria"
    width: 1010
    height: 750
    minimumWidth: 800
    minimumHeight: 600
    visible: true
    color: VarlenTheme.colors.windowBackground
    palette.highlight: VarlenTheme.colors.voru
    palette.highlightedText: "black"

    property Window helpWindow: null
    property Window settingsWindow: null

    // A secondary window centred over the main one, kept inside the screen that shows the main
    // window: no edge past its sides, the title bar (about 40 pixels) never above its top.
    function placeInsideScreen(child) {
        const left = Screen.virtualX
        const top = Screen.virtualY
        const titleBar = 40
        child.height = Math.min(child.height, Screen.height - titleBar)
        child.width = Math.min(child.width, Screen.width)
        const x = window.x + Math.round((window.width - child.width) / 2)
        const y = window.y + Math.round((window.height - child.height) / 2)
        child.x = Math.max(left, Math.min(x, left + Screen.width - child.width))
        child.y = Math.max(top + titleBar, Math.min(y, top + Screen.height - child.height))
    }

    function showSettings() {
        if (!settingsWindow)
            settingsWindow = settingsComponent.createObject(window)
        if (!settingsWindow.visible)
            placeInsideScreen(settingsWindow)
        settingsWindow.show()
        settingsWindow.raise()
        settingsWindow.requestActivate()
    }

    // One help window, made once and placed over the main window whenever it is shown again.
    function showHelp() {
        if (!helpWindow)
            helpWindow = helpComponent.createObject(window)
        if (!helpWindow.visible)
            placeInsideScreen(helpWindow)
        helpWindow.show()
        helpWindow.raise()
        helpWindow.requestActivate()
    }

    menuBar: MenuBar {
        Menu {
            title: "Tekstoria"
            Action {
                text: AppConfig.appName + " — informacje"
                onTriggered: about.open()
            }
            Action {
                text: "Sprawdź aktualizacje…"
                enabled: CheckForUpdates.canCheckForUpdates
                onTriggered: CheckForUpdates.checkForUpdates()
            }
            MenuSeparator {}
            Action {
                text: "Ustawienia…"
                shortcut: "Ctrl+,"
                onTriggered: window.showSettings()
            }
            MenuSeparator {}
            Action {
                text: "Zakończ"
                shortcut: "Ctrl+Q"
                onTriggered: Qt.quit()
            }
        }
        Menu {
            id: helpMenu
            objectName: "helpMenu"
            title: "Pomoc"
            // Without a support address there is nobody to write to.
            Component.onCompleted: if (!AppConfig.hasSupport) removeAction(reportAction)
            Action {
                text: "Tekstoria — pomoc"
                shortcut: "F1"
                onTriggered: window.showHelp()
            }
            Action {
                id: reportAction
                text: "Tekstoria — zgłoś błąd"
                onTriggered: PanelHelper.openFile(AppConfig.reportProblemUrl())
            }
        }
    }
    Shortcut {
        sequence: "Ctrl+?"
        onActivated: window.showHelp()
    }

    MainView {
        id: mainView
        objectName: "mainView"
        anchors.fill: parent
    }
    FocusRing { objectName: "focusRing"; window: window }
    Shortcut {
        sequence: "Ctrl+Alt+S"
        onActivated: mainView.toggleSidebar()
    }

    Dialog {
        id: about
        objectName: "aboutDialog"
        title: AppConfig.appName + " — informacje"
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Ok
        ColumnLayout {
            spacing: 6
            Image {
                source: "qrc:/icons/tekstoria-128.png"
                sourceSize.width: 64
                sourceSize.height: 64
                Layout.alignment: Qt.AlignHCenter
            }
            Label { text: AppConfig.appName; font.pixelSize: VarlenTheme.fonts.title; font.bold: true }
            // The build number only when a build has one.
            Label {
                objectName: "aboutVersion"
                text: "Wersja " + AppConfig.version
                      + (AppConfig.buildNumber !== "" && AppConfig.buildNumber !== "0" ? " (" + AppConfig.buildNumber + ")" : "")
            }
            Label {
                objectName: "aboutWebsite"
                visible: AppConfig.hasWebsite
                text: "<a href=\"" + AppConfig.websiteUrl + "\">" + AppConfig.websiteLabel + "</a>"
                textFormat: Text.RichText
                onLinkActivated: link => PanelHelper.openFile(link)
                MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; cursorShape: Qt.PointingHandCursor }
            }
        }
    }

    UpdateDialog {
        id: updateDialog
        anchors.centerIn: parent
    }
    Connections {
        target: CheckForUpdates
        function onShowResult() { updateDialog.open() }
    }

    Component {
        id: settingsComponent
        Window {
            id: settingsWindowItem
            title: "Ustawienia"
            width: 520
            height: 420
            minimumWidth: 520
            minimumHeight: 420
            color: VarlenTheme.colors.windowBackground
            // Each showing reads the detected LibreOffice and the stored secrets again.
            onVisibleChanged: if (visible) settings.viewModel.refresh()
            SettingsView { id: settings; anchors.fill: parent }
            FocusRing { window: settingsWindowItem }
            // The desktop's habit for secondary windows: Esc and Ctrl+W close them.
            Shortcut {
                sequences: ["Esc", "Ctrl+W"]
                onActivated: settingsWindowItem.close()
            }
        }
    }

    Component {
        id: helpComponent
        Window {
            id: helpWindowItem
            title: "Tekstoria — pomoc"
            width: 600
            height: 700
            color: VarlenTheme.colors.windowBackground
            HelpView { anchors.fill: parent }
            FocusRing { window: helpWindowItem }
            Shortcut {
                sequences: ["Esc", "Ctrl+W"]
                onActivated: helpWindowItem.close()
            }
        }
    }
}
