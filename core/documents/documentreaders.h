#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Small readers that bring DOCX, RTF, DOC (Word 97-2003), HTML and plain text into a
// QTextDocument for the built-in renderer: the text with bold, italic, underline, sizes,
// headings and alignment where the format carries them; tables as rows with tab-separated cells.
// Pictures, headers, footers and page setup are not read. Reentrant; one document per thread.
namespace DocumentReaders {

// By the lower-cased extension; false with a short Polish description in `error` when the
// file cannot be read as that format.
bool read(const QString &path, QTextDocument &document, QString *error);

bool readDocx(const QByteArray &documentXml, QTextDocument &document, QString *error);
bool readRtf(const QByteArray &rtf, QTextDocument &document, QString *error);
bool readDoc(const QByteArray &file, QTextDocument &document, QString *error);
void readHtml(const QByteArray &html, QTextDocument &document);
void readPlainText(const QByteArray &text, QTextDocument &document);

} // namespace DocumentReaders
