/*
 * Keeps a tool's input list and the state of one batch around it: setFiles() is where the list
 * changes, and addFiles(), removeFile() and dismissResult() go through it. After
 * watchSignatures(), each listed PDF is checked for signatures on a worker thread, with results
 * posted back to the main thread into m_signatures. Before a run, askAboutSignatures() decides
 * whether to pose a question, and answerSignatureQuestion() repeats the stored run with signatures
 * removed or signed files dropped. beginRun(), setProgress() and endRun() or refuse() frame a run;
 * setResult() emits resultChanged() only when something differs.
 */
#include "batchviewmodel.h"

#include "filenames.h"
#include "naming.h"
#include "outputfolder.h"
#include "panelhelper.h"

#include <QFileInfo>
#include <QPointer>

BatchViewModel::BatchViewModel(QStringList extensions, QObject *parent)
    : QObject(parent), m_extensions(std::move(extensions))
{
    // canProcessChanged follows both the list and the processing state, so views re-read it on
    // either change.
    connect(this, &BatchViewModel::filesChanged, this, &BatchViewModel::canProcessChanged);
    connect(this, &BatchViewModel::isProcessingChanged, this, &BatchViewModel::canProcessChanged);
}

void BatchViewModel::setFiles(const QList<QUrl> &files)
{
    // The list is frozen during a run, and an identical list changes nothing.
    if (m_isProcessing || files == m_files)
        return;
    m_files = files;
    // A question asked about the list as it was no longer fits it.
    dropSignatureQuestion();
    emit filesChanged();
    filesDidChange();
    // The user removed the last file: the old result goes with it.
    if (m_files.isEmpty() && (m_resultMessage || !m_lastOutputURLs.isEmpty()))
        clearResult();
}

QVariantMap BatchViewModel::signedFiles() const
{
    QVariantMap signedFiles;
    // Only listed files found signed appear, keyed by URL text; unchecked and unsigned files are
    // left out.
    for (const QUrl &url : m_files) {
        const auto found = m_signatures.constFind(url);
        if (found != m_signatures.constEnd() && !found->isEmpty())
            signedFiles.insert(url.toString(), Signatures::signersText(*found));
    }
    return signedFiles;
}

void BatchViewModel::watchSignatures(Signatures::Change change, std::function<void()> run, int filesNeeded)
{
    m_signatureChange = change;
    m_run = std::move(run);
    m_filesNeeded = filesNeeded;
    // From here on each change to the list starts checks for newly listed PDFs.
    connect(this, &BatchViewModel::filesChanged, this, &BatchViewModel::checkSignatures);
    checkSignatures();
}

void BatchViewModel::checkSignatures()
{
    // A file taken off the list is read again when it comes back: it may have been signed since.
    for (auto it = m_signatures.begin(); it != m_signatures.end();) {
        if (m_files.contains(it.key()))
            ++it;
        else
            it = m_signatures.erase(it);
    }
    emit signedFilesChanged();
    // The view model may be destroyed while a check runs; the queued lambda then finds the pointer
    // null and returns.
    const QPointer<BatchViewModel> self(this);
    for (const QUrl &url : std::as_const(m_files)) {
        // Skipped: files already known, already being checked, or not PDFs.
        if (m_signatures.contains(url) || m_checking.contains(url) || lowerExtension(url) != u"pdf")
            continue;
        m_checking.append(url);
        (void)QtConcurrent::run([self, url] {
            const QList<Signatures::Signature> found = Signatures::of(url.toLocalFile());
            // The result is applied on the main thread, and kept only if the file is still listed
            // by then.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, url, found] {
                    if (!self)
                        return;
                    self->m_checking.removeAll(url);
                    if (self->m_files.contains(url)) {
                        self->m_signatures.insert(url, found);
                        emit self->signedFilesChanged();
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

QList<QUrl> BatchViewModel::signedAmong(const QList<QUrl> &files) const
{
    QList<QUrl> found;
    for (const QUrl &url : files) {
        if (!m_signatures.value(url).isEmpty())
            found.append(url);
    }
    return found;
}

bool BatchViewModel::askAboutSignatures()
{
    // Each run starts at refuse; true means a question is now shown and the run must wait for the
    // answer.
    m_signedInput = Signatures::SignedInput::refuse;
    if (!m_signatureChange)
        return false;
    // The run started by the "remove signatures" answer sees the flag once, clears it and goes on
    // without asking again.
    if (m_removeSignaturesAnswered) {
        m_removeSignaturesAnswered = false;
        m_signedInput = Signatures::SignedInput::removeSignatures;
        return false;
    }
    // A file still being looked at (the run was started at once) is looked at now.
    for (const QUrl &url : std::as_const(m_files)) {
        // Checked synchronously on the main thread, so the decision below covers every listed PDF.
        if (!m_signatures.contains(url) && lowerExtension(url) == u"pdf")
            m_signatures.insert(url, Signatures::of(url.toLocalFile()));
    }
    const QList<QUrl> signedFiles = signedAmong(m_files);
    if (signedFiles.isEmpty())
        return false;
    QStringList lines;
    for (const QUrl &url : signedFiles)
        lines.append(Signatures::refusal(url.toLocalFile(), m_signatures.value(url), *m_signatureChange));
    m_signatureQuestion = lines.join(u'\n');
    // Skipping is offered only if enough unsigned files remain: 3 files with 1 signed and 2 needed
    // gives 3 - 1 = 2, offered; with 2 signed, 1 < 2, not offered.
    m_canSkipSignedFiles = m_files.size() - signedFiles.size() >= m_filesNeeded;
    emit signedFilesChanged();
    emit signatureQuestionChanged();
    return true;
}

void BatchViewModel::dropSignatureQuestion()
{
    if (m_signatureQuestion.isEmpty())
        return;
    m_signatureQuestion.clear();
    m_canSkipSignedFiles = false;
    emit signatureQuestionChanged();
}

void BatchViewModel::answerSignatureQuestion(int answer)
{
    if (m_signatureQuestion.isEmpty() || m_isProcessing)
        return;
    dropSignatureQuestion();
    switch (SignatureAnswer(answer)) {
    case SignatureAnswer::removeSignatures:
        m_removeSignaturesAnswered = true;
        if (m_run)
            m_run();
        // Cleared again in case the run returned before askAboutSignatures() consumed the flag.
        m_removeSignaturesAnswered = false;
        break;
    case SignatureAnswer::skipSignedFiles: {
        QList<QUrl> kept = m_files;
        for (const QUrl &url : signedAmong(m_files))
            kept.removeAll(url);
        // Too few files would remain, so nothing is changed or run.
        if (kept.size() < m_filesNeeded)
            return;
        // The list is cut before the run, so the run's own askAboutSignatures() finds no signed
        // file.
        setFiles(kept);
        if (m_run)
            m_run();
        break;
    }
    case SignatureAnswer::cancel:
    // Both only drop the question here.
    case SignatureAnswer::useZip:
        break;
    }
}

void BatchViewModel::setUseCustomOutputDir(bool use)
{
    if (use == m_useCustomOutputDir)
        return;
    m_useCustomOutputDir = use;
    emit outputDirChanged();
}

void BatchViewModel::setOutputDir(const QUrl &folder)
{
    if (folder == m_outputDir)
        return;
    m_outputDir = folder;
    emit outputDirChanged();
}

bool BatchViewModel::accepts(const QUrl &url) const
{
    // An empty extension list accepts everything; otherwise the lower-cased extension must be
    // listed.
    return m_extensions.isEmpty() || m_extensions.contains(lowerExtension(url));
}

void BatchViewModel::addFiles(const QList<QUrl> &urls)
{
    if (m_isProcessing)
        return;
    QList<QUrl> files = m_files;
    // Files added after a finished batch start a new list instead of joining the old one.
    if (m_resultMessage) {
        files.clear();
        clearResult();
    }
    for (const QUrl &given : urls) {
        // A name that is not UTF-8 is listed as a link of ours that opens it (see FileNames).
        const QUrl url = FileNames::openableUrl(given);
        if (accepts(url) && !files.contains(url))
            files.append(url);
    }
    setFiles(files);
}

void BatchViewModel::removeFile(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    QList<QUrl> files = m_files;
    files.removeAt(index);
    setFiles(files);
}

void BatchViewModel::chooseOutputDir()
{
    const QUrl folder = PanelHelper::chooseDirectory();
    if (!folder.isEmpty())
        setOutputDir(folder);
}

void BatchViewModel::dismissResult()
{
    clearResult();
    setFiles({});
}

void BatchViewModel::clearResult()
{
    setResult(std::nullopt, false, {}, {});
}

QString BatchViewModel::resolveOutputDir() const
{
    // With an empty list value(0) gives an empty URL as the first file.
    return OutputFolder::resolve(m_useCustomOutputDir, m_outputDir, m_files.value(0));
}

std::optional<QString> BatchViewModel::chosenOrDefaultOutputDir() const
{
    return OutputFolder::chosenOrDefault(m_useCustomOutputDir, m_outputDir);
}

QStringList BatchViewModel::filePaths() const
{
    QStringList paths;
    for (const QUrl &url : m_files)
        paths.append(url.toLocalFile());
    return paths;
}

void BatchViewModel::beginRun(int total)
{
    m_isProcessing = true;
    emit isProcessingChanged();
    // The old banner goes as the run starts, before progress is reset to 0 of total.
    clearResult();
    setProgress(0, total);
}

QString BatchViewModel::failureLine(const QString &path, const std::optional<QString> &reason)
{
    const QString name = QFileInfo(path).fileName();
    const QString why = reason.value_or(u"Nieznany błąd"_qs);
    // For "/a/b.pdf": a reason already naming "b.pdf" stays as it is, "Brak miejsca" becomes
    // "b.pdf: Brak miejsca", and no reason gives "b.pdf: Nieznany błąd".
    return why.contains(name) ? why : name + u": " + why;
}

void BatchViewModel::endRun(const QString &message, bool isError, const QList<QUrl> &outputs,
                            const QStringList &failureLines)
{
    // The result is in place before the processing flag drops, so views that react to the flag
    // already see it.
    setResult(message, isError, outputs, failureLines);
    m_isProcessing = false;
    emit isProcessingChanged();
    emit finished();
}

void BatchViewModel::refuse(const QString &message)
{
    // No run was started, so the processing state is left as it is.
    setResult(message, true, {}, {});
    emit finished();
}

void BatchViewModel::setProgress(int done, int total)
{
    // An unchanged pair emits nothing.
    if (done == m_progressDone && total == m_progressTotal)
        return;
    m_progressDone = done;
    m_progressTotal = total;
    emit progressChanged();
}

void BatchViewModel::setResult(std::optional<QString> message, bool isError, const QList<QUrl> &outputs,
                               const QStringList &failureLines)
{
    if (message == m_resultMessage && isError == m_resultIsError && outputs == m_lastOutputURLs &&
        failureLines == m_failureLines)
        return;
    m_resultMessage = std::move(message);
    m_resultIsError = isError;
    m_lastOutputURLs = outputs;
    m_failureLines = failureLines;
    emit resultChanged();
}
