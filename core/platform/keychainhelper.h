#pragma once

#include <QString>

#include <optional>

// Short secrets of the application in the user's secret store (Secret Service: GNOME Keyring,
// KWallet), one item per key under the service "com.tekstoria.app". Failures are never
// reported beyond the results; a locked or absent store looks like "not stored". Blocking
// (D-Bus); any thread.
namespace KeychainHelper {

// Replaces any value under `key` (delete, then add); true when the new item was added.
bool save(const QString &key, const QString &value);
// The stored value (an empty string included), or nothing.
std::optional<QString> load(const QString &key);
// Removes the value under `key`, if any.
void remove(const QString &key);

inline constexpr char defaultPasswordKey[] = "default-encrypt-password";
inline constexpr char azureKeyKey[] = "azure-api-key";

} // namespace KeychainHelper
