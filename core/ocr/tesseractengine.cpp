#include "tesseractengine.h"

#include <QFile>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/renderer.h>

#include <array>
#include <cmath>
#include <cstdlib>

namespace {

struct PixDeleter
{
    void operator()(Pix *pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// An 8-bit grey Leptonica image of `image`, on white where it is transparent.
PixPtr toGreyPix(const QImage &image)
{
    QImage grey = image;
    if (grey.hasAlphaChannel()) {
        const QImage premultiplied = grey.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage white(grey.size(), QImage::Format_RGB32);
        for (int y = 0; y < grey.height(); ++y) {
            // Premultiplied source over white.
            const auto *in = reinterpret_cast<const QRgb *>(premultiplied.constScanLine(y));
            auto *out = reinterpret_cast<QRgb *>(white.scanLine(y));
            for (int x = 0; x < grey.width(); ++x) {
                const int a = qAlpha(in[x]);
                out[x] = qRgb(qRed(in[x]) + 255 - a, qGreen(in[x]) + 255 - a, qBlue(in[x]) + 255 - a);
            }
        }
        grey = white;
    }
    grey = grey.convertToFormat(QImage::Format_Grayscale8);
    PixPtr pix(pixCreate(grey.width(), grey.height(), 8));
    if (!pix)
        return nullptr;
    l_uint32 *data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *in = grey.constScanLine(y);
        l_uint32 *line = data + y * wpl;
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, in[x]);
    }
    return pix;
}

// Whether neighbouring pixels of the page differ by more than a few grey levels as a rule: on a
// clean page most neighbours are equal paper, on a grainy one they differ everywhere.
bool isGrainy(Pix *grey)
{
    const int width = pixGetWidth(grey);
    const int height = pixGetHeight(grey);
    const l_uint32 *data = pixGetData(grey);
    const int wpl = pixGetWpl(grey);
    std::array<qint64, 256> histogram{};
    qint64 count = 0;
    for (int y = 0; y < height; y += 4) {
        const l_uint32 *line = data + y * wpl;
        for (int x = 0; x + 1 < width; x += 2) {
            ++histogram[size_t(std::abs(int(GET_DATA_BYTE(line, x)) - int(GET_DATA_BYTE(line, x + 1))))];
            ++count;
        }
    }
    qint64 seen = 0;
    for (int difference = 0; difference < 256; ++difference) {
        seen += histogram[size_t(difference)];
        if (seen * 2 >= count)
            return difference > 4;
    }
    return false;
}

// Scans come slightly turned, and Tesseract then drops whole blocks of text. Finds the skew on
// a black and white copy and turns the page back, filling the corners with the paper's own grey
// (black or white corners would pull the engine's threshold off the paper). Nothing when the page
// is straight or no skew can be told.
PixPtr deskewed(Pix *grey, float *degrees = nullptr)
{
    l_uint32 paper = 255;
    // The median grey of a page of text is its paper.
    if (pixGetRankValue(grey, 4, 0.5f, &paper) != 0)
        paper = 255;
    const PixPtr binary(pixConvertTo1(grey, std::max(40, int(paper) * 3 / 4)));
    l_float32 angle = 0;
    l_float32 confidence = 0;
    if (!binary || pixFindSkew(binary.get(), &angle, &confidence) != 0)
        return nullptr;
    if (confidence < 3.0f || std::abs(angle) < 0.1f)
        return nullptr;
    PixPtr turned(pixRotateAMGray(grey, angle * float(M_PI) / 180.0f, l_uint8(paper)));
    if (turned && degrees)
        *degrees = angle;
    return turned;
}

} // namespace

struct TesseractEngine::Private
{
    bool init(QString *error)
    {
        if (m_ready)
            return true;
        // Its diagnostics ("Estimating resolution ...") are not for the user's terminal.
        m_api.SetVariable("debug_file", "/dev/null");
        if (m_api.Init(nullptr, "pol+eng", tesseract::OEM_DEFAULT) != 0) {
            if (error)
                *error = u"nie można wczytać danych języków pol+eng programu Tesseract"_qs;
            return false;
        }
        m_api.SetVariable("debug_file", "/dev/null");
        m_api.SetPageSegMode(tesseract::PageSegMode(TesseractEngine::pageSegmentationMode));
        m_ready = true;
        return true;
    }

    std::optional<QString> recognize(const QImage &image, int dotsPerInch, QString *error)
    {
        if (!read(image, dotsPerInch, nullptr, error))
            return std::nullopt;
        QStringList lines;
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text)
                    continue;
                QString line = QString::fromUtf8(text.get());
                while (line.endsWith(u'\n'))
                    line.chop(1);
                if (!line.trimmed().isEmpty())
                    lines.append(line);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        m_api.Clear();
        return lines.join(u'\n');
    }

    // Recognises the page and writes its words as an invisible text layer: a one-page PDF
    // "`base`.pdf" whose page is the picture's size at `dotsPerInch`. `degrees` gets the turn
    // that straightened the picture first (0 when none), for the layer to be turned back.
    bool recognizeLayer(const QImage &image, int dotsPerInch, const QString &base, float *degrees,
                        QString *error)
    {
        *degrees = 0;
        if (!read(image, dotsPerInch, degrees, error))
            return false;
        tesseract::TessPDFRenderer renderer(QFile::encodeName(base).constData(), m_api.GetDatapath(), true);
        const bool written = renderer.happy() && renderer.BeginDocument("") && renderer.AddImage(&m_api) &&
                             renderer.EndDocument();
        m_api.Clear();
        if (!written && error)
            *error = u"nie można zapisać warstwy tekstu"_qs;
        return written;
    }

    ~Private() { m_api.End(); }

    // Prepares the picture as for every route (grain, skew) and runs the recognition; the
    // results stay in the engine until Clear().
    bool read(const QImage &image, int dotsPerInch, float *degrees, QString *error)
    {
        if (!init(error))
            return false;
        PixPtr pix = toGreyPix(image);
        if (!pix) {
            if (error)
                *error = u"brak pamięci na obraz strony"_qs;
            return false;
        }
        // Grain of the paper and the scanner splits the ink into specks when the page is made
        // black and white; a 3 x 3 mean takes most of it away. Clean pages and small pictures
        // are left alone: the mean softens their letters a little.
        if (pixGetWidth(pix.get()) >= 1200 && pixGetHeight(pix.get()) >= 1200 && isGrainy(pix.get())) {
            if (PixPtr smooth{pixBlockconv(pix.get(), 1, 1)})
                pix = std::move(smooth);
        }
        PixPtr straight = deskewed(pix.get(), degrees);
        Pix *page = straight ? straight.get() : pix.get();
        m_api.SetImage(page);
        // A text layer's page size comes from the picture that was read (the engine owns a clone).
        if (degrees)
            m_api.SetInputImage(pixClone(page));
        if (dotsPerInch >= 70 && dotsPerInch <= 2400)
            m_api.SetSourceResolution(dotsPerInch);
        if (m_api.Recognize(nullptr) != 0) {
            if (error)
                *error = u"rozpoznawanie strony nie powiodło się"_qs;
            m_api.Clear();
            return false;
        }
        return true;
    }
    tesseract::TessBaseAPI m_api;
    bool m_ready = false;
};

TesseractEngine::TesseractEngine() : d(std::make_unique<Private>()) {}

TesseractEngine::~TesseractEngine() = default;

bool TesseractEngine::init(QString *error)
{
    return d->init(error);
}

std::optional<QString> TesseractEngine::recognize(const QImage &image, int dotsPerInch, QString *error)
{
    return d->recognize(image, dotsPerInch, error);
}

bool TesseractEngine::recognizeLayer(const QImage &image, int dotsPerInch, const QString &base,
                                     float *degrees, QString *error)
{
    return d->recognizeLayer(image, dotsPerInch, base, degrees, error);
}

std::unique_ptr<TesseractEngine> EnginePool::take()
{
    const std::lock_guard lock(m_mutex);
    if (m_free.empty())
        return std::make_unique<TesseractEngine>();
    std::unique_ptr<TesseractEngine> engine = std::move(m_free.back());
    m_free.pop_back();
    return engine;
}

void EnginePool::give(std::unique_ptr<TesseractEngine> engine)
{
    const std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(engine));
}

void EnginePool::startFile(int pages)
{
    const std::lock_guard lock(m_mutex);
    m_pagesDone = 0;
    m_pages = pages;
    if (m_pageDone && pages > 0)
        m_pageDone(0, pages);
}

void EnginePool::pageFinished()
{
    const std::lock_guard lock(m_mutex);
    ++m_pagesDone;
    if (m_pageDone)
        m_pageDone(m_pagesDone, m_pages);
}
