#include "compressservice.h"

#include "atomicfile.h"
#include "naming.h"
#include "parallel.h"
#include "pdfcompactor.h"
#include "pdfdocument.h"
#include "plural.h"
#include "tempfolder.h"
#include "writeproblem.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <memory>

namespace CompressionLevels {

QString rawValue(CompressionLevel level)
{
    switch (level) {
    case CompressionLevel::low:
        return u"Niska"_qs;
    case CompressionLevel::medium:
        return u"Średnia"_qs;
    case CompressionLevel::high:
        break;
    }
    return u"Wysoka"_qs;
}

int dotsPerInch(CompressionLevel level)
{
    return level == CompressionLevel::low ? 72 : level == CompressionLevel::medium ? 150 : 300;
}

double factor(CompressionLevel level)
{
    return level == CompressionLevel::low ? 0.3 : level == CompressionLevel::medium ? 0.5 : 0.7;
}

} // namespace CompressionLevels

QStringList CompressService::levelNames()
{
    return {CompressionLevels::rawValue(CompressionLevel::low),
            CompressionLevels::rawValue(CompressionLevel::medium),
            CompressionLevels::rawValue(CompressionLevel::high)};
}

double CompressService::saving(qint64 before, qint64 after)
{
    return before < 1 ? 0.0 : (1.0 - double(after) / double(before)) * 100.0;
}

QString CompressService::summary(const QList<CompressFileInfo> &rows, bool *isError)
{
    qsizetype successes = 0;
    qint64 before = 0;
    qint64 after = 0;
    QStringList compact;
    for (const CompressFileInfo &row : rows) {
        if (row.outputURL) {
            ++successes;
            before += row.originalSize;
            after += row.compressedSize.value_or(0);
        } else if (row.alreadyCompact) {
            compact.append(alreadyCompactText(row.url.toLocalFile()));
        }
    }
    *isError = successes + compact.size() != rows.size();
    if (*isError) {
        for (const CompressFileInfo &row : rows) {
            if (!row.outputURL && !row.alreadyCompact)
                return row.error.value_or(u"Kompresja nie powiodła się"_qs);
        }
    }
    QStringList lines;
    // Only written files count: each is smaller than its input, so the saving is never negative.
    if (successes > 0)
        lines.append(u"Skompresowano " + Plural::files(successes) + u" — oszczędność " +
                     QString::asprintf("%.0f", std::max(0.0, saving(before, after))) + u'%');
    lines += compact;
    for (const CompressFileInfo &row : rows) {
        if (row.warning)
            lines.append(*row.warning);
    }
    return lines.join(u'\n');
}

QString CompressService::formatSize(qint64 bytes)
{
    // Qt's own words below a kilobyte read "0 bajty".
    if (bytes < 1000)
        return Plural::bytes(bytes);
    return QLocale(QLocale::Polish, QLocale::Poland).formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString CompressService::alreadyCompactText(const QString &path)
{
    return u"Plik jest już skompresowany: " + QFileInfo(path).fileName();
}

namespace {

// Draws every page of `document` into a JPEG page of `file`; the reason on failure.
std::optional<QString> drawPages(const PdfDocument &document, const QString &path, CompressionLevel level,
                                 const CompressService::PageDone &pageDone, const AtomicFile &file,
                                 const QString &failed)
{
    const int pages = document.pageCount();
    const double scale = CompressionLevels::dotsPerInch(level) / 72.0;
    const int quality = int(CompressionLevels::factor(level) * 100 + 0.5);

    // Up to one worker per core, but no more bitmaps alive at once than fit a fixed budget
    // (two A4 pages at 300 dpi), so that a long file needs about the memory of a short one.
    constexpr double bitmapBudget = 96.0 * 1024 * 1024;
    const double bitmapBytes = 595.0 * scale * 842.0 * scale * 4;
    const int threads = std::clamp(int(bitmapBudget / bitmapBytes), 1, Parallel::threadsFor(pages));

    TempDirectory spool(u"compress"_qs);
    PdfWriter writer;
    if (spool.isValid())
        writer.spoolImagesTo(spool.path());
    // A page that cannot be drawn fails the file: a shorter output is never a success.
    std::optional<int> undrawn;
    // Workers draw pages, each with a document of its own; this thread adds the JPEGs to the
    // output strictly in page order.
    Parallel::Steps<int, QByteArray, std::unique_ptr<PdfDocument>> steps;
    steps.makeState = [&] { return PdfDocument::open(path); };
    steps.produce = [](int index) { return std::optional(index); };
    steps.work = [&](std::unique_ptr<PdfDocument> &own, int &index) {
        return own ? PdfCompactor::renderPageJpeg(*own, index, scale, quality, false) : QByteArray();
    };
    steps.deliver = [&](int index, QByteArray &jpeg) {
        const std::optional<QRectF> media = document.mediaBox(index);
        bool added = false;
        if (!jpeg.isEmpty() && media) {
            const QRectF crop = document.cropBox(index).value_or(*media).intersected(*media);
            added = writer.addJpegPage(jpeg, *media, document.rotation(index),
                                       crop == *media ? std::nullopt : std::optional(crop));
        }
        if (!added && !undrawn)
            undrawn = index + 1;
        if (pageDone)
            pageDone(index + 1, pages);
        return true;
    };
    Parallel::run(pages, threads, steps);

    if (undrawn && writer.pageCount() > 0)
        return failed + u" — nie można narysować strony " + QString::number(*undrawn);
    if (writer.pageCount() < 1)
        return failed;
    WriteProblem::clear();
    if (!writer.writeInto(file))
        return WriteProblem::withReason(failed, QFileInfo(file.targetPath()).path());
    return std::nullopt;
}

} // namespace

CompressService::FileResult CompressService::compressFile(const QString &path, const QString &folder,
                                                          CompressionLevel level, const PageDone &pageDone,
                                                          CompressionMethod method,
                                                          Signatures::SignedInput signedInput)
{
    const QString name = QFileInfo(path).fileName();
    PdfDocument::OpenFailure why = PdfDocument::OpenFailure::damaged;
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path, true, &why);
    if (!document)
        return FileResult::failure(PdfDocument::cannotOpen(path, why));
    const QString failed = u"Kompresja nie powiodła się: " + name;
    // A document without pages has nothing to make smaller.
    if (document->pageCount() < 1)
        return FileResult::failure(failed);
    // A protected document stays protected: neither route could keep its encryption.
    const PdfCompactor::Inspection facts = PdfCompactor::inspect(*document);
    if (facts.encrypted)
        return FileResult::failure(
            PdfDocument::cannotOpen(path, PdfDocument::OpenFailure::passwordProtected));
    const Signatures::Rewrite rewrite =
        Signatures::beforeRewrite(*document, signedInput, Signatures::Change::compress);
    if (rewrite.refusal)
        return FileResult::failure(*rewrite.refusal);
    if (rewrite.failed)
        return FileResult::failure(failed);
    // Known before the work for an output that cannot be saved.
    if (const std::optional<QString> problem = WriteProblem::ofFolder(folder))
        return FileResult::failure(failed + u" — " + *problem);
    const QString output =
        uniquePath(folder + u'/' + fittedName(QFileInfo(path).completeBaseName(), u"_skompresowany.pdf"_qs));

    AtomicFile file(output);
    WriteProblem::clear();
    if (!file.open())
        return FileResult::failure(WriteProblem::withReason(failed, folder));
    if (method == CompressionMethod::raster) {
        if (const std::optional<QString> problem = drawPages(*document, path, level, pageDone, file, failed))
            return FileResult::failure(*problem);
    } else {
        const PdfCompactor::Settings settings{CompressionLevels::dotsPerInch(level),
                                              int(CompressionLevels::factor(level) * 100 + 0.5)};
        WriteProblem::clear();
        const PdfCompactor::Outcome outcome =
            PdfCompactor::compact(*document, file.tempPath(), settings, pageDone);
        if (!outcome.written)
            return FileResult::failure(WriteProblem::withReason(failed, folder));
    }
    // Never a bigger file under a name that promises a smaller one, nor a copy that saves less
    // than a hundredth: the temporary file goes, and the input stays the one to use.
    const qint64 before = QFileInfo(path).size();
    const qint64 after = QFileInfo(file.tempPath()).size();
    if (after * 100 > before * 99) {
        FileResult same;
        same.alreadyCompact = true;
        return same;
    }
    WriteProblem::clear();
    if (!file.commit())
        return FileResult::failure(WriteProblem::withReason(failed, folder));
    FileResult result = FileResult::written(file.targetPath(), after);
    if (!rewrite.notes.isEmpty())
        result.warning = rewrite.notes.join(u'\n');
    return result;
}
