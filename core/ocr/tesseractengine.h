#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One Tesseract engine ("pol+eng"), with Leptonica's preparation of each picture: grey, a mean
// over grainy scans, the skew found and turned back. Made when first used (about 125 ms). One
// thread at a time; separate engines may run on separate threads.
class TesseractEngine
{
public:
    TesseractEngine();
    ~TesseractEngine();
    TesseractEngine(const TesseractEngine &) = delete;
    TesseractEngine &operator=(const TesseractEngine &) = delete;

    // Loads the languages; false, with the reason, when Tesseract's data is missing.
    bool init(QString *error);
    // The page's lines in the order of the layout analysis, joined by LF. `dotsPerInch` outside
    // 70-2400 lets the engine estimate the resolution. Nothing, with the reason, on failure.
    std::optional<QString> recognize(const QImage &image, int dotsPerInch, QString *error);
    // Recognises the page and writes its words as an invisible text layer: a one-page PDF
    // "`base`.pdf" whose page is the picture's size at `dotsPerInch`. `degrees` gets the turn
    // that straightened the picture first (0 when none), for the layer to be turned back.
    bool recognizeLayer(const QImage &image, int dotsPerInch, const QString &base, float *degrees,
                        QString *error);

    // One column of text of varying sizes (the automatic layout split pages of aligned lines
    // into false columns).
    static constexpr int pageSegmentationMode = 4;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The engines of one batch: each worker takes one, gives it back, and the next file reuses it;
// and the page count of the file at hand. Thread-safe.
class EnginePool
{
public:
    using PageProgress = std::function<void(int done, int pages)>;
    explicit EnginePool(PageProgress pageDone = {}) : m_pageDone(std::move(pageDone)) {}

    std::unique_ptr<TesseractEngine> take();
    void give(std::unique_ptr<TesseractEngine> engine);

    // Pages of the file at hand: `pages` to go through, counted as each is finished (in any
    // order, on any worker) and reported in turn.
    void startFile(int pages);
    void pageFinished();

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<TesseractEngine>> m_free;
    PageProgress m_pageDone;
    int m_pages = 0;
    int m_pagesDone = 0;
};
