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
