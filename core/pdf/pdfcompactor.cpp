#include "pdfcompactor.h"

#include "jpeg.h"
#include "parallel.h"
#include "pdfdocument.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTransform>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <set>

namespace PdfCompactor {

namespace {

// A picture drawn by the pages: the largest size it is shown at, in points, and the first page
// that shows it (its work counts towards that page's progress).
struct ImageUse
{
    QPDFObjectHandle image;
    double width = 0;
    double height = 0;
    int firstPage = 0;
    int pages = 0;
    int lastPage = -1;
    // The page that shows this picture and nothing else, if any.
    int solePage = -1;
};

// Follows a content stream's transformations to the pictures it draws, into forms as well.
class ImageFinder : public QPDFObjectHandle::ParserCallbacks
{
public:
    // What a page draws besides pictures (text, lines, shadings, forms), and its last picture.
    struct Marks
    {
        int other = 0;
        int pictures = 0;
        size_t lastPicture = 0;
    };

    ImageFinder(std::vector<ImageUse> &uses, std::map<QPDFObjGen, size_t> &index, int page,
                QPDFObjectHandle resources, const QTransform &ctm, std::set<QPDFObjGen> &open, Marks &marks)
        : m_uses(uses), m_index(index), m_page(page), m_resources(std::move(resources)), m_ctm(ctm),
          m_open(open), m_marks(marks)
    {}

    void handleObject(QPDFObjectHandle object) override
    {
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            m_stack.push_back(m_ctm);
        } else if (op == "Q") {
            if (!m_stack.empty()) {
                m_ctm = m_stack.back();
                m_stack.pop_back();
            }
        } else if (op == "cm" && m_operands.size() == 6) {
            double m[6];
            bool numbers = true;
            for (size_t i = 0; i < 6; ++i)
                numbers = numbers && m_operands[i].getValueAsNumber(m[i]);
            if (numbers)
                m_ctm = QTransform(m[0], m[1], m[2], m[3], m[4], m[5]) * m_ctm;
        } else if (op == "Do" && m_operands.size() == 1 && m_operands[0].isName()) {
            draw(m_operands[0].getName());
        } else {
            static const std::set<std::string> painting{"Tj", "TJ", "'",  "\"", "S",  "s",  "f", "F",
                                                        "f*", "B",  "B*", "b",  "b*", "sh", "EI"};
            if (painting.contains(op))
                ++m_marks.other;
        }
        m_operands.clear();
    }
    void handleEOF() override {}

private:
    void draw(const std::string &name)
    {
        if (!m_resources.isDictionary())
            return;
        QPDFObjectHandle xobjects = m_resources.getKey("/XObject");
        if (!xobjects.isDictionary())
            return;
        QPDFObjectHandle xobject = xobjects.getKey(name);
        if (!xobject.isStream() || !xobject.isIndirect())
            return;
        QPDFObjectHandle dict = xobject.getDict();
        const std::string subtype = dict.getKey("/Subtype").isName() ? dict.getKey("/Subtype").getName() : "";
        if (subtype == "/Image") {
            // The unit square in page space: its sides are the picture's shown size.
            const double width = std::hypot(m_ctm.m11(), m_ctm.m12());
            const double height = std::hypot(m_ctm.m21(), m_ctm.m22());
            const auto [at, added] = m_index.try_emplace(xobject.getObjGen(), m_uses.size());
            if (added)
                m_uses.push_back({xobject, width, height, m_page});
            ImageUse &use = m_uses[at->second];
            use.width = std::max(use.width, width);
            use.height = std::max(use.height, height);
            if (use.lastPage != m_page) {
                use.lastPage = m_page;
                ++use.pages;
            }
            ++m_marks.pictures;
            m_marks.lastPicture = at->second;
        } else if (subtype == "/Form") {
            ++m_marks.other;
            if (m_open.size() >= 12 || m_open.contains(xobject.getObjGen()))
                return;
            QTransform matrix;
            QPDFObjectHandle m = dict.getKey("/Matrix");
            if (m.isMatrix()) {
                const QPDFObjectHandle::Matrix v = m.getArrayAsMatrix();
                matrix = QTransform(v.a, v.b, v.c, v.d, v.e, v.f);
            }
            QPDFObjectHandle resources = dict.getKey("/Resources");
            m_open.insert(xobject.getObjGen());
            ImageFinder inner(m_uses, m_index, m_page, resources.isDictionary() ? resources : m_resources,
                              matrix * m_ctm, m_open, m_marks);
            try {
                xobject.parseAsContents(&inner);
            } catch (const std::exception &) {
            }
            m_open.erase(xobject.getObjGen());
        }
    }

    std::vector<ImageUse> &m_uses;
    std::map<QPDFObjGen, size_t> &m_index;
    int m_page;
    QPDFObjectHandle m_resources;
    QTransform m_ctm;
    std::set<QPDFObjGen> &m_open;
    Marks &m_marks;
    std::vector<QTransform> m_stack;
    std::vector<QPDFObjectHandle> m_operands;
};

std::vector<ImageUse> findImages(std::vector<QPDFPageObjectHelper> &pages)
{
    std::vector<ImageUse> uses;
    std::map<QPDFObjGen, size_t> index;
    std::set<QPDFObjGen> open;
    std::vector<std::pair<int, size_t>> sole;
    for (size_t page = 0; page < pages.size(); ++page) {
        QPDFObjectHandle resources = pages[page].getAttribute("/Resources", false);
        // Pictures and forms are drawn by name from the resources: without any, reading the
        // page's content (the slow part) finds nothing.
        QPDFObjectHandle xobjects =
            resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
        if (!xobjects.isDictionary() || xobjects.getKeys().empty())
            continue;
        ImageFinder::Marks marks;
        ImageFinder finder(uses, index, int(page), resources, QTransform(), open, marks);
        try {
            pages[page].parseContents(&finder);
        } catch (const std::exception &) {
            // A page whose content cannot be read keeps its pictures as they are.
            continue;
        }
        // A drawn annotation would be drawn twice on a page turned into one picture.
        if (marks.other == 0 && marks.pictures == 1 && !pages[page].getObjectHandle().hasKey("/Annots"))
            sole.emplace_back(int(page), marks.lastPicture);
    }
    for (const auto &[page, use] : sole) {
        if (uses[use].pages == 1)
            uses[use].solePage = page;
    }
    return uses;
}

// Streams with the same bytes and the same dictionary are kept once: every reference to a copy
// points at the first one.
void storeIdenticalStreamsOnce(QPDF &pdf)
{
    std::map<QByteArray, QPDFObjectHandle> first;
    std::map<QPDFObjGen, QPDFObjectHandle> original;
    for (QPDFObjectHandle &object : pdf.getAllObjects()) {
        if (!object.isStream())
            continue;
        try {
            QPDFObjectHandle dict = object.getDict().shallowCopy();
            dict.removeKey("/Length");
            const std::shared_ptr<Buffer> data = object.getRawStreamData();
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(QByteArray::fromStdString(dict.unparse()));
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(data->getBuffer()),
                                        qsizetype(data->getSize())));
            const auto [at, added] = first.try_emplace(hash.result(), object);
            if (!added)
                original.emplace(object.getObjGen(), at->second);
        } catch (const std::exception &) {
        }
    }
    if (original.empty())
        return;
    const auto replacement = [&](QPDFObjectHandle item) -> std::optional<QPDFObjectHandle> {
        if (!item.isIndirect())
            return std::nullopt;
        const auto found = original.find(item.getObjGen());
        return found == original.end() ? std::nullopt : std::optional(found->second);
    };
    std::function<void(QPDFObjectHandle)> repoint = [&](QPDFObjectHandle object) {
        if (object.isStream()) {
            repoint(object.getDict());
        } else if (object.isArray()) {
            for (int i = 0; i < object.getArrayNItems(); ++i) {
                QPDFObjectHandle item = object.getArrayItem(i);
                if (const auto to = replacement(item))
                    object.setArrayItem(i, *to);
                else if (!item.isIndirect() && (item.isArray() || item.isDictionary()))
                    repoint(item);
            }
        } else if (object.isDictionary()) {
            for (const std::string &key : object.getKeys()) {
                QPDFObjectHandle item = object.getKey(key);
                if (const auto to = replacement(item))
                    object.replaceKey(key, *to);
                else if (!item.isIndirect() && (item.isArray() || item.isDictionary()))
                    repoint(item);
            }
        }
    };
    for (QPDFObjectHandle &object : pdf.getAllObjects())
        repoint(object);
    repoint(pdf.getTrailer());
}

// Colour components of a picture that a JPEG of ours can carry unchanged: 1 or 3, else 0.
int jpegComponents(QPDFObjectHandle colorSpace)
{
    if (colorSpace.isName()) {
        const std::string name = colorSpace.getName();
        return name == "/DeviceGray" ? 1 : name == "/DeviceRGB" ? 3 : 0;
    }
    if (colorSpace.isArray() && colorSpace.getArrayNItems() == 2 && colorSpace.getArrayItem(0).isName() &&
        colorSpace.getArrayItem(0).getName() == "/ICCBased" && colorSpace.getArrayItem(1).isStream()) {
        QPDFObjectHandle n = colorSpace.getArrayItem(1).getDict().getKey("/N");
        const int count = n.isInteger() ? int(n.getIntValue()) : 0;
        return count == 1 || count == 3 ? count : 0;
    }
    return 0;
}

std::vector<std::string> filtersOf(QPDFObjectHandle dict)
{
    std::vector<std::string> names;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    if (filter.isName()) {
        names.push_back(filter.getName());
    } else if (filter.isArray()) {
        for (int i = 0; i < filter.getArrayNItems(); ++i)
            names.push_back(filter.getArrayItem(i).isName() ? filter.getArrayItem(i).getName() : "?");
    }
    return names;
}

// A picture to store anew, taken out of the document by the document's thread for a worker.
struct Job
{
    size_t use = 0;
    QByteArray data; // a JPEG file, or the decoded samples
    bool isJpeg = false;
    int width = 0;
    int height = 0;
    int components = 0;
    int targetWidth = 0;
    int targetHeight = 0;
    qint64 storedSize = 0; // the bytes the picture takes in the file now
    // Bytes that go with the picture and not with a page drawn whole (its colour profile).
    qint64 attached = 0;
    // Whether the picture itself may be stored anew; else only its page may be drawn.
    bool eligible = false;
    // The page to draw whole as another candidate, or -1.
    int page = -1;
};

struct Done
{
    size_t use = 0;
    QByteArray jpeg; // empty: keep the picture as it is
    int width = 0;
    int height = 0;
    // The JPEG is the whole page, not the picture.
    bool wholePage = false;
};

// Whether a picture may be stored as a JPEG of ours; fills in its size and kind.
bool storable(QPDFObjectHandle dict, Job &job)
{
    // Transparency, masks and remapped colours stay exactly as they are.
    if (dict.hasKey("/SMask") || dict.hasKey("/Mask") || dict.hasKey("/Decode") ||
        (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()))
        return false;
    QPDFObjectHandle bits = dict.getKey("/BitsPerComponent");
    QPDFObjectHandle width = dict.getKey("/Width");
    QPDFObjectHandle height = dict.getKey("/Height");
    if (!bits.isInteger() || bits.getIntValue() != 8 || !width.isInteger() || !height.isInteger())
        return false;
    job.width = int(width.getIntValue());
    job.height = int(height.getIntValue());
    job.components = jpegComponents(dict.getKey("/ColorSpace"));
    if (job.components == 0 || job.width < 1 || job.height < 1 || job.width > 30000 || job.height > 30000)
        return false;
    // A JPEG, perhaps wrapped in lossless filters, or samples under lossless filters only.
    std::vector<std::string> filters = filtersOf(dict);
    job.isJpeg = !filters.empty() && filters.back() == "/DCTDecode";
    if (job.isJpeg)
        filters.pop_back();
    static const std::set<std::string> lossless{"/FlateDecode", "/LZWDecode", "/ASCII85Decode",
                                                "/ASCIIHexDecode", "/RunLengthDecode"};
    for (const std::string &filter : filters) {
        if (!lossless.contains(filter))
            return false;
    }
    return true;
}

// The JPEG file inside a picture whose last filter is DCTDecode: the lossless filters before it
// undone by a scratch stream that has only those.
QByteArray jpegInside(QPDF &pdf, QPDFObjectHandle image, const std::shared_ptr<Buffer> &raw)
{
    QPDFObjectHandle filter = image.getDict().getKey("/Filter");
    if (filter.isName() || (filter.isArray() && filter.getArrayNItems() == 1))
        return QByteArray(reinterpret_cast<const char *>(raw->getBuffer()), qsizetype(raw->getSize()));
    QPDFObjectHandle outer = QPDFObjectHandle::newArray();
    QPDFObjectHandle outerParms = QPDFObjectHandle::newArray();
    QPDFObjectHandle parms = image.getDict().getKey("/DecodeParms");
    for (int i = 0; i + 1 < filter.getArrayNItems(); ++i) {
        outer.appendItem(filter.getArrayItem(i));
        outerParms.appendItem(parms.isArray() && i < parms.getArrayNItems() ? parms.getArrayItem(i)
                                                                            : QPDFObjectHandle::newNull());
    }
    QPDFObjectHandle scratch = QPDFObjectHandle::newStream(
        &pdf, std::string(reinterpret_cast<const char *>(raw->getBuffer()), raw->getSize()));
    scratch.getDict().replaceKey("/Filter", outer);
    scratch.getDict().replaceKey("/DecodeParms", outerParms);
    const std::shared_ptr<Buffer> jpeg = scratch.getStreamData(qpdf_dl_generalized);
    return QByteArray(reinterpret_cast<const char *>(jpeg->getBuffer()), qsizetype(jpeg->getSize()));
}

std::optional<Job> prepare(QPDF &pdf, const ImageUse &use, size_t index, const Settings &settings)
{
    QPDFObjectHandle image = use.image;
    Job job;
    job.use = index;
    job.page = use.solePage;
    job.eligible = storable(image.getDict(), job);
    if (job.eligible) {
        const auto target = [&](double points, int pixels) {
            return std::clamp(int(std::ceil(points / 72.0 * settings.dotsPerInch)), 1, pixels);
        };
        job.targetWidth = target(use.width, job.width);
        job.targetHeight = target(use.height, job.height);
        // Some slack, so that a picture barely over the resolution is not drawn again for nothing.
        const bool tooFine = job.width > job.targetWidth * 1.1 || job.height > job.targetHeight * 1.1;
        if (!tooFine) {
            job.targetWidth = job.width;
            job.targetHeight = job.height;
        }
        // Lossless pictures at their resolution (drawings, screenshots) keep their sharp edges.
        job.eligible = tooFine || job.isJpeg;
        // A page drawn at more pixels than its picture has is never the smaller one.
        const double pagePixels =
            use.width / 72.0 * settings.dotsPerInch * use.height / 72.0 * settings.dotsPerInch;
        if (pagePixels > 1.05 * job.width * job.height)
            job.page = -1;
    }
    if (!job.eligible && job.page < 0)
        return std::nullopt;
    try {
        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        job.storedSize = qint64(raw->getSize());
        QPDFObjectHandle colorSpace = image.getDict().getKey("/ColorSpace");
        if (job.page >= 0 && colorSpace.isArray() && colorSpace.getArrayNItems() == 2 &&
            colorSpace.getArrayItem(1).isStream())
            job.attached = qint64(colorSpace.getArrayItem(1).getRawStreamData()->getSize());
        if (job.eligible && job.isJpeg) {
            job.data = jpegInside(pdf, image, raw);
            // A JPEG kept at its size and already stored at this quality or below would only
            // lose more for no gain: not worth decoding.
            const int quality = Jpeg::quality(job.data);
            if (job.targetWidth == job.width && job.targetHeight == job.height && quality >= 0 &&
                quality <= settings.jpegQuality + 5)
                job.eligible = false;
        } else if (job.eligible) {
            const std::shared_ptr<Buffer> data = image.getStreamData(qpdf_dl_generalized);
            job.data =
                QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
        }
    } catch (const std::exception &) {
        job.eligible = false;
    }
    if (job.eligible && !job.isJpeg && job.data.size() < qsizetype(job.width) * job.height * job.components)
        job.eligible = false;
    if (!job.eligible && (job.page < 0 || job.storedSize < 1))
        return std::nullopt;
    return job;
}

// The picture scaled and stored as JPEG; empty when it cannot be read, or when it is black and
// white only (a scanned text page, which JPEG would blur).
QByteArray pictureJpeg(const Job &job, int quality)
{
    QImage picture;
    if (job.isJpeg) {
        picture.loadFromData(job.data, "JPEG");
        if (picture.isNull() || picture.width() != job.width || picture.height() != job.height)
            return {};
    } else {
        picture = QImage(job.width, job.height,
                         job.components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        const qsizetype row = qsizetype(job.width) * job.components;
        for (int y = 0; y < job.height; ++y)
            std::memcpy(picture.scanLine(y), job.data.constData() + y * row, size_t(row));
        if (job.components == 1) {
            bool bilevel = true;
            for (qsizetype i = 0; bilevel && i < job.data.size(); ++i)
                bilevel = quint8(job.data[i]) == 0 || quint8(job.data[i]) == 255;
            if (bilevel)
                return {};
        }
    }
    if (job.targetWidth != job.width || job.targetHeight != job.height)
        picture = picture.scaled(job.targetWidth, job.targetHeight, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    return Jpeg::encode(
        picture.convertToFormat(job.components == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888),
        quality);
}

// The smallest of: the picture as it is stored, the picture stored anew, and (for a page that is
// this picture alone) the whole page drawn as one JPEG. `document` draws pages; may be null.
Done encode(const Job &job, const Settings &settings, const PdfDocument *document)
{
    Done done{job.use, {}, job.targetWidth, job.targetHeight, false};
    // The whole page is drawn beside the picture's own work: a one-page scan uses both cores.
    std::future<QByteArray> page;
    if (job.page >= 0 && document)
        page = std::async(std::launch::async, [&] {
            return renderPageJpeg(*document, job.page, settings.dotsPerInch / 72.0, settings.jpegQuality,
                                  true);
        });
    // A JPEG stored again at its own size is worth another loss only for a clear gain.
    const bool sameSize = job.isJpeg && job.targetWidth == job.width && job.targetHeight == job.height;
    double best = double(job.storedSize) * (sameSize ? 0.9 : 1.0) + double(job.attached);
    if (job.eligible) {
        QByteArray jpeg = pictureJpeg(job, settings.jpegQuality);
        if (!jpeg.isEmpty() && double(jpeg.size() + job.attached) < best) {
            best = double(jpeg.size() + job.attached);
            done.jpeg = std::move(jpeg);
        }
    }
    if (page.valid()) {
        QByteArray whole = page.get();
        const QSize size = [&] {
            QBuffer buffer(&whole);
            buffer.open(QIODevice::ReadOnly);
            return QImageReader(&buffer, "jpeg").size(); // from the header alone
        }();
        if (!whole.isEmpty() && double(whole.size()) < best && !size.isEmpty())
            done = {job.use, std::move(whole), size.width(), size.height(), true};
    }
    return done;
}

// Puts the JPEG of the whole visible page in place of the page's content, as the raster route
// draws it: the picture over the visible part, nothing else.
void drawWholePage(QPDF &pdf, QPDFPageObjectHelper &page, const Done &done)
{
    const QPDFObjectHandle::Rectangle media = page.getMediaBox().getArrayAsRectangle();
    const QPDFObjectHandle::Rectangle crop = page.getCropBox().getArrayAsRectangle();
    const double left = std::max(std::min(media.llx, media.urx), std::min(crop.llx, crop.urx));
    const double bottom = std::max(std::min(media.lly, media.ury), std::min(crop.lly, crop.ury));
    const double right = std::min(std::max(media.llx, media.urx), std::max(crop.llx, crop.urx));
    const double top = std::min(std::max(media.lly, media.ury), std::max(crop.lly, crop.ury));
    if (right <= left || top <= bottom)
        return;
    QPDFObjectHandle image = pdf.newStream(done.jpeg.toStdString());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(done.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(done.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    const QByteArray content =
        "q " + QByteArray::number(right - left, 'f', 4) + " 0 0 " + QByteArray::number(top - bottom, 'f', 4) +
        ' ' + QByteArray::number(left, 'f', 4) + ' ' + QByteArray::number(bottom, 'f', 4) + " cm /Im0 Do Q";
    QPDFObjectHandle pageObject = page.getObjectHandle();
    pageObject.replaceKey("/Resources", resources);
    pageObject.replaceKey("/Contents", pdf.newStream(content.toStdString()));
}

// Stores the pictures anew on worker threads, a bounded number taken out of the document at a
// time; this thread alone touches the document.
void shrinkImages(QPDF &pdf, std::vector<QPDFPageObjectHelper> &pages, std::vector<ImageUse> &uses,
                  const QString &path, const Settings &settings,
                  const std::function<void(int, int)> &pageDone)
{
    const int pageCount = int(pages.size());
    std::vector<int> open(size_t(pageCount), 0);
    for (const ImageUse &use : uses)
        ++open[size_t(use.firstPage)];
    int reported = 0;
    const auto report = [&] {
        while (reported < pageCount && open[size_t(reported)] == 0) {
            ++reported;
            if (pageDone)
                pageDone(reported, pageCount);
        }
    };
    const auto finish = [&](size_t use) {
        --open[size_t(uses[use].firstPage)];
        report();
    };
    const auto apply = [&](const Done &done) {
        try {
            if (done.wholePage) {
                drawWholePage(pdf, pages[size_t(uses[done.use].solePage)], done);
            } else if (!done.jpeg.isEmpty()) {
                QPDFObjectHandle image = uses[done.use].image;
                image.replaceStreamData(done.jpeg.toStdString(), QPDFObjectHandle::newName("/DCTDecode"),
                                        QPDFObjectHandle::newNull());
                QPDFObjectHandle dict = image.getDict();
                dict.replaceKey("/Width", QPDFObjectHandle::newInteger(done.width));
                dict.replaceKey("/Height", QPDFObjectHandle::newInteger(done.height));
                dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
                dict.removeKey("/DecodeParms");
            }
        } catch (const std::exception &) {
        }
        finish(done.use);
    };
    report();

    // Pages are drawn from a document of the worker's own, opened when first needed.
    struct Drawing
    {
        std::unique_ptr<PdfDocument> document;
        bool opened = false;
    };
    Parallel::Steps<Job, Done, Drawing> steps;
    steps.produce = [&](int index) {
        std::optional<Job> job = prepare(pdf, uses[size_t(index)], size_t(index), settings);
        if (!job)
            finish(size_t(index));
        return job;
    };
    steps.work = [&](Drawing &drawing, Job &job) {
        if (job.page >= 0 && !drawing.opened) {
            drawing.document = PdfDocument::open(path);
            drawing.opened = true;
        }
        return encode(job, settings, drawing.document.get());
    };
    steps.deliver = [&](int, Done &done) {
        apply(done);
        return true;
    };
    Parallel::run(int(uses.size()), Parallel::threadsFor(int(uses.size())), steps);
}

} // namespace

QByteArray renderPageJpeg(const PdfDocument &document, int index, double scale, int quality, bool optimize)
{
    const std::optional<QRectF> media = document.mediaBox(index);
    if (!media)
        return {};
    const QRectF visible = document.cropBox(index).value_or(*media).intersected(*media);
    const QSize pixels(int(visible.width() * scale), int(visible.height() * scale));
    if (pixels.isEmpty())
        return {};
    const QImage image = document.render(index, scale, true);
    if (image.isNull() || image.width() < pixels.width() || image.height() < pixels.height())
        return {};
    // The renderer rounds up; the page's pixels are its size truncated. A view of the same
    // memory avoids a second full-page bitmap (35 MB for A4 at 300 dpi).
    const QImage exact(image.constBits(), pixels.width(), pixels.height(), image.bytesPerLine(),
                       image.format());
    return Jpeg::encode(exact, quality, optimize);
}

// The qpdf side of a document the caller opened.
struct Access
{
    static QPDF &qpdf(const PdfDocument &document) { return *document.m_qpdf; }
};

Inspection inspect(const PdfDocument &document)
{
    Inspection inspection;
    QPDF &pdf = Access::qpdf(document);
    try {
        inspection.encrypted = pdf.isEncrypted();
    } catch (const std::exception &) {
    }
    return inspection;
}

Outcome compact(PdfDocument &document, const QString &output, const Settings &settings,
                const std::function<void(int, int)> &pageDone)
{
    Outcome outcome;
    QPDF &pdf = Access::qpdf(document);
    const QString input = document.path();
    // Rewriting would drop the protection the author chose.
    if (pdf.isEncrypted()) {
        outcome.encrypted = true;
        return outcome;
    }
    try {
        storeIdenticalStreamsOnce(pdf);
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        std::vector<ImageUse> uses = findImages(pages);
        shrinkImages(pdf, pages, uses, input, settings, pageDone);
        try {
            // Reading every page's content costs more than it saves unless pages share resources.
            if (pagesShareResources(pages))
                QPDFPageDocumentHelper(pdf).removeUnreferencedResources();
        } catch (const std::exception &) {
        }
    } catch (const std::exception &) {
        return outcome;
    }
    // The smallest output is what compression is for.
    constexpr int strongestDeflate = 9;
    outcome.written = writeQpdfTo(
        pdf, output,
        [](QPDFWriter &writer) {
            writer.setObjectStreamMode(qpdf_o_generate);
            writer.setCompressStreams(true);
            writer.setDecodeLevel(qpdf_dl_generalized);
            writer.setRecompressFlate(true);
        },
        strongestDeflate);
    return outcome;
}

} // namespace PdfCompactor
