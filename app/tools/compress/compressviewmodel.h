#pragma once

#include "batchviewmodel.h"
#include "compressservice.h"

#include <QVariantList>

#include <functional>

// State of the compress screen. Files are compressed one after another on a worker thread.
class CompressViewModel : public BatchViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ToolFactory")
    Q_PROPERTY(
        int compressionLevel READ compressionLevelIndex WRITE setCompressionLevelIndex NOTIFY optionsChanged)
    Q_PROPERTY(QStringList levelNames READ levelNames CONSTANT)
    Q_PROPERTY(QVariantList fileInfoRows READ fileInfoRows NOTIFY resultChanged)
    // Every page drawn into a JPEG picture instead of keeping the text ("Zamień strony na obrazy").
    Q_PROPERTY(bool rasterize READ rasterize WRITE setRasterize NOTIFY optionsChanged)
    // The run wrote nothing because every file was already as small as it gets: neither a
    // success nor an error.
    Q_PROPERTY(bool resultIsNotice READ resultIsNotice NOTIFY resultChanged)

public:
    using FileResult = CompressService::FileResult;
    // One file's compression (CompressService::compressFile); blocking, on a worker thread.
    using CompressFunction = std::function<FileResult(const QString &, const QString &, CompressionLevel,
                                                      CompressionMethod, Signatures::SignedInput)>;

    // With CompressService's compression.
    explicit CompressViewModel(QObject *parent = nullptr);
    CompressViewModel(CompressFunction compress, QObject *parent);

    CompressionLevel compressionLevel() const { return m_level; }
    void setCompressionLevel(CompressionLevel level);
    int compressionLevelIndex() const { return int(m_level); }
    void setCompressionLevelIndex(int index);
    static QStringList levelNames() { return CompressService::levelNames(); }
    bool rasterize() const { return m_rasterize; }
    void setRasterize(bool rasterize);
    bool resultIsNotice() const { return m_resultIsNotice; }
    QList<CompressFileInfo> fileInfos() const { return m_fileInfos; }
    // The rows as the screen shows them: name, sizes, saving or error.
    QVariantList fileInfoRows() const;

    Q_INVOKABLE void compress();

signals:
    void optionsChanged();

protected:
    void clearResult() override;

private:
    CompressFunction m_compress;
    CompressionLevel m_level = CompressionLevel::medium;
    bool m_rasterize = false;
    bool m_resultIsNotice = false;
    QList<CompressFileInfo> m_fileInfos;
};
