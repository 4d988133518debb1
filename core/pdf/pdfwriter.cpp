/*
 * Builds and writes PDFs with qpdf. PdfWriter starts from an empty document and appends pages
 * copied from PdfDocuments or made from images, whose data may be spooled to a file until writing.
 * It can then add bookmarks, named destinations and page numbers before write() saves the result
 * through AtomicFile. writeQpdfTo is the one path to disk for these writes: it guards qpdf's
 * process-wide deflate level with a shared mutex and checks the flushing and closing of the file.
 * writeWithLayers opens an existing PDF separately, puts the first page of each layer's PDF as a
 * form over a chosen page, and writes the result.
 */
#include "pdfdocument.h"

#include "atomicfile.h"
#include "jpeg.h"
#include "pdfinternal.h"
#include "writeproblem.h"

#include <QFile>
#include <QFileInfo>
#include <QVersionNumber>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFMatrix.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFSystemError.hh>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string_view>
#include <unistd.h>

using PdfInternal::newQpdf;
using PdfInternal::pagesOf;
using PdfInternal::writeAtomically;

namespace {

// QRectF's top is the smaller y here, as rectFrom builds it, so a box read from a page round-trips
// to the same llx, lly, urx, ury.
QPDFObjectHandle::Rectangle toRectangle(const QRectF &rect)
{
    return {rect.left(), rect.top(), rect.right(), rect.bottom()};
}

// Stream data read back from the spool file when the document is written.
class SpooledData : public QPDFObjectHandle::StreamDataProvider
{
public:
    // Passing true tells qpdf the data can be provided again if a first attempt fails.
    SpooledData(std::shared_ptr<QFile> file, qint64 offset, qint64 length)
        : StreamDataProvider(true), m_file(std::move(file)), m_offset(offset), m_length(length)
    {}

    bool provideStreamData(QPDFObjGen const &, Pipeline *pipeline, bool, bool) override
    {
        // Each call seeks to its own offset, so many providers can share one spool file and be
        // asked in any order.
        if (!m_file->seek(m_offset))
            return false;
        QByteArray chunk;
        for (qint64 left = m_length; left > 0;) {
            // Reads in chunks of at most 256 KiB. An empty read before `left` reaches zero means
            // the spool is shorter than recorded, and the call fails.
            chunk = m_file->read(std::min<qint64>(left, 256 * 1024));
            if (chunk.isEmpty())
                return false;
            pipeline->write(reinterpret_cast<const unsigned char *>(chunk.constData()), size_t(chunk.size()));
            left -= chunk.size();
        }
        pipeline->finish();
        return true;
    }

private:
    std::shared_ptr<QFile> m_file;
    qint64 m_offset;
    qint64 m_length;
};

// Fixed notation with four decimals, never an exponent, which content streams do not accept.
// Example: 595.276 gives "595.2760".
std::string number(double value)
{
    return QByteArray::number(value, 'f', 4).toStdString();
}

// qpdf keeps its deflate level in one variable for the whole process: a write that wants another
// level holds this exclusively while it is set and puts the default back before letting go;
// every other write holds it shared, so that none of them is written at a level not its own.
std::shared_mutex deflateLevelLock;
constexpr int defaultDeflateLevel = -1; // zlib's own default, qpdf's initial value

// QPDFWriter closes a file it opened itself without looking at the result, so a full disk would
// cut the tail of the output unnoticed: the file is opened, flushed and closed here instead.
bool writeQpdfFile(QPDF &pdf, const QString &path, const std::function<void(QPDFWriter &)> &configure)
{
    // QPDFWriter keeps the name's pointer (it goes into the file's ID): the bytes must outlive it.
    const QByteArray name = QFile::encodeName(path);
    // Usually a fresh temporary file: emptied without a truncation (see openEmptied).
    const int fd = openEmptied(path, true);
    // fdopen wraps the descriptor; if it fails, the descriptor is still open and is closed here by
    // hand.
    if (fd < 0)
        return false;
    FILE *file = ::fdopen(fd, "wb");
    if (!file) {
        WriteProblem::record(errno);
        ::close(fd);
        return false;
    }
    bool ok = false;
    try {
        QPDFWriter writer(pdf);
        // false keeps QPDFWriter from closing the FILE, so the checks below can see flush and
        // close errors.
        writer.setOutputFile(name.constData(), file, false);
        if (configure)
            configure(writer);
        writer.write();
        ok = true;
    } catch (const QPDFSystemError &error) {
        WriteProblem::record(error.getErrno());
    } catch (const std::exception &) {
    }
    // Buffered bytes reach the disk only on flush, so a full disk may first show up here and not
    // during write().
    if (ok && (std::fflush(file) != 0 || std::ferror(file))) {
        WriteProblem::record(errno);
        ok = false;
    }
    // fclose also closes the descriptor. Its error is recorded only if nothing failed before, so
    // the first cause is kept.
    if (std::fclose(file) != 0 && ok) {
        WriteProblem::record(errno);
        ok = false;
    }
    return ok;
}

} // namespace

// Without a level, many writes may run at once at the default level. With a level, the exclusive
// lock holds all other writes back until the default is put back.
bool writeQpdfTo(QPDF &pdf, const QString &path, const std::function<void(QPDFWriter &)> &configure,
                 std::optional<int> deflateLevel)
{
    if (!deflateLevel) {
        const std::shared_lock lock(deflateLevelLock);
        return writeQpdfFile(pdf, path, configure);
    }
    const std::unique_lock lock(deflateLevelLock);
    Pl_Flate::setCompressionLevel(*deflateLevel);
    const bool ok = writeQpdfFile(pdf, path, configure);
    Pl_Flate::setCompressionLevel(defaultDeflateLevel);
    return ok;
}

namespace {

// Writes `bookmarks` under `parent` (the outline or an item of it); the number of items shown
// under `parent` while it is open.
int writeOutline(QPDF &pdf, QPDFObjectHandle parent, const QList<Bookmark> &bookmarks,
                 const std::vector<QPDFPageObjectHelper> &pages)
{
    // `previous` links each new item to the one before it through /Next and /Prev.
    QPDFObjectHandle previous;
    int shown = 0;
    for (const Bookmark &bookmark : bookmarks) {
        // Each item is an indirect dictionary, so /Parent, /First, /Last and the sibling links can
        // point to it.
        QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(bookmark.title.toStdString()));
        item.replaceKey("/Parent", parent);
        // A page index outside the output's pages gives an item with a title but no /Dest.
        if (bookmark.page >= 0 && size_t(bookmark.page) < pages.size()) {
            std::vector<QPDFObjectHandle> destination{pages[size_t(bookmark.page)].getObjectHandle()};
            QPDFObjectHandle view;
            try {
                // The stored view is parsed inside brackets, so "/XYZ 0 792 null" becomes the
                // array [/XYZ 0 792 null]. Text that fails to parse, or is empty, falls back to
                // /Fit.
                view = QPDFObjectHandle::parse("[" + bookmark.view.toStdString() + "]");
            } catch (const std::exception &) {
            }
            if (!view.isArray() || view.getArrayNItems() == 0)
                view = QPDFObjectHandle::parse("[/Fit]");
            for (QPDFObjectHandle part : view.getArrayAsVector())
                destination.push_back(part);
            item.replaceKey("/Dest", QPDFObjectHandle::newArray(destination));
        }
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", item);
            item.replaceKey("/Prev", previous);
        } else {
            parent.replaceKey("/First", item);
        }
        // /Last is set for every item, so it ends on the final one.
        parent.replaceKey("/Last", item);
        previous = item;
        ++shown;
        if (!bookmark.children.isEmpty()) {
            const int below = writeOutline(pdf, item, bookmark.children, pages);
            // A negative /Count marks a closed item. Only an open item adds its visible
            // descendants to what its parent shows. Example: an open item with three visible
            // children counts as 4 at its parent's level.
            item.replaceKey("/Count", QPDFObjectHandle::newInteger(bookmark.open ? below : -below));
            if (bookmark.open)
                shown += below;
        }
    }
    return shown;
}

// Page numbers are set in Helvetica, one of the fonts every reader has: the Windows code page
// with the Polish letters it lacks put at 128-143.
constexpr char16_t polishLetters[] = u"ąćęłńśźżĄĆĘŁŃŚŹŻ";
// In the same order as polishLetters. The name at index i is assigned to code 128+i by
// numberFont's /Differences.
constexpr const char *polishGlyphs[] = {"aogonek", "cacute",     "eogonek", "lslash",    "nacute",  "sacute",
                                        "zacute",  "zdotaccent", "Aogonek", "Cacute",    "Eogonek", "Lslash",
                                        "Nacute",  "Sacute",     "Zacute",  "Zdotaccent"};
// Widths in thousandths of the size, in the same order as polishLetters.
constexpr int polishWidths[] = {556, 500, 556, 222, 556, 500, 500, 500,
                                667, 722, 667, 556, 722, 667, 611, 611};
// Helvetica's widths of the characters 32-126, in thousandths of the size.
constexpr int asciiWidths[] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

// A /Differences array starting at 128 followed by the sixteen names gives them codes 128 to 143.
// All other codes keep WinAnsiEncoding.
std::string numberFont()
{
    std::string differences = "128";
    for (const char *glyph : polishGlyphs)
        differences += std::string(" /") + glyph;
    return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding "
           "/BaseEncoding /WinAnsiEncoding /Differences [" +
           differences + "] >> >>";
}

// The text in the number font's codes, and its width at size 1000; a character the font does not
// have becomes "?".
std::pair<QByteArray, int> numberText(const QString &text)
{
    // Each character adds one byte to `codes` and its width to `width`.
    QByteArray codes;
    int width = 0;
    const std::u16string_view polish(polishLetters);
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // The position in polishLetters gives both the code 128+index and the width entry.
        const size_t index = polish.find(unit);
        if (index != std::u16string_view::npos) {
            codes.append(char(128 + index));
            width += polishWidths[index];
        } else if (unit == u'ó' || unit == u'Ó') {
            codes.append(char(unit == u'ó' ? 0xF3 : 0xD3));
            width += unit == u'ó' ? 556 : 778;
        } else if (unit == u'–' || unit == u'—') {
            codes.append(char(unit == u'–' ? 0x96 : 0x97));
            width += unit == u'–' ? 556 : 1000;
        } else if (unit == 0xA0) {
            codes.append(' ');
            width += 278;
        } else if (unit >= 32 && unit <= 126) {
            codes.append(char(unit));
            // The table starts at character 32, so 'A' (65) reads entry 33.
            width += asciiWidths[unit - 32];
        } else {
            codes.append('?');
            width += 556;
        }
    }
    return {codes, width};
}

} // namespace

namespace PdfInternal {

// Warnings are not printed. Damaged input still reaches callers through exceptions.
std::unique_ptr<QPDF> newQpdf()
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    return pdf;
}

// Returns a new vector on every call, in the page tree's order; callers that need it repeatedly
// keep their own copy.
std::vector<QPDFPageObjectHelper> pagesOf(QPDF &pdf)
{
    return QPDFPageDocumentHelper(pdf).getAllPages();
}

// Only /Sig fields whose /V is a dictionary count as signed; an empty signature field has none.
std::vector<QPDFObjectHandle> signedFields(QPDFAcroFormDocumentHelper &forms)
{
    std::vector<QPDFObjectHandle> fields;
    for (QPDFFormFieldObjectHelper &field : forms.getFormFields()) {
        if (field.getFieldType() == "/Sig" && field.getValue().isDictionary())
            fields.push_back(field.getObjectHandle());
    }
    return fields;
}

// Works on ObjGens because the same field or widget can be reached from several places. Page
// /Annots arrays, parents' /Kids and the form's field list all lose the same objects.
void removeSignatureFields(QPDF &pdf)
{
    QPDFAcroFormDocumentHelper forms(pdf);
    // The signed fields go; an empty one, waiting for a signature, stays.
    std::set<QPDFObjGen> fields;
    std::set<QPDFObjGen> widgets;
    for (QPDFFormFieldObjectHelper &field : forms.getFormFields()) {
        if (field.getFieldType() != "/Sig" || !field.getValue().isDictionary())
            continue;
        fields.insert(field.getObjectHandle().getObjGen());
        for (QPDFAnnotationObjectHelper &widget : forms.getAnnotationsForField(field))
            widgets.insert(widget.getObjectHandle().getObjGen());
    }
    // Only indirect objects can be matched by ObjGen; a direct entry is never removed.
    const auto removed = [&](QPDFObjectHandle object) {
        return object.isIndirect() && (fields.count(object.getObjGen()) || widgets.count(object.getObjGen()));
    };
    const auto without = [&](QPDFObjectHandle array) {
        std::vector<QPDFObjectHandle> kept;
        for (QPDFObjectHandle item : array.getArrayAsVector()) {
            if (!removed(item))
                kept.push_back(item);
        }
        return kept;
    };
    if (!fields.empty()) {
        for (QPDFPageObjectHelper &page : pagesOf(pdf)) {
            // A page's /Annots is rewritten only when something was dropped from it.
            QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
            if (!annotations.isArray())
                continue;
            const std::vector<QPDFObjectHandle> kept = without(annotations);
            if (kept.size() != size_t(annotations.getArrayNItems()))
                page.getObjectHandle().replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
        }
        // A field under a parent is listed in its parent's kids, not in the form's list.
        for (const QPDFObjGen &id : fields) {
            QPDFObjectHandle parent = pdf.getObject(id).getKey("/Parent");
            if (parent.isDictionary() && parent.getKey("/Kids").isArray())
                parent.replaceKey("/Kids", QPDFObjectHandle::newArray(without(parent.getKey("/Kids"))));
        }
        // This removes the signed fields from the form's own /Fields list.
        forms.removeFormFields(fields);
    }
    // /SigFlags, /Perms and /DSS are removed even when no signed field was found.
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (form.isDictionary())
        form.removeKey("/SigFlags");
    // The permissions a certifying signature set, and the validation data kept for signatures.
    pdf.getRoot().removeKey("/Perms");
    pdf.getRoot().removeKey("/DSS");
}

// Writes to AtomicFile's temporary path at the default deflate level, then commits. The result is
// the path AtomicFile reports, which may not be `outputPath`.
std::optional<QString> writeAtomically(QPDF &pdf, const QString &outputPath,
                                       const std::function<void(QPDFWriter &)> &configure)
{
    AtomicFile file(outputPath);
    if (!file.open() || !writeQpdfTo(pdf, file.tempPath(), configure) || !file.commit())
        return std::nullopt;
    return file.targetPath();
}

} // namespace PdfInternal

// emptyPDF gives a document with an empty page tree. m_forms belongs to this output and receives
// the form fields of copied pages.
PdfWriter::PdfWriter() : m_qpdf(newQpdf())
{
    m_qpdf->emptyPDF();
    m_forms = std::make_unique<QPDFAcroFormDocumentHelper>(*m_qpdf);
}

PdfWriter::~PdfWriter() = default;

// Counted afresh from the page tree on each call.
int PdfWriter::pageCount() const
{
    return int(pagesOf(*m_qpdf).size());
}

// Appends a copy of the source page at the end. m_version becomes the highest PDF version among
// all sources, so write() never declares less than the copied content needs.
bool PdfWriter::insertPage(const PdfDocument &source, int index)
{
    try {
        const auto &pages = source.pages();
        if (index < 0 || index >= int(pages.size()))
            return false;
        QPDFPageDocumentHelper(*m_qpdf).addPage(pages[index], false);
        const std::string version = source.m_qpdf->getPDFVersion();
        // QVersionNumber compares numbers, so "1.10" counts as newer than "1.7".
        if (QVersionNumber::fromString(QString::fromStdString(version)) >
            QVersionNumber::fromString(QString::fromStdString(m_version)))
            m_version = version;
        // A bare page copy shares its annotations and drops their form fields.
        QPDFAcroFormDocumentHelper &sourceForms = source.forms();
        if (sourceForms.hasAcroForm()) {
            // The page just appended is the last one. fixCopiedAnnotations copies the fields
            // behind its widgets into this document's form.
            const auto added = pagesOf(*m_qpdf);
            m_forms->fixCopiedAnnotations(added.back().getObjectHandle(), pages[index].getObjectHandle(),
                                          sourceForms);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Passes the JPEG bytes on unchanged under /DCTDecode. Only one (grey) or three (RGB) components
// are accepted; any other count makes the call return false.
bool PdfWriter::addJpegPage(const QByteArray &jpeg, const QRectF &mediaBox, int rotation,
                            std::optional<QRectF> cropBox)
{
    const std::optional<Jpeg::Frame> frame = Jpeg::frame(jpeg);
    if (!frame || (frame->components != 1 && frame->components != 3))
        return false;
    return addImagePage(jpeg, "/DCTDecode", frame->size, frame->components, mediaBox, rotation, cropBox);
}

bool PdfWriter::addPicturePage(const QImage &picture, const QRectF &mediaBox)
{
    if (picture.isNull())
        return false;
    const bool grey = picture.isGrayscale();
    // Qt pads scanlines; copying exactly width×components bytes per row gives the tightly packed
    // samples /FlateDecode expects.
    const QImage samples = picture.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const qsizetype row = qsizetype(samples.width()) * (grey ? 1 : 3);
    QByteArray rows;
    rows.reserve(row * samples.height());
    for (int y = 0; y < samples.height(); ++y)
        rows.append(reinterpret_cast<const char *>(samples.constScanLine(y)), row);
    // qCompress puts the length before a zlib stream: the stream is what /FlateDecode reads.
    const QByteArray flate = qCompress(rows, 6).mid(4);
    return addImagePage(flate, "/FlateDecode", samples.size(), grey ? 1 : 3, mediaBox, 0, std::nullopt);
}

// Appends one page holding only the image. It is stretched over the crop box if one is given,
// otherwise over the media box.
bool PdfWriter::addImagePage(const QByteArray &data, const char *filter, QSize size, int components,
                             const QRectF &mediaBox, int rotation, std::optional<QRectF> cropBox)
{
    if (mediaBox.isEmpty() || size.isEmpty())
        return false;
    const char *colorSpace = components == 1 ? "/DeviceGray" : "/DeviceRGB";
    try {
        QPDFObjectHandle image;
        // With a spool, the data is appended at the spool's end and flushed so reading it back
        // sees it. The stream then reads from there when the document is written, and not before.
        if (m_spool) {
            const qint64 offset = m_spool->size();
            if (!m_spool->seek(offset) || m_spool->write(data) != data.size() || !m_spool->flush())
                return false;
            image = QPDFObjectHandle::newStream(m_qpdf.get());
            image.replaceStreamData(std::make_shared<SpooledData>(m_spool, offset, data.size()),
                                    QPDFObjectHandle::newName(filter), QPDFObjectHandle::newNull());
        } else {
            // Without a spool, the data stays in memory in the stream until the document is
            // written.
            image = QPDFObjectHandle::newStream(m_qpdf.get(), data.toStdString());
        }
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(size.width()));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(size.height()));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorSpace));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        dict.replaceKey("/Filter", QPDFObjectHandle::newName(filter));

        const QRectF target = cropBox.value_or(mediaBox);
        // Maps the image's unit square onto the box. Example: a crop box at (10, 20) of 200×300
        // gives "q 200.0000 0 0 300.0000 10.0000 20.0000 cm /Im0 Do Q".
        const std::string content = "q " + number(target.width()) + " 0 0 " + number(target.height()) + " " +
                                    number(target.left()) + " " + number(target.top()) + " cm /Im0 Do Q\n";

        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(toRectangle(mediaBox)));
        if (cropBox)
            page.replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle(toRectangle(*cropBox)));
        // /Rotate is written only when it is not 0.
        if (rotation != 0)
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey("/Im0", image);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        page.replaceKey("/Resources", resources);
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(m_qpdf.get(), content));
        QPDFPageDocumentHelper(*m_qpdf).addPage(QPDFPageObjectHelper(m_qpdf->makeIndirectObject(page)),
                                                false);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Creates or empties "images.spool" in `folder`; from then on addImagePage writes image data
// there. Calling it again replaces m_spool, but earlier pages keep their own pointer to the old
// file.
bool PdfWriter::spoolImagesTo(const QString &folder)
{
    auto file = std::make_shared<QFile>(folder + u"/images.spool");
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    m_spool = std::move(file);
    return true;
}

// qpdf drops resources that the pages' content does not name.
void PdfWriter::removeUnreferencedResources()
{
    try {
        QPDFPageDocumentHelper(*m_qpdf).removeUnreferencedResources();
    } catch (const std::exception &) {
        // Keeping resources that might be unused is harmless.
    }
}

// Any old outline is removed first, so each call replaces the outline and an empty list leaves
// none. /PageMode /UseOutlines asks viewers to open the outline pane.
void PdfWriter::setBookmarks(const QList<Bookmark> &bookmarks)
{
    try {
        QPDFObjectHandle root = m_qpdf->getRoot();
        root.removeKey("/Outlines");
        if (bookmarks.isEmpty())
            return;
        QPDFObjectHandle outlines =
            m_qpdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
        const int shown = writeOutline(*m_qpdf, outlines, bookmarks, pagesOf(*m_qpdf));
        // The outline's /Count is the number of items visible at the top level with every open
        // item expanded.
        outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(shown));
        root.replaceKey("/Outlines", outlines);
        root.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
    } catch (const std::exception &) {
    }
}

// Kept across calls to copyNamedDestinations, so the first source to define a name wins.
struct PdfWriter::Destinations
{
    // By name, the first source's destination of each.
    std::map<std::string, QPDFObjectHandle> byName;
};

// Copies from `source` the named destinations its links and its opening action use. All copied so
// far are written out again as the output's /Dests name tree. Old-style /Dests dictionary entries
// are copied in full, skipping names already present.
void PdfWriter::copyNamedDestinations(const PdfDocument &source)
{
    if (!m_destinations)
        m_destinations = std::make_unique<Destinations>();
    std::map<std::string, QPDFObjectHandle> &destinations = m_destinations->byName;
    try {
        QPDFObjectHandle from = source.m_qpdf->getRoot();
        QPDFObjectHandle root = m_qpdf->getRoot();
        // The name tree of PDF 1.2 and later: the names of all sources, the first destination of
        // each, written again as one flat tree of leaves in order (inserting into qpdf's tree one
        // name at a time costs more than copying the document's pages).
        QPDFObjectHandle names = from.getKey("/Names");
        if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
            // Only the names the source's links lead to: a typeset document names every heading,
            // page and footnote, and most names are never used.
            std::set<std::string> used;
            // Only string destinations are names; an explicit array destination needs no entry.
            const auto note = [&](QPDFObjectHandle destination) {
                if (destination.isString())
                    used.insert(destination.getUTF8Value());
            };
            for (QPDFPageObjectHelper page : source.pages()) {
                QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
                if (!annotations.isArray())
                    continue;
                for (QPDFObjectHandle annotation : annotations.getArrayAsVector()) {
                    if (!annotation.isDictionary())
                        continue;
                    note(annotation.getKey("/Dest"));
                    QPDFObjectHandle action = annotation.getKey("/A");
                    if (action.isDictionary())
                        note(action.getKey("/D"));
                }
            }
            QPDFObjectHandle opening = from.getKey("/OpenAction");
            if (opening.isDictionary())
                note(opening.getKey("/D"));
            for (const auto &[name, destination] :
                 QPDFNameTreeObjectHelper(names.getKey("/Dests"), *source.m_qpdf).getAsMap()) {
                // A name already taken from an earlier source keeps that source's destination.
                if (used.count(name) && !destinations.count(name))
                    destinations.emplace(name, m_qpdf->copyForeignObject(destination));
            }
            std::vector<QPDFObjectHandle> leaves;
            if (destinations.empty())
                return;
            // The std::map iterates in sorted order, so the leaves cover increasing ranges. Each
            // leaf takes at most 64 pairs. Example: 130 names give leaves of 64, 64 and 2.
            for (auto entry = destinations.begin(); entry != destinations.end();) {
                std::vector<QPDFObjectHandle> pairs;
                const std::string first = entry->first;
                std::string last;
                for (int count = 0; count < 64 && entry != destinations.end(); ++count, ++entry) {
                    pairs.push_back(QPDFObjectHandle::newUnicodeString(entry->first));
                    pairs.push_back(entry->second);
                    last = entry->first;
                }
                QPDFObjectHandle leaf = m_qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
                leaf.replaceKey("/Names", QPDFObjectHandle::newArray(pairs));
                // /Limits holds the first and last name of the leaf, as the name tree requires.
                leaf.replaceKey("/Limits",
                                QPDFObjectHandle::newArray({QPDFObjectHandle::newUnicodeString(first),
                                                            QPDFObjectHandle::newUnicodeString(last)}));
                leaves.push_back(leaf);
            }
            if (!root.getKey("/Names").isDictionary())
                root.replaceKey("/Names", QPDFObjectHandle::newDictionary());
            // One root with /Kids replaces the previous tree from earlier calls.
            QPDFObjectHandle tree = m_qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
            tree.replaceKey("/Kids", QPDFObjectHandle::newArray(leaves));
            root.getKey("/Names").replaceKey("/Dests", tree);
        }
        // The dictionary of PDF 1.1.
        QPDFObjectHandle dests = from.getKey("/Dests");
        if (dests.isDictionary()) {
            if (!root.getKey("/Dests").isDictionary())
                root.replaceKey("/Dests", m_qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary()));
            QPDFObjectHandle ours = root.getKey("/Dests");
            for (const std::string &name : dests.getKeys()) {
                if (!ours.hasKey(name))
                    ours.replaceKey(name, m_qpdf->copyForeignObject(dests.getKey(name)));
            }
        }
    } catch (const std::exception &) {
    }
}

// Stamps each page with `numberTemplate`, where {n} becomes the page number and {N} the page
// count. The text is 9 points and placed relative to the page as shown. Example: "{n} / {N}" on
// page 3 of 10 gives "3 / 10".
bool PdfWriter::numberPages(const QString &numberTemplate, PageNumberPosition position)
{
    try {
        std::vector<QPDFPageObjectHelper> pages = pagesOf(*m_qpdf);
        const int total = int(pages.size());
        const QPDFObjectHandle font = m_qpdf->makeIndirectObject(QPDFObjectHandle::parse(numberFont()));
        constexpr double size = 9;
        for (int index = 0; index < total; ++index) {
            QPDFPageObjectHelper &page = pages[size_t(index)];
            QString text = numberTemplate;
            text.replace(u"{n}"_qs, QString::number(index + 1)).replace(u"{N}"_qs, QString::number(total));
            const auto [codes, thousandths] = numberText(text);
            // Example: 5000 thousandths at size 9 gives 45 points.
            const double width = thousandths * size / 1000;

            // The page as shown: its crop box, turned by its /Rotate.
            const QPDFObjectHandle::Rectangle box = page.getCropBox(false, false).getArrayAsRectangle();
            const double llx = std::min(box.llx, box.urx), urx = std::max(box.llx, box.urx);
            const double lly = std::min(box.lly, box.ury), ury = std::max(box.lly, box.ury);
            QPDFObjectHandle rotateKey = page.getAttribute("/Rotate", false);
            // Unlike PdfDocument::rotation, only an integer /Rotate counts here; any other value
            // is taken as 0.
            const int turn =
                rotateKey.isInteger() ? int(((rotateKey.getIntValue() % 360) + 360) % 360) / 90 * 90 : 0;
            const bool sideways = turn == 90 || turn == 270;
            const double shownWidth = sideways ? ury - lly : urx - llx;
            const double shownHeight = sideways ? urx - llx : ury - lly;
            // The baseline is 20 points up, or 5% of the shown height on small pages. Example: a
            // page 200 points high gives 10.
            const double baseline = std::min(20.0, shownHeight * 0.05);
            const double right = std::min(28.0, shownWidth * 0.05);
            const double x = position == PageNumberPosition::bottomCentre ? (shownWidth - width) / 2
                                                                          : shownWidth - right - width;
            // From the shown page (x to the right, y up from its bottom) to the page's own space.
            double a = 1, b = 0, c = 0, d = 1, tx = llx + x, ty = lly + baseline;
            if (turn == 90) {
                // At 90 the shown bottom edge is the page's right edge and shown x runs up from
                // lly. At 180 it is the top edge, with x running left from urx. At 270 it is the
                // left edge, with x running down from ury.
                a = 0, b = 1, c = -1, d = 0, tx = urx - baseline, ty = lly + x;
            } else if (turn == 180) {
                a = -1, b = 0, c = 0, d = -1, tx = urx - x, ty = ury - baseline;
            } else if (turn == 270) {
                a = 0, b = -1, c = 1, d = 0, tx = llx + baseline, ty = ury - x;
            }

            // true copies inherited, shared resources onto this page, so adding the font does not
            // touch other pages.
            QPDFObjectHandle resources = page.getAttribute("/Resources", true);
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                page.getObjectHandle().replaceKey("/Resources", resources);
            }
            if (!resources.getKey("/Font").isDictionary())
                resources.replaceKey("/Font", QPDFObjectHandle::newDictionary());
            int suffix = 0;
            // Picks /Nr, or a numbered variant, that this page's resources do not already use. All
            // pages point to the one font object made above.
            const std::string name = resources.getUniqueResourceName("/Nr", suffix);
            resources.getKey("/Font").replaceKey(name, font);
            // Three decimals here, not the four of the file-level number().
            const auto number = [](double value) { return QByteArray::number(value, 'f', 3).toStdString(); };
            // 0 g paints black. Tm places and turns the text. A hex string carries the codes of
            // 128 and above without escaping.
            const std::string content = "q BT " + name + " " + number(size) + " Tf 0 g " + number(a) + " " +
                                        number(b) + " " + number(c) + " " + number(d) + " " + number(tx) +
                                        " " + number(ty) + " Tm <" + codes.toHex().toStdString() +
                                        "> Tj ET Q";
            // The page's own content may leave its state changed: it is closed off first.
            page.addPageContents(m_qpdf->newStream("q\n"), true);
            page.addPageContents(m_qpdf->newStream("\nQ\n" + content + "\n"), false);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

std::optional<QString> PdfWriter::write(const QString &outputPath)
{
    AtomicFile file(outputPath);
    // Nothing is committed unless the whole document was written.
    if (!file.open() || !writeInto(file) || !file.commit())
        return std::nullopt;
    return file.targetPath();
}

std::optional<Trash::Place> PdfWriter::writeKeepingExisting(const QString &outputPath)
{
    // The AtomicFile is made with Claim::trashHolder. The result pairs its target path with its
    // notice().
    AtomicFile file(outputPath, Claim::trashHolder);
    if (!file.open() || !writeInto(file) || !file.commit())
        return std::nullopt;
    return Trash::Place{file.targetPath(), file.notice()};
}

// The PDF version is raised to the highest version among the copied pages' sources; the deflate
// level stays at the default.
bool PdfWriter::writeInto(const AtomicFile &file)
{
    return writeQpdfTo(*m_qpdf, file.tempPath(),
                       [&](QPDFWriter &writer) { writer.setMinimumPDFVersion(m_version); });
}

// Returns false and writes nothing if the input or any layer cannot be read, a layer's page index
// is out of range, or a layer has no pages.
bool writeWithLayers(const QString &input, const std::vector<PageLayer> &layers, const QString &output,
                     bool removeSignatures)
{
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(QFile::encodeName(input).constData());
        if (removeSignatures)
            PdfInternal::removeSignatureFields(pdf);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // The layers' documents must stay open until the output is written.
        std::list<QPDF> sources;
        // Every layer carries the same invisible font: the pages share the first one's.
        QPDFObjectHandle sharedFonts;
        for (const PageLayer &layer : layers) {
            // A single bad index stops the whole write.
            if (layer.page < 0 || size_t(layer.page) >= pages.size())
                return false;
            // std::list never moves its elements, so each source QPDF stays at its address while
            // later ones are added.
            QPDF &source = sources.emplace_back();
            source.setSuppressWarnings(true);
            source.processFile(QFile::encodeName(layer.pdf).constData());
            std::vector<QPDFPageObjectHelper> layerPages = QPDFPageDocumentHelper(source).getAllPages();
            if (layerPages.empty())
                return false;
            // Only the layer's first page is used, made into a form XObject.
            QPDFObjectHandle form = layerPages.front().getFormXObjectForPage();
            // The words were found on the straightened picture: the layer turns back with the
            // page, about its middle.
            if (layer.degrees != 0) {
                // Rotates about the form's bounding-box centre. The translation part keeps (cx,
                // cy) where it is. Example: degrees 90 gives the matrix [0 1 -1 0 cx+cy cy-cx].
                const QPDFObjectHandle::Rectangle box = form.getDict().getKey("/BBox").getArrayAsRectangle();
                const double cx = (box.llx + box.urx) / 2;
                const double cy = (box.lly + box.ury) / 2;
                // The picture was turned by `degrees` (clockwise as shown, its rows running
                // downwards); the page's space runs upwards, where that turn is the same number.
                const double radians = layer.degrees * M_PI / 180.0;
                const double c = std::cos(radians);
                const double s = std::sin(radians);
                QPDFMatrix turn(c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy);
                form.getDict().replaceKey("/Matrix", QPDFObjectHandle::newFromMatrix(turn));
            }
            // The form is copied after its /Matrix is set, so the copy carries the turn.
            QPDFObjectHandle copied = pdf.copyForeignObject(form);
            QPDFObjectHandle layerResources = copied.getDict().getKey("/Resources");
            // A layer whose font dictionary has the same keys as the first layer's points to the
            // first one instead. Its own copy is then unreferenced and is not written.
            if (layerResources.isDictionary() && layerResources.getKey("/Font").isDictionary()) {
                QPDFObjectHandle fonts = layerResources.getKey("/Font");
                if (!sharedFonts.isInitialized())
                    sharedFonts = fonts;
                else if (fonts.getKeys() == sharedFonts.getKeys())
                    layerResources.replaceKey("/Font", sharedFonts);
            }
            QPDFPageObjectHelper &page = pages[size_t(layer.page)];
            // As in numberPages: inherited, shared resources are copied onto this page before they
            // change.
            QPDFObjectHandle resources = page.getAttribute("/Resources", true);
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                page.getObjectHandle().replaceKey("/Resources", resources);
            }
            if (!resources.getKey("/XObject").isDictionary())
                resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            int suffix = 0;
            // /OCR, or a numbered variant, so several layers on one page get distinct names.
            const std::string name = resources.getUniqueResourceName("/OCR", suffix);
            resources.getKey("/XObject").replaceKey(name, copied);
            // Over the part of the page that was drawn, as it is shown, fitted to it; a turned
            // layer only centred, as its corners reach out of the page.
            const bool fit = layer.degrees == 0;
            // Placed over the crop box. true lets qpdf allow for the page's /Rotate. With `fit`
            // false the form is neither shrunk nor enlarged, only centred.
            const std::string content = page.placeFormXObject(
                copied, name, page.getCropBox(false, false).getArrayAsRectangle(), true, fit, fit);
            // The page's own content may leave its state changed: it is closed off first.
            page.addPageContents(pdf.newStream("q\n"), true);
            page.addPageContents(pdf.newStream("\nQ\nq\n" + content + "\nQ\n"), false);
        }
        // The pages' own streams are written as they are read.
        return writeQpdfTo(pdf, output, [](QPDFWriter &writer) { writer.setDecodeLevel(qpdf_dl_none); });
    } catch (const std::exception &) {
        return false;
    }
}
