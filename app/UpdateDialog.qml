import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// The outcome of an update check: up to date, a newer version with its download page, or why the
// feed could not be read.
Dialog {
    id: root
    objectName: "updateDialog"
    title: "Aktualizacje"
    modal: true
    standardButtons: Dialog.Close
    ColumnLayout {
        spacing: 10
        RowLayout {
            spacing: 8
            VarlenIcon {
                symbol: CheckForUpdates.resultIsError ? "exclamationmark.triangle.fill" : "checkmark.circle.fill"
                size: 18
                color: CheckForUpdates.resultIsError ? VarlenTheme.colors.error : VarlenTheme.colors.success
            }
            Label {
                objectName: "updateText"
                text: CheckForUpdates.resultText
                wrapMode: Text.WordWrap
                Layout.maximumWidth: 380
            }
        }
        VoruBorderedButton {
            visible: CheckForUpdates.newerAvailable
            title: "Pobierz nową wersję"
            symbol: "arrow.up.right.square"
            onClicked: CheckForUpdates.openDownloadPage()
        }
    }
}
