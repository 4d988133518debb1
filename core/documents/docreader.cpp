/*
 * Turns a Word 97-2003 binary file into plain paragraphs in a QTextDocument. CompoundFile parses
 * the container once in its constructor: header, FAT sector list, directory, mini FAT and mini
 * stream. After that, stream() finds a stream by name and follows its sector chain. readDoc takes
 * the WordDocument stream and the table stream that its flags select, and rebuilds the text from
 * the piece table. It then walks that text character by character, turning Word's control
 * characters into paragraph ends, tabs, line separators and page breaks and hiding field codes;
 * character formatting is not read.
 */
#include "documentreaders.h"

#include "documentbuilder.h"
#include "textutil.h"

#include <QtEndian>

#include <cstring>
#include <vector>

namespace DocumentReaders {

using namespace detail;

namespace {

// Just enough of the compound file format (OLE2) to read one stream by name.
class CompoundFile
{
public:
    // All parsing happens here, once; readDoc checks isValid() before it asks for any stream.
    explicit CompoundFile(const QByteArray &data) : m_data(data) { m_valid = parse(); }
    bool isValid() const { return m_valid; }

    std::optional<QByteArray> stream(const QString &name) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.type == 2 && entry.name == name) {
                // Streams smaller than the header's cutoff live in the mini stream and are read in
                // 64-byte units through the mini FAT. Larger ones, or any stream when the mini
                // stream could not be read, come straight from file sectors. With duplicate names
                // the first directory entry wins.
                if (entry.size < m_miniCutoff && m_miniStream)
                    return readChain(entry.start, entry.size, true);
                return readChain(entry.start, entry.size, false);
            }
        }
        return std::nullopt;
    }

private:
    struct Entry
    {
        QString name;
        // stream() accepts only type 2, and parse() requires the first entry to be type 5.
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    quint32 u32(qsizetype offset) const
    {
        // An out-of-range read gives 0xFFFFFFFF, which is above the 0xFFFFFFFA bound of the DIFAT
        // walk in parse() and so ends it.
        if (offset < 0 || offset + 4 > m_data.size())
            return 0xFFFFFFFF;
        quint32 value;
        std::memcpy(&value, m_data.constData() + offset, 4);
        return qFromLittleEndian(value);
    }
    quint16 u16(qsizetype offset) const
    {
        if (offset < 0 || offset + 2 > m_data.size())
            return 0;
        quint16 value;
        std::memcpy(&value, m_data.constData() + offset, 2);
        return qFromLittleEndian(value);
    }
    // Sector 0 starts right after the header, which takes one sector's worth of bytes: with
    // 512-byte sectors, sector 0 is at offset 512 and sector 3 at 2048.
    qsizetype sectorOffset(quint32 sector) const { return qsizetype(sector + 1) * m_sectorSize; }

    std::optional<QByteArray> readChain(quint32 start, quint64 size, bool mini) const
    {
        const std::vector<quint32> &table = mini ? m_miniFat : m_fat;
        const qsizetype unit = mini ? 64 : m_sectorSize;
        // Declared sizes above the input limit are refused before reserve() can allocate for them.
        if (size > quint64(maxInputBytes))
            return std::nullopt;
        QByteArray out;
        out.reserve(qsizetype(size));
        quint32 sector = start;
        size_t steps = 0;
        while (quint64(out.size()) < size) {
            // A chain that ends or leaves the table before size bytes are read fails the whole
            // read. Counting steps stops a chain that loops back on itself after at most one visit
            // per table slot.
            if (sector >= table.size() || ++steps > table.size())
                return std::nullopt;
            // The last unit may be partial: a 100-byte mini stream takes 64 bytes, then 36.
            const qsizetype take = std::min<qsizetype>(unit, qsizetype(size) - out.size());
            if (mini) {
                const qsizetype offset = qsizetype(sector) * 64;
                if (offset + take > m_miniStream->size())
                    return std::nullopt;
                out.append(m_miniStream->constData() + offset, take);
            } else {
                const qsizetype offset = sectorOffset(sector);
                if (offset + take > m_data.size())
                    return std::nullopt;
                out.append(m_data.constData() + offset, take);
            }
            // Each table slot holds the number of the next sector in the chain.
            sector = table[sector];
        }
        return out;
    }

    // A chain whose length is not known in advance (the directory, the FAT's own sectors).
    std::optional<QByteArray> readWholeChain(quint32 start) const
    {
        QByteArray out;
        quint32 sector = start;
        size_t steps = 0;
        // Whole sectors are appended until the next number falls outside the FAT. A start outside
        // the FAT gives an empty result, not a failure.
        while (sector < m_fat.size()) {
            if (++steps > m_fat.size())
                return std::nullopt;
            const qsizetype offset = sectorOffset(sector);
            if (offset + m_sectorSize > m_data.size())
                return std::nullopt;
            out.append(m_data.constData() + offset, m_sectorSize);
            sector = m_fat[sector];
        }
        return out;
    }

    bool parse()
    {
        static const char magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        // A file shorter than the 512-byte header, or without the 8-byte signature, is rejected.
        if (m_data.size() < 512 || std::memcmp(m_data.constData(), magic, 8) != 0)
            return false;
        const int shift = u16(30);
        // The sector size is 1 << shift, so only 512 or 4096 bytes are accepted.
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = qsizetype(1) << shift;
        const quint32 fatSectors = u32(44);
        const quint32 directoryStart = u32(48);
        m_miniCutoff = u32(56);
        const quint32 miniFatStart = u32(60);
        quint32 difatSector = u32(68);
        const qsizetype perSector = m_sectorSize / 4;
        // A FAT cannot need more sectors than the file has, plus one, so a corrupt count cannot
        // make the lists below grow without bound. A 1 MiB file with 512-byte sectors allows at
        // most 2049.
        if (fatSectors > quint32(m_data.size() / m_sectorSize + 1))
            return false;

        std::vector<quint32> fatList;
        // The header holds the first 109 FAT sector numbers, in bytes 76 to 511.
        for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(76 + i * 4));
        // Further FAT sector numbers come from a chain of DIFAT sectors. Each one uses every slot
        // but the last for entries and keeps the next DIFAT sector in the last slot, so a 512-byte
        // sector gives 127 entries. The guard caps the walk at 2^20 sectors.
        for (int guard = 0; fatList.size() < fatSectors && difatSector < 0xFFFFFFFA && guard < 1 << 20;
             ++guard) {
            const qsizetype offset = sectorOffset(difatSector);
            for (qsizetype i = 0; i < perSector - 1 && fatList.size() < fatSectors; ++i)
                fatList.push_back(u32(offset + i * 4));
            difatSector = u32(offset + (perSector - 1) * 4);
        }
        for (const quint32 sector : fatList) {
            const qsizetype offset = sectorOffset(sector);
            // Every FAT sector must lie wholly inside the file; each one adds sectorSize / 4
            // next-sector entries.
            if (offset + m_sectorSize > m_data.size())
                return false;
            for (qsizetype i = 0; i < perSector; ++i)
                m_fat.push_back(u32(offset + i * 4));
        }
        const std::optional<QByteArray> directory = readWholeChain(directoryStart);
        if (!directory)
            return false;
        // Directory entries are 128 bytes each; a trailing partial entry is ignored.
        for (qsizetype offset = 0; offset + 128 <= directory->size(); offset += 128) {
            const char *raw = directory->constData() + offset;
            Entry entry;
            quint16 nameBytes;
            std::memcpy(&nameBytes, raw + 64, 2);
            // The length is in bytes, counts the terminating null and is capped at the 64-byte
            // name field. A 12-character name such as WordDocument has length 26, and 26 / 2 - 1
            // gives 12.
            nameBytes = std::min<quint16>(qFromLittleEndian(nameBytes), 64);
            if (nameBytes >= 2)
                entry.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw), nameBytes / 2 - 1);
            entry.type = raw[66];
            quint32 start;
            std::memcpy(&start, raw + 116, 4);
            entry.start = qFromLittleEndian(start);
            quint32 low;
            std::memcpy(&low, raw + 120, 4);
            entry.size = qFromLittleEndian(low); // version 3 files use only the low half
            m_entries.push_back(entry);
        }
        // The first entry must be the root, whose start and size locate the mini stream.
        if (m_entries.empty() || m_entries.front().type != 5)
            return false;
        // A missing or unreadable mini FAT leaves m_miniFat empty. Any mini read then fails at its
        // first sector, but the file as a whole still opens.
        if (const std::optional<QByteArray> miniFat = readWholeChain(miniFatStart)) {
            for (qsizetype i = 0; i + 4 <= miniFat->size(); i += 4) {
                quint32 value;
                std::memcpy(&value, miniFat->constData() + i, 4);
                m_miniFat.push_back(qFromLittleEndian(value));
            }
        }
        const Entry &root = m_entries.front();
        m_miniStream = readChain(root.start, root.size, false);
        return true;
    }

    QByteArray m_data;
    bool m_valid = false;
    qsizetype m_sectorSize = 512;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    std::optional<QByteArray> m_miniStream;
};

} // namespace

bool readDoc(const QByteArray &file, QTextDocument &document, QString *error)
{
    // The Polish message is stored only when the caller passed an error pointer; the result is
    // always false.
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const CompoundFile compound(file);
    if (!compound.isValid())
        return fail(u"to nie jest dokument programu Word 97-2003"_qs);
    const std::optional<QByteArray> word = compound.stream(u"WordDocument"_qs);
    // The stream must reach 0x1AA bytes because the last header field read below, at 0x1A6, is
    // four bytes long. The unchecked reads at 0 and 0x0A rely on the same check.
    if (!word || word->size() < 0x1AA)
        return fail(u"to nie jest dokument programu Word 97-2003"_qs);
    const auto u16 = [&](qsizetype at) {
        quint16 v;
        std::memcpy(&v, word->constData() + at, 2);
        return qFromLittleEndian(v);
    };
    const auto u32 = [](const QByteArray &bytes, qsizetype at) {
        quint32 v;
        std::memcpy(&v, bytes.constData() + at, 4);
        return qFromLittleEndian(v);
    };
    if (u16(0) != 0xA5EC)
        return fail(u"to nie jest dokument programu Word 97-2003"_qs);
    const quint16 flags = u16(0x0A);
    // Bit 0x0100 marks an encrypted document, which is refused. Bit 0x0200 selects which of the
    // two table streams holds the piece table.
    if (flags & 0x0100)
        return fail(u"dokument jest zaszyfrowany"_qs);
    const std::optional<QByteArray> table = compound.stream((flags & 0x0200) ? u"1Table"_qs : u"0Table"_qs);
    if (!table)
        return fail(u"brak tabeli dokumentu Word"_qs);
    const quint32 textLength = u32(*word, 0x4C);
    const quint32 clxOffset = u32(*word, 0x01A2);
    const quint32 clxSize = u32(*word, 0x01A6);
    // The CLX block must lie wholly inside the table stream; the 64-bit sum keeps offset plus size
    // from wrapping.
    if (qint64(clxOffset) + clxSize > table->size())
        return fail(u"uszkodzony dokument Word"_qs);

    // The piece table: where each run of characters is stored, 8-bit or UTF-16.
    qsizetype at = clxOffset;
    const qsizetype clxEnd = qsizetype(clxOffset) + clxSize;
    // Leading entries tagged 0x01 are skipped; each is a tag byte, a two-byte length and that many
    // bytes. The piece table must follow, tagged 0x02 with a four-byte size.
    while (at + 3 <= clxEnd && table->at(at) == 0x01) {
        quint16 skip;
        std::memcpy(&skip, table->constData() + at + 1, 2);
        at += 3 + qFromLittleEndian(skip);
    }
    if (at + 5 > clxEnd || table->at(at) != 0x02)
        return fail(u"uszkodzony dokument Word"_qs);
    const quint32 pieceTableSize = u32(*table, at + 1);
    at += 5;
    if (pieceTableSize < 4 || at + qsizetype(pieceTableSize) > clxEnd)
        return fail(u"uszkodzony dokument Word"_qs);
    // The piece table holds n + 1 four-byte character positions followed by n eight-byte
    // descriptors, 12n + 4 bytes in all, so a size of 28 gives 2 pieces.
    const qsizetype pieces = (qsizetype(pieceTableSize) - 4) / 12;
    QString text;
    // Collection stops once textLength characters are gathered, and count trims the last piece so
    // the text never exceeds that length.
    for (qsizetype p = 0; p < pieces && quint32(text.size()) < textLength; ++p) {
        const quint32 cpStart = u32(*table, at + p * 4);
        const quint32 cpEnd = u32(*table, at + (p + 1) * 4);
        if (cpEnd <= cpStart)
            continue;
        const quint32 count = std::min(cpEnd - cpStart, textLength - quint32(text.size()));
        // The file offset sits two bytes into piece p's descriptor, and the descriptors start
        // after all the positions.
        const quint32 fcRaw = u32(*table, at + (pieces + 1) * 4 + p * 8 + 2);
        // With bit 0x40000000 set, the piece is 8-bit Windows-1252 text at half the masked offset,
        // so 0x40000800 gives offset 0x400. Otherwise it is UTF-16 at the offset itself, two bytes
        // per character.
        if (fcRaw & 0x40000000) {
            const qsizetype offset = qsizetype(fcRaw & 0x3FFFFFFF) / 2;
            if (offset + count > word->size())
                return fail(u"uszkodzony dokument Word"_qs);
            text += decodeWindows1252(word->mid(offset, count));
        } else {
            const qsizetype offset = fcRaw;
            if (offset + qsizetype(count) * 2 > word->size())
                return fail(u"uszkodzony dokument Word"_qs);
            QByteArray utf16 = word->mid(offset, qsizetype(count) * 2);
            text += QString::fromUtf16(reinterpret_cast<const char16_t *>(utf16.constData()), count);
        }
    }

    // Special characters: paragraph and cell marks, breaks, field codes.
    Builder builder(document);
    QString paragraph;
    int fieldDepth = 0;
    std::vector<bool> inFieldCode;
    bool breakBefore = false;
    const auto endParagraph = [&] {
        QTextBlockFormat format;
        // A pending page break applies to the paragraph being finished and is then cleared. An
        // empty paragraph still gets its own block, because only text() skips empty strings.
        if (breakBefore)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        breakBefore = false;
        builder.paragraph(format);
        builder.text(paragraph, QTextCharFormat());
        paragraph.clear();
    };
    for (const QChar c : std::as_const(text)) {
        switch (c.unicode()) {
        // A field runs 0x13, code, 0x14, result, 0x15, and fields may nest. The stack records for
        // each open field whether it is still in its code part. A 0x15 with no open field is
        // ignored.
        case 0x13:
            ++fieldDepth;
            inFieldCode.push_back(true);
            continue;
        case 0x14:
            if (!inFieldCode.empty())
                inFieldCode.back() = false;
            continue;
        case 0x15:
            if (fieldDepth > 0) {
                --fieldDepth;
                inFieldCode.pop_back();
            }
            continue;
        default:
            break;
        }
        // Characters are dropped while the innermost open field is still in its code part.
        if (!inFieldCode.empty() && inFieldCode.back())
            continue;
        switch (c.unicode()) {
        case u'\r':
            endParagraph();
            break;
        case 0x07: // end of a cell or a row
            paragraph += u'\t';
            break;
        case 0x0B:
            paragraph += QChar::LineSeparator;
            break;
        // Any pending text is finished first, so the break lands before the next paragraph.
        case 0x0C:
            if (!paragraph.isEmpty())
                endParagraph();
            breakBefore = true;
            break;
        // Mapped to U+2011, the non-breaking hyphen.
        case 0x1E:
            paragraph += QChar(0x2011);
            break;
        case 0xA0:
        case u'\t':
            paragraph += c;
            break;
        default:
            // Any other control character below 0x20 is dropped.
            if (c.unicode() >= 0x20)
                paragraph += c;
        }
    }
    // Text after the last paragraph mark still becomes a paragraph.
    if (!paragraph.isEmpty())
        endParagraph();
    return true;
}

} // namespace DocumentReaders
