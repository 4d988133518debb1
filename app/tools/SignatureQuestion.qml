import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VarlenUI

// Asked before a run that would change electronically signed documents: go on with the
// signatures removed from the results, leave the signed files out, (protect) pack the files into
// an archive that keeps them as they are, or stop. The originals keep their signatures whatever
// the answer.
Dialog {
    id: root
    // The screen's view model (a BatchViewModel).
    required property var viewModel
    property bool offerZip: false

    objectName: "signatureQuestion"
    title: "Dokumenty podpisane elektronicznie"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(600, parent ? parent.width - 48 : 600)
    modal: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    // Closed by Escape: the same as "Anuluj". An answer clears the question before it closes.
    onClosed: {
        if (root.viewModel.signatureQuestion !== "")
            root.answer(BatchViewModel.SignatureAnswer.cancel)
    }

    Connections {
        target: root.viewModel
        function onSignatureQuestionChanged() {
            if (root.viewModel.signatureQuestion !== "")
                root.open()
            else
                root.close()
        }
    }

    function answer(choice) {
        root.viewModel.answerSignatureQuestion(choice)
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            VarlenIcon {
                symbol: "signature"
                size: 28
                color: VarlenTheme.colors.warning
                Layout.alignment: Qt.AlignTop
            }
            Label {
                objectName: "signatureQuestionText"
                text: root.viewModel.signatureQuestion
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Label {
            text: "Oryginały zachowają ważne podpisy. Wynik z usuniętymi podpisami nie będzie podpisany; "
                  + "po zmianach dokument można podpisać ponownie."
            color: VarlenTheme.colors.secondary
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Flow {
            spacing: 8
            Layout.fillWidth: true
            VoruActionButton {
                objectName: "removeSignaturesButton"
                title: "Kontynuuj bez podpisów"
                onClicked: root.answer(BatchViewModel.SignatureAnswer.removeSignatures)
            }
            VoruBorderedButton {
                objectName: "useZipButton"
                visible: root.offerZip
                title: "Zaszyfruj w archiwum ZIP"
                symbol: "lock.fill"
                onClicked: root.answer(BatchViewModel.SignatureAnswer.useZip)
            }
            VoruBorderedButton {
                objectName: "skipSignedButton"
                visible: root.viewModel.canSkipSignedFiles
                title: "Pomiń podpisane pliki"
                onClicked: root.answer(BatchViewModel.SignatureAnswer.skipSignedFiles)
            }
            VoruBorderedButton {
                objectName: "cancelSignedButton"
                title: "Anuluj"
                onClicked: root.answer(BatchViewModel.SignatureAnswer.cancel)
            }
        }
    }
}
