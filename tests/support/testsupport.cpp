/*
 * Helpers the tests use to reach files and outside programs: reading and writing files, finding
 * the corpus and LibreOffice, converting with LibreOffice, and extracting text with pdftotext,
 * pdfinfo and unzip. They also compare against golden files, draw PDFs with QPdfWriter, sign with
 * certutil and pdfsig, and read the process table under /proc. Most helpers start a program with
 * QProcess and wait with a time limit. A start failure, timeout or nonzero exit becomes an empty
 * result or false, so callers test for emptiness. run() is the shared runner behind the signing
 * and PDF checks, and processEntries() feeds both process queries.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <mutex>

namespace TestSupport {

bool inCI()
{
    // Only the exact value true counts; 1 or TRUE do not.
    return qEnvironmentVariable("CI") == u"true";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first; succeeds only when every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QUrl> urls(const QStringList &paths)
{
    QList<QUrl> list;
    for (const QString &path : paths)
        list.append(QUrl::fromLocalFile(path));
    return list;
}

QString corpusPath(const QString &relative)
{
    const QString root = qEnvironmentVariable("TEKSTORIA_CORPUS");
    // Empty when TEKSTORIA_CORPUS is unset, so callers can skip instead of building a path from
    // nothing.
    return root.isEmpty() ? QString() : root + u'/' + relative;
}

QString sofficePath()
{
    // The two fixed locations win over PATH.
    for (const QString &candidate : {u"/usr/bin/soffice"_qs, u"/usr/lib/libreoffice/program/soffice"_qs}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QStandardPaths::findExecutable(u"soffice"_qs);
}

namespace {

// Process id, state and group of every process, from /proc/PID/stat (the name in parentheses may
// hold blanks, so the fields are counted from its closing one).
struct ProcessEntry
{
    qint64 pid;
    char state;
    qint64 group;
};

// Reads stat for every numeric folder under /proc. After the closing parenthesis and a blank, the
// fields are state, parent and group: for 42 (my app) S 1 40 the entry is pid 42, state S, group
// 40. A process that ends between listing and reading gives an empty file and is skipped.
QList<ProcessEntry> processEntries()
{
    QList<ProcessEntry> entries;
    const QStringList ids = QDir(u"/proc"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        bool number = false;
        const qint64 pid = id.toLongLong(&number);
        if (!number)
            continue;
        const QByteArray stat = readFile(u"/proc/" + id + u"/stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 3 || fields[0].isEmpty())
            continue;
        entries.append({pid, fields[0][0], fields[2].toLongLong()});
    }
    return entries;
}

} // namespace

QList<QByteArray> commandLine(qint64 pid)
{
    // Splitting on NUL leaves one empty piece after the trailing NUL, removed below.
    QList<QByteArray> arguments = readFile(u"/proc/" + QString::number(pid) + u"/cmdline").split('\0');
    // Each argument ends with a NUL, the last one too.
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

QList<qint64> processGroupMembers(qint64 group)
{
    QList<qint64> members;
    for (const ProcessEntry &entry : processEntries()) {
        // Zombie (Z) and dead (X) processes are left out.
        if (entry.group == group && entry.state != 'Z' && entry.state != 'X')
            members.append(entry.pid);
    }
    return members;
}

QList<std::pair<qint64, qint64>> processesMentioning(const QString &text)
{
    QList<std::pair<qint64, qint64>> found;
    const QByteArray needle = text.toUtf8();
    for (const ProcessEntry &entry : processEntries()) {
        if (entry.state == 'Z' || entry.state == 'X')
            continue;
        // Arguments are joined with blanks and searched as one string, so the text may span two
        // arguments.
        if (commandLine(entry.pid).join(' ').contains(needle))
            found.append({entry.pid, entry.group});
    }
    return found;
}

QString convertWithLibreOffice(const QString &input, const QString &target, const QString &outDir)
{
    // The limits below guard against a hang: a busy machine takes minutes where an idle one takes
    // seconds.
    const QString soffice = sofficePath();
    if (soffice.isEmpty())
        return {};
    // One profile per test process: a shared one would let parallel tests hand jobs to each other.
    static QTemporaryDir profile;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // The profile goes in as a file URL through -env:UserInstallation, so conversions use it
    // instead of the user's own.
    process.start(soffice, {u"-env:UserInstallation="_qs + QUrl::fromLocalFile(profile.path()).toString(),
                            u"--headless"_qs, u"--norestore"_qs, u"--convert-to"_qs, target, u"--outdir"_qs,
                            outDir, input});
    // After ten minutes the process is killed and reaped, and the conversion counts as failed.
    if (!process.waitForFinished(600000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    // A filter after a colon is cut off: with docx:MS Word 2007 XML, report.odt is expected to
    // give report.docx. Only the file's existence is checked.
    const QString extension = target.section(u':', 0, 0);
    const QString output = outDir + u'/' + QFileInfo(input).completeBaseName() + u'.' + extension;
    return QFileInfo::exists(output) ? output : QString();
}

// Normalises the converted PDF's text: whitespace runs in each line are folded, empty lines are
// dropped, and pages stay separated by form feeds. pageSize, when given, gets the rest of
// pdfinfo's Page size: line, or empty when that line is absent.
QString documentText(const QString &path, QString *pageSize)
{
    QTemporaryDir out;
    const QString pdf = convertWithLibreOffice(path, u"pdf"_qs, out.path());
    if (pdf.isEmpty())
        return {};
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_qs, {u"-layout"_qs, u"-enc"_qs, u"UTF-8"_qs, pdf, u"-"_qs});
    if (!pdftotext.waitForFinished(300000) || pdftotext.exitCode() != 0)
        return {};
    if (pageSize) {
        QProcess pdfinfo;
        pdfinfo.start(u"pdfinfo"_qs, {pdf});
        pdfinfo.waitForFinished(300000);
        const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
        const qsizetype at = info.indexOf(u"Page size:"_qs);
        *pageSize = at < 0 ? QString() : info.mid(at + 10).section(u'\n', 0, 0).trimmed();
    }
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    // pdftotext ends the last page with a form feed, leaving an empty piece after it.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &page : pages) {
        QStringList lines;
        for (const QString &line : page.split(u'\n')) {
            const QString folded = line.simplified();
            if (!folded.isEmpty())
                lines.append(folded);
        }
        page = lines.join(u'\n');
    }
    return pages.join(u'\f');
}

QStringList zipEntries(const QString &zipPath)
{
    QProcess unzip;
    // -Z1 lists one entry name per line.
    unzip.start(u"unzip"_qs, {u"-Z1"_qs, zipPath});
    if (!unzip.waitForFinished(300000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Returns empty on a match. Otherwise it writes the actual bytes beside the golden file with
// .actual added and returns diff -u's output. A missing golden file reads as empty, so only empty
// actual data matches it.
QString compareGolden(const QString &name, const QByteArray &actual)
{
    const QString path = qEnvironmentVariable("TEKSTORIA_TEST_DATA") + u'/' + name;
    QFile golden(path);
    const QByteArray expected = golden.open(QIODevice::ReadOnly) ? golden.readAll() : QByteArray();
    if (expected == actual)
        return {};
    const QString actualPath = path + u".actual"_qs;
    writeFile(actualPath, actual);
    QProcess diff;
    diff.start(u"diff"_qs, {u"-u"_qs, path, actualPath});
    diff.waitForFinished(10000);
    return u"golden file differs: "_qs + name + u'\n' + QString::fromUtf8(diff.readAllStandardOutput());
}

bool writeTextPdf(const QString &path, const QList<QStringList> &pages)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    // At 72 dots per inch one unit is one point.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    painter.setFont(QFont(u"DejaVu Sans"_qs, 12));
    for (qsizetype page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        int y = 60;
        for (const QString &line : pages[page]) {
            // Lines start 60 points down and 20 apart, and a leading tab indents by 40: a tab
            // followed by b is drawn at x 90.
            const int indent = line.startsWith(u'\t') ? 40 : 0;
            painter.drawText(50 + indent, y, line.trimmed());
            y += 20;
        }
    }
    return painter.end();
}

// Draws label-N on page N, so scan-2 goes on the second page, using pages of the given size in
// points with no margins. A count below 1 returns false before any painting.
bool makePdf(const QString &path, const QString &label, int pages, QSizeF pointSize)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(pointSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (pages < 1)
        return false;
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    QFont font(u"DejaVu Sans"_qs);
    font.setPixelSize(24);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(40, 80), label + u'-' + QString::number(page));
    }
    return painter.end();
}

// Returns the exit code, or -1 for a timeout or a crash. Standard input is empty, standard output
// is discarded unless output is given, and standard error is never returned.
int run(const QString &program, const QStringList &arguments, QByteArray *output, int timeoutMs)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool signPdf(const QString &input, const QString &output, const QString &signer)
{
    // The NSS folder, the list of made certificates and the lock are shared by every call in the
    // process. The lock keeps parallel calls from creating the database or a certificate twice.
    static QTemporaryDir nss;
    static QStringList made;
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    if (!nss.isValid())
        return false;
    const QString database = u"sql:" + nss.path();
    // An empty list means no certificate exists yet, so the database and the noise file used for
    // key generation are made first. If the first certificate then fails, the list stays empty and
    // this step runs again on the next call.
    if (made.isEmpty()) {
        if (run(u"certutil"_qs, {u"-N"_qs, u"-d"_qs, database, u"--empty-password"_qs}) != 0)
            return false;
        QFile noise(nss.filePath(u"noise"_qs));
        if (!noise.open(QIODevice::WriteOnly) ||
            noise.write(QByteArray(64, 'x') + QByteArray::number(QRandomGenerator::global()->generate())) < 0)
            return false;
    }
    // One self-signed certificate per signer name, made on first use and reused after.
    const QString nickname = u"podpis-" + QString::number(qHash(signer));
    if (!made.contains(nickname)) {
        if (run(u"certutil"_qs, {u"-S"_qs,
                                 u"-d"_qs,
                                 database,
                                 u"-n"_qs,
                                 nickname,
                                 u"-s"_qs,
                                 u"CN=" + signer + u",O=Tekstoria,C=PL",
                                 u"-x"_qs,
                                 u"-t"_qs,
                                 u"CT,C,C"_qs,
                                 u"-k"_qs,
                                 u"rsa"_qs,
                                 u"-g"_qs,
                                 u"2048"_qs,
                                 u"-v"_qs,
                                 u"24"_qs,
                                 u"-z"_qs,
                                 nss.filePath(u"noise"_qs),
                                 u"-Z"_qs,
                                 u"SHA256"_qs,
                                 u"--keyUsage"_qs,
                                 u"digitalSignature,nonRepudiation"_qs}) != 0)
            return false;
        made.append(nickname);
    }
    // Success needs pdfsig to exit 0 and to leave a non-empty output.
    return run(u"pdfsig"_qs, {u"-nssdir"_qs, database, u"-add-signature"_qs, u"-nick"_qs, nickname,
                              u"-reason"_qs, u"Zatwierdzam"_qs, input, output}) == 0 &&
           QFileInfo(output).size() > 0;
}

// Counts Signature # headings and valid verdicts in pdfsig's output. With 2 signatures and 1 valid
// verdict allValid is false, and zero signatures are never all valid. A timeout returns the report
// untouched.
SignatureReport pdfsig(const QString &path)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(u"pdfsig"_qs, {path});
    SignatureReport report;
    if (!process.waitForFinished(600000))
        return report;
    // Standard output and error are joined, so verdicts on either are counted.
    report.text = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    report.count = int(report.text.count(u"Signature #"));
    report.allValid =
        report.count > 0 && report.text.count(u"Signature Validation: Signature is Valid.") == report.count;
    return report;
}

QStringList pdfPageTexts(const QString &path)
{
    QByteArray text;
    // Runs without -layout, unlike documentText; pages are split on form feeds and trimmed, and an
    // empty last piece is removed.
    if (run(u"pdftotext"_qs, {u"-enc"_qs, u"UTF-8"_qs, path, u"-"_qs}, &text) != 0)
        return {};
    QStringList pages = QString::fromUtf8(text).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (QString &page : pages)
        page = page.trimmed();
    return pages;
}

bool qpdfCheck(const QString &path, QString *report, bool allowWarnings)
{
    QByteArray output;
    const int code = run(u"qpdf"_qs, {u"--check"_qs, path}, &output);
    if (report)
        *report = QString::fromUtf8(output);
    // qpdf --check exits 3 when there are only warnings; allowWarnings accepts that code.
    return code == 0 || (allowWarnings && code == 3);
}

} // namespace TestSupport
