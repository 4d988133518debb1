// The cloud layout client against a local HTTP server on 127.0.0.1 that plays the service. The
// client waits on the calling thread with its own event loop, which also runs this server.

#include "azuredocumentservice.h"

#include "httpserver.h"
#include "testsupport.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Answer = TestSupport::HttpAnswer;
using Request = TestSupport::HttpRequest;

// The service: answers from a script, in order.
class FakeService : public TestSupport::HttpServer
{
public:
    // An absolute address on this server, sent back in Operation-Location, so the client's polls
    // come back to the same fake service.
    QByteArray operation() const { return (base() + u"/operations/42?api-version=2024-11-30").toUtf8(); }
    Answer accepted() const { return {"202 Accepted", {{"Operation-Location", operation()}}, {}}; }
    static Answer status(const QByteArray &json)
    {
        return {"200 OK", {{"Content-Type", "application/json"}}, json};
    }
};

// The final poll answer. Its content holds a heading, bold text and a table, so the check on the
// written document can find a paragraph with the heading, a w:tbl element and w:b.
const QByteArray markdown =
    R"({"status":"succeeded","analyzeResult":{"content":"# Umowa\n\nStrony: **Jan** i Anna\n\n| A | B |\n|---|---|\n| 1 | 2 |\n"}})";

} // namespace

class TestAzureDocumentService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void successAfterRunning();
    void failures_data();
    void failures();
    void unsavableOutputIsNeverUploaded();
    void thirtyRunningAnswers();
    void documentThatCannotBeWritten();
    void notConfigured();
    void cancellationEndsAWaitingPoll();
    void mimeTypes();

private:
    QTemporaryDir m_dir;
    QList<qint64> m_pauses;
    // The pauses are recorded, not waited for.
    AzureDocumentService::Sleeper m_clock;
};

// Runs once for the whole class. The scanned input is written with bytes 0x00, 0x01 and 0xff in
// it, so a body that was re-encoded as text would no longer match the file byte for byte. The
// sleeper only appends each requested duration to m_pauses and returns true, so the polling tests
// finish at once.
void TestAzureDocumentService::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestSupport::writeFile(m_dir.filePath(u"SKAN.PDF"_qs), "%PDF-1.4 raw \x00\x01\xff bytes");
    m_clock = [this](std::chrono::milliseconds duration, const AzureDocumentService::Cancel *) {
        m_pauses.append(duration.count());
        return true;
    };
}

// Runs before every test. notConfigured clears the key, so the key is set again here, and the
// recorded pauses start empty each time.
void TestAzureDocumentService::init()
{
    m_pauses.clear();
    AzureDocumentService::setApiKey(u"klucz-testowy"_qs);
}

// The endpoint and key are static settings of AzureDocumentService, so they are cleared here to
// keep them from outliving this test class.
void TestAzureDocumentService::cleanupTestCase()
{
    AzureDocumentService::setEndpoint(QString());
    AzureDocumentService::setApiKey(QString());
}

// Traces one full run: a submit answered 202, polls that answer notStarted, then running, then
// succeeded. It checks the requests on the wire, the pauses between polls, the .docx written from
// the Markdown and the naming of a second output.
void TestAzureDocumentService::successAfterRunning()
{
    FakeService service;
    AzureDocumentService::setEndpoint(service.base());
    service.setScript({service.accepted(), FakeService::status(R"({"status":"notStarted"})"),
                       FakeService::status(R"({"status":"running"})"), FakeService::status(markdown)});
    const QString input = m_dir.filePath(u"SKAN.PDF"_qs);
    const AzureDocumentService::Result result =
        AzureDocumentService::analyze(input, std::nullopt, nullptr, m_clock);
    QVERIFY2(result.success, qPrintable(result.error.value_or(QString())));
    QCOMPARE(result.input, input);
    QCOMPARE(result.output, m_dir.filePath(u"SKAN.docx"_qs));
    QVERIFY(result.markdown->startsWith(u"# Umowa"));
    // One pause follows each notStarted or running answer and grows from 1000 to 2000 ms. The
    // first poll comes straight after the submit with no pause, so three polls give two pauses.
    QCOMPARE(m_pauses, (QList<qint64>{1000, 2000}));

    // One POST to submit, then three GET polls.
    QCOMPARE(service.requests.size(), 4);
    const Request &submit = service.requests.first();
    QCOMPARE(submit.method, QByteArray("POST"));
    QCOMPARE(submit.path, QByteArray("/documentintelligence/documentModels/prebuilt-layout:analyze"
                                     "?api-version=2024-11-30&outputContentFormat=markdown"));
    QCOMPARE(submit.headers.value("ocp-apim-subscription-key"), QByteArray("klucz-testowy"));
    QCOMPARE(submit.headers.value("content-type"), QByteArray("application/pdf"));
    QCOMPARE(submit.body, TestSupport::readFile(input)); // raw bytes, not Base64 or JSON
    for (qsizetype i = 1; i < 4; ++i) {
        QCOMPARE(service.requests[i].method, QByteArray("GET"));
        QCOMPARE(service.requests[i].path, QByteArray("/operations/42?api-version=2024-11-30"));
        QCOMPARE(service.requests[i].headers.value("ocp-apim-subscription-key"), QByteArray("klucz-testowy"));
    }
    // The Markdown became a document with its heading and table.
    const QStringList entries = TestSupport::zipEntries(*result.output);
    QVERIFY(entries.contains(u"word/document.xml"_qs));
    QByteArray document;
    // Reads document.xml out of the archive through the unzip command, so its markup can be
    // searched as text.
    TestSupport::run(u"unzip"_qs, {u"-p"_qs, *result.output, u"word/document.xml"_qs}, &document);
    QVERIFY(document.contains("Umowa") && document.contains("<w:tbl>") && document.contains("<w:b/>"));

    // A second analysis gets a free name.
    service.setScript({service.accepted(), FakeService::status(markdown)});
    // Cleared so that only the pauses of the second run are counted.
    m_pauses.clear();
    // SKAN.docx already exists from the first run, so the second output is expected under the next
    // free numbered name.
    QCOMPARE(AzureDocumentService::analyze(input, std::nullopt, nullptr, m_clock).output,
             m_dir.filePath(u"SKAN (2).docx"_qs));
    QVERIFY(m_pauses.isEmpty()); // a first answer "succeeded" returns without a pause
}

// Each row gives the script the server answers with, the error text expected, and how many
// requests the client should have made before it stopped: 1 when it fails on the submit, 2 when it
// fails on the first poll.
void TestAzureDocumentService::failures_data()
{
    QTest::addColumn<QList<Answer>>("script");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requests");
    const QByteArray location = "Operation-Location";
    const auto accepted = [&](const QString &base) {
        return Answer{"202 Accepted", {{location, (base + u"/operations/42").toUtf8()}}, {}};
    };
    // The port is known only in the test: "%BASE%" stands for it.
    const Answer ok = accepted(u"%BASE%"_qs);
    QTest::newRow("401 on submit") << QList<Answer>{{"401 Unauthorized", {}, R"({"error":{"code":"401"}})"}}
                                   << u"Azure API błąd: HTTP 401"_qs << 1;
    // Only 202 counts as accepted: even a 200 on submit is reported as an HTTP error.
    QTest::newRow("200 on submit") << QList<Answer>{{"200 OK", {}, {}}} << u"Azure API błąd: HTTP 200"_qs
                                   << 1;
    QTest::newRow("202 without the operation")
        << QList<Answer>{{"202 Accepted", {}, {}}} << u"Brak nagłówka Operation-Location"_qs << 1;
    QTest::newRow("operation that is no address")
        << QList<Answer>{{"202 Accepted", {{location, "::nie adres::"}}, {}}}
        << u"Nieprawidłowy URL operacji"_qs << 1;
    QTest::newRow("failed without error") << QList<Answer>{ok, FakeService::status(R"({"status":"failed"})")}
                                          << u"Analiza nieudana: nieznany błąd"_qs << 2;
    QTest::newRow("failed with error")
        << QList<Answer>{ok,
                         FakeService::status(R"({"status":"failed","error":{"message":"Plik uszkodzony"}})")}
        << u"Analiza nieudana: Plik uszkodzony"_qs << 2;
    QTest::newRow("unknown status") << QList<Answer>{ok, FakeService::status(R"({"status":"canceled"})")}
                                    << u"Nieznany status: canceled"_qs << 2;
    // The parser's own words follow the prefix.
    QTest::newRow("invalid JSON") << QList<Answer>{ok, FakeService::status(R"({"status":"running",)")}
                                  << u"Nieprawidłowa odpowiedź API: "_qs << 2;
    QTest::newRow("no status") << QList<Answer>{ok, FakeService::status(R"({"state":"running"})")}
                               << u"Nieprawidłowa odpowiedź API"_qs << 2;
    QTest::newRow("not an object") << QList<Answer>{ok, FakeService::status(R"(["running"])")}
                                   << u"Nieprawidłowa odpowiedź API"_qs << 2;
    QTest::newRow("succeeded without content")
        << QList<Answer>{ok, FakeService::status(R"({"status":"succeeded","analyzeResult":{}})")}
        << u"Brak treści w odpowiedzi"_qs << 2;
    QTest::newRow("poll answer 404") << QList<Answer>{ok, {"404 Not Found", {}, {}}}
                                     << u"Błąd pobierania wyniku: HTTP 404"_qs << 2;
}

void TestAzureDocumentService::failures()
{
    QFETCH(QList<Answer>, script);
    QFETCH(QString, message);
    QFETCH(int, requests);
    FakeService service;
    AzureDocumentService::setEndpoint(service.base());
    // Puts the real server address in place of %BASE% in every header of every answer before the
    // script is set.
    for (Answer &answer : script) {
        for (auto &header : answer.headers)
            header.second.replace("%BASE%", service.base().toUtf8());
    }
    service.setScript(script);
    // The output folder exists, so every failure here comes from the service's answers, not from
    // the output check.
    QVERIFY(QDir().mkpath(m_dir.filePath(u"out"_qs)));
    const AzureDocumentService::Result result = AzureDocumentService::analyze(
        m_dir.filePath(u"SKAN.PDF"_qs), m_dir.filePath(u"out"_qs), nullptr, m_clock);
    QVERIFY(!result.success);
    // A message that ends in ": " is matched as a prefix followed by at least one more character.
    // Any other message must match exactly.
    if (message.endsWith(u": "))
        QVERIFY2(result.error->startsWith(message) && result.error->size() > message.size(),
                 qPrintable(*result.error));
    else
        QCOMPARE(result.error, message);
    // No failure leaves either an output path or Markdown behind.
    QVERIFY(!result.output && !result.markdown);
    QCOMPARE(service.requests.size(), requests);
}

// The output folder named here is never created. The test expects the error before any request,
// with zero requests on the server, so the output check runs before the upload.
void TestAzureDocumentService::unsavableOutputIsNeverUploaded()
{
    FakeService service;
    AzureDocumentService::setEndpoint(service.base());
    const AzureDocumentService::Result result = AzureDocumentService::analyze(
        m_dir.filePath(u"SKAN.PDF"_qs), m_dir.filePath(u"usunięty"_qs), nullptr, m_clock);
    QCOMPARE(result.error, u"Nie udało się utworzyć pliku .docx — Folder nie istnieje"_qs);
    QCOMPARE(service.requests.size(), 0);
}

// The server would answer running 40 times, but the client is expected to give up after 30 polls.
// The expected pauses are 1000 and 2000 ms, then 4000 ms for each of the other 28, for a total of
// 1000 + 2000 + 28 × 4000 = 115000 ms. The last pause follows the 30th poll, and no 31st poll is
// sent.
void TestAzureDocumentService::thirtyRunningAnswers()
{
    FakeService service;
    AzureDocumentService::setEndpoint(service.base());
    QList<Answer> script{service.accepted()};
    for (int i = 0; i < 40; ++i)
        script.append(FakeService::status(R"({"status":"running"})"));
    service.setScript(script);
    const AzureDocumentService::Result result =
        AzureDocumentService::analyze(m_dir.filePath(u"SKAN.PDF"_qs), std::nullopt, nullptr, m_clock);
    QCOMPARE(result.error, u"Przekroczono czas oczekiwania na wynik"_qs);
    QCOMPARE(service.requests.size(), 1 + 30);
    QList<qint64> expected{1000, 2000};
    while (expected.size() < 30)
        expected.append(4000);
    QCOMPARE(m_pauses, expected);
    qint64 total = 0;
    for (const qint64 pause : std::as_const(m_pauses))
        total += pause;
    QCOMPARE(total, 115000);

    AzureError error;
    // Called directly with 0 as its second argument, pollForResult is expected to fail and fill in
    // the same timeout message.
    QVERIFY(!AzureDocumentService::pollForResult(QString::fromUtf8(service.operation()), 0, &error));
    QCOMPARE(error.message, u"Przekroczono czas oczekiwania na wynik"_qs);
}

void TestAzureDocumentService::documentThatCannotBeWritten()
{
    FakeService service;
    AzureDocumentService::setEndpoint(service.base());
    // The folder is there when the run starts and gone when the answer comes.
    const QString folder = m_dir.filePath(u"znika"_qs);
    QVERIFY(QDir().mkpath(folder));
    int answered = 0;
    // The handler runs on the server side, between the client's poll and the answer. It removes
    // the output folder on the second request, so the folder existed when the run began but is
    // gone once the result arrives.
    service.setAnswer([&](const TestSupport::HttpRequest &) {
        if (answered++ == 0)
            return service.accepted();
        QDir(folder).removeRecursively();
        return FakeService::status(markdown);
    });
    const AzureDocumentService::Result result =
        AzureDocumentService::analyze(m_dir.filePath(u"SKAN.PDF"_qs), folder, nullptr, m_clock);
    QVERIFY(!result.success);
    QCOMPARE(result.error, u"Nie udało się utworzyć pliku .docx — Folder nie istnieje"_qs);
    // The Markdown is still returned when the .docx cannot be written. Only the output path stays
    // empty.
    QVERIFY(result.markdown && result.markdown->contains(u"Umowa"));
    QVERIFY(!result.output);
}

// The batch keeps one result per input, in input order. Each file gets its own error: the missing
// key for the PDF, the format for .txt and absence for a file that does not exist.
void TestAzureDocumentService::notConfigured()
{
    FakeService service;
    AzureDocumentService::setEndpoint(service.base());
    AzureDocumentService::setApiKey(QString());
    QVERIFY(!AzureDocumentService::isConfigured());
    const QString notes = m_dir.filePath(u"notatki.txt"_qs);
    TestSupport::writeFile(notes, "x");
    const QList<AzureDocumentService::Result> results = AzureDocumentService::analyzeBatch(
        {m_dir.filePath(u"SKAN.PDF"_qs), notes, m_dir.filePath(u"brak.png"_qs)}, std::nullopt);
    QCOMPARE(results.size(), 3);
    QCOMPARE(results[0].error, u"Azure API nie skonfigurowane"_qs);
    QCOMPARE(results[1].error, u"Nieobsługiwany format: .txt"_qs);
    QCOMPARE(results[2].error, u"Plik nie istnieje"_qs);
    // Spins the event loop briefly so that any connection the client might have opened would reach
    // the server before the requests are checked.
    QTest::qWait(50);
    QVERIFY(service.requests.isEmpty());
}

// No sleeper is passed, so the client's own pauses apply. The server answers only from this
// thread's event loop, which is why the client runs on a worker and the QTRY macros keep spinning
// the loop while they wait.
void TestAzureDocumentService::cancellationEndsAWaitingPoll()
{
    // The real clock.
    FakeService service;
    AzureDocumentService::setEndpoint(service.base());
    QList<Answer> script{service.accepted()};
    for (int i = 0; i < 5; ++i)
        script.append(FakeService::status(R"({"status":"running"})"));
    service.setScript(script);
    AzureDocumentService::Cancel cancel{false};
    // The server runs on this thread: the client goes to a worker.
    const QString input = m_dir.filePath(u"SKAN.PDF"_qs);
    QElapsedTimer clock;
    clock.start();
    QFuture<AzureDocumentService::Result> running =
        QtConcurrent::run([&] { return AzureDocumentService::analyze(input, std::nullopt, &cancel); });
    QTRY_COMPARE(service.requests.size(), 2); // submitted and polled once: now pausing for 1 s
    // Set during the first 1000 ms pause. The elapsed limit of 900 ms, counted from before the
    // submit, shows that the pause was cut short rather than waited out.
    cancel = true;
    QTRY_VERIFY(running.isFinished());
    QVERIFY2(clock.elapsed() < 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(running.result().error, u"Anulowano"_qs);
}

// Extensions that are not supported map to application/octet-stream. The eight supported ones are
// the other entries of the table, including both spellings of jpeg and tiff.
void TestAzureDocumentService::mimeTypes()
{
    const QList<std::pair<QString, QString>> table{{u"pdf"_qs, u"application/pdf"_qs},
                                                   {u"jpg"_qs, u"image/jpeg"_qs},
                                                   {u"jpeg"_qs, u"image/jpeg"_qs},
                                                   {u"png"_qs, u"image/png"_qs},
                                                   {u"tif"_qs, u"image/tiff"_qs},
                                                   {u"tiff"_qs, u"image/tiff"_qs},
                                                   {u"bmp"_qs, u"image/bmp"_qs},
                                                   {u"heic"_qs, u"image/heic"_qs},
                                                   {u"xyz"_qs, u"application/octet-stream"_qs}};
    for (const auto &[extension, type] : table)
        QCOMPARE(AzureDocumentService::mimeType(extension), type);
    QCOMPARE(AzureDocumentService::supportedExtensions().size(), 8);
}

QTEST_MAIN(TestAzureDocumentService)
#include "tst_azuredocumentservice.moc"
