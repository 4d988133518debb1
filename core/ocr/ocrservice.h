#pragma once

#include "signatures.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Text recognition of scans, photos and image-only PDFs into Word documents, with Tesseract
// ("pol+eng") on this machine. Pages are rendered at three times their size in points (216 dpi)
// on white, one page at a time per worker, straightened, and recognised line by line; pages of
// one file run on as many workers as there are cores, each with its own engine made once per
// batch. Blocking; any thread but the main one. OpenMP inside Tesseract must be limited to one
// thread before the process starts (see limitOpenMPThreads).
class OCRService
{
public:
    struct Result
    {
        QString input;
        std::optional<QString> output;
        bool success = false;
        std::optional<QString> error;
        // What the user must know about a written output (a signature the searchable PDF does
        // not keep, a detached signature that does not cover it).
        QStringList notes = {};
    };
    using Progress = std::function<void(int done, int total, const Result &result)>;
    // The pages of the file at hand: (0, pages) when it starts, then one call per finished page,
    // in turn though from any worker thread.
    using PageProgress = std::function<void(int done, int pages)>;
    // What a recognition writes: a Word document "<name>.docx" with the text, or the same
    // document as a PDF "<name>_OCR.pdf" whose pages carry an invisible layer of the recognised
    // words where they stand (a PDF's own pages untouched; pages that already carry text left
    // as they are; pictures stored at their own resolution, JPEG files as they are). A signed
    // PDF is refused for the searchable PDF unless `signedInput` says to remove its signatures;
    // the Word document only reads it.
    enum class Output { word, searchablePdf };

    // "pdf", "jpg", "jpeg", "png", "tiff", "tif", "bmp", "heic", in the order panels list them.
    static const QStringList &supportedExtensions();

    static Result recognize(const QString &file, const std::optional<QString> &outdir,
                            Output output = Output::word,
                            Signatures::SignedInput signedInput = Signatures::SignedInput::refuse);
    static QList<Result>
    recognizeBatch(const QStringList &files, const std::optional<QString> &outdir,
                   const Progress &progress = {}, Output output = Output::word,
                   const PageProgress &pageProgress = {},
                   Signatures::SignedInput signedInput = Signatures::SignedInput::refuse);

    // Every picture of an image file (all pages of a TIFF), HEIC through libheif; empty when
    // any of them cannot be read.
    static QList<QImage> loadImages(const QString &path);
    // The page's lines as the recogniser reports them, joined by LF, after removing the skew of
    // the page. `dotsPerInch` 0 lets the engine estimate the resolution.
    static std::optional<QString> recognizeText(const QImage &image, int dotsPerInch,
                                                QString *error = nullptr);

    // The body of the main document: one paragraph per line of each page's text (empty lines as
    // empty paragraphs, nothing trimmed), a page break between pages. Pure.
    static QString buildDocumentXML(const QStringList &pages);
    // Writes the pages as a Word document (plain styles, standard head); true when written.
    static std::optional<QString> generateDOCX(const QStringList &pages, const QString &outputPath);

    // How many pages of one file are recognised at once.
    static int workerCount();
};

// Tesseract's OpenMP starts a team of threads per call and oversubscribes the cores many times
// over; the limit must be in the environment when the process starts. Called first in main(): when
// OMP_THREAD_LIMIT is not set, sets it to 1 and executes the program again (returns only when
// that fails).
void limitOpenMPThreads(char **argv);
