#pragma once

#include <QString>

#include <optional>

// Makes text safe for XML element content and attribute values: drops the characters XML 1.0
// does not allow (C0 controls but tab, LF and CR; U+FFFE, U+FFFF; lone surrogates), then escapes
// & < > " '. Existing entities are not recognised. Pure.
QString escapeXML(const QString &text);

// The minimal five-part WordprocessingML package that every Word document of the program is.
namespace DocxWriter {

enum class Styles {
    plain,    // document defaults only (text recognition)
    compact,  // defaults with no paragraph spacing (PDF text extraction)
    headings, // defaults, three headings, Normal and the table grid (cloud layout)
};

enum class Head {
    standard, // w and r namespaces
    extended, // the seventeen namespaces Word itself declares
};

QByteArray contentTypesXml();
QByteArray packageRelationshipsXml();
QByteArray documentRelationshipsXml();
QByteArray stylesXml(Styles styles);
// Head, body and tail; `body` is a run of paragraph and table elements each ending with LF.
QByteArray documentXml(Head head, const QString &body);

// Writes the package to `outputPath` (which the caller has made free with uniquePath): packed
// in memory, written beside the output and renamed into place, so a failure leaves nothing
// there. True when the document exists at `outputPath`. Thread-safe.
std::optional<QString> write(const QString &body, Styles styles, Head head, const QString &outputPath);

} // namespace DocxWriter
