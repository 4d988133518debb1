/*
 * Runs the protect screen. The constructor forwards password, file and forceZip changes to the
 * canProcess and mode signals, and notes whether a default password is stored. protect picks the
 * route from willUsePDFEncryption. On the PDF route each file is encrypted on a worker thread,
 * after a possible signature question. On the other route all files go into one encrypted ZIP in a
 * single call. answerSignatureQuestion adds a useZip answer that switches to the archive route and
 * starts again.
 */
#include "protectviewmodel.h"

#include "batchsummary.h"
#include "keychainhelper.h"
#include "naming.h"
#include "plural.h"

#include <QFileInfo>

namespace {

// Reads the default password from KeychainHelper under its fixed key. Callers treat no value and
// an empty value alike.
std::optional<QString> storedDefaultPassword()
{
    return KeychainHelper::load(QString::fromLatin1(KeychainHelper::defaultPasswordKey));
}

} // namespace

ProtectViewModel::ProtectViewModel(QObject *parent)
    : ProtectViewModel(Services{&ProtectService::encryptPdf, &ProtectService::createEncryptedZip}, parent)
{}

ProtectViewModel::ProtectViewModel(Services services, QObject *parent)
    : BatchViewModel({}, parent), m_services(std::move(services))
{
    // Both password setters emit passwordChanged, so forwarding it makes canProcess get read again
    // after either field changes.
    connect(this, &ProtectViewModel::passwordChanged, this, &ProtectViewModel::canProcessChanged);
    watchSignatures(Signatures::Change::protect, [this] { protect(); });
    // The route depends on the file types and on forceZip, so a change to either announces
    // willUsePDFEncryption again.
    connect(this, &ProtectViewModel::filesChanged, this, &ProtectViewModel::modeChanged);
    connect(this, &ProtectViewModel::forceZipChanged, this, &ProtectViewModel::modeChanged);
    // Read only once. hasDefaultPassword is CONSTANT, while useDefaultPassword reads the store
    // afresh.
    m_hasDefaultPassword = !storedDefaultPassword().value_or(QString()).isEmpty();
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
    emit forceZipChanged();
}

// Adds to the base check a non-empty password equal to its confirmation. For example, "abc" with
// the confirmation "ab" cannot run.
bool ProtectViewModel::canProcess() const
{
    return BatchViewModel::canProcess() && !m_password.isEmpty() && m_password == m_passwordConfirm;
}

// An empty list gives true, because all_of over no elements is true.
bool ProtectViewModel::allFilesArePdf() const
{
    const QList<QUrl> list = files();
    return std::all_of(list.begin(), list.end(),
                       [](const QUrl &url) { return lowerExtension(url) == u"pdf"; });
}

// Both fields are set before the single passwordChanged, so passwordMismatch never sees one field
// updated and the other not.
void ProtectViewModel::useDefaultPassword()
{
    const QString stored = storedDefaultPassword().value_or(QString());
    if (stored.isEmpty())
        return;
    m_password = stored;
    m_passwordConfirm = stored;
    emit passwordChanged();
}

// Both password fields are emptied before the base dismissal clears the files and the outputs.
void ProtectViewModel::dismissResult()
{
    m_password.clear();
    m_passwordConfirm.clear();
    emit passwordChanged();
    BatchViewModel::dismissResult();
}

void ProtectViewModel::protect()
{
    if (!canProcess())
        return;
    // Only the PDF route asks about signatures; the ZIP route packs the files as they are.
    if (willUsePDFEncryption() && askAboutSignatures())
        return;
    beginRun(int(files().size()));
    if (willUsePDFEncryption())
        encryptPDFs();
    else
        createEncryptedZip();
}

void ProtectViewModel::encryptPDFs()
{
    struct Summary
    {
        QList<QUrl> outputs;
        int successes = 0;
        std::optional<QString> lastError;
        QStringList failures;
        QStringList notes;
    };
    // Password, paths and folder are copied into the worker, so editing the fields does not change
    // a batch that is running.
    runInBackground<Summary>(
        [encrypt = m_services.encryptPdf, paths = filePaths(), folder = resolveOutputDir(),
         password = m_password, signedInput = signedInput()](const Progress &progress) {
            Summary summary;
            int done = 0;
            for (const QString &path : paths) {
                const Record record = encrypt(path, folder, password, signedInput);
                if (record.success && record.output) {
                    summary.outputs.append(QUrl::fromLocalFile(*record.output));
                    summary.notes += record.notes;
                    ++summary.successes;
                } else {
                    // A later failure replaces an earlier one.
                    summary.lastError = record.error;
                    summary.failures.append(failureLine(path, record.error));
                }
                // Progress counts files, so it advances after each file whether it succeeded or
                // failed.
                progress(++done, int(paths.size()));
            }
            return summary;
        },
        [this, total = int(files().size())](const Summary &summary) {
            // A full success lists each encrypted file's notes below the headline, one per line.
            if (summary.successes == total)
                endRun((QStringList{u"Zabezpieczono " + Plural::files(total) + u" PDF"} + summary.notes)
                           .join(u'\n'),
                       false, summary.outputs);
            else
                endRun(failedBatchHeadline(u"Zabezpieczono"_qs, summary.successes, total, summary.lastError,
                                           u"Szyfrowanie nie powiodło się"_qs, u" PDF"_qs),
                       true, summary.outputs, summary.failures);
        });
}

// Answers other than useZip go to the base handler. useZip is taken only while a question is open
// and no run is going: it drops the question, forces the ZIP route and calls protect again.
// willUsePDFEncryption is now false, so protect skips the question and builds the archive.
void ProtectViewModel::answerSignatureQuestion(int answer)
{
    if (SignatureAnswer(answer) != SignatureAnswer::useZip) {
        BatchViewModel::answerSignatureQuestion(answer);
        return;
    }
    if (signatureQuestion().isEmpty() || isProcessing())
        return;
    dropSignatureQuestion();
    setForceZip(true);
    protect();
}

// One call packs every file, so progress goes straight to complete once it returns. The banner
// names only the archive's file name.
void ProtectViewModel::createEncryptedZip()
{
    runInBackground<Record>(
        [zip = m_services.createEncryptedZip, paths = filePaths(), folder = resolveOutputDir(),
         password = m_password](const Progress &progress) {
            const Record record = zip(paths, folder, password);
            progress(int(paths.size()), int(paths.size()));
            return record;
        },
        [this](const Record &record) {
            if (record.success && record.output) {
                endRun(u"Utworzono zaszyfrowane archiwum: " + QFileInfo(*record.output).fileName(), false,
                       {QUrl::fromLocalFile(*record.output)});
            } else {
                // A failure without an error message falls back to the generic text and reports no
                // outputs.
                endRun(record.error.value_or(u"Tworzenie archiwum nie powiodło się"_qs), true, {});
            }
        });
}
