/*
 * Reads RTF bytes into a QTextDocument through Builder in a single pass. A stack of RtfState is
 * copied on each '{' and popped on each '}', so formatting, alignment, skipping and code page fall
 * back when a group closes. Plain bytes and \'hh escapes collect in pendingBytes and are decoded
 * with the current code page only when moved into pendingText. flush writes pendingText as one run
 * before any format, group or code page change. Paragraph marks open their block lazily:
 * newParagraph sets pendingParagraph, and the next text opens the block with the alignment
 * captured at the mark. The font table maps font numbers to code pages through \fcharset, and \f
 * switches the decoding page.
 */
#include "documentreaders.h"

#include "documentbuilder.h"
#include "textutil.h"

#include <QHash>

#include <vector>

namespace DocumentReaders {

using namespace detail;

namespace {

enum class CodePage { windows1250, windows1252, other };

// Only 1250 and 1252 have decoders; every other code page is `other`.
CodePage codePageOf(int number)
{
    return number == 1250 ? CodePage::windows1250 : number == 1252 ? CodePage::windows1252 : CodePage::other;
}

CodePage codePageOfCharset(int charset)
{
    // Charset 238 maps to windows-1250 and 0 to windows-1252; fonts with any other charset are
    // ignored by \f.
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
    // Pages without a decoder are read as Latin-1, one character per byte.
    return QString::fromLatin1(bytes);
}

struct RtfState
{
    QTextCharFormat format;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Set in an ignored destination; nested groups inherit it because states are copied on '{'.
    bool skip = false;
    bool fontTable = false;
    int unicodeSkip = 1;
    CodePage codePage = CodePage::windows1252;
};

bool isSkippedDestination(QStringView word)
{
    static const QStringList words{
        u"fonttbl"_qs,      u"colortbl"_qs,   u"stylesheet"_qs, u"info"_qs,      u"pict"_qs,
        u"header"_qs,       u"headerl"_qs,    u"headerr"_qs,    u"headerf"_qs,   u"footer"_qs,
        u"footerl"_qs,      u"footerr"_qs,    u"footerf"_qs,    u"listtable"_qs, u"listoverridetable"_qs,
        u"rsidtbl"_qs,      u"generator"_qs,  u"xmlnstbl"_qs,   u"themedata"_qs, u"colorschememapping"_qs,
        u"latentstyles"_qs, u"datastore"_qs,  u"fldinst"_qs,    u"objdata"_qs,   u"nonshppict"_qs,
        u"footnote"_qs,     u"annotation"_qs, u"revtbl"_qs,     u"pgdsctbl"_qs,  u"filetbl"_qs,
        u"mmathPr"_qs,      u"bkmkstart"_qs,  u"bkmkend"_qs,    u"shpinst"_qs,   u"template"_qs};
    return words.contains(word);
}

} // namespace

// Returns false and sets *error, when error is given, for input not starting with "{\rtf" or
// nested deeper than 512 groups; otherwise true.
bool readRtf(const QByteArray &rtf, QTextDocument &document, QString *error)
{
    if (!rtf.startsWith("{\\rtf")) {
        if (error)
            *error = u"to nie jest dokument RTF"_qs;
        return false;
    }
    Builder builder(document);
    // The bottom state is never popped, so extra closing braces do no harm.
    std::vector<RtfState> stack{RtfState()};
    QHash<int, CodePage> fontPages;
    int definingFont = -1;
    QByteArray pendingBytes; // \'hh bytes decoded together
    QString pendingText;
    int skipChars = 0; // fallback characters after \uN
    // A paragraph mark has been seen but its block is not opened yet.
    bool pendingParagraph = false;
    Qt::Alignment paragraphAlignment = Qt::AlignLeft;

    // Decodes pending bytes with the current group's page, then writes the text as one run in the
    // current format. It opens a block first only when a mark is pending or nothing was written
    // yet, so with no text it opens nothing.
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
    // A mark still pending, or nothing written yet, opens its block now, so "a\par\par b" gives
    // three blocks: "a", an empty one and "b". The alignment of the next paragraph is taken from
    // the current state.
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
        // Decodes queued bytes first, so byte text and Unicode text keep their order.
        if (!pendingBytes.isEmpty()) {
            pendingText += decodeBytes(pendingBytes, stack.back().codePage);
            pendingBytes.clear();
        }
        pendingText += text;
    };

    const qsizetype size = rtf.size();
    for (qsizetype i = 0; i < size;) {
        const char c = rtf[i];
        // Flushes before pushing, so text before the group keeps the outer format.
        if (c == '{') {
            flush();
            RtfState next = stack.back();
            stack.push_back(next);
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
            if (stack.size() > 1)
                stack.pop_back();
            ++i;
            continue;
        }
        // Raw line ends in RTF source are not text.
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
            // Two hex digits; i moves past them whether or not they parse, and the escape counts
            // as one fallback character.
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
        qsizetype end = i;
        while (end < size && std::isalpha(static_cast<unsigned char>(rtf[end])))
            ++end;
        const QString word = QString::fromLatin1(rtf.mid(i, end - i));
        std::optional<int> parameter;
        qsizetype numberEnd = end;
        // An optional signed number of at most ten characters, sign included, follows the letters:
        // \fs24 gives word "fs" and parameter 24.
        if (numberEnd < size &&
            (rtf[numberEnd] == '-' || std::isdigit(static_cast<unsigned char>(rtf[numberEnd])))) {
            ++numberEnd;
            while (numberEnd < size && numberEnd - end < 10 &&
                   std::isdigit(static_cast<unsigned char>(rtf[numberEnd])))
                ++numberEnd;
            parameter = rtf.mid(end, numberEnd - end).toInt();
        }
        i = numberEnd;
        // One space after a control word is its delimiter, not text.
        if (i < size && rtf[i] == ' ')
            ++i;

        RtfState &state = stack.back();
        // \binN skips N raw bytes before any other check, so binary data is never read as text; a
        // negative N skips nothing.
        if (word == u"bin" && parameter) {
            i += std::max(0, *parameter);
            continue;
        }
        if (skipChars > 0 && word != u"u") {
            --skipChars;
            continue;
        }
        // The flag belongs to the group's state, so it ends with the font table's '}'.
        if (word == u"fonttbl") {
            state.fontTable = true;
            continue;
        }
        // Inside the font table only \f and \fcharset matter; definingFont is kept across the
        // table's nested groups.
        if (state.fontTable) {
            if (word == u"f" && parameter)
                definingFont = *parameter;
            else if (word == u"fcharset" && parameter && definingFont >= 0)
                fontPages.insert(definingFont, codePageOfCharset(*parameter));
            continue;
        }
        if (isSkippedDestination(word)) {
            // Flushes first so text already collected is kept before the rest of the group is
            // dropped.
            flush();
            state.skip = true;
            continue;
        }
        if (word == u"ansicpg" && parameter) {
            state.codePage = codePageOf(*parameter);
            // Applied to every open group, so the page stays in force after the current group
            // closes.
            for (RtfState &outer : stack)
                outer.codePage = state.codePage;
        } else if (word == u"f" && parameter) {
            // Flushes first so bytes already queued decode with the previous page.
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
            state.unicodeSkip = std::clamp(*parameter, 0, 8);
        } else if (word == u"par" || word == u"sect") {
            newParagraph();
        } else if (word == u"row") {
            // \row starts a paragraph and \cell adds a tab, so each table row becomes one
            // tab-separated paragraph.
            newParagraph();
        } else if (word == u"cell") {
            addText(u"\t"_qs);
        } else if (word == u"line") {
            addText(QString(QChar::LineSeparator));
        } else if (word == u"tab") {
            addText(u"\t"_qs);
        } else if (word == u"page") {
            flush();
            builder.pageBreak();
            // The pending mark is dropped after the break.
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
            flush();
            // A missing or nonzero parameter turns the attribute on, so \b0 ends bold.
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
            state.alignment = Qt::AlignLeft;
            // A block already opened keeps its alignment; the reset reaches it only while it is
            // still pending.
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
    // Writes trailing text; unbalanced groups still return true.
    flush();
    return true;
}

} // namespace DocumentReaders
