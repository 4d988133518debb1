/*
 * Converts file names between bytes and QString so that bytes which are not valid UTF-8 survive
 * the round trip, and gives such names a symbolic link that ordinary Qt code can open. decode
 * turns each byte of a malformed sequence into one character from U+DC80 to U+DCFF, isRaw
 * recognises those characters, and encode writes them back as single bytes. openable keeps a
 * mutex-guarded table of links in one lazily made temporary folder. folderOf and shown read that
 * table to map a link back to its real path, and removeLinks empties it.
 */
#include "filenames.h"

#include "tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace FileNames {

namespace {

constexpr char16_t rawBase = 0xDC00; // + a byte from 0x80 to 0xFF

bool isRaw(const QString &text, qsizetype i)
{
    // A low surrogate right after a high surrogate is half of a genuine character from a valid
    // four-byte sequence, not a kept byte.
    const char16_t c = text[i].unicode();
    return c >= rawBase + 0x80 && c <= rawBase + 0xFF &&
           (i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode()));
}

// The links openable made: each link and the path it stands for.
struct Links
{
    std::mutex mutex;
    std::unique_ptr<TempDirectory> folder;
    // real maps each link to its original path. link maps the original path to its link, so asking
    // again for the same path reuses its link.
    QHash<QString, QString> real;
    QHash<QString, QString> link;
    // Numbers the slots in the folder. removeLinks does not reset it.
    int made = 0;
};

Links &links()
{
    static Links instance;
    return instance;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            text += QChar(char16_t(c));
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        // The lead byte fixes the length and the smallest code point that length may encode. A
        // stray continuation byte or 0xF8 and above leaves length 0, which counts as invalid.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
            least = 0x10000;
        }
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // This rejects overlong forms, values past U+10FFFF and encoded surrogates. For example,
        // C0 AF decodes to 0x2F, below 0x80, so it is invalid. Encoded surrogates must fail, or
        // valid-looking bytes could yield U+DC80 and be taken for a kept byte.
        valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (!valid) {
            // Only the lead byte is kept. The bytes after it are examined again on their own, so
            // C0 AF gives U+DCC0 and then U+DCAF.
            text += QChar(char16_t(rawBase + c));
            ++i;
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

bool hasRawBytes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isRaw(path, i))
            return true;
    }
    return false;
}

QByteArray encode(const QString &name)
{
    if (!hasRawBytes(name))
        return QFile::encodeName(name);
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isRaw(name, i))
            continue;
        // Text between kept characters goes out as UTF-8, and each kept character as one byte, so
        // U+DCE9 becomes 0xE9.
        bytes += QStringView(name).mid(start, i - start).toUtf8();
        bytes += char(name[i].unicode() - rawBase);
        start = i + 1;
    }
    bytes += QStringView(name).mid(start).toUtf8();
    return bytes;
}

QString openable(const QString &path)
{
    if (!hasRawBytes(path))
        return path;
    struct stat status;
    // A path that names nothing gets no link.
    if (::stat(encode(path).constData(), &status) != 0)
        return path;
    Links &all = links();
    const std::lock_guard lock(all.mutex);
    if (const auto found = all.link.constFind(path); found != all.link.constEnd())
        return *found;
    if (!all.folder)
        all.folder = std::make_unique<TempDirectory>(u"nazwy"_qs);
    if (!all.folder->isValid())
        return path;
    // A folder stands for a folder; a file gets a folder of its own, so that its link keeps its name
    // (the outputs are named after it).
    const QString slot = all.folder->filePath(QString::number(++all.made));
    QString link = slot;
    // A folder is linked as the slot itself. A file gets the slot as a folder, with the link
    // inside it, for example "3/<its name>".
    if (!S_ISDIR(status.st_mode)) {
        if (::mkdir(QFile::encodeName(slot).constData(), 0700) != 0)
            return path;
        link = slot + u'/' + QFileInfo(path).fileName();
    }
    if (::symlink(encode(path).constData(), QFile::encodeName(link).constData()) != 0)
        return path;
    all.real.insert(link, path);
    all.link.insert(path, link);
    return link;
}

QString folderOf(const QString &path)
{
    QString real;
    {
        Links &all = links();
        const std::lock_guard lock(all.mutex);
        real = all.real.value(path);
    }
    if (real.isEmpty())
        return QFileInfo(path).absolutePath();
    // For a link, the parent of the file it stands for, made openable in turn.
    return openable(QFileInfo(real).absolutePath());
}

QUrl openableUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    const QString path = decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    return hasRawBytes(path) ? QUrl::fromLocalFile(openable(path)) : url;
}

void removeLinks()
{
    Links &all = links();
    const std::lock_guard lock(all.mutex);
    all.folder.reset();
    all.real.clear();
    all.link.clear();
}

bool makePath(const QString &path)
{
    const QByteArray bytes = encode(QDir::cleanPath(path));
    // Creates each prefix that ends before a '/' and then the whole path. Starting at 1 skips the
    // empty prefix of an absolute path, so "/a/b" makes "/a" and then "/a/b".
    for (qsizetype i = 1; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '/')
            continue;
        if (::mkdir(bytes.left(i).constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    struct stat status;
    // EEXIST is also given by an existing plain file, so the final stat checks that the path
    // really is a folder.
    return ::stat(bytes.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString shown(const QString &path)
{
    QString text = path;
    {
        Links &all = links();
        const std::lock_guard lock(all.mutex);
        for (auto it = all.real.constBegin(); it != all.real.constEnd(); ++it) {
            // The added '/' keeps the link ".../1" from matching ".../12".
            if (text == it.key() || text.startsWith(it.key() + u'/')) {
                text = it.value() + text.mid(it.key().size());
                break;
            }
        }
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        // This is for display only: once U+FFFD replaces a kept byte, the text no longer encodes
        // back to the same name.
        if (isRaw(text, i))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

} // namespace FileNames
