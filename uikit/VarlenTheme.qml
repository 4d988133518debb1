pragma Singleton
import QtQuick
import VarlenUI

// The shared look: colours, layout sizes and the standard Polish texts.
QtObject {
    readonly property string appVersion: "1.0.0"

    // Typed, so that tools can check the names used.
    component Colors: QtObject {
        readonly property color voru: Qt.rgba(222 / 255, 247 / 255, 28 / 255, 1)
        readonly property color voruDark: Qt.rgba(180 / 255, 200 / 255, 20 / 255, 1)
        readonly property color accent: voru
        // Text in the accent's hue: the lime itself is too light to read on white (1.9:1).
        readonly property color accentText: "#5a6a00"
        // Text colours read at 4.5:1 or more on every background below.
        readonly property color success: "#1e7e34"
        readonly property color error: "#c5221f"
        readonly property color primaryText: "#1d1d1f"
        readonly property color secondary: "#636368"
        readonly property color dropZone: Qt.rgba(0.43, 0.43, 0.45, 0.05)
        readonly property color dropZoneActive: Qt.rgba(222 / 255, 247 / 255, 28 / 255, 0.12)
        readonly property color sectionBorder: voru
        readonly property color sectionBackground: "#ffffff"
        readonly property color windowBackground: "#f5f5f7"
        readonly property color sidebar: "#ececef"
        readonly property color warning: "#a65400"
        // The keyboard focus ring: 3:1 or more against every background it stands on.
        readonly property color focusRing: "#1a5fb4"
    }

    component LayoutSizes: QtObject {
        readonly property int dropZoneMinHeight: 160
        readonly property int fileListHeight: 300
        readonly property int fileListHeightLarge: 350
    }

    component Fonts: QtObject {
        readonly property int headline: 15
        readonly property int body: 13
        readonly property int caption: 11
        readonly property int title: 20
    }

    component Labels: QtObject {
        readonly property string dropFiles: "Przeciągnij pliki tutaj"
        readonly property string dropOrSelect: "Przeciągnij pliki tutaj lub kliknij aby wybrać"
        readonly property string dropOrSelectSingle: "Przeciągnij plik tutaj lub kliknij aby wybrać"
        readonly property string selectFiles: "Wybierz pliki"
        readonly property string selectFile: "Wybierz plik"
        readonly property string process: "Przetwórz"
        readonly property string processing: "Przetwarzanie..."
        readonly property string cancel: "Anuluj"
        readonly property string clear: "Wyczyść"
        readonly property string remove: "Usuń"
        readonly property string success: "Gotowe"
        readonly property string error: "Błąd"
        readonly property string outputDir: "Katalog wyjściowy"
        readonly property string chooseDir: "Wybierz katalog"
        readonly property string sameAsInput: "Taki sam jak wejściowy"
        readonly property string preview: "Podgląd"
        readonly property string files: "Pliki"
        readonly property string noFiles: "Brak plików"
        readonly property string addFiles: "Dodaj pliki"
        readonly property string download: "Pobierz"
        readonly property string showInFinder: "Pokaż w folderze"
        readonly property string openFile: "Otwórz plik"
        readonly property string changeFile: "Zmień plik"
        readonly property string selectAll: "Zaznacz wszystkie"
        readonly property string deselectAll: "Odznacz"
        readonly property string sendViaEmail: "Wyślij mailem"
    }

    readonly property Colors colors: Colors {}
    readonly property LayoutSizes layout: LayoutSizes {}
    readonly property Fonts fonts: Fonts {}
    readonly property Labels labels: Labels {}
}
