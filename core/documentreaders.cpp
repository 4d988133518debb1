/*
 * Turns DOCX XML, RTF, Word 97-2003 binary, HTML and plain text files into a QTextDocument,
 * keeping paragraphs, alignment, page breaks and basic character formatting. read checks the file
 * size, then picks a reader by the lowercase extension: DOCX goes through document.xml taken from
 * the archive, and the other formats through the file's bytes. The DOCX, RTF and DOC readers all
 * write through Builder, which opens paragraphs lazily so that the document's initial empty block
 * becomes the first paragraph instead of a blank line. The DOC reader first uses CompoundFile to
 * pull the WordDocument and table streams out of the OLE2 container, then rebuilds the text from
 * the piece table. DOCX and RTF tables are flattened to one paragraph per row, with cells
 * separated by tabs.
 */
#include "documentreaders.h"

#include "convertservice.h"
#include "textutil.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringConverter>
#include <QtEndian>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QXmlStreamReader>

#include <cstring>
#include <vector>

namespace DocumentReaders {

namespace {

// Upper bound of 256 MiB (256 << 20 bytes) on input files; CompoundFile also uses it to refuse a
// declared stream size before reserving memory for it.
constexpr qsizetype maxInputBytes = qsizetype(256) << 20;

// Default font for every document these readers fill, so text without an explicit size comes out
// at 11 pt.
QFont baseFont()
{
    return QFont(u"DejaVu Sans"_qs, 11);
}

// Adds paragraphs to the document: the first paragraph uses the document's empty first block.
class Builder
{
public:
    // The cursor starts in the document's first block; setting the default font here gives every
    // reader that uses Builder the same base font without a separate call.
    explicit Builder(QTextDocument &document) : m_cursor(&document)
    {
        document.setDefaultFont(baseFont());
    }

    // The first call only formats the existing empty block, and later calls insert new blocks, so
    // N calls yield exactly N paragraphs rather than N plus a leading blank one.
    void paragraph(const QTextBlockFormat &format = {})
    {
        if (m_started)
            m_cursor.insertBlock(format);
        else
            m_cursor.setBlockFormat(format);
        m_started = true;
    }
    // Starts a new paragraph that Qt lays out at the top of a new page; text written afterwards
    // lands in that paragraph.
    void pageBreak()
    {
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        paragraph(format);
    }
    // Empty strings are ignored so they cannot open a paragraph; the first non-empty text, when no
    // paragraph exists yet, opens one with a default block format.
    void text(const QString &text, const QTextCharFormat &format)
    {
        if (text.isEmpty())
            return;
        if (!m_started)
            paragraph();
        m_cursor.insertText(text, format);
    }
    // Tells a reader whether any paragraph exists yet; RTF uses this to decide whether a paragraph
    // mark must create a block of its own.
    bool started() const { return m_started; }

private:
    QTextCursor m_cursor;
    // False until the first paragraph or text call; it decides between reusing the initial block
    // and inserting a new one.
    bool m_started = false;
};

// A toggle with no w:val counts as on; only the values 0, false and none switch it off, so "1" or
// "true" also count as on.
bool isOn(const QXmlStreamAttributes &attributes)
{
    const QStringView value = attributes.value(u"w:val"_qs);
    return value.isEmpty() || (value != u"0" && value != u"false" && value != u"none");
}

// Heading sizes for the style ids Word writes ("Heading1", Polish "Nagwek1", "Title").
std::optional<qreal> headingSize(QStringView style)
{
    // Title gets 22 pt. For the prefixed ids, the digits after the prefix give the level: Heading2
    // gives level 2 and 15 pt, and level 3 or deeper shares 13 pt.
    if (style == u"Title" || style == u"Tytu")
        return 22;
    for (const QStringView prefix : {QStringView(u"Heading"), QStringView(u"Nagwek")}) {
        if (style.startsWith(prefix)) {
            // A missing or non-numeric suffix parses as 0, so a bare prefix such as Heading is not
            // treated as a heading.
            const int level = style.mid(prefix.size()).toInt();
            if (level >= 1)
                return level == 1 ? 18 : level == 2 ? 15 : 13;
        }
    }
    return std::nullopt;
}

// Maps w:jc values; anything not listed, including left and start, falls back to left alignment.
Qt::Alignment alignment(QStringView value)
{
    if (value == u"center")
        return Qt::AlignHCenter;
    if (value == u"right" || value == u"end")
        return Qt::AlignRight;
    if (value == u"both" || value == u"distribute")
        return Qt::AlignJustify;
    return Qt::AlignLeft;
}

} // namespace

// Streams once through document.xml. Formatting from w:pPr and w:rPr arrives before the text it
// governs, so it is kept in block, paragraphChars and run and applied when w:t appears. Returns
// false only on an XML parse error, and any paragraphs already added stay in the document.
bool readDocx(const QByteArray &documentXml, QTextDocument &document, QString *error)
{
    Builder builder(document);
    QXmlStreamReader xml(documentXml);
    QTextBlockFormat block;
    QTextCharFormat paragraphChars; // from the paragraph's style
    QTextCharFormat run;
    bool inRunProperties = false;
    bool inParagraphProperties = false;
    int skipDepth = 0;  // inside content that is not printed (deleted text, fallbacks, field codes)
    int tableDepth = 0; // rows become paragraphs, cells are joined by tabs
    bool rowStarted = false;
    bool cellStarted = false;
    // True once the current w:p has produced output, or once a page break has opened a paragraph;
    // paragraphs are opened lazily at their first w:t so that empty ones and table cells can be
    // handled differently.
    bool paragraphOpen = false;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.qualifiedName();
            // Once inside a skipped element, every nested start tag raises the depth and every end
            // tag lowers it, so skipping stops exactly at the skipped element's own end tag.
            if (skipDepth > 0 || name == u"mc:Fallback" || name == u"w:instrText" || name == u"w:delText" ||
                name == u"w:del") {
                ++skipDepth;
                continue;
            }
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == u"w:tbl") {
                ++tableDepth;
            } else if (name == u"w:tr") {
                // A new row makes its first text start a fresh paragraph.
                rowStarted = false;
            } else if (name == u"w:tc") {
                // A new cell makes its first text be preceded by a tab within the row's paragraph.
                cellStarted = false;
            } else if (name == u"w:p") {
                // Paragraph state is reset here, but nothing is inserted yet: the paragraph is
                // created at its first w:t or, if it holds no text, at its end tag.
                block = QTextBlockFormat();
                paragraphChars = QTextCharFormat();
                paragraphOpen = false;
            } else if (name == u"w:pPr") {
                inParagraphProperties = true;
            } else if (name == u"w:rPr") {
                inRunProperties = true;
            } else if (name == u"w:pStyle" && inParagraphProperties) {
                // A heading style makes every run in the paragraph bold at the heading size,
                // because each w:r starts from paragraphChars.
                if (const std::optional<qreal> size = headingSize(attributes.value(u"w:val"_qs))) {
                    paragraphChars.setFontWeight(QFont::Bold);
                    paragraphChars.setFontPointSize(*size);
                }
            } else if (name == u"w:jc" && inParagraphProperties && !inRunProperties) {
                block.setAlignment(alignment(attributes.value(u"w:val"_qs)));
            } else if (name == u"w:r") {
                // Each run starts from the paragraph style's format, and its own w:rPr then
                // overrides it.
                run = paragraphChars;
            } else if (inRunProperties && !inParagraphProperties) {
                if (name == u"w:b")
                    run.setFontWeight(isOn(attributes) ? QFont::Bold : QFont::Normal);
                else if (name == u"w:i")
                    run.setFontItalic(isOn(attributes));
                else if (name == u"w:u")
                    run.setFontUnderline(isOn(attributes));
                else if (name == u"w:sz") {
                    // w:sz is in half-points, so 24 becomes 12 pt. Values outside 2..3276 (1 to
                    // 1638 pt) are ignored, as is non-numeric text, which parses to 0.
                    const int halfPoints = attributes.value(u"w:val"_qs).toInt();
                    if (halfPoints >= 2 && halfPoints <= 3276)
                        run.setFontPointSize(halfPoints / 2.0);
                }
            } else if (name == u"w:t") {
                // Within a row, the first text opens the paragraph, the first text of a later cell
                // adds a tab, and a second paragraph inside the same cell adds a space; cells A
                // and B therefore give one paragraph "A\tB".
                if (!paragraphOpen) {
                    // A table row is one paragraph; later cells and paragraphs join it.
                    if (tableDepth > 0 && rowStarted)
                        builder.text(cellStarted ? u" "_qs : u"\t"_qs, run);
                    else
                        builder.paragraph(block);
                    paragraphOpen = true;
                    rowStarted = true;
                    cellStarted = true;
                }
                // readElementText consumes the w:t end tag, so the main loop never sees it;
                // IncludeChildElements keeps the text of any child elements.
                builder.text(xml.readElementText(QXmlStreamReader::IncludeChildElements), run);
            } else if (name == u"w:tab" && !inParagraphProperties) {
                // A w:tab inside w:pPr defines a tab stop rather than a tab character, hence the
                // guard.
                builder.text(u"\t"_qs, run);
            } else if (name == u"w:br" || name == u"w:cr") {
                // A page break opens a page-broken paragraph and marks the paragraph as open, so
                // the rest of this w:p continues in it instead of opening another; any other break
                // becomes a line separator within the paragraph.
                if (attributes.value(u"w:type"_qs) == u"page") {
                    builder.pageBreak();
                    paragraphOpen = true;
                } else {
                    builder.text(QString(QChar::LineSeparator), run);
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.qualifiedName();
            // Inside skipped content, end tags only unwind the depth.
            if (skipDepth > 0) {
                --skipDepth;
                continue;
            }
            // The w:p end tag adds an empty paragraph only when no text opened one and the
            // paragraph lies outside a table, so that empty cell paragraphs do not split a row's
            // paragraph.
            if (name == u"w:tbl")
                --tableDepth;
            else if (name == u"w:pPr")
                inParagraphProperties = false;
            else if (name == u"w:rPr")
                inRunProperties = false;
            else if (name == u"w:p" && !paragraphOpen && tableDepth == 0)
                builder.paragraph(block); // empty paragraphs keep their line
        }
    }
    // The reader stops at the first XML error, and the message wraps QXmlStreamReader's error
    // string.
    if (xml.hasError()) {
        if (error)
            *error = u"uszkodzony dokument Word (" + xml.errorString() + u')';
        return false;
    }
    return true;
}

namespace {

// Only the two code pages that have their own decoders are told apart; every other code page falls
// back to Latin-1 in decodeBytes.
enum class CodePage { windows1250, windows1252, other };

CodePage codePageOf(int number)
{
    return number == 1250 ? CodePage::windows1250 : number == 1252 ? CodePage::windows1252 : CodePage::other;
}

// Maps RTF \fcharset values: 238 gives windows-1250, 0 gives windows-1252, and any other charset
// gives other.
CodePage codePageOfCharset(int charset)
{
    return charset == 238 ? CodePage::windows1250 : charset == 0 ? CodePage::windows1252 : CodePage::other;
}

QString decodeBytes(const QByteArray &bytes, CodePage page)
{
    switch (page) {
    case CodePage::windows1250:
        return decodeWindows1250(bytes);
    case CodePage::windows1252:
        return decodeWindows1252(bytes);
    case CodePage::other:
        break;
    }
    // The other case maps each byte to the code point of the same value.
    return QString::fromLatin1(bytes);
}

// State of one RTF group: '{' pushes a copy of the top and '}' pops it, so any change made inside
// a group ends with that group.
struct RtfState
{
    QTextCharFormat format;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Set for destinations whose content is not printed; nested groups inherit it.
    bool skip = false;
    // True inside the font table group, where font numbers and charsets are recorded and plain
    // text is ignored.
    bool fontTable = false;
    int unicodeSkip = 1;
    // Code page used to decode \'hh escapes and raw bytes in this group; \ansicpg and \f change
    // it.
    CodePage codePage = CodePage::windows1252;
};

// Destinations whose text is dropped: the group in which one of these control words appears is
// skipped until it closes.
bool isSkippedDestination(QStringView word)
{
    static const QStringList words{
        u"fonttbl"_qs,   u"colortbl"_qs,   u"stylesheet"_qs, u"info"_qs,           u"pict"_qs,
        u"header"_qs,    u"headerl"_qs,    u"headerr"_qs,    u"headerf"_qs,        u"footer"_qs,
        u"footerl"_qs,   u"footerr"_qs,    u"footerf"_qs,    u"listtable"_qs,      u"listoverridetable"_qs,
        u"rsidtbl"_qs,   u"generator"_qs,  u"xmlnstbl"_qs,   u"themedata"_qs,      u"colorschememapping"_qs,
        u"latentstyles"_qs, u"datastore"_qs, u"fldinst"_qs,  u"objdata"_qs,        u"nonshppict"_qs,
        u"footnote"_qs,  u"annotation"_qs, u"revtbl"_qs,     u"pgdsctbl"_qs,       u"filetbl"_qs,
        u"mmathPr"_qs,   u"bkmkstart"_qs,  u"bkmkend"_qs,    u"shpinst"_qs,        u"template"_qs};
    return words.contains(word);
}

} // namespace

// Reads the RTF bytes in a single pass. Text is buffered in pendingBytes and pendingText and
// written by flush in the top group's format, so flush runs before every format, group or
// code-page change. Paragraph breaks are deferred: a paragraph mark sets pendingParagraph, and the
// next block is created only when the next text is flushed. Returns false only when the {\rtf
// header is missing or nesting goes deeper than 512 groups.
bool readRtf(const QByteArray &rtf, QTextDocument &document, QString *error)
{
    if (!rtf.startsWith("{\\rtf")) {
        if (error)
            *error = u"to nie jest dokument RTF"_qs;
        return false;
    }
    Builder builder(document);
    std::vector<RtfState> stack{RtfState()};
    QHash<int, CodePage> fontPages;
    // Font number currently being described in the font table; it stays -1 until a \f appears
    // there.
    int definingFont = -1;
    QByteArray pendingBytes; // \'hh bytes decoded together
    QString pendingText;
    int skipChars = 0; // fallback characters after \uN
    // Set after a paragraph mark; the next flushed text then opens a new block instead of
    // continuing the previous one.
    bool pendingParagraph = false;
    // Alignment for the next block to be created; it is taken at each paragraph mark and then
    // adjusted by \pard and \q* while that block is still pending.
    Qt::Alignment paragraphAlignment = Qt::AlignLeft;

    // Decodes pending bytes with the top group's code page, then writes all pending text in the
    // top group's format, first opening the deferred paragraph if one is due.
    const auto flush = [&] {
        RtfState &state = stack.back();
        if (!pendingBytes.isEmpty()) {
            pendingText += decodeBytes(pendingBytes, state.codePage);
            pendingBytes.clear();
        }
        if (pendingText.isEmpty())
            return;
        if (pendingParagraph || !builder.started()) {
            QTextBlockFormat format;
            format.setAlignment(paragraphAlignment);
            builder.paragraph(format);
            pendingParagraph = false;
        }
        builder.text(pendingText, state.format);
        pendingText.clear();
    };
    // Two paragraph marks in a row create an empty block for the first, so blank lines survive. In
    // \pard\qc Hello\par\pard World\par, Hello goes into a centred first block, the \par takes
    // centre for the next block, \pard resets that to left, and World opens a left-aligned block.
    const auto newParagraph = [&] {
        flush();
        if (pendingParagraph || !builder.started()) {
            QTextBlockFormat format;
            format.setAlignment(paragraphAlignment);
            builder.paragraph(format);
        }
        pendingParagraph = true;
        paragraphAlignment = stack.back().alignment;
    };
    const auto addText = [&](const QString &text) {
        if (stack.back().skip)
            return;
        if (!pendingBytes.isEmpty()) {
            pendingText += decodeBytes(pendingBytes, stack.back().codePage);
            pendingBytes.clear();
        }
        pendingText += text;
    };

    const qsizetype size = rtf.size();
    for (qsizetype i = 0; i < size;) {
        const char c = rtf[i];
        // Flushes before pushing, so that buffered text keeps the outer group's format.
        if (c == '{') {
            flush();
            RtfState next = stack.back();
            stack.push_back(next);
            // Nesting deeper than 512 aborts the read; paragraphs already built stay in the
            // document.
            if (stack.size() > 512) {
                if (error)
                    *error = u"zbyt głęboko zagnieżdżony dokument RTF"_qs;
                return false;
            }
            ++i;
            continue;
        }
        if (c == '}') {
            flush();
            // The base state is never popped, so a surplus '}' does no harm.
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
            continue;
        }
        // Bare line breaks in the RTF source are not text.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (skipChars > 0) {
                --skipChars;
            } else if (stack.back().fontTable) {
                // font names are not text
            } else if (!stack.back().skip) {
                pendingBytes.append(c);
            }
            ++i;
            continue;
        }
        // A control symbol or word.
        ++i;
        if (i >= size)
            break;
        const char symbol = rtf[i];
        if (symbol == '\'') {
            bool ok = false;
            // \'hh takes exactly two hex digits; an invalid pair still consumes three bytes but
            // adds nothing.
            const int value = rtf.mid(i + 1, 2).toInt(&ok, 16);
            i += 3;
            if (skipChars > 0) {
                --skipChars;
                continue;
            }
            if (ok && !stack.back().skip && !stack.back().fontTable)
                pendingBytes.append(char(value));
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(symbol))) {
            ++i;
            // \* marks the current group as an ignorable destination, so its content is dropped.
            if (symbol == '*') {
                stack.back().skip = true;
            } else if (symbol == '\\' || symbol == '{' || symbol == '}') {
                if (skipChars > 0)
                    --skipChars;
                else
                    addText(QString(QLatin1Char(symbol)));
            } else if (symbol == '~') {
                addText(QString(QChar(0x00A0)));
            } else if (symbol == '_') {
                addText(QString(QChar(0x2011)));
            } else if (symbol == '\n' || symbol == '\r') {
                newParagraph();
            }
            continue;
        }
        // A control word is a run of letters, then an optional signed number, then one optional
        // space that belongs to the word.
        qsizetype end = i;
        while (end < size && std::isalpha(static_cast<unsigned char>(rtf[end])))
            ++end;
        const QString word = QString::fromLatin1(rtf.mid(i, end - i));
        std::optional<int> parameter;
        qsizetype numberEnd = end;
        if (numberEnd < size && (rtf[numberEnd] == '-' || std::isdigit(static_cast<unsigned char>(rtf[numberEnd])))) {
            ++numberEnd;
            // At most ten characters of sign and digits are taken as the parameter; a value too
            // large for an int makes toInt return 0.
            while (numberEnd < size && numberEnd - end < 10 && std::isdigit(static_cast<unsigned char>(rtf[numberEnd])))
                ++numberEnd;
            parameter = rtf.mid(end, numberEnd - end).toInt();
        }
        i = numberEnd;
        if (i < size && rtf[i] == ' ')
            ++i;

        RtfState &state = stack.back();
        // \binN is followed by N raw bytes, which are skipped unread; a negative N skips nothing.
        if (word == u"bin" && parameter) {
            i += std::max(0, *parameter);
            continue;
        }
        if (skipChars > 0 && word != u"u") {
            --skipChars;
            continue;
        }
        if (word == u"fonttbl") {
            state.fontTable = true;
            continue;
        }
        // Inside the font table only \f and \fcharset matter; {\f1\fcharset238 Arial;} maps font 1
        // to windows-1250.
        if (state.fontTable) {
            if (word == u"f" && parameter)
                definingFont = *parameter;
            else if (word == u"fcharset" && parameter && definingFont >= 0)
                fontPages.insert(definingFont, codePageOfCharset(*parameter));
            continue;
        }
        // The group is marked skipped only after flushing, so text buffered before it still
        // appears.
        if (isSkippedDestination(word)) {
            flush();
            state.skip = true;
            continue;
        }
        // The code page is copied into every open group so that it outlasts the group it appears
        // in.
        if (word == u"ansicpg" && parameter) {
            state.codePage = codePageOf(*parameter);
            for (RtfState &outer : stack)
                outer.codePage = state.codePage;
        } else if (word == u"f" && parameter) {
            // A font whose charset is unmapped or unknown leaves the current code page unchanged.
            if (fontPages.contains(*parameter) && fontPages.value(*parameter) != CodePage::other) {
                flush();
                state.codePage = fontPages.value(*parameter);
            }
        } else if (word == u"u" && parameter) {
            int value = *parameter;
            if (value < 0)
                value += 65536;
            addText(QString(QChar(char16_t(value))));
            skipChars = state.unicodeSkip;
        } else if (word == u"uc" && parameter) {
            // Clamped to 0..8 so that a large value cannot drop long stretches of text.
            state.unicodeSkip = std::clamp(*parameter, 0, 8);
        } else if (word == u"par" || word == u"sect") {
            newParagraph();
        } else if (word == u"row") {
            newParagraph();
        } else if (word == u"cell") {
            addText(u"\t"_qs);
        } else if (word == u"line") {
            addText(QString(QChar::LineSeparator));
        } else if (word == u"tab") {
            addText(u"\t"_qs);
        } else if (word == u"page") {
            // pageBreak opens the next block itself, so the pending flag is cleared and the text
            // that follows continues in that block.
            flush();
            builder.pageBreak();
            pendingParagraph = false;
        } else if (word == u"emdash") {
            addText(QString(QChar(0x2014)));
        } else if (word == u"endash") {
            addText(QString(QChar(0x2013)));
        } else if (word == u"lquote") {
            addText(QString(QChar(0x2018)));
        } else if (word == u"rquote") {
            addText(QString(QChar(0x2019)));
        } else if (word == u"ldblquote") {
            addText(QString(QChar(0x201C)));
        } else if (word == u"rdblquote") {
            addText(QString(QChar(0x201D)));
        } else if (word == u"bullet") {
            addText(QString(QChar(0x2022)));
        } else if (word == u"b" || word == u"i" || word == u"ul" || word == u"ulnone" || word == u"fs" ||
                   word == u"plain") {
            // Flushes first so buffered text keeps the format it was written under. \b0 or \i0
            // switch off and the bare word switches on; \fs is in half-points, so \fs24 gives 12
            // pt.
            flush();
            const bool on = !parameter || *parameter != 0;
            if (word == u"b")
                state.format.setFontWeight(on ? QFont::Bold : QFont::Normal);
            else if (word == u"i")
                state.format.setFontItalic(on);
            else if (word == u"ul")
                state.format.setFontUnderline(on);
            else if (word == u"ulnone")
                state.format.setFontUnderline(false);
            else if (word == u"fs" && parameter && *parameter >= 2 && *parameter <= 3276)
                state.format.setFontPointSize(*parameter / 2.0);
            else if (word == u"plain")
                state.format = QTextCharFormat();
        } else if (word == u"pard") {
            // \pard resets only the alignment here, and it changes the pending block's alignment
            // only while that block has not been created.
            state.alignment = Qt::AlignLeft;
            if (pendingParagraph || !builder.started())
                paragraphAlignment = Qt::AlignLeft;
        } else if (word == u"qc" || word == u"qr" || word == u"qj" || word == u"ql") {
            state.alignment = word == u"qc"   ? Qt::AlignHCenter
                              : word == u"qr" ? Qt::AlignRight
                              : word == u"qj" ? Qt::AlignJustify
                                              : Qt::AlignLeft;
            if (pendingParagraph || !builder.started())
                paragraphAlignment = state.alignment;
        }
    }
    // Writes out any text that follows the last paragraph mark.
    flush();
    return true;
}

namespace {

// Just enough of the compound file format (OLE2) to read one stream by name.
class CompoundFile
{
public:
    // The header, FAT, directory and mini stream are parsed once at construction, so later stream
    // reads need no further parsing.
    explicit CompoundFile(const QByteArray &data) : m_data(data) { m_valid = parse(); }
    bool isValid() const { return m_valid; }

    // Returns the first stream entry (type 2) whose name matches exactly. Streams below the mini
    // cutoff come from the mini stream in 64-byte units when that stream was read, and others from
    // regular sectors; gives nullopt when no entry matches or its chain is broken.
    std::optional<QByteArray> stream(const QString &name) const
    {
        for (const Entry &entry : m_entries) {
            if (entry.type == 2 && entry.name == name) {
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
        int type = 0;
        quint32 start = 0;
        quint64 size = 0;
    };

    // A read past the data yields 0xFFFFFFFF, which ends the DIFAT walk and ends or fails chain
    // walks instead of reading outside the buffer.
    quint32 u32(qsizetype offset) const
    {
        if (offset < 0 || offset + 4 > m_data.size())
            return 0xFFFFFFFF;
        quint32 value;
        std::memcpy(&value, m_data.constData() + offset, 4);
        return qFromLittleEndian(value);
    }
    // A read past the data yields 0, which the sector-shift check rejects.
    quint16 u16(qsizetype offset) const
    {
        if (offset < 0 || offset + 2 > m_data.size())
            return 0;
        quint16 value;
        std::memcpy(&value, m_data.constData() + offset, 2);
        return qFromLittleEndian(value);
    }
    // Sector n starts after one header-sized sector: with 512-byte sectors, sector 0 is at byte
    // 512 and sector 3 at byte 2048.
    qsizetype sectorOffset(quint32 sector) const { return qsizetype(sector + 1) * m_sectorSize; }

    // Follows a FAT or mini FAT chain until size bytes are collected, the last unit possibly
    // partial. An index outside the table, data past the buffer, or more steps than the table has
    // entries (a cycle) gives nullopt.
    std::optional<QByteArray> readChain(quint32 start, quint64 size, bool mini) const
    {
        const std::vector<quint32> &table = mini ? m_miniFat : m_fat;
        const qsizetype unit = mini ? 64 : m_sectorSize;
        if (size > quint64(maxInputBytes))
            return std::nullopt;
        QByteArray out;
        out.reserve(qsizetype(size));
        quint32 sector = start;
        size_t steps = 0;
        while (quint64(out.size()) < size) {
            if (sector >= table.size() || ++steps > table.size())
                return std::nullopt;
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
            sector = table[sector];
        }
        return out;
    }

    // A chain whose length is not known in advance (the directory, the FAT's own sectors).
    std::optional<QByteArray> readWholeChain(quint32 start) const
    {
        // Collects whole sectors until the next value is not a FAT index, which covers the end and
        // free markers; fails on a cycle or on truncated data.
        QByteArray out;
        quint32 sector = start;
        size_t steps = 0;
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

    // Reads header fields at fixed offsets: the sector shift at 30 (9 or 12, so 512- or 4096-byte
    // sectors), the FAT sector count at 44, the directory start at 48, the mini cutoff at 56, the
    // mini FAT start at 60 and the first DIFAT sector at 68.
    bool parse()
    {
        static const char magic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (m_data.size() < 512 || std::memcmp(m_data.constData(), magic, 8) != 0)
            return false;
        const int shift = u16(30);
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = qsizetype(1) << shift;
        const quint32 fatSectors = u32(44);
        const quint32 directoryStart = u32(48);
        m_miniCutoff = u32(56);
        const quint32 miniFatStart = u32(60);
        quint32 difatSector = u32(68);
        const qsizetype perSector = m_sectorSize / 4;
        // A FAT sector count larger than the file could hold is rejected before any list is built.
        if (fatSectors > quint32(m_data.size() / m_sectorSize + 1))
            return false;

        std::vector<quint32> fatList;
        // The header lists up to 109 FAT sector numbers, starting at offset 76.
        for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(76 + i * 4));
        // Further FAT sector numbers come from the DIFAT chain: each DIFAT sector holds
        // perSector-1 entries, and its last slot links to the next. Values from 0xFFFFFFFA upward
        // end the chain, and the guard caps the walk at 2^20 sectors.
        for (int guard = 0; fatList.size() < fatSectors && difatSector < 0xFFFFFFFA && guard < 1 << 20; ++guard) {
            const qsizetype offset = sectorOffset(difatSector);
            for (qsizetype i = 0; i < perSector - 1 && fatList.size() < fatSectors; ++i)
                fatList.push_back(u32(offset + i * 4));
            difatSector = u32(offset + (perSector - 1) * 4);
        }
        // Each FAT sector expands into perSector next-sector entries, indexed by sector number.
        for (const quint32 sector : fatList) {
            const qsizetype offset = sectorOffset(sector);
            if (offset + m_sectorSize > m_data.size())
                return false;
            for (qsizetype i = 0; i < perSector; ++i)
                m_fat.push_back(u32(offset + i * 4));
        }
        const std::optional<QByteArray> directory = readWholeChain(directoryStart);
        if (!directory)
            return false;
        // Directory entries are 128 bytes: a UTF-16 name at 0, the name's byte length including
        // the terminator at 64 (capped at 64), the type at 66, the start sector at 116 and the
        // size at 120. A length of 26 gives a 12-character name.
        for (qsizetype offset = 0; offset + 128 <= directory->size(); offset += 128) {
            const char *raw = directory->constData() + offset;
            Entry entry;
            quint16 nameBytes;
            std::memcpy(&nameBytes, raw + 64, 2);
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
        // The first entry must be the root (type 5), whose chain holds the mini stream.
        if (m_entries.empty() || m_entries.front().type != 5)
            return false;
        // A missing or broken mini FAT leaves m_miniFat empty, so only mini-stream reads fail and
        // not the whole file.
        if (const std::optional<QByteArray> miniFat = readWholeChain(miniFatStart)) {
            for (qsizetype i = 0; i + 4 <= miniFat->size(); i += 4) {
                quint32 value;
                std::memcpy(&value, miniFat->constData() + i, 4);
                m_miniFat.push_back(qFromLittleEndian(value));
            }
        }
        const Entry &root = m_entries.front();
        // If the root chain cannot be read, m_miniStream stays empty and stream() reads even small
        // streams from regular sectors.
        m_miniStream = readChain(root.start, root.size, false);
        return true;
    }

    QByteArray m_data;
    bool m_valid = false;
    qsizetype m_sectorSize = 512;
    // Streams smaller than this many bytes are stored in the mini stream.
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    std::vector<Entry> m_entries;
    std::optional<QByteArray> m_miniStream;
};

} // namespace

// Opens the OLE2 container, checks the WordDocument stream, rebuilds the main text from the piece
// table in the table stream, then turns Word's special characters into paragraphs, tabs, line
// breaks and page breaks. Character formatting is not read, so every paragraph uses the default
// format.
bool readDoc(const QByteArray &file, QTextDocument &document, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const CompoundFile compound(file);
    if (!compound.isValid())
        return fail(u"to nie jest dokument programu Word 97-2003"_qs);
    const std::optional<QByteArray> word = compound.stream(u"WordDocument"_qs);
    // The 0x1AA-byte minimum covers every fixed header field read below, up to the size field at
    // 0x1A6, so the u16 and u32 lookups on word stay inside the stream.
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
    // The stream must begin with 0xA5EC. Bit 0x0100 of the flags at 0x0A makes the file refused,
    // and bit 0x0200 picks 1Table over 0Table.
    if (u16(0) != 0xA5EC)
        return fail(u"to nie jest dokument programu Word 97-2003"_qs);
    const quint16 flags = u16(0x0A);
    if (flags & 0x0100)
        return fail(u"dokument jest zaszyfrowany"_qs);
    const std::optional<QByteArray> table = compound.stream((flags & 0x0200) ? u"1Table"_qs : u"0Table"_qs);
    if (!table)
        return fail(u"brak tabeli dokumentu Word"_qs);
    // Only the first textLength characters (from 0x4C) are kept; the location and size of the CLX
    // block in the table stream come from 0x1A2 and 0x1A6.
    const quint32 textLength = u32(*word, 0x4C);
    const quint32 clxOffset = u32(*word, 0x01A2);
    const quint32 clxSize = u32(*word, 0x01A6);
    if (qint64(clxOffset) + clxSize > table->size())
        return fail(u"uszkodzony dokument Word"_qs);

    // The piece table: where each run of characters is stored, 8-bit or UTF-16.
    qsizetype at = clxOffset;
    const qsizetype clxEnd = qsizetype(clxOffset) + clxSize;
    // Leading 0x01 records (one type byte, a two-byte length, then data) are skipped until the
    // 0x02 record that holds the piece table.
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
    // The piece table holds n+1 four-byte character positions followed by n eight-byte
    // descriptors, so n = (size-4)/12; 28 bytes give 3 positions and 2 descriptors.
    const qsizetype pieces = (qsizetype(pieceTableSize) - 4) / 12;
    QString text;
    for (qsizetype p = 0; p < pieces && quint32(text.size()) < textLength; ++p) {
        const quint32 cpStart = u32(*table, at + p * 4);
        const quint32 cpEnd = u32(*table, at + (p + 1) * 4);
        if (cpEnd <= cpStart)
            continue;
        // Each piece is clipped so the collected text never exceeds textLength.
        const quint32 count = std::min(cpEnd - cpStart, textLength - quint32(text.size()));
        // The file offset sits 2 bytes into each descriptor.
        const quint32 fcRaw = u32(*table, at + (pieces + 1) * 4 + p * 8 + 2);
        // Bit 0x40000000 marks 8-bit text stored at half the masked offset, decoded as
        // windows-1252; otherwise count UTF-16 units are read at the offset itself.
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
    // Fields nest: each 0x13 pushes an entry that is true while inside the field code, 0x14
    // switches that entry to the result, which is kept, and 0x15 pops it.
    int fieldDepth = 0;
    std::vector<bool> inFieldCode;
    // Set by a page break so that the next paragraph gets PageBreak_AlwaysBefore.
    bool breakBefore = false;
    // Always creates a block, even for empty text, so empty paragraphs keep their line.
    const auto endParagraph = [&] {
        QTextBlockFormat format;
        if (breakBefore)
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        breakBefore = false;
        builder.paragraph(format);
        builder.text(paragraph, QTextCharFormat());
        paragraph.clear();
    };
    for (const QChar c : std::as_const(text)) {
        switch (c.unicode()) {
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
        // Characters in the code part of the innermost field are dropped.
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
        case 0x0C:
            // A page break first ends any unfinished paragraph, so the break applies to the
            // paragraph that follows.
            if (!paragraph.isEmpty())
                endParagraph();
            breakBefore = true;
            break;
        case 0x1E:
            paragraph += QChar(0x2011);
            break;
        case 0xA0:
        case u'\t':
            paragraph += c;
            break;
        default:
            // Control characters below 0x20 that are not handled above are dropped.
            if (c.unicode() >= 0x20)
                paragraph += c;
        }
    }
    // Text after the last paragraph mark becomes a final paragraph.
    if (!paragraph.isEmpty())
        endParagraph();
    return true;
}

// Picks a decoder from a charset declared in the first 2048 bytes, then lets QTextDocument parse
// the HTML with the base font as its default.
void readHtml(const QByteArray &html, QTextDocument &document)
{
    document.setDefaultFont(baseFont());
    QString text;
    const QRegularExpression charset(uR"(charset\s*=\s*["']?([A-Za-z0-9_-]+))"_qs);
    // The declared charset is lowercased, so "Windows-1250" and "windows-1250" match the same
    // branch.
    const QString declared =
        charset.match(QString::fromLatin1(html.left(2048))).captured(1).toLower();
    if (declared == u"windows-1250" || declared == u"cp1250" || declared == u"x-cp1250")
        text = decodeWindows1250(html);
    else if (declared == u"windows-1252" || declared == u"iso-8859-1")
        text = isValidUtf8(html) ? QString::fromUtf8(html) : decodeWindows1252(html);
    else if (html.startsWith("\xFF\xFE") || html.startsWith("\xFE\xFF"))
        text = QStringDecoder(QStringDecoder::Utf16)(html);
    else
        text = decodePolishText(html);
    document.setHtml(text);
}

// Decodes the bytes with decodePolishText and loads the result as plain text in the base font.
void readPlainText(const QByteArray &text, QTextDocument &document)
{
    document.setDefaultFont(baseFont());
    document.setPlainText(decodePolishText(text));
}

// Returns false with error set when the file cannot be opened, exceeds maxInputBytes, or a reader
// fails; HTML and plain text always succeed. Any extension other than docx, rtf, doc, html and htm
// is read as plain text.
bool read(const QString &path, QTextDocument &document, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.size() > maxInputBytes) {
        if (error)
            *error = u"plik jest zbyt duży"_qs;
        return false;
    }
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"docx") {
        // The DOCX path reads document.xml from the archive by path, so the open file is no longer
        // needed; the entry's text is re-encoded as UTF-8 for the XML reader.
        file.close();
        const std::optional<QString> xml = ConvertService::readZipEntry(path, u"word/document.xml"_qs);
        if (!xml) {
            if (error)
                *error = u"to nie jest dokument Word (DOCX)"_qs;
            return false;
        }
        return readDocx(xml->toUtf8(), document, error);
    }
    const QByteArray bytes = file.readAll();
    if (extension == u"rtf")
        return readRtf(bytes, document, error);
    if (extension == u"doc")
        return readDoc(bytes, document, error);
    if (extension == u"html" || extension == u"htm") {
        // A base URL of the file's directory, with a trailing slash, lets relative image and link
        // paths in the HTML resolve against that directory.
        document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath() + u'/'));
        readHtml(bytes, document);
        return true;
    }
    readPlainText(bytes, document);
    return true;
}

} // namespace DocumentReaders
