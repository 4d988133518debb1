#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include "signatures.h"
#include "trash.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AtomicFile;
class QFile;
class QPDF;
class QPDFAcroFormDocumentHelper;
class QPDFPageObjectHelper;
class QPDFWriter;
namespace Poppler {
class Document;
}
namespace PdfCompactor {
struct Access;
}

// Writes `pdf` to `path` through a file of our own, flushed and closed with every error checked
// (QPDFWriter would not see a full disk on close); `configure` sets the writer up. False on
// failure, with the system's cause recorded for WriteProblem. `deflateLevel` (zlib's 0-9) is the
// level of the streams this write compresses; without it, qpdf's default. The level holds for
// this write only.
bool writeQpdfTo(QPDF &pdf, const QString &path, const std::function<void(QPDFWriter &)> &configure,
                 std::optional<int> deflateLevel = std::nullopt);

// Whether pages share a resource dictionary, or one of its parts: then each page carries what
// the others use. May throw qpdf's exceptions on a damaged page tree.
bool pagesShareResources(const std::vector<QPDFPageObjectHelper> &pages);

// A bookmark (an item of a document's outline): its title, where it leads and the bookmarks under
// it.
struct Bookmark
{
    QString title;
    // The page it leads to, by index; -1: nowhere (a heading only).
    int page = -1;
    // How the page is shown there, in PDF syntax without the page ("/XYZ 90 56 null"); empty: the
    // whole page.
    QByteArray view;
    bool open = false;
    QList<Bookmark> children;
};

// The bookmarks with their pages renumbered by `newIndex` (which gives -1 for a page not kept):
// a bookmark whose page is gone keeps its title only while bookmarks under it are kept.
QList<Bookmark> keptBookmarks(const QList<Bookmark> &bookmarks, const std::function<int(int)> &newIndex);
// How many bookmarks there are, those under others included.
int bookmarkCount(const QList<Bookmark> &bookmarks);

// Where page numbers stand: the bottom of the page as shown, in its middle or at its right.
enum class PageNumberPosition { bottomCentre, bottomRight };

// A PDF opened from a file: pages read and drawn through Poppler, copied and written through
// qpdf. Each side is opened when first needed. Use one object from one thread at a time;
// separate objects may be used on separate threads at once. Nothing throws.
class PdfDocument
{
public:
    ~PdfDocument();
    PdfDocument(const PdfDocument &) = delete;
    PdfDocument &operator=(const PdfDocument &) = delete;

    // Why a document could not be opened.
    enum class OpenFailure { missing, notRegular, empty, unreadable, passwordProtected, damaged };

    // Nothing when the file is missing, not a regular file (a FIFO is never read), empty, not a
    // PDF beyond repair, or needs a password to open (a PDF with only an owner password opens);
    // `failure` then says which. `keepFileOpen` false reopens the file for each read, for batches
    // of more files than file descriptors.
    static std::unique_ptr<PdfDocument> open(const QString &path, bool keepFileOpen = true,
                                             OpenFailure *failure = nullptr);
    // "Plik jest chroniony hasłem", "Plik jest uszkodzony lub nie jest plikiem PDF", and the
    // reasons of InputFile.
    static QString failureText(OpenFailure failure);
    // "Nie można otworzyć: NAME — " and the reason, NAME being the file name of `path`.
    static QString cannotOpen(const QString &path, OpenFailure failure);

    QString path() const { return m_path; }
    int pageCount() const;

    // Page boxes in points, /Rotate in degrees (0, 90, 180, 270); nothing for an index out of range.
    std::optional<QRectF> mediaBox(int index) const;
    std::optional<QRectF> cropBox(int index) const;
    int rotation(int index) const;

    // The page as shown (crop box, rotated) at `scale` times its size in points, on white;
    // `unrotated` leaves the page's /Rotate out. A null image when it cannot be drawn.
    QImage render(int index, double scale, bool unrotated = false) const;
    // The page fitted into `size` (pixels), on white; null when it cannot be drawn.
    QImage thumbnail(int index, QSize size) const;
    // The page's text with line feeds between lines; nothing when there is no page or text.
    std::optional<QString> text(int index) const;

    // Whether pages share a resource dictionary (or one of its font, image or other
    // sub-dictionaries), so that a page copied alone would carry what the other pages use.
    bool pagesShareResources() const;

    // The document's outline; bookmarks that lead to a page not in the document lead nowhere.
    QList<Bookmark> bookmarks() const;

    // The electronic signatures in the document (signature fields that carry a value), with the
    // signer and time as Poppler reads them from the signature; no certificate is checked.
    QList<Signatures::Signature> signatures() const;
    // Takes every signature field out of the open document (its value and widgets, the form's
    // SigFlags, the catalogue's /Perms and /DSS), so that what is written from it carries none;
    // the file is not touched. False when the document could not be changed.
    bool removeSignatures();

    // Writes this document with AES-256 encryption, both passwords given and no permission
    // withheld; atomically, a file at the path kept (see Claim::freeName). The name it got, or
    // nothing on failure.
    std::optional<QString> writeEncrypted(const QString &outputPath, const QByteArray &ownerPassword,
                                          const QByteArray &userPassword) const;

private:
    friend class PdfWriter;
    friend struct PdfCompactor::Access;
    PdfDocument() = default;
    Poppler::Document *poppler() const;
    QPDFAcroFormDocumentHelper &forms() const;
    // The page list, read once: it does not change while the document is open.
    const std::vector<QPDFPageObjectHelper> &pages() const;

    QString m_path;
    std::unique_ptr<QPDF> m_qpdf;
    mutable std::unique_ptr<QPDFAcroFormDocumentHelper> m_forms;
    mutable std::optional<std::vector<QPDFPageObjectHelper>> m_pages;
    mutable std::unique_ptr<Poppler::Document> m_poppler;
    mutable bool m_popplerTried = false;
};

// A new document assembled page by page. Documents whose pages were inserted must stay open
// until the writer is written or destroyed. One object per thread; nothing throws.
class PdfWriter
{
public:
    PdfWriter();
    ~PdfWriter();
    PdfWriter(const PdfWriter &) = delete;
    PdfWriter &operator=(const PdfWriter &) = delete;

    int pageCount() const;
    // Appends a copy of the page with its annotations and the form fields they belong to;
    // false when there is no such page or it cannot be copied.
    bool insertPage(const PdfDocument &source, int index);
    // Appends a page showing the JPEG stretched over `imageRect` (default: the crop box, else
    // the media box), with the given boxes and /Rotate. The JPEG bytes are embedded as they are.
    bool addJpegPage(const QByteArray &jpeg, const QRectF &mediaBox, int rotation = 0,
                     std::optional<QRectF> cropBox = std::nullopt);
    // Appends a page showing the picture stretched over the media box, stored losslessly (grey
    // when the picture has no colour, else RGB).
    bool addPicturePage(const QImage &picture, const QRectF &mediaBox);
    // Drops from each page's resources what its content does not use, so pages taken from a
    // document whose pages share one resource dictionary carry only their own.
    void removeUnreferencedResources();
    // Makes `bookmarks` (their pages indexes of this document) the outline, replacing any, and
    // has the document open with the outline shown when there is one.
    void setBookmarks(const QList<Bookmark> &bookmarks);
    // Takes over the named destinations that the links of `source` (whose pages were all
    // inserted) lead to, so that they keep working; a name already taken keeps its first
    // destination.
    void copyNamedDestinations(const PdfDocument &source);
    // Puts a page number at the bottom of every page as it is shown (inside the crop box, turned
    // with the page), small and black, as searchable text in a standard font: `numberTemplate`
    // with "{n}" the page and "{N}" the number of pages. The pages' own content stays as it is.
    bool numberPages(const QString &numberTemplate, PageNumberPosition position);
    // Writes the document atomically; a file at the path keeps it and the output takes a free
    // name (see Claim::freeName). False on failure.
    std::optional<QString> write(const QString &outputPath);
    // Writes the document to `outputPath` without destroying a file there: once the new file is
    // complete, the old one goes to the trash (or the new one takes a free name, see
    // Claim::trashHolder). Where it was written, or nothing on failure.
    std::optional<Trash::Place> writeKeepingExisting(const QString &outputPath);
    // Writes the document into the opened file's temporary file, for the caller to commit.
    bool writeInto(const AtomicFile &file);

    // Keeps the JPEG data of pages added from now on in a file in `folder` (which must outlive
    // the write) instead of in memory, so that a long document costs disk, not memory. False
    // when the file cannot be made.
    bool spoolImagesTo(const QString &folder);

private:
    // A page of one picture stored with `filter`, as its own stream or in the spool.
    bool addImagePage(const QByteArray &data, const char *filter, QSize size, int components,
                      const QRectF &mediaBox, int rotation, std::optional<QRectF> cropBox);

    std::unique_ptr<QPDF> m_qpdf;
    std::unique_ptr<QPDFAcroFormDocumentHelper> m_forms;
    std::shared_ptr<QFile> m_spool;
    // The named destinations taken over so far (see copyNamedDestinations).
    struct Destinations;
    std::unique_ptr<Destinations> m_destinations;
    // The newest PDF version among the sources of inserted pages: what they use must stay legal.
    std::string m_version = "1.3";
};

// A text layer for one page: the one page of a text-only PDF drawn for a picture of the page as
// it is shown (turned by its /Rotate, cut to its crop box).
struct PageLayer
{
    int page = 0;       // index in the document
    QString pdf;        // the text-only one-page PDF
    double degrees = 0; // the turn that straightened the picture the layer was made from
};

// Writes `input` with each layer laid over its page, after the page's own content, to `output`
// (replaced if there); the pages' own streams are kept as they are. `removeSignatures` leaves the
// input's signature fields out (see PdfDocument::removeSignatures). False on failure, with the
// system's cause recorded for WriteProblem when writing failed. Blocking; any thread.
bool writeWithLayers(const QString &input, const std::vector<PageLayer> &layers, const QString &output,
                     bool removeSignatures = false);
