#include "officepassword.h"

#include "zippackage.h"

#include <QFile>

#include <cstring>

namespace {

constexpr char compoundFileMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// A compound file with a directory entry named "EncryptedPackage": directory entries are 128
// bytes each and start on a sector boundary, so the name can only start at a multiple of 128.
bool hasEncryptedPackage(QFile &file)
{
    const qint64 size = file.size();
    const uchar *data = file.map(0, size);
    if (!data)
        return false;
    static const QByteArray name = [] {
        const QString text = u"EncryptedPackage"_qs;
        QByteArray bytes;
        for (const QChar c : text) {
            bytes.append(char(c.unicode() & 0xFF));
            bytes.append(char(c.unicode() >> 8));
        }
        // The name field ends with a terminating zero character.
        return bytes.append(2, '\0');
    }();
    bool found = false;
    for (qint64 offset = 512; offset + name.size() <= size && !found; offset += 128)
        found = std::memcmp(data + offset, name.constData(), size_t(name.size())) == 0;
    file.unmap(const_cast<uchar *>(data));
    return found;
}

// An ODF package whose manifest describes how an entry was encrypted.
bool hasEncryptedEntries(const QString &path)
{
    // A manifest lists a few lines per entry: 4 MB is far more than any real one.
    constexpr qint64 manifestLimit = 4 * 1024 * 1024;
    const std::optional<QByteArray> manifest = readZipEntry(path, u"META-INF/manifest.xml"_qs, manifestLimit);
    return manifest && manifest->contains(":encryption-data");
}

} // namespace

namespace OfficePassword {

bool isRequired(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char magic[8] = {};
    if (file.read(magic, sizeof magic) != sizeof magic)
        return false;
    if (std::memcmp(magic, compoundFileMagic, sizeof magic) == 0)
        return hasEncryptedPackage(file);
    if (std::memcmp(magic, "PK\x03\x04", 4) == 0) {
        file.close();
        return hasEncryptedEntries(path);
    }
    return false;
}

} // namespace OfficePassword
