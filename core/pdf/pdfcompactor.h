#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Makes a PDF smaller while keeping what it is: its text, fonts, vector drawings, links,
// bookmarks, form fields, annotations, page boxes and rotation stay as they are. Only what makes
// it big is rewritten: pictures shown at more than the wanted resolution are scaled down and
// stored as JPEG, JPEG pictures are stored again at the wanted quality when that is smaller,
// identical streams are kept once, what no page uses is dropped, and the rest is recompressed
// and packed into object streams. Pictures with transparency masks, bilevel ones and those in
// unusual colour spaces are left untouched. A page that is one picture and nothing else (a scan)
// becomes the JPEG of the whole page when that is smaller. Blocking; any thread; nothing throws.
class PdfDocument;

namespace PdfCompactor {

struct Settings
{
    int dotsPerInch = 150;
    int jpegQuality = 50; // 0-100
};

struct Outcome
{
    bool written = false;
    // The document needs a password or is encrypted: nothing was written.
    bool encrypted = false;
};

// What decides whether and how a document may be rewritten.
struct Inspection
{
    // Encrypted, with or without a password to open it: a rewrite would drop the protection.
    bool encrypted = false;
};
Inspection inspect(const PdfDocument &document);

// One page as a JPEG: the visible part of the page, upright as stored, at `scale`, on white;
// `optimize` computes the picture's own Huffman tables. Empty on failure.
QByteArray renderPageJpeg(const PdfDocument &document, int index, double scale, int quality, bool optimize);

// Writes the smaller document of `document` to `output` (a file that may be replaced). The
// document is changed on the way: it is used for nothing else afterwards. `pageDone` is called on
// the calling thread as the pages' pictures are finished, in page order.
Outcome compact(PdfDocument &document, const QString &output, const Settings &settings,
                const std::function<void(int done, int total)> &pageDone = {});

} // namespace PdfCompactor
