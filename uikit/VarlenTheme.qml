pragma Singleton
import QtQuick

// The shared look: colours, layout sizes and the standard Polish texts.
QtObject {
    readonly property string appVersion: "1.0.0"

    readonly property QtObject colors: QtObject {
        readonly property color voru: Qt.rgba(222 / 255, 247 / 255, 28 / 255, 1)
        readonly property color voruDark: Qt.rgba(180 / 255, 200 / 255, 20 / 255, 1)
        readonly property color accent: voru
        readonly property color success: "#28a745"
        readonly property color error: "#dc3545"
        readonly property color secondary: "#6c6c70"
        readonly property color dropZone: Qt.rgba(0.42, 0.42, 0.44, 0.05)
        readonly property color dropZoneActive: Qt.rgba(222 / 255, 247 / 255, 28 / 255, 0.12)
        readonly property color sectionBorder: voru
        readonly property color sectionBackground: "#ffffff"
        readonly property color sidebar: "#f2f2f4"
    }

    readonly property QtObject layout: QtObject {
        readonly property int dropZoneMinHeight: 160
        readonly property int fileListHeight: 300
        readonly property int fileListHeightLarge: 350
    }
}
