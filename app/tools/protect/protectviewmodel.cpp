#include "protectviewmodel.h"
#include "outputfolder.h"

#include "encryptedzip.h"
#include "filetypes.h"
#include "keychainhelper.h"
#include "naming.h"
#include "panelhelper.h"
#include "pdfdocument.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

ProtectViewModel::EncryptFunction &encryptFunction()
{
    static ProtectViewModel::EncryptFunction encrypt;
    return encrypt;
}

} // namespace

void ProtectViewModel::setEncryptFunction(EncryptFunction encrypt)
{
    encryptFunction() = std::move(encrypt);
}

ProtectViewModel::ProtectViewModel(QObject *parent) : QObject(parent)
{
    for (auto signal : {&ProtectViewModel::filesChanged, &ProtectViewModel::passwordChanged,
                        &ProtectViewModel::isProcessingChanged, &ProtectViewModel::optionsChanged})
        connect(this, signal, this, &ProtectViewModel::stateChanged);
    m_hasDefaultPassword = !KeychainHelper::load(QString::fromLatin1(KeychainHelper::defaultPasswordKey))
                                .value_or(QString())
                                .isEmpty();
}

void ProtectViewModel::setFiles(const QList<QUrl> &files)
{
    if (files == m_files)
        return;
    m_files = files;
    emit filesChanged();
    if (m_files.isEmpty() && !m_isProcessing) {
        m_lastOutputURLs.clear();
        setResult(std::nullopt, false);
    }
}

void ProtectViewModel::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit passwordChanged();
}

void ProtectViewModel::setPasswordConfirm(const QString &password)
{
    if (password == m_passwordConfirm)
        return;
    m_passwordConfirm = password;
    emit passwordChanged();
}

void ProtectViewModel::setForceZip(bool force)
{
    if (force == m_forceZip)
        return;
    m_forceZip = force;
    emit optionsChanged();
}

bool ProtectViewModel::canProcess() const
{
    return !m_files.isEmpty() && !m_password.isEmpty() && m_password == m_passwordConfirm && !m_isProcessing;
}

bool ProtectViewModel::allFilesArePdf() const
{
    return std::all_of(m_files.begin(), m_files.end(),
                       [](const QUrl &url) { return lowerExtension(url) == u"pdf"; });
}

void ProtectViewModel::addFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files = m_files;
    if (m_resultMessage) {
        files.clear();
        m_lastOutputURLs.clear();
        setResult(std::nullopt, false);
    }
    for (const QUrl &url : urls) {
        if (!files.contains(url))
            files.append(url);
    }
    setFiles(files);
}

void ProtectViewModel::chooseOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (folder.isEmpty())
        return;
    m_outputDir = folder;
    emit optionsChanged();
}

void ProtectViewModel::useDefaultPassword()
{
    const QString stored =
        KeychainHelper::load(QString::fromLatin1(KeychainHelper::defaultPasswordKey)).value_or(QString());
    if (stored.isEmpty())
        return;
    m_password = stored;
    m_passwordConfirm = stored;
    emit passwordChanged();
}

void ProtectViewModel::dismissResult()
{
    m_lastOutputURLs.clear();
    setResult(std::nullopt, false);
    m_password.clear();
    m_passwordConfirm.clear();
    emit passwordChanged();
    setFiles({});
}

QString ProtectViewModel::resolveOutputDir() const
{
    return OutputFolder::resolve(m_useCustomOutputDir, m_outputDir, m_files.value(0));
}

void ProtectViewModel::protect()
{
    if (!canProcess())
        return;
    m_isProcessing = true;
    emit isProcessingChanged();
    m_lastOutputURLs.clear();
    setResult(std::nullopt, false);
    m_progressDone = 0;
    m_progressTotal = int(m_files.size());
    emit progressChanged();

    const QString folder = resolveOutputDir();
    if (willUsePDFEncryption()) {
        encryptNext(0, folder, m_password, std::nullopt, 0);
        return;
    }
    QStringList paths;
    for (const QUrl &url : std::as_const(m_files))
        paths.append(url.toLocalFile());
    auto *watcher = new QFutureWatcher<Record>(this);
    connect(watcher, &QFutureWatcher<Record>::finished, this, [this, watcher] {
        const Record record = watcher->result();
        watcher->deleteLater();
        m_progressDone = m_progressTotal;
        emit progressChanged();
        if (record.success && record.output) {
            m_lastOutputURLs = {QUrl::fromLocalFile(*record.output)};
            finish(u"Utworzono zaszyfrowane archiwum: " + QFileInfo(*record.output).fileName(), false);
        } else {
            finish(record.error.value_or(u"Tworzenie archiwum nie powiodło się"_qs), true);
        }
    });
    watcher->setFuture(QtConcurrent::run(
        [paths, folder, password = m_password] { return createEncryptedZip(paths, folder, password); }));
}

void ProtectViewModel::encryptNext(int index, const QString &folder, const QString &password,
                                   std::optional<QString> lastError, int successes)
{
    if (index >= m_files.size()) {
        if (successes == m_files.size())
            finish(u"Zabezpieczono " + QString::number(m_files.size()) + u" plik(ów) PDF", false);
        else
            finish(lastError.value_or(u"Szyfrowanie nie powiodło się"_qs), true);
        return;
    }
    auto *watcher = new QFutureWatcher<Record>(this);
    connect(watcher, &QFutureWatcher<Record>::finished, this, [=, this]() mutable {
        const Record record = watcher->result();
        watcher->deleteLater();
        if (record.success && record.output) {
            m_lastOutputURLs.append(QUrl::fromLocalFile(*record.output));
            ++successes;
        } else {
            lastError = record.error;
        }
        m_progressDone = index + 1;
        emit progressChanged();
        encryptNext(index + 1, folder, password, lastError, successes);
    });
    const EncryptFunction encrypt = encryptFunction() ? encryptFunction() : EncryptFunction(&encryptPdf);
    watcher->setFuture(QtConcurrent::run([encrypt, path = m_files[index].toLocalFile(), folder, password] {
        return encrypt(path, folder, password);
    }));
}

void ProtectViewModel::finish(std::optional<QString> message, bool isError)
{
    setResult(std::move(message), isError);
    m_isProcessing = false;
    emit isProcessingChanged();
    emit finished();
}

void ProtectViewModel::setResult(std::optional<QString> message, bool isError)
{
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    emit resultChanged();
}

ProtectViewModel::Record ProtectViewModel::encryptPdf(const QString &path, const QString &folder,
                                                      const QString &password)
{
    const QString name = QFileInfo(path).fileName();
    const std::unique_ptr<PdfDocument> document = PdfDocument::open(path);
    if (!document)
        return {false, std::nullopt, u"Nie można otworzyć: " + name};
    const QString output =
        uniquePath(folder + u'/' + QFileInfo(path).completeBaseName() + u"_zabezpieczony.pdf");
    const QByteArray secret = password.toUtf8();
    if (!document->writeEncrypted(output, secret, secret))
        return {false, std::nullopt, u"Szyfrowanie nie powiodło się: " + name};
    return {true, output, std::nullopt};
}

ProtectViewModel::Record ProtectViewModel::createEncryptedZip(const QStringList &files, const QString &folder,
                                                              const QString &password)
{
    const QString base =
        files.size() == 1 ? QFileInfo(files.first()).completeBaseName() : u"zabezpieczone"_qs;
    const QString archive = uniquePath(folder + u'/' + base + u".zip");
    if (const std::optional<QString> error = writeEncryptedZip(files, archive, password.toUtf8()))
        return {false, std::nullopt, *error};
    return {true, archive, std::nullopt};
}
