#pragma once

#include <QString>

// Whether an office document opens only with a password, found from its container without
// starting LibreOffice (which, headless, can only give up on it): OOXML is then an encrypted
// package inside a compound file, ODF a ZIP whose manifest lists encrypted entries.
namespace OfficePassword {

bool isRequired(const QString &path);

} // namespace OfficePassword
