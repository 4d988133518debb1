#pragma once

#include <QStringView>

#include <optional>

// Blanks and tabs in the Unicode sense (tab and the space separators), not line ends.
bool isBlank(QChar c);
// `text` without blanks and tabs at either end.
QStringView trimmedBlanks(QStringView text);
// A whole decimal number: an optional "+" or "-", then digits only, within a signed 64-bit
// integer; nothing for anything else (inner blanks, "3a", "2.5", overflow).
std::optional<qint64> parseWholeNumber(QStringView text);

class QByteArray;
class QString;

// True when `bytes` is well-formed UTF-8 (a byte-order mark is allowed).
bool isValidUtf8(const QByteArray &bytes);
// Decodes Windows-1250 (Central European, the usual encoding of older Polish text files) and
// Windows-1252 (Western European). Bytes the code page leaves undefined become U+FFFD.
QString decodeWindows1250(const QByteArray &bytes);
QString decodeWindows1252(const QByteArray &bytes);
// UTF-8 when `bytes` is valid UTF-8 (without its byte-order mark), else Windows-1250.
QString decodePolishText(const QByteArray &bytes);
