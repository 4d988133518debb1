#pragma once

#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

// What the document readers share: their limits, the base font and the paragraph builder.
namespace DocumentReaders::detail {

constexpr qsizetype maxInputBytes = qsizetype(256) << 20;

inline QFont baseFont()
{
    return QFont(u"DejaVu Sans"_qs, 11);
}

// Adds paragraphs to the document: the first paragraph uses the document's empty first block.
class Builder
{
public:
    explicit Builder(QTextDocument &document) : m_cursor(&document) { document.setDefaultFont(baseFont()); }

    void paragraph(const QTextBlockFormat &format = {})
    {
        if (m_started)
            m_cursor.insertBlock(format);
        else
            m_cursor.setBlockFormat(format);
        m_started = true;
    }
    void pageBreak()
    {
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        paragraph(format);
    }
    void text(const QString &text, const QTextCharFormat &format)
    {
        if (text.isEmpty())
            return;
        if (!m_started)
            paragraph();
        m_cursor.insertText(text, format);
    }
    bool started() const { return m_started; }

private:
    QTextCursor m_cursor;
    bool m_started = false;
};

} // namespace DocumentReaders::detail
