// libsecret (GLib) first: GLib headers use the word "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "keychainhelper.h"

namespace {

const SecretSchema *schema()
{
    // Built once, on first use. DONT_MATCH_NAME makes lookups match on the two attributes alone,
    // whatever schema name an item was stored under; the null entry ends the attribute list.
    static const SecretSchema value = {"com.tekstoria.app",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SecretSchemaAttributeType(0)}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
    return &value;
}

constexpr char service[] = "com.tekstoria.app";

} // namespace

namespace KeychainHelper {

bool save(const QString &key, const QString &value)
{
    const QByteArray account = key.toUtf8();
    const QByteArray secret = value.toUtf8();
    // Clearing first leaves at most one item per key, so a failed store leaves no value under the
    // key.
    remove(key);
    GError *error = nullptr;
    const QByteArray label = "Tekstoria: " + account;
    // The item goes in the default collection, labelled with the key; the variadic attribute pairs
    // end with nullptr.
    const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                       secret.constData(), nullptr, &error, "service",
                                                       service, "account", account.constData(), nullptr);
    // The error detail is dropped; the boolean alone reaches the caller.
    if (error)
        g_error_free(error);
    return stored;
}

std::optional<QString> load(const QString &key)
{
    const QByteArray account = key.toUtf8();
    GError *error = nullptr;
    // The result is a newly allocated string, or null when no item matches.
    gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service, "account",
                                                account.constData(), nullptr);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    if (!secret)
        return std::nullopt;
    // Copied before the string is freed.
    const QByteArray bytes(secret);
    secret_password_free(secret);
    QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes with replacement characters, so the round trip differs and nothing is
    // returned rather than an altered value.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

void remove(const QString &key)
{
    const QByteArray account = key.toUtf8();
    GError *error = nullptr;
    // Clearing a key that has no item is not an error; any error is dropped.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service, "account", account.constData(),
                               nullptr);
    if (error)
        g_error_free(error);
}

} // namespace KeychainHelper
