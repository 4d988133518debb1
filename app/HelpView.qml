pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI
import Tekstoria

// The help window's content: what each tool does and takes, then the file-manager menu, the
// settings and the contact address.
ScrollView {
    id: root
    objectName: "helpView"
    contentWidth: availableWidth
    ScrollBar.vertical.policy: ScrollBar.AlwaysOn
    // The cloud analysis works only once an endpoint and key are set.
    property bool cloudConfigured: AppConfig.cloudConfigured()

    function scrollToEnd() {
        const flickable = root.contentItem as Flickable
        flickable.contentY = Math.max(0, flickable.contentHeight - flickable.height)
    }

    component ClosingSection: ColumnLayout {
        id: closing
        property string icon
        property string title
        property alias text: body.text
        spacing: 8
        Layout.fillWidth: true
        RowLayout {
            spacing: 8
            VarlenIcon { symbol: closing.icon; size: 18; color: VarlenTheme.colors.primaryText }
            Label { text: closing.title; font.pixelSize: VarlenTheme.fonts.headline; font.bold: true }
        }
        Label {
            id: body
            color: VarlenTheme.colors.secondary
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        width: root.availableWidth - 60
        x: 30
        spacing: 24

        Item { implicitHeight: 6 }
        RowLayout {
            spacing: 16
            Image {
                source: "qrc:/icons/tekstoria-128.png"
                sourceSize.width: 64
                sourceSize.height: 64
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                visible: status === Image.Ready
            }
            ColumnLayout {
                spacing: 4
                Label { text: "Tekstoria — pomoc"; font.pixelSize: VarlenTheme.fonts.title + 2; font.bold: true }
                Label {
                    objectName: "versionLine"
                    text: "Wersja " + AppConfig.version
                    color: VarlenTheme.colors.secondary
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Qt.rgba(0, 0, 0, 0.12) }
        Label {
            text: "Tekstoria to program do szybkiej pracy z dokumentami. Wystarczy przeciągnąć pliki do okna "
                  + "programu lub wybrać je z dysku. Możesz też kliknąć prawym przyciskiem myszy na plik "
                  + "w menedżerze plików i wybrać odpowiednią akcję z menu."
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        HelpSection {
            icon: "doc.richtext"
            title: "Konwersja do PDF"
            description: "Zamienia dokumenty biurowe na pliki PDF."
            formats: "Word, Excel, PowerPoint, OpenDocument, RTF, HTML, TXT, CSV"
            options: ["Wybór orientacji stron — automatyczna, pionowa lub pozioma",
                      "Możliwość zapisu do wybranego folderu",
                      "Po konwersji możesz od razu scalić wyniki w jeden PDF"]
            note: "Aby uzyskać najlepszą jakość konwersji, zainstaluj darmowy program LibreOffice. Bez niego "
                  + "program poradzi sobie z podstawowymi formatami (Word, RTF, TXT, HTML)."
        }
        HelpSection {
            icon: "doc.on.doc"
            title: "Scalanie PDF"
            description: "Łączy kilka plików PDF w jeden dokument."
            formats: "PDF"
            options: ["Możliwość zmiany kolejności plików przed scaleniem", "Sortowanie po nazwie lub dacie",
                      "Własna nazwa pliku wynikowego", "Możliwość zapisu do wybranego folderu"]
            note: "Potrzebne są co najmniej 2 pliki PDF."
        }
        HelpSection {
            icon: "scissors"
            title: "Podział PDF"
            description: "Pozwala wyciągnąć wybrane strony z dokumentu PDF."
            formats: "PDF"
            options: ["Podgląd wszystkich stron z miniaturami",
                      "Zaznaczanie stron kliknięciem lub wpisanie zakresu (np. 1-5, 8, 12)",
                      "Zapis jako jeden plik lub osobny plik dla każdej strony",
                      "Możliwość zapisu do wybranego folderu"]
        }
        HelpSection {
            icon: "arrow.down.doc"
            title: "Kompresja PDF"
            description: "Zmniejsza rozmiar plików PDF — przydatne np. przed wysłaniem mailem."
            formats: "PDF"
            options: ["Trzy poziomy kompresji — niski, średni, wysoki",
                      "Tekst, formularze i odnośniki zostają; mniejsze są tylko obrazy",
                      "Dla skanów: zamiana stron na obrazy",
                      "Widoczne porównanie rozmiaru przed i po kompresji",
                      "Możliwość zapisu do wybranego folderu", "Po kompresji możesz od razu zaszyfrować plik"]
        }
        HelpSection {
            icon: "doc.richtext"
            title: "PDF na Word"
            description: "Zamienia pliki PDF na edytowalne dokumenty Word (.docx)."
            formats: "PDF → Word (.docx)"
            options: ["Możliwość zapisu do wybranego folderu"]
            note: "Jeśli masz zainstalowany LibreOffice (darmowy), konwersja zachowa oryginalne formatowanie "
                  + "dokumentu. Bez niego program wyciągnie sam tekst."
        }
        HelpSection {
            icon: "lock.fill"
            title: "Szyfrowanie"
            description: "Zabezpiecza pliki hasłem — nikt bez hasła ich nie otworzy."
            formats: "Wszystkie typy plików"
            options: ["Pliki PDF — zabezpieczenie hasłem wbudowane w plik",
                      "Inne pliki — pakowane do zaszyfrowanego archiwum ZIP",
                      "Możliwość zapisania domyślnego hasła (nie trzeba wpisywać za każdym razem)",
                      "Możliwość zapisu do wybranego folderu"]
        }
        HelpSection {
            objectName: "ocrSection"
            icon: "text.viewfinder"
            title: "OCR — rozpoznawanie tekstu"
            description: "Odczytuje tekst ze skanów i zdjęć dokumentów, a następnie zapisuje go jako edytowalny "
                         + "dokument Word."
            formats: "PDF, JPG, PNG, TIFF, BMP, HEIC"
            options: ["Wbudowana sztuczna inteligencja (AI) do zachowania oryginalnego układu dokumentu",
                      "PDF z warstwą tekstu: strony jak w skanie, tekst do wyszukania i skopiowania",
                      "Możliwość zapisu do wybranego folderu"]
            note: root.cloudConfigured
                  ? "Program ma wbudowany moduł AI, który automatycznie rozpoznaje tekst i odtwarza układ strony. "
                    + "Działa od razu — nie wymaga dodatkowej konfiguracji."
                  : "Rozpoznawanie tekstu na tym komputerze działa od razu. Zachowanie oryginalnego układu "
                    + "dokumentu (Azure AI) wymaga podania adresu usługi i klucza w ustawieniach "
                    + "(Tekstoria → Ustawienia → Zaawansowane)."
        }

        ClosingSection {
            icon: "folder.badge.gearshape"
            title: "Menu w menedżerze plików"
            text: "Kliknij prawym przyciskiem myszy na dowolny plik w menedżerze plików — zobaczysz menu "
                  + "Tekstoria z dostępnymi akcjami. Program sam rozpoznaje typ pliku i pokazuje tylko te "
                  + "opcje, które mają sens."
        }
        ClosingSection {
            icon: "gearshape"
            title: "Ustawienia"
            text: "W menu programu (Tekstoria → Ustawienia) możesz ustawić domyślny folder zapisu, hasło "
                  + "szyfrowania i ścieżkę do LibreOffice. Domyślny folder zapisu jest używany przez wszystkie "
                  + "narzędzia, gdy w samym narzędziu nie wybrano folderu."
        }
        ColumnLayout {
            objectName: "contactSection"
            visible: AppConfig.hasSupport
            spacing: 8
            RowLayout {
                spacing: 8
                VarlenIcon { symbol: "envelope"; size: 18; color: VarlenTheme.colors.primaryText }
                Label { text: "Kontakt"; font.pixelSize: VarlenTheme.fonts.headline; font.bold: true }
            }
            RowLayout {
                spacing: 6
                Label { text: "Pytania i sugestie:"; color: VarlenTheme.colors.secondary }
                Label {
                    objectName: "contactLink"
                    text: "<a href=\"" + AppConfig.contactUrl() + "\">" + AppConfig.supportEmail + "</a>"
                    textFormat: Text.RichText
                    onLinkActivated: link => PanelHelper.openFile(link)
                    MouseArea { anchors.fill: parent; acceptedButtons: Qt.NoButton; cursorShape: Qt.PointingHandCursor }
                }
            }
        }
        Item { implicitHeight: 6 }
    }
}
