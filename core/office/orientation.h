#pragma once

#include <QString>

#include <optional>

// The page orientation of a conversion: detected from the document, or chosen.
enum class PageOrientation { automatic, portrait, landscape };

// "Automatycznie", "Pionowo", "Poziomo": stored and shown as they are.
QString orientationRawValue(PageOrientation orientation);
// The orientation of a stored raw value; nothing for any other text.
std::optional<PageOrientation> orientationFromRawValue(const QString &raw);
// The convert tool's orientation kept in the settings; automatic when none or an unknown one.
PageOrientation storedOrientation();
void storeOrientation(PageOrientation orientation);
