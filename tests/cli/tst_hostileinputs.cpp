// Every command of tekstoria-cli over files made to break it: empty, cut short, bit-flipped, of
// the wrong kind, a ZIP bomb, a ZIP whose entries climb out of their folder, a page tree that
// loops, a picture of absurd size, a FIFO, a dangling link and awkward names. Each run has a
// time limit; none may crash or hang, every failure is exit status 1 with a line naming the file,
// nothing half-written is left, and the inputs are the same bytes afterwards. The figures are
// printed at the end.

#include "testsupport.h"
#include "zippackage.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray password = "haslo123";

struct Tool
{
    QString name;
    QStringList arguments; // %OUT% is the run's own output folder, %IN% the input
    QByteArray input;
    // A guard against a hang, far above what a busy machine needs (recognition of a large
    // picture took over 150 s on a 2-core machine running a build beside it).
    int timeLimitSeconds;
};

QList<Tool> tools(const QString &goodPdf)
{
    return {
        {u"convert"_qs, {u"convert"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"--"_qs, u"%IN%"_qs}, {}, 600},
        {u"merge"_qs, {u"merge"_qs, u"-o"_qs, u"%OUT%/razem.pdf"_qs, u"--"_qs, goodPdf, u"%IN%"_qs}, {}, 240},
        {u"split"_qs,
         {u"split"_qs, u"--pages"_qs, u"1-2"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"--"_qs, u"%IN%"_qs},
         {},
         240},
        {u"compress"_qs,
         {u"compress"_qs, u"--level"_qs, u"niska"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"--"_qs, u"%IN%"_qs},
         {},
         480},
        {u"pdf2word"_qs, {u"pdf2word"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"--"_qs, u"%IN%"_qs}, {}, 600},
        {u"protect"_qs, {u"protect"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"--"_qs, u"%IN%"_qs}, password, 240},
        {u"protect --zip"_qs,
         {u"protect"_qs, u"--zip"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"--"_qs, u"%IN%"_qs},
         password,
         240},
        {u"ocr"_qs, {u"ocr"_qs, u"--outdir"_qs, u"%OUT%"_qs, u"--"_qs, u"%IN%"_qs}, {}, 600},
    };
}

// The name as the command line prints it: control characters escaped.
QString printed(const QString &name)
{
    QString text;
    for (const QChar c : name) {
        if (c == u'\n')
            text += u"\\n";
        else if (c == u'\t')
            text += u"\\t";
        else if (c == u'\r')
            text += u"\\r";
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += u"\\x" + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            text += c;
    }
    return text;
}

QByteArray truncated(const QByteArray &bytes, double share)
{
    return bytes.left(qsizetype(double(bytes.size()) * share));
}

QByteArray bitFlipped(QByteArray bytes, QRandomGenerator &random, int flips)
{
    for (int i = 0; i < flips && !bytes.isEmpty(); ++i) {
        const auto at = qsizetype(random.bounded(quint64(bytes.size())));
        bytes[at] = char(bytes[at] ^ (1 << random.bounded(8)));
    }
    return bytes;
}

QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray out;
    const auto be32 = [&out](quint32 v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.append(char((v >> shift) & 0xFF));
    };
    be32(quint32(data.size()));
    const QByteArray body = QByteArray(type) + data;
    out.append(body);
    // CRC-32 over type and data, as PNG wants it.
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : body) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    be32(crc ^ 0xFFFFFFFFu);
    return out;
}

// A valid 1-bit PNG of 30000 x 30000 white-less pixels: small on disk, huge in memory.
QByteArray hugePng()
{
    constexpr int side = 30000;
    QByteArray raw;
    const QByteArray row = QByteArray(1 + side / 8, '\0');
    raw.reserve(row.size() * side);
    for (int y = 0; y < side; ++y)
        raw.append(row);
    const QByteArray zlib = qCompress(raw, 9).mid(4); // qCompress puts the length first
    QByteArray header;
    for (const quint32 v : {quint32(side), quint32(side)})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((v >> shift) & 0xFF));
    header.append("\x01\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

// A PDF whose page tree contains itself.
QByteArray loopingPageTree()
{
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray sha256(const QString &path)
{
    // A FIFO would keep this reader waiting: only regular files are read.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    if (!S_ISREG(info.st_mode))
        return "type " + QByteArray::number(info.st_mode & S_IFMT);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

int qpdfCheck(const QString &path)
{
    const int code = TestSupport::run(
        u"qpdf"_qs, {u"--check"_qs, u"--password="_qs + QString::fromLatin1(password), path});
    return code == 3 ? 0 : code; // 3: warnings only
}

// Whether an output is whole: a PDF qpdf accepts (one made of a damaged input may carry that
// input's damaged page content, copied as it was, but its structure must be whole), a ZIP (DOCX
// too) whose entries all test well.
bool wholeOutput(const QString &path, const QString &input, QString *why)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool whole = false;
    if (suffix == u"pdf") {
        whole =
            qpdfCheck(path) == 0 ||
            (qpdfCheck(input) != 0 &&
             TestSupport::run(u"qpdf"_qs, {u"--show-npages"_qs,
                                           u"--password="_qs + QString::fromLatin1(password), path}) == 0);
    } else if (suffix == u"docx" || suffix == u"zip") {
        whole =
            TestSupport::run(u"unzip"_qs, {u"-tq"_qs, u"-P"_qs, QString::fromLatin1(password), path}) == 0;
    }
    if (!whole)
        *why = QFileInfo(path).fileName();
    return whole;
}

} // namespace

class TestHostileInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyToolSurvivesEveryInput();

private:
    void addInput(const QString &name, const QByteArray &bytes, const QString &kind);

    QTemporaryDir m_dir;
    QString m_in;
    QMap<QString, QString> m_kinds; // input name → how it was made
};

void TestHostileInputs::addInput(const QString &name, const QByteArray &bytes, const QString &kind)
{
    QVERIFY2(TestSupport::writeFile(QDir(m_in).filePath(name), bytes), qPrintable(name));
    m_kinds.insert(name, kind);
}

void TestHostileInputs::initTestCase()
{
    m_in = m_dir.filePath(u"wejście"_qs);
    QVERIFY(QDir().mkpath(m_in));
    QRandomGenerator random(20261213);

    // Empty files of every kind a tool accepts.
    for (const char *extension :
         {"docx", "dotx", "doc", "dot", "rtf", "odt", "ott", "xls", "xlsx", "xlsm", "ods",  "ppt", "pptx",
          "odp",  "html", "htm", "txt", "csv", "pdf", "png", "jpg", "jpeg", "tif",  "tiff", "bmp", "heic"})
        addInput(u"pusty."_qs + QString::fromLatin1(extension), {}, u"pusty"_qs);

    // Real files cut short and with flipped bits.
    const QList<std::pair<QString, QString>> sources{
        {u"pdf/kio_sample.pdf"_qs, u"pdf"_qs},
        {u"word-processing/bug65649.docx"_qs, u"docx"_qs},
        {u"spreadsheets/51626_contact.xlsx"_qs, u"xlsx"_qs},
        {u"word-processing/a4-hoch-und-quer.odt"_qs, u"odt"_qs},
        {u"word-processing/testRTFWindowsCodepage1250.rtf"_qs, u"rtf"_qs},
        {u"word-processing/au.edu.utas.www___data_assets_word_doc_0003_154335_International-Travel-Approval-Request-Form.doc"_qs,
         u"doc"_qs},
        {u"images/testTIFF_multipage.tif"_qs, u"tif"_qs},
        {u"images/typewriter.png"_qs, u"png"_qs},
        {u"images/IMG_1034.heic"_qs, u"heic"_qs},
    };
    for (const auto &[relative, extension] : sources) {
        const QByteArray bytes = TestSupport::readFile(TestSupport::corpusPath(relative));
        TEKSTORIA_REQUIRE(!bytes.isEmpty(), "the shared corpus");
        addInput(u"ucięty-połowa."_qs + extension, truncated(bytes, 0.5), u"ucięty"_qs);
        addInput(u"ucięty-koniec."_qs + extension, truncated(bytes, 0.99), u"ucięty"_qs);
        addInput(u"przekłamany."_qs + extension, bitFlipped(bytes, random, 24), u"przekłamany"_qs);
    }

    // The wrong kind under a right name.
    const QByteArray pdf = TestSupport::readFile(TestSupport::corpusPath(u"pdf/kio_sample.pdf"_qs));
    const QByteArray png = TestSupport::readFile(TestSupport::corpusPath(u"images/typewriter.png"_qs));
    const QByteArray docx =
        TestSupport::readFile(TestSupport::corpusPath(u"word-processing/bug65649.docx"_qs));
    addInput(u"pdf-jako.docx"_qs, pdf, u"zły rodzaj"_qs);
    addInput(u"obraz-jako.pdf"_qs, png, u"zły rodzaj"_qs);
    addInput(u"dokument-jako.pdf"_qs, docx, u"zły rodzaj"_qs);
    addInput(u"tekst-jako.png"_qs, "Zażółć gęślą jaźń", u"zły rodzaj"_qs);

    // Archives that attack their reader.
    const std::optional<QByteArray> bomb = zipInMemory(
        {{u"[Content_Types].xml"_qs, "<Types/>"}, {u"word/document.xml"_qs, QByteArray(300 << 20, ' ')}});
    QVERIFY(bomb);
    addInput(u"bomba.docx"_qs, *bomb, u"bomba ZIP"_qs);
    const std::optional<QByteArray> slip = zipInMemory({{u"[Content_Types].xml"_qs, "<Types/>"},
                                                        {u"../../poza-folderem.txt"_qs, "zip-slip"},
                                                        {u"word/document.xml"_qs, "<w:document/>"}});
    QVERIFY(slip);
    addInput(u"wspinaczka.docx"_qs, *slip, u"zip-slip"_qs);

    addInput(u"zaszyfrowany.pdf"_qs,
             TestSupport::readFile(TestSupport::corpusPath(u"pdf/libreoffice-writer-password.pdf"_qs)),
             u"hasło"_qs);
    addInput(u"pętla.pdf"_qs, loopingPageTree(), u"pętla stron"_qs);
    addInput(u"olbrzym.png"_qs, hugePng(), u"30000 x 30000"_qs);

    // What is not a regular file.
    QVERIFY(::mkfifo(QFile::encodeName(QDir(m_in).filePath(u"kolejka.pdf"_qs)).constData(), 0600) == 0);
    m_kinds.insert(u"kolejka.pdf"_qs, u"FIFO"_qs);
    QVERIFY(QFile::link(m_dir.filePath(u"nie-ma.pdf"_qs), QDir(m_in).filePath(u"zerwany.pdf"_qs)));
    m_kinds.insert(u"zerwany.pdf"_qs, u"zerwane dowiązanie"_qs);

    // Awkward names, on a good file.
    const QString longName = QString(123, u'ą') + u".pdf"; // 250 bytes
    QCOMPARE(QFile::encodeName(longName).size(), 250);
    for (const QString &name :
         {u"cudzysłów \"a\" 'b'.pdf"_qs, u"nowa\nlinia.pdf"_qs, u"-myślnik.pdf"_qs, longName})
        addInput(name, pdf, u"nazwa"_qs);
}

void TestHostileInputs::everyToolSurvivesEveryInput()
{
    const QString goodPdf = m_dir.filePath(u"dobry.pdf"_qs);
    QVERIFY(TestSupport::makePdf(goodPdf, u"Dobry"_qs, 2));
    const QStringList inputs = m_kinds.keys();
    QMap<QString, QByteArray> before;
    for (const QString &name : inputs)
        before.insert(name, sha256(QDir(m_in).filePath(name)));
    const QStringList entriesBefore =
        QDir(m_in).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);

    QMap<QString, int> failuresByReason;
    QMap<QString, QPair<int, int>> byTool; // successes, failures
    QStringList faults;
    int runs = 0;
    QElapsedTimer clock;
    clock.start();

    // Two runs at a time, one per core; each judged when it ends or its time is up.
    struct Running
    {
        std::unique_ptr<QProcess> cli;
        Tool tool;
        QString name;
        QString out;
        QDeadlineTimer deadline;
    };
    const QList<Tool> allTools = tools(goodPdf);
    QList<std::pair<Tool, QString>> pending;
    for (const Tool &tool : allTools) {
        for (const QString &name : inputs)
            pending.append({tool, name});
    }
    const auto judge = [&](Running &run) {
        QProcess &cli = *run.cli;
        const Tool &tool = run.tool;
        const QString &name = run.name;
        const QString &out = run.out;
        const QString what = tool.name + u" " + printed(name) + u" (" + m_kinds.value(name) + u")";
        if (!cli.waitForFinished(int(std::max<qint64>(run.deadline.remainingTime(), 0)))) {
            cli.kill();
            cli.waitForFinished();
            faults.append(what + u": nie skończył w " + QString::number(tool.timeLimitSeconds) + u" s");
            return;
        }
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        if (cli.exitStatus() != QProcess::NormalExit) {
            faults.append(what + u": awaria");
            return;
        }
        QStringList written = QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (cli.exitCode() == 1) {
            ++byTool[tool.name].second;
            if (!err.contains(printed(name)))
                faults.append(what + u": błąd nie nazywa pliku: " + err.trimmed());
            // The reason, without the file's name, for the figures.
            const QString line = err.trimmed().section(u'\n', -1);
            const QString reason = line.section(u" — "_qs, -1).section(u'\t', -1);
            ++failuresByReason[reason.contains(u':') ? reason.section(u':', 0, 0) : reason];
            if (!written.isEmpty())
                faults.append(what + u": po błędzie zostały pliki: " + written.join(u", "));
        } else if (cli.exitCode() == 0) {
            ++byTool[tool.name].first;
            if (written.isEmpty())
                faults.append(what + u": sukces bez pliku");
            for (const QString &file : std::as_const(written)) {
                QString why;
                if (!wholeOutput(QDir(out).filePath(file), QDir(m_in).filePath(name), &why))
                    faults.append(what + u": niepełny wynik " + why);
            }
        } else {
            faults.append(what + u": kod wyjścia " + QString::number(cli.exitCode()) + u": " + err.trimmed());
        }
        QDir(out).removeRecursively();
    };
    std::vector<Running> running;
    while (!pending.isEmpty() || !running.empty()) {
        while (running.size() < 2 && !pending.isEmpty()) {
            const auto [tool, name] = pending.takeFirst();
            ++runs;
            Running run{std::make_unique<QProcess>(), tool, name,
                        m_dir.filePath(u"wyniki/"_qs + QString::number(runs)),
                        QDeadlineTimer(std::chrono::seconds(tool.timeLimitSeconds))};
            QVERIFY(QDir().mkpath(run.out));
            QStringList arguments = tool.arguments;
            arguments.replaceInStrings(u"%OUT%"_qs, run.out);
            arguments.replaceInStrings(u"%IN%"_qs, QDir(m_in).filePath(name));
            run.cli->setWorkingDirectory(m_dir.path());
            run.cli->start(QStringLiteral(TEKSTORIA_CLI), arguments);
            run.cli->write(tool.input);
            run.cli->closeWriteChannel();
            running.push_back(std::move(run));
        }
        judge(running.front());
        running.erase(running.begin());
    }

    // The inputs are untouched, and nothing appeared beside them (or above them).
    for (const QString &name : inputs) {
        if (sha256(QDir(m_in).filePath(name)) != before.value(name))
            faults.append(u"zmieniony plik wejściowy: " + printed(name));
    }
    QCOMPARE(QDir(m_in).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             entriesBefore);
    QVERIFY(!QFile::exists(m_dir.filePath(u"poza-folderem.txt"_qs)));
    QVERIFY(!QFile::exists(QFileInfo(m_dir.path()).dir().filePath(u"poza-folderem.txt"_qs)));

    // The figures.
    std::printf("Wrogie pliki: %lld wejść, %d uruchomień, %lld s\n", qlonglong(inputs.size()), runs,
                qlonglong(clock.elapsed() / 1000));
    for (auto it = byTool.cbegin(); it != byTool.cend(); ++it)
        std::printf("  %-14s %3d udanych, %3d odrzuconych\n", qPrintable(it.key()), it.value().first,
                    it.value().second);
    std::printf("Odrzucone według przyczyny:\n");
    for (auto it = failuresByReason.cbegin(); it != failuresByReason.cend(); ++it)
        std::printf("  %4d  %s\n", it.value(), it.key().toUtf8().constData());
    for (const QString &fault : std::as_const(faults))
        std::printf("BŁĄD: %s\n", fault.toUtf8().constData());
    std::fflush(stdout);
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + u" błędów (lista wyżej)"));
}

int main(int argc, char *argv[])
{
    // The whole run is one test function, longer than the default time-out of one.
    qputenv("QTEST_FUNCTION_TIMEOUT", "1700000");
    QGuiApplication app(argc, argv);
    TestHostileInputs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_hostileinputs.moc"
