/*
 * Reads an existing PDF for the rest of the program. qpdf supplies its structure: pages, boxes,
 * rotation, form fields, outline and shared resources. Poppler, loaded separately from the same
 * path, supplies rendering, text and signature checks. The page list, the form helper and the
 * Poppler document are built on first use and then kept. Each public reader catches qpdf's
 * exceptions and returns a neutral value instead: zero, nullopt, an empty list or true. Bookmarks
 * come out as a tree tied to page indexes; keptBookmarks and bookmarkCount then work on that tree
 * after pages are chosen.
 */
#include "pdfdocument.h"

#include "inputfile.h"
#include "pdfinternal.h"

#include <QFile>
#include <QFileInfo>

#include <poppler-form.h>
#include <poppler-qt6.h>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <map>
#include <mutex>
#include <set>

using PdfInternal::newQpdf;
using PdfInternal::pagesOf;
using PdfInternal::writeAtomically;

namespace {

// Installs a handler that drops Poppler's debug and error messages. std::call_once runs it once
// per process, even when several documents load at the same moment; poppler() calls this before
// its first load.
void silencePoppler()
{
    static std::once_flag once;
    std::call_once(
        once, [] { Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant()); });
}

// A PDF date ("D:20261201093000+01'00'"); invalid when it cannot be read.
QDateTime pdfDate(const std::string &text)
{
    QString value = QString::fromStdString(text);
    // The "D:" prefix is optional; without it the text is read from its first character.
    if (value.startsWith(u"D:"))
        value = value.mid(2);
    // The first 14 characters hold yyyyMMddHHmmss. Fewer than 8 means there is no full date, so
    // the result is invalid.
    const QString digits = value.left(14);
    if (digits.size() < 8)
        return {};
    // Missing time fields are padded with zeros, so "20261201" reads as midnight and "2026120109"
    // as 09:00:00.
    QDateTime date = QDateTime::fromString(digits.leftJustified(14, u'0'), u"yyyyMMddHHmmss"_qs);
    if (!date.isValid())
        return {};
    // In "+01'00'" the hours are at 1–2 and the minutes at 4–5, which skips the apostrophe. That
    // gives an offset of 3600 seconds; a leading '-' makes it negative.
    const QString zone = value.mid(14);
    if (zone.startsWith(u'+') || zone.startsWith(u'-')) {
        const int hours = zone.mid(1, 2).toInt();
        const int minutes = zone.mid(4, 2).toInt();
        date.setOffsetFromUtc((zone.startsWith(u'-') ? -1 : 1) * (hours * 3600 + minutes * 60));
    } else {
        // "Z" or no zone at all is taken as UTC.
        date.setTimeSpec(Qt::UTC);
    }
    return date;
}

// min and max put the corners in order, so a box written with swapped corners still gives a
// positive width and height; anything that is not a rectangle gives nullopt.
std::optional<QRectF> rectFrom(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                  QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
}

} // namespace

PdfDocument::~PdfDocument() = default;

// Checks the file on disk, then parses it with qpdf and forces the page tree to load. On failure
// it returns nullptr and, when `failure` is given, sets it to the reason.
std::unique_ptr<PdfDocument> PdfDocument::open(const QString &path, bool keepFileOpen, OpenFailure *failure)
{
    // Each failure path comes down to this one lambda, which returns nullptr, so the caller's
    // out-parameter is set in a single place.
    const auto fail = [failure](OpenFailure why) {
        if (failure)
            *failure = why;
        return nullptr;
    };
    // Each InputFile problem maps to the OpenFailure of the same name before qpdf is ever called.
    if (const std::optional<InputFile::Problem> problem = InputFile::check(path)) {
        switch (*problem) {
        case InputFile::Problem::missing:
            return fail(OpenFailure::missing);
        case InputFile::Problem::notRegular:
            return fail(OpenFailure::notRegular);
        case InputFile::Problem::empty:
            return fail(OpenFailure::empty);
        case InputFile::Problem::unreadable:
            return fail(OpenFailure::unreadable);
        }
    }
    std::unique_ptr<PdfDocument> document(new PdfDocument);
    document->m_path = path;
    document->m_qpdf = newQpdf();
    try {
        const QByteArray name = QFile::encodeName(path);
        std::shared_ptr<InputSource> source;
        // FileInputSource keeps the file handle open for the document's lifetime.
        // ClosedFileInputSource reopens the file for each read, so no handle stays open between
        // reads.
        if (keepFileOpen) {
            auto file = std::make_shared<FileInputSource>();
            file->setFilename(name.constData());
            source = file;
        } else {
            source = std::make_shared<ClosedFileInputSource>(name.constData());
        }
        document->m_qpdf->processInputSource(source);
        // A damaged page tree surfaces here rather than in a later copy.
        document->pages();
    } catch (const QPDFExc &error) {
        // qpdf's password error code is the only one reported as password protection; any other
        // qpdf or standard exception counts as damage.
        return fail(error.getErrorCode() == qpdf_e_password ? OpenFailure::passwordProtected
                                                            : OpenFailure::damaged);
    } catch (const std::exception &) {
        return fail(OpenFailure::damaged);
    }
    return document;
}

// The four file problems reuse InputFile's wording. damaged, and any value outside the enum, fall
// through to the last return.
QString PdfDocument::failureText(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::missing:
        return InputFile::text(InputFile::Problem::missing);
    case OpenFailure::notRegular:
        return InputFile::text(InputFile::Problem::notRegular);
    case OpenFailure::empty:
        return InputFile::text(InputFile::Problem::empty);
    case OpenFailure::unreadable:
        return InputFile::text(InputFile::Problem::unreadable);
    case OpenFailure::passwordProtected:
        return u"Plik jest chroniony hasłem"_qs;
    case OpenFailure::damaged:
        break;
    }
    return u"Plik jest uszkodzony lub nie jest plikiem PDF"_qs;
}

// Only the file name appears in the message, not the folder.
QString PdfDocument::cannotOpen(const QString &path, OpenFailure failure)
{
    return u"Nie można otworzyć: " + QFileInfo(path).fileName() + u" — " + failureText(failure);
}

// Built on the first call and kept in m_pages. If pagesOf throws, m_pages stays empty and the next
// call tries again.
const std::vector<QPDFPageObjectHelper> &PdfDocument::pages() const
{
    if (!m_pages)
        m_pages = pagesOf(*m_qpdf);
    return *m_pages;
}

// A page tree that cannot be read also yields 0, so callers cannot tell it apart from a document
// with no pages.
int PdfDocument::pageCount() const
{
    try {
        return int(pages().size());
    } catch (const std::exception &) {
        return 0;
    }
}

// An index outside 0..pageCount-1, a missing box or an error all give nullopt.
std::optional<QRectF> PdfDocument::mediaBox(int index) const
{
    try {
        const auto &pages = this->pages();
        if (index < 0 || index >= int(pages.size()))
            return std::nullopt;
        return rectFrom(QPDFPageObjectHelper(pages[index]).getMediaBox());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Same contract as mediaBox. qpdf's getCropBox falls back to the media box when the page has no
// /CropBox.
std::optional<QRectF> PdfDocument::cropBox(int index) const
{
    try {
        const auto &pages = this->pages();
        if (index < 0 || index >= int(pages.size()))
            return std::nullopt;
        return rectFrom(QPDFPageObjectHelper(pages[index]).getCropBox());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// getAttribute also finds a /Rotate inherited from the page tree. The value is rounded, reduced
// into 0–359 and rounded down to a quarter turn. Example: -90 % 360 = -90, plus 360 gives 270. A
// stray 45 becomes 0.
int PdfDocument::rotation(int index) const
{
    try {
        const auto &pages = this->pages();
        if (index < 0 || index >= int(pages.size()))
            return 0;
        QPDFObjectHandle rotate = QPDFPageObjectHelper(pages[index]).getAttribute("/Rotate", false);
        if (!rotate.isNumber())
            return 0;
        const int degrees = int(std::lround(rotate.getNumericValue())) % 360;
        return ((degrees + 360) % 360) / 90 * 90;
    } catch (const std::exception &) {
        return 0;
    }
}

// Created on first use. removeSignatures resets it so the field tree is read again after it
// changes.
QPDFAcroFormDocumentHelper &PdfDocument::forms() const
{
    if (!m_forms)
        m_forms = std::make_unique<QPDFAcroFormDocumentHelper>(*m_qpdf);
    return *m_forms;
}

// m_popplerTried makes sure the load is attempted once, even when it fails. Poppler reads the file
// at m_path, so it sees the file on disk, not changes made through qpdf.
Poppler::Document *PdfDocument::poppler() const
{
    if (!m_popplerTried) {
        m_popplerTried = true;
        silencePoppler();
        m_poppler = Poppler::Document::load(m_path);
        // A locked document needs a password to open, so it is treated as if Poppler could not
        // read it.
        if (m_poppler && m_poppler->isLocked())
            m_poppler.reset();
        if (m_poppler) {
            m_poppler->setPaperColor(Qt::white);
            m_poppler->setRenderHint(Poppler::Document::Antialiasing);
            m_poppler->setRenderHint(Poppler::Document::TextAntialiasing);
        }
    }
    return m_poppler.get();
}

// A scale of 1 renders at 72 dpi, one pixel per point. !(scale > 0) also rejects NaN.
QImage PdfDocument::render(int index, double scale, bool unrotated) const
{
    Poppler::Document *document = poppler();
    if (!document || index < 0 || index >= document->numPages() || !(scale > 0))
        return {};
    const std::unique_ptr<Poppler::Page> page(document->page(index));
    if (!page)
        return {};
    // Poppler applies the page's /Rotate; turning back by the same amount draws the page upright.
    Poppler::Page::Rotation rotate = Poppler::Page::Rotate0;
    // Poppler already turns the page by its /Rotate; adding the opposite turn makes a full circle.
    // Example: /Rotate 90 plus Rotate270 comes to 360.
    if (unrotated) {
        switch (rotation(index)) {
        case 90:
            rotate = Poppler::Page::Rotate270;
            break;
        case 180:
            rotate = Poppler::Page::Rotate180;
            break;
        case 270:
            rotate = Poppler::Page::Rotate90;
            break;
        default:
            break;
        }
    }
    return page->renderToImage(72.0 * scale, 72.0 * scale, -1, -1, -1, -1, rotate);
}

// Fits the page inside `size` and keeps its shape. Example: an A4 page of 595×842 points into
// 200×200 gives scale min(0.336, 0.2375) = 0.2375, about 17 dpi and an image about 141×200.
QImage PdfDocument::thumbnail(int index, QSize size) const
{
    Poppler::Document *document = poppler();
    if (!document || index < 0 || index >= document->numPages() || size.isEmpty())
        return {};
    const std::unique_ptr<Poppler::Page> page(document->page(index));
    if (!page)
        return {};
    const QSizeF points = page->pageSizeF();
    if (points.isEmpty())
        return {};
    const double scale = std::min(size.width() / points.width(), size.height() / points.height());
    return page->renderToImage(72.0 * scale, 72.0 * scale);
}

// An empty QRectF asks for the whole page. A null string gives nullopt, which keeps "could not
// read" apart from a page with no text.
std::optional<QString> PdfDocument::text(int index) const
{
    Poppler::Document *document = poppler();
    if (!document || index < 0 || index >= document->numPages())
        return std::nullopt;
    const std::unique_ptr<Poppler::Page> page(document->page(index));
    if (!page)
        return std::nullopt;
    const QString text = page->text(QRectF());
    if (text.isNull())
        return std::nullopt;
    return text;
}

// qpdf lists the signed fields and what each dictionary states about itself. Poppler then
// validates them, and its gaps are filled from the stated values by field name. When Poppler
// yields nothing, the stated values alone are returned in qpdf's field order.
QList<Signatures::Signature> PdfDocument::signatures() const
{
    // What each signature dictionary says of itself (/Name, /M), by the field's full name.
    std::map<QString, Signatures::Signature> stated;
    // std::map orders by name, so `order` keeps qpdf's own field order for the fallback.
    std::vector<QString> order;
    try {
        for (QPDFObjectHandle field : PdfInternal::signedFields(forms())) {
            Signatures::Signature signature;
            QPDFObjectHandle value = field.getKey("/V");
            if (value.getKey("/Name").isString())
                signature.signer = QString::fromStdString(value.getKey("/Name").getUTF8Value());
            if (value.getKey("/M").isString())
                signature.signedAt = pdfDate(value.getKey("/M").getUTF8Value());
            const QString name =
                QString::fromStdString(QPDFFormFieldObjectHelper(field).getFullyQualifiedName());
            order.push_back(name);
            stated[name] = signature;
        }
    } catch (const std::exception &) {
        // If qpdf cannot list the fields, the result is empty, even when Poppler could have read
        // the signatures.
        return {};
    }
    // When qpdf finds no signed field, Poppler is not loaded at all.
    if (order.empty())
        return {};
    QList<Signatures::Signature> found;
    if (Poppler::Document *document = poppler()) {
        for (const std::unique_ptr<Poppler::FormFieldSignature> &field : document->signatures()) {
            // Empty signature fields, still waiting for a signature, are not reported.
            if (field->signatureType() == Poppler::FormFieldSignature::UnsignedSignature)
                continue;
            // Read, not judged: whether the certificate is trusted is not ours to say.
            const Poppler::SignatureValidationInfo info =
                field->validate(Poppler::FormFieldSignature::ValidateWithoutOCSPRevocationCheck);
            Signatures::Signature signature;
            signature.signer = info.signerName();
            if (info.signingTime() > 0)
                signature.signedAt = QDateTime::fromSecsSinceEpoch(info.signingTime());
            signature.coversWholeFile = info.signsTotalDocument();
            // A signature whose certificate cannot be read still names itself.
            const auto own = stated.find(field->fullyQualifiedName());
            if (own != stated.end()) {
                if (signature.signer.isEmpty())
                    signature.signer = own->second.signer;
                if (!signature.signedAt.isValid())
                    signature.signedAt = own->second.signedAt;
            }
            found.append(signature);
        }
    }
    // In the fallback, coversWholeFile keeps Signature's default, because only Poppler can tell
    // it.
    if (!found.isEmpty())
        return found;
    // Poppler could not read them at all.
    for (const QString &name : order)
        found.append(stated[name]);
    return found;
}

// Changes only the qpdf document in memory. Poppler, loaded from the file, still sees the
// signatures.
bool PdfDocument::removeSignatures()
{
    try {
        PdfInternal::removeSignatureFields(*m_qpdf);
    } catch (const std::exception &) {
        return false;
    }
    // The form helper caches the field tree that was just changed, so it is rebuilt on next use.
    m_forms.reset();
    return true;
}

// Writes an AES-256 (R6) encrypted copy through writeAtomically. Every permission flag is granted,
// printing is at full quality, and the metadata is encrypted as well.
std::optional<QString> PdfDocument::writeEncrypted(const QString &outputPath, const QByteArray &ownerPassword,
                                                   const QByteArray &userPassword) const
{
    return writeAtomically(*m_qpdf, outputPath, [&](QPDFWriter &writer) {
        writer.setR6EncryptionParameters(userPassword.constData(), ownerPassword.constData(), true, true,
                                         true, true, true, true, qpdf_r3p_full, true);
    });
}

// Returns true as soon as one indirect /Resources dictionary, or one indirect entry inside it,
// turns up a second time, on another page or the same one. Direct objects are never shared, so
// they are ignored. Example: two pages inheriting one indirect /Resources from their parent give
// true.
bool pagesShareResources(const std::vector<QPDFPageObjectHelper> &pages)
{
    std::set<QPDFObjGen> seen;
    const auto sharedOnce = [&](QPDFObjectHandle object) {
        return object.isIndirect() && !seen.insert(object.getObjGen()).second;
    };
    for (QPDFPageObjectHelper page : pages) {
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        if (!resources.isDictionary())
            continue;
        if (sharedOnce(resources))
            return true;
        for (const std::string &key : resources.getKeys()) {
            if (sharedOnce(resources.getKey(key)))
                return true;
        }
    }
    return false;
}

namespace {

// Walks the outline items in order. Each item's destination page is found by matching its object
// to `pageIndex`. The rest of the destination array is kept as text in `view`: [page /XYZ 0 792
// null] gives "/XYZ 0 792 null".
QList<Bookmark> readOutline(std::vector<QPDFOutlineObjectHelper> items,
                            const std::map<QPDFObjGen, int> &pageIndex, int depth)
{
    QList<Bookmark> bookmarks;
    // A loop in a damaged outline ends here.
    if (depth > 64)
        return bookmarks;
    for (QPDFOutlineObjectHelper &item : items) {
        Bookmark bookmark;
        bookmark.title = QString::fromStdString(item.getTitle());
        // A positive /Count marks an item that is open.
        bookmark.open = item.getCount() > 0;
        // A named destination may stand for a dictionary that holds the array in /D.
        QPDFObjectHandle destination = item.getDest();
        if (destination.isDictionary())
            destination = destination.getKey("/D");
        if (destination.isArray() && destination.getArrayNItems() > 0) {
            const QPDFObjectHandle page = destination.getArrayItem(0);
            // Only an indirect reference can match a page object; a page given as a number or a
            // direct dictionary leaves the bookmark without a page.
            const auto found = page.isIndirect() ? pageIndex.find(page.getObjGen()) : pageIndex.end();
            if (found != pageIndex.end()) {
                bookmark.page = found->second;
                QByteArrayList parts;
                for (int i = 1; i < destination.getArrayNItems(); ++i)
                    parts.append(QByteArray::fromStdString(destination.getArrayItem(i).unparse()));
                bookmark.view = parts.join(' ');
            }
        }
        // Children are read even when the item itself has no page in this document.
        bookmark.children = readOutline(item.getKids(), pageIndex, depth + 1);
        bookmarks.append(bookmark);
    }
    return bookmarks;
}

} // namespace

// Maps each page object's ObjGen to its index so that readOutline can resolve destinations.
QList<Bookmark> PdfDocument::bookmarks() const
{
    try {
        QPDFOutlineDocumentHelper outline(*m_qpdf);
        if (!outline.hasOutlines())
            return {};
        std::map<QPDFObjGen, int> pageIndex;
        const auto &all = pages();
        for (size_t i = 0; i < all.size(); ++i)
            pageIndex.emplace(all[i].getObjectHandle().getObjGen(), int(i));
        return readOutline(outline.getTopLevelOutlines(), pageIndex, 0);
    } catch (const std::exception &) {
        return {};
    }
}

// `newIndex` maps an old page index to a new one, negative when that page is gone. A bookmark is
// dropped only when its page is gone and none of its children are kept. Otherwise it stays as a
// heading without page or view. Example: a chapter on dropped page 2 with a kept child on page 5
// stays, with page -1.
QList<Bookmark> keptBookmarks(const QList<Bookmark> &bookmarks, const std::function<int(int)> &newIndex)
{
    QList<Bookmark> kept;
    for (const Bookmark &bookmark : bookmarks) {
        Bookmark copy = bookmark;
        copy.page = bookmark.page < 0 ? -1 : newIndex(bookmark.page);
        copy.children = keptBookmarks(bookmark.children, newIndex);
        if (copy.page < 0 && copy.children.isEmpty())
            continue;
        if (copy.page < 0)
            copy.view.clear();
        kept.append(copy);
    }
    return kept;
}

// Counts every bookmark at every depth: one parent with two children gives 3.
int bookmarkCount(const QList<Bookmark> &bookmarks)
{
    int count = 0;
    for (const Bookmark &bookmark : bookmarks)
        count += 1 + bookmarkCount(bookmark.children);
    return count;
}

// When the pages cannot be read, this answers true.
bool PdfDocument::pagesShareResources() const
{
    try {
        return ::pagesShareResources(pages());
    } catch (const std::exception &) {
        // Unsure: let the caller take the careful way.
        return true;
    }
}
