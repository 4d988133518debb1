#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace TestSupport {

// True when running under CI, where a missing component is a failure, never a skip.
bool inCI();

// Writes `bytes` to `path`, creating folders; fails the running test on error.
bool writeFile(const QString &path, const QByteArray &bytes);

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// File URLs of local paths, in order.
QList<QUrl> urls(const QStringList &paths);

// The folder of real-world files (TEKSTORIA_CORPUS), or empty.
QString corpusPath(const QString &relative);

// The soffice program, or empty when LibreOffice is not installed.
QString sofficePath();

// Converts `input` with LibreOffice ("--convert-to `target`") into `outDir`, using a private
// profile shared by the test run; returns the output's path, or empty on failure.
QString convertWithLibreOffice(const QString &input, const QString &target, const QString &outDir);

// Lays a document out with LibreOffice (to PDF) and reads the pages back with pdftotext in
// layout mode: per page its non-blank lines, trimmed and with inner blanks folded to one, joined
// by LF; pages joined by form feeds. Empty on failure. `pageSize` gets pdfinfo's page size.
QString documentText(const QString &path, QString *pageSize = nullptr);

// The arguments a process was started with (its /proc/PID/cmdline), the program first.
QList<QByteArray> commandLine(qint64 pid);
// The processes alive now (zombies left out) in the process group `group`, read from /proc.
QList<qint64> processGroupMembers(qint64 group);
// The processes alive now whose command line contains `text`, with their process groups.
QList<std::pair<qint64, qint64>> processesMentioning(const QString &text);

// The names of the entries of a ZIP archive, read with libzip-independent `unzip -Z1`.
QStringList zipEntries(const QString &zipPath);

// Compares `actual` with the golden file `name` in the data folder; on mismatch writes
// `name`.actual beside it and returns a unified diff.
QString compareGolden(const QString &name, const QByteArray &actual);

// Writes a PDF of `pages` pages of the given size in points, page k (from 1) reading
// "<label>-<k>". Needs a QGuiApplication. False on failure.
bool makePdf(const QString &path, const QString &label, int pages, QSizeF pointSize = QSizeF(595, 842));

// An A4 PDF whose pages hold the given lines (a leading tab indents a line); an empty list gives
// a page without text. Creates the folder.
bool writeTextPdf(const QString &path, const QList<QStringList> &pages);

// Runs a program to its end; its exit code, or -1 when it could not run or timed out.
int run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
        int timeoutMs = 600000);

// The text of each page through pdftotext (independent of the program's own reader), trimmed.
QStringList pdfPageTexts(const QString &path);

// True when `qpdf --check` finds no errors (and no warnings, unless allowed: a damaged input
// passes its damage on).
bool qpdfCheck(const QString &path, QString *report = nullptr, bool allowWarnings = false);

// Signs `input` electronically into `output`, as `signer` with a certificate made for them (an NSS
// database of this process, certutil and `pdfsig -add-signature`); false when it cannot.
bool signPdf(const QString &input, const QString &output,
             const QString &signer = QStringLiteral("Jan Kowalski"));

// What pdfsig reads of the signatures in `path`: none, or how many and whether each is valid (no
// certificate checked).
struct SignatureReport
{
    int count = 0;
    bool allValid = false;
    QString text;
};
SignatureReport pdfsig(const QString &path);

} // namespace TestSupport

// Skips outside CI, fails in CI: for tests that need an outside component.
#define TEKSTORIA_REQUIRE(condition, what)                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            if (TestSupport::inCI())                                                                         \
                QFAIL(qPrintable(QStringLiteral("missing in CI: ") + QStringLiteral(what)));                 \
            QSKIP(qPrintable(QStringLiteral("missing: ") + QStringLiteral(what)));                           \
        }                                                                                                    \
    } while (false)
