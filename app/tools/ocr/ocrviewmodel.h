#pragma once

#include "azuredocumentservice.h"
#include "batchviewmodel.h"
#include "ocrservice.h"

#include <functional>
#include <memory>

// State of the OCR screen: local recognition, or the cloud layout analysis when the user keeps
// the formatting and the cloud is configured. A run goes on a worker thread; a screen closed
// during a cloud run cancels it, so no further file is sent.
class OCRViewModel : public BatchViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ToolFactory")
    Q_PROPERTY(
        bool preserveFormatting READ preserveFormatting WRITE setPreserveFormatting NOTIFY optionsChanged)
    Q_PROPERTY(bool cloudConfigured READ cloudConfigured NOTIFY cloudConfiguredChanged)
    // A PDF with a layer of the recognised words instead of a Word document; remembered. Made on
    // this machine: the cloud analysis writes Word documents only.
    Q_PROPERTY(bool searchablePdf READ searchablePdf WRITE setSearchablePdf NOTIFY optionsChanged)
    // The pages of the file being read, while the engine here runs: (0, 0) otherwise.
    Q_PROPERTY(int pageDone READ pageDone NOTIFY pageProgressChanged)
    Q_PROPERTY(int pageTotal READ pageTotal NOTIFY pageProgressChanged)

public:
    // One outcome per file, in input order.
    struct Outcome
    {
        bool success = false;
        std::optional<QString> output;
        std::optional<QString> error;
        // About a written output: a signature it does not keep, a detached one that does not cover it.
        QStringList notes = {};
    };
    using Progress = BatchViewModel::Progress;
    // The two engines; blocking, on a worker thread. `outdir` nothing: beside each input.
    struct Engines
    {
        std::function<QList<Outcome>(const QStringList &files, const std::optional<QString> &outdir,
                                     const Progress &progress, OCRService::Output output,
                                     const Progress &pageProgress, Signatures::SignedInput signedInput)>
            local;
        std::function<QList<Outcome>(const QStringList &files, const std::optional<QString> &outdir,
                                     const Progress &progress, const AzureDocumentService::Cancel *cancel)>
            cloud;
    };

    // With Tesseract here and the cloud client.
    explicit OCRViewModel(QObject *parent = nullptr);
    OCRViewModel(Engines engines, QObject *parent);
    ~OCRViewModel() override;

    bool preserveFormatting() const { return m_preserveFormatting; }
    void setPreserveFormatting(bool preserve);
    bool cloudConfigured() const { return AzureDocumentService::isConfigured(); }
    bool searchablePdf() const { return m_searchablePdf; }
    void setSearchablePdf(bool pdf);
    int pageDone() const { return m_pageDone; }
    int pageTotal() const { return m_pageTotal; }
    // Which engine the last run used: true for the cloud.
    bool lastRunUsedCloud() const { return m_lastRunUsedCloud; }

    Q_INVOKABLE void recognize();
    // The cloud configuration may change in the settings while the screen is open.
    Q_INVOKABLE void refreshCloud();

signals:
    void optionsChanged();
    void cloudConfiguredChanged();
    void pageProgressChanged();

private:
    void processResults(const QList<Outcome> &outcomes, const QStringList &inputs);
    void setPageProgress(int done, int total);

    Engines m_engines;
    bool m_preserveFormatting = true;
    bool m_searchablePdf = false;
    int m_pageDone = 0;
    int m_pageTotal = 0;
    bool m_lastRunUsedCloud = false;
    std::shared_ptr<AzureDocumentService::Cancel> m_cancel;
};
