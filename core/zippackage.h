#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A file of a ZIP archive: its path inside the archive and its content.
struct ZipEntry
{
    QString name;
    QByteArray data;
};

// Packs the entries, in order and deflated, into a ZIP archive in memory. Nothing on failure,
// with libzip's error text in `error` when given. Thread-safe.
std::optional<QByteArray> zipInMemory(const QList<ZipEntry> &entries, QString *error = nullptr);
