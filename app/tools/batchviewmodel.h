#pragma once

#include "signatures.h"

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the tool view models share: the list of input files, the run's state and progress, the
// result of the last run with its outputs, and the output-folder choice. Main thread only.
//
// A run works on the list as it stood when it started: while it goes, the list cannot be
// changed (adding, removing and replacing are ignored, and the screen disables them).
class BatchViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the tool view models")
    Q_PROPERTY(QList<QUrl> files READ files WRITE setFiles NOTIFY filesChanged)
    Q_PROPERTY(QStringList extensions READ extensions CONSTANT)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(int progressDone READ progressDone NOTIFY progressChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(bool resultIsError READ resultIsError NOTIFY resultChanged)
    Q_PROPERTY(QList<QUrl> lastOutputURLs READ lastOutputURLs NOTIFY resultChanged)
    // Each failed file of the last run with its reason, one line each.
    Q_PROPERTY(QStringList failureLines READ failureLines NOTIFY resultChanged)
    Q_PROPERTY(
        bool useCustomOutputDir READ useCustomOutputDir WRITE setUseCustomOutputDir NOTIFY outputDirChanged)
    Q_PROPERTY(QUrl outputDir READ outputDir WRITE setOutputDir NOTIFY outputDirChanged)
    Q_PROPERTY(bool canProcess READ canProcess NOTIFY canProcessChanged)
    // On the screens of tools that rewrite PDFs: the listed files that carry an electronic
    // signature, each with its signers ("Jan Kowalski, 1.12.2026"), keyed by the file's URL as text.
    Q_PROPERTY(QVariantMap signedFiles READ signedFiles NOTIFY signedFilesChanged)
    // While not empty, the question the screen asks before a run that would change signed files:
    // a line for each. Answered with answerSignatureQuestion.
    Q_PROPERTY(QString signatureQuestion READ signatureQuestion NOTIFY signatureQuestionChanged)
    // Whether leaving the signed files out leaves files to run on.
    Q_PROPERTY(bool canSkipSignedFiles READ canSkipSignedFiles NOTIFY signatureQuestionChanged)

public:
    enum class SignatureAnswer { cancel, removeSignatures, skipSignedFiles, useZip };
    Q_ENUM(SignatureAnswer)

    QList<QUrl> files() const { return m_files; }
    // Takes an edited list (reordered, shortened, emptied) from the screen; ignored during a run.
    void setFiles(const QList<QUrl> &files);
    // Lower-case extensions without the dot that the list takes; empty: any file.
    QStringList extensions() const { return m_extensions; }
    bool isProcessing() const { return m_isProcessing; }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    QString resultMessage() const { return m_resultMessage.value_or(QString()); }
    bool hasResult() const { return m_resultMessage.has_value(); }
    bool resultIsError() const { return m_resultIsError; }
    QList<QUrl> lastOutputURLs() const { return m_lastOutputURLs; }
    QStringList failureLines() const { return m_failureLines; }
    // "umowa.pdf: <reason>", or the reason alone when it names the file already.
    static QString failureLine(const QString &path, const std::optional<QString> &reason);
    bool useCustomOutputDir() const { return m_useCustomOutputDir; }
    virtual void setUseCustomOutputDir(bool use);
    QUrl outputDir() const { return m_outputDir; }
    virtual void setOutputDir(const QUrl &folder);
    virtual bool canProcess() const { return !m_files.isEmpty() && !m_isProcessing; }
    QVariantMap signedFiles() const;
    QString signatureQuestion() const { return m_signatureQuestion; }
    bool canSkipSignedFiles() const { return m_canSkipSignedFiles; }

    // A result on display starts a new batch first; then each accepted file not yet listed is
    // appended in the given order. Ignored during a run.
    Q_INVOKABLE virtual void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void removeFile(int index);
    // Opens the folder panel; a chosen folder becomes outputDir.
    Q_INVOKABLE void chooseOutputDir();
    // Closes the banner and starts over: result, outputs and files are emptied.
    Q_INVOKABLE virtual void dismissResult();
    // The user's answer (a SignatureAnswer): nothing happens, the run goes on without the
    // signatures, or it goes on without the signed files.
    Q_INVOKABLE virtual void answerSignatureQuestion(int answer);

signals:
    void filesChanged();
    void isProcessingChanged();
    void progressChanged();
    void resultChanged();
    void outputDirChanged();
    void canProcessChanged();
    // A run has ended and its result is published.
    void finished();
    void signedFilesChanged();
    void signatureQuestionChanged();

protected:
    BatchViewModel(QStringList extensions, QObject *parent);

    // Whether the list takes `url` (by default: its extension is one of extensions()).
    virtual bool accepts(const QUrl &url) const;
    // Called after the list changed.
    virtual void filesDidChange() {}
    // Clears what a shown result leaves behind (the tools' own rows too).
    virtual void clearResult();

    // The run's one folder: the chosen one, else the default of the settings, else the folder
    // of the first file, else the temporary folder.
    QString resolveOutputDir() const;
    // The chosen folder, else the default of the settings; nothing means beside each input.
    std::optional<QString> chosenOrDefaultOutputDir() const;
    QStringList filePaths() const;

    // Reports progress from a worker thread; posted to the main thread.
    using Progress = std::function<void(int done, int total)>;

    // For a tool that rewrites PDFs: files added are checked for electronic signatures on a worker
    // thread, and `run` (the screen's run) is what an answer to the question goes on with. A run
    // needs `filesNeeded` files.
    void watchSignatures(Signatures::Change change, std::function<void()> run, int filesNeeded = 1);
    // Called first in a run: true when the run must wait for the answer to the signature
    // question, which is then asked. A run that goes on reads signedInput().
    bool askAboutSignatures();
    Signatures::SignedInput signedInput() const { return m_signedInput; }
    // Closes the question without an answer.
    void dropSignatureQuestion();

    // Starts a run: isProcessing, no result, progress (0, total).
    void beginRun(int total);
    // Ends a run with its result, outputs and the lines of its failed files, then emits finished().
    void endRun(const QString &message, bool isError, const QList<QUrl> &outputs,
                const QStringList &failureLines = {});
    void setProgress(int done, int total);
    // Shows why a run cannot start, as an error result without outputs; emits finished().
    void refuse(const QString &message);

    // A Progress that worker threads may call: each report runs `apply` on the main thread, in
    // order, and not at all once this view model is gone.
    Progress reportedOnMainThread(std::function<void(int done, int total)> apply)
    {
        const QPointer<BatchViewModel> self(this);
        return [self, apply = std::move(apply)](int done, int total) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, apply, done, total] {
                    if (self)
                        apply(done, total);
                },
                Qt::QueuedConnection);
        };
    }

    // Runs `work` on a worker thread, then `done` with its value on the main thread. Progress
    // that `work` reports reaches the main thread in order. A view model destroyed meanwhile is
    // neither kept alive nor touched: its progress and `done` are dropped.
    template<typename Value>
    void runInBackground(std::function<Value(const Progress &)> work, std::function<void(Value)> done)
    {
        const QPointer<BatchViewModel> self(this);
        const Progress report =
            reportedOnMainThread([this](int done, int total) { setProgress(done, total); });
        (void)QtConcurrent::run([self, work = std::move(work), done = std::move(done), report] {
            Value value = work(report);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, done, value = std::move(value)] {
                    if (self)
                        done(value);
                },
                Qt::QueuedConnection);
        });
    }

private:
    void setResult(std::optional<QString> message, bool isError, const QList<QUrl> &outputs,
                   const QStringList &failureLines);
    void checkSignatures();
    QList<QUrl> signedAmong(const QList<QUrl> &files) const;

    const QStringList m_extensions;
    QList<QUrl> m_files;
    bool m_isProcessing = false;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    std::optional<QString> m_resultMessage;
    bool m_resultIsError = false;
    QList<QUrl> m_lastOutputURLs;
    QStringList m_failureLines;
    bool m_useCustomOutputDir = false;
    QUrl m_outputDir;

    std::optional<Signatures::Change> m_signatureChange;
    std::function<void()> m_run;
    int m_filesNeeded = 1;
    // The signatures of the listed files looked at; files being looked at are in m_checking.
    QHash<QUrl, QList<Signatures::Signature>> m_signatures;
    QList<QUrl> m_checking;
    QString m_signatureQuestion;
    bool m_canSkipSignedFiles = false;
    bool m_removeSignaturesAnswered = false;
    Signatures::SignedInput m_signedInput = Signatures::SignedInput::refuse;
};
