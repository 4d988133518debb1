#include "parallel.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

using namespace std::chrono_literals;

class TestParallel : public QObject
{
    Q_OBJECT

private slots:
    void resultsComeInOrder_data();
    void resultsComeInOrder();
    void windowBoundsWorkOutstanding();
    void deliverStops();
    void eachThreadKeepsItsState();
};

void TestParallel::resultsComeInOrder_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("skipOdd");

    QTest::newRow("nothing") << 0 << 4 << false;
    QTest::newRow("one item, many threads") << 1 << 8 << false;
    QTest::newRow("one thread") << 50 << 1 << false;
    QTest::newRow("more items than threads") << 200 << 4 << false;
    QTest::newRow("items without work") << 101 << 3 << true;
}

// Jobs that end in random order are delivered in item order, on the calling thread, each once.
void TestParallel::resultsComeInOrder()
{
    QFETCH(int, count);
    QFETCH(int, threads);
    QFETCH(bool, skipOdd);

    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> producedElsewhere{false};
    std::atomic<bool> workedHere{false};
    bool deliveredElsewhere = false;
    QList<int> delivered;

    Parallel::Steps<int, int, std::mt19937> steps;
    steps.makeState = [] { return std::mt19937(std::random_device()()); };
    steps.produce = [&](int index) -> std::optional<int> {
        if (std::this_thread::get_id() != caller)
            producedElsewhere = true;
        if (skipOdd && index % 2 == 1)
            return std::nullopt;
        return index * 10;
    };
    steps.work = [&](std::mt19937 &random, int &job) {
        if (std::this_thread::get_id() == caller)
            workedHere = true;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        return job + 1;
    };
    steps.deliver = [&](int index, int &result) {
        if (std::this_thread::get_id() != caller)
            deliveredElsewhere = true;
        if (result != index * 10 + 1)
            return false;
        delivered.append(index);
        return true;
    };
    QVERIFY(Parallel::run(count, threads, steps));

    QList<int> expected;
    for (int i = 0; i < count; ++i) {
        if (!skipOdd || i % 2 == 0)
            expected.append(i);
    }
    QCOMPARE(delivered, expected);
    QVERIFY(!producedElsewhere);
    QVERIFY(!deliveredElsewhere);
    QVERIFY(!workedHere);
}

// However slow the first job, no more than `window` jobs are out at once: a long run holds what a
// short one does.
void TestParallel::windowBoundsWorkOutstanding()
{
    constexpr int window = 3;
    int produced = 0;
    int deliveredCount = 0;
    int mostOutstanding = 0;
    Parallel::Steps<int, int, int> steps;
    steps.produce = [&](int index) {
        ++produced;
        mostOutstanding = std::max(mostOutstanding, produced - deliveredCount);
        return std::optional(index);
    };
    steps.work = [](int &, int &job) {
        if (job == 0)
            std::this_thread::sleep_for(50ms);
        return job;
    };
    steps.deliver = [&](int, int &) {
        ++deliveredCount;
        return true;
    };
    QVERIFY(Parallel::run(40, 4, steps, window));
    QCOMPARE(deliveredCount, 40);
    QCOMPARE(mostOutstanding, window);
}

// A delivery that says stop ends the run: nothing after it is delivered, no new job is started,
// and the run says it did not finish.
void TestParallel::deliverStops()
{
    std::atomic<int> started{0};
    QList<int> delivered;
    Parallel::Steps<int, int, int> steps;
    steps.produce = [](int index) { return std::optional(index); };
    steps.work = [&](int &, int &job) {
        ++started;
        std::this_thread::sleep_for(1ms);
        return job;
    };
    steps.deliver = [&](int index, int &) {
        delivered.append(index);
        return index != 5;
    };
    constexpr int threads = 2;
    QVERIFY(!Parallel::run(1000, threads, steps));
    QCOMPARE(delivered, QList<int>({0, 1, 2, 3, 4, 5}));
    // What was under way or waiting in the window when it stopped, and nothing more.
    QVERIFY2(started <= 6 + 2 * threads, qPrintable(QString::number(started)));
}

// Each worker thread makes its state once, and only the thread that made it uses it.
void TestParallel::eachThreadKeepsItsState()
{
    std::mutex mutex;
    std::set<std::thread::id> makers;
    std::atomic<bool> foreign{false};
    Parallel::Steps<int, int, std::thread::id> steps;
    steps.makeState = [&] {
        const std::lock_guard lock(mutex);
        const bool first = makers.insert(std::this_thread::get_id()).second;
        if (!first)
            foreign = true;
        return std::this_thread::get_id();
    };
    steps.produce = [](int index) { return std::optional(index); };
    steps.work = [&](std::thread::id &owner, int &job) {
        if (owner != std::this_thread::get_id())
            foreign = true;
        return job;
    };
    steps.deliver = [](int, int &) { return true; };
    QVERIFY(Parallel::run(100, 3, steps));
    QCOMPARE(int(makers.size()), 3);
    QVERIFY(!foreign);
}

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
