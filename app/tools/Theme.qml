pragma Singleton
import QtQuick
import VarlenUI

// The application's shared button texts, taken from the kit's.
QtObject {
    // Typed, so that tools can check the names used.
    component Labels: QtObject {
        readonly property string processing: VarlenTheme.labels.processing
        readonly property string clear: VarlenTheme.labels.clear
        readonly property string chooseDir: VarlenTheme.labels.chooseDir
        readonly property string sameAsInput: VarlenTheme.labels.sameAsInput
        readonly property string addFiles: VarlenTheme.labels.addFiles
        readonly property string download: VarlenTheme.labels.download
        readonly property string showInFinder: VarlenTheme.labels.showInFinder
        readonly property string openFile: VarlenTheme.labels.openFile
        readonly property string changeFile: VarlenTheme.labels.changeFile
        readonly property string selectAll: VarlenTheme.labels.selectAll
        readonly property string deselectAll: VarlenTheme.labels.deselectAll
        readonly property string sendViaEmail: VarlenTheme.labels.sendViaEmail
    }

    readonly property Labels labels: Labels {}
}
