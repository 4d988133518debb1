// The built-in renderer, used when LibreOffice is missing: the document's text laid out on A4
// pages with 50-point margins and drawn into a PDF.

#include "convertservice.h"

#include "atomicfile.h"
#include "documentreaders.h"
#include "naming.h"
#include "writeproblem.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace {

constexpr qreal pageWidth = 595;
constexpr qreal pageHeight = 842;
constexpr qreal margin = 50;
constexpr qreal textWidth = pageWidth - 2 * margin;   // 495
constexpr qreal textHeight = pageHeight - 2 * margin; // 742

ConvertService::Result failure(const QString &input, const QString &message)
{
    return {input, std::nullopt, false, message};
}

} // namespace

ConvertService::Result ConvertService::convertNative(const QString &file, const QString &targetDir)
{
    const QString target =
        uniquePath(QDir(targetDir).filePath(fittedName(QFileInfo(file).completeBaseName(), u".pdf"_qs)));

    QTextDocument document;
    QString error;
    if (!DocumentReaders::read(file, document, &error))
        return failure(file, u"Nie udało się odczytać pliku: " + error);
    if (document.isEmpty() || document.toPlainText().trimmed().isEmpty())
        return failure(file, u"Plik jest pusty lub nie można odczytać zawartości"_qs);

    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setCreator(u"Tekstoria"_qs);
        // One unit is one point, so the layout below is in points.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(
            QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF()));
        document.documentLayout()->setPaintDevice(&writer);
        document.setDocumentMargin(0);
        document.setPageSize(QSizeF(textWidth, textHeight));
        QPainter painter;
        if (!painter.begin(&writer))
            return failure(file, u"Nie udało się utworzyć kontekstu PDF"_qs);
        const int pages = document.pageCount();
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.save();
            painter.translate(margin, margin - page * textHeight);
            // A line moved to the next page starts exactly on the border: a clip that touches
            // the border would draw it (invisibly, but extractable) on both pages.
            document.drawContents(&painter,
                                  QRectF(0, page * textHeight + 0.01, textWidth, textHeight - 0.02));
            painter.restore();
        }
        painter.end();
    }
    if (pdf.isEmpty())
        return failure(file, u"Nie udało się wygenerować PDF"_qs);
    const std::optional<QString> written = AtomicFile::write(target, pdf);
    if (!written)
        return failure(file, WriteProblem::withReason(
                                 u"Nie udało się zapisać PDF: nie można zapisać pliku " + target, targetDir));
    return {file, *written, true, std::nullopt};
}
