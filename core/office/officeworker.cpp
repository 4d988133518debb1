#include "officeworker.h"

#include "libreoffice.h"
#include "processrunner.h"

#include <QFile>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

#ifndef TEKSTORIA_URE_PROGRAM_DIR
#define TEKSTORIA_URE_PROGRAM_DIR ""
#endif

namespace OfficeWorker {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long a new worker may take to come up before the batch goes on without it.
constexpr std::chrono::milliseconds longestStart = 60s;

QString builtProgram()
{
#ifdef TEKSTORIA_OFFICE_WORKER_BUILT
    // The build tree's own first, so that tests and a run from the build never use an older
    // installed copy.
    for (const char *path : {TEKSTORIA_OFFICE_WORKER_BUILT, TEKSTORIA_OFFICE_WORKER_INSTALLED}) {
        const QString program = QFile::decodeName(path);
        if (LibreOffice::isExecutableFile(program))
            return program;
    }
#endif
    return {};
}

// LibreOffice's libraries find their own private ones through the folder they live in, which the
// dynamic linker is not told about for a program elsewhere. The worker takes this entry off again
// before it starts LibreOffice.
std::vector<std::string> workerEnvironment()
{
    std::vector<std::string> environment;
    std::string libraryPath = TEKSTORIA_URE_PROGRAM_DIR;
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.starts_with("LD_LIBRARY_PATH="))
            libraryPath += ':' + std::string(variable.substr(std::string_view("LD_LIBRARY_PATH=").size()));
        else
            environment.emplace_back(variable);
    }
    environment.push_back("LD_LIBRARY_PATH=" + libraryPath);
    return environment;
}

std::atomic<int> pipeCounter{0};

class Worker
{
public:
    enum class Reply { ok, failed, gone, timedOut };

    static std::unique_ptr<Worker> start(const QString &program, const QString &soffice,
                                         std::chrono::milliseconds startTime);
    ~Worker() { end(); }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    Reply convert(const Job &job, int *exitCode);
    bool hasExited() const;
    qint64 processId() const { return m_id; }
    const QString &soffice() const { return m_soffice; }
    Clock::time_point idleUntil;
    // The first half of ending it, so that several can close at the same time.
    void closeInput()
    {
        if (m_socket >= 0)
            ::shutdown(m_socket, SHUT_WR);
    }

private:
    Worker() = default;
    Reply waitForReply(Clock::time_point deadline, int *exitCode);
    // Gone without saying so: waits for it, and reports how it ended.
    Reply lost(int *exitCode);
    // Ends it by force (SIGTERM, then SIGKILL) with everything in its group.
    void kill();
    // Closes its input: it closes LibreOffice and leaves; whatever is left is ended.
    void end();
    void reap(std::chrono::milliseconds grace);

    std::unique_ptr<LibreOffice::ProfileSlot> m_slot;
    QString m_soffice;
    pid_t m_id = -1;  // kept once it has ended
    pid_t m_pid = -1; // while it runs
    int m_socket = -1;
    int m_status = 0;
    QByteArray m_buffer;
};

std::unique_ptr<Worker> Worker::start(const QString &program, const QString &soffice,
                                      std::chrono::milliseconds startTime)
{
    if (ProcessGroups::isEnding())
        return nullptr;
    std::unique_ptr<Worker> worker(new Worker);
    worker->m_soffice = soffice;
    worker->m_slot = std::make_unique<LibreOffice::ProfileSlot>();
    if (!worker->m_slot->isValid())
        return nullptr;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return nullptr;

    const QByteArray programPath = QFile::encodeName(program);
    const QByteArray sofficePath = QFile::encodeName(soffice);
    const QByteArray profile = worker->m_slot->url().toString(QUrl::FullyEncoded).toUtf8();
    // LibreOffice's socket lies in the shared /tmp: a name nobody can guess cannot be taken first.
    const QByteArray pipe = "tekstoria-" + QByteArray::number(::getpid()) + '-' +
                            QByteArray::number(++pipeCounter) + '-' +
                            QUuid::createUuid().toByteArray(QUuid::Id128);
    char *argv[] = {const_cast<char *>(programPath.constData()), const_cast<char *>(sofficePath.constData()),
                    const_cast<char *>(profile.constData()), const_cast<char *>(pipe.constData()), nullptr};
    std::vector<std::string> environment = workerEnvironment();
    std::vector<char *> envp;
    for (std::string &variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 0);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The worker holds the profile slot too: should we die, it keeps it until LibreOffice is closed.
    posix_spawn_file_actions_adddup2(&actions, worker->m_slot->lockDescriptor(), 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&mask, signal);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, programPath.constData(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(sockets[1]);
    if (failed != 0) {
        ::close(sockets[0]);
        return nullptr;
    }
    worker->m_id = pid;
    worker->m_pid = pid;
    worker->m_socket = sockets[0];
    ProcessGroups::add(pid);

    int code = 0;
    if (worker->waitForReply(Clock::now() + startTime, &code) != Reply::ok)
        return nullptr;
    return worker;
}

Worker::Reply Worker::convert(const Job &job, int *exitCode)
{
    const auto field = [](const QString &text) { return text.toUtf8(); };
    // File URLs are fully encoded: a tab or a line break in a name cannot break the line.
    const QByteArray request =
        "convert\t" + QUrl::fromLocalFile(job.source).toString(QUrl::FullyEncoded).toUtf8() + '\t' +
        field(job.inputFilter) + '\t' + field(job.filterOptions) + '\t' + field(job.exportFilter) + '\t' +
        QUrl::fromLocalFile(job.target).toString(QUrl::FullyEncoded).toUtf8() + '\n';
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t written =
            ::send(m_socket, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return lost(exitCode);
        sent += written;
    }
    return waitForReply(Clock::now() + job.timeLimit, exitCode);
}

// "ready" and "ok" are both Reply::ok.
Worker::Reply Worker::waitForReply(Clock::time_point deadline, int *exitCode)
{
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            if (line == "ok" || line == "ready")
                return Reply::ok;
            if (line == "failed")
                return Reply::failed;
            if (line.startsWith("gone\t")) {
                *exitCode = line.mid(5).toInt();
                reap(3s);
                return Reply::gone;
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            kill();
            return Reply::timedOut;
        }
        pollfd wait = {m_socket, POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(std::min<qint64>(left.count(), 60000)));
        if (ready <= 0)
            continue;
        char chunk[1024];
        const ssize_t got = ::read(m_socket, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // Ended from outside, or crashed, without a word.
        if (got <= 0)
            return lost(exitCode);
        m_buffer.append(chunk, got);
    }
}

Worker::Reply Worker::lost(int *exitCode)
{
    reap(3s);
    *exitCode = WIFSIGNALED(m_status) ? WTERMSIG(m_status) : WEXITSTATUS(m_status);
    return Reply::gone;
}

bool Worker::hasExited() const
{
    if (m_pid <= 0)
        return true;
    siginfo_t info = {};
    return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid;
}

void Worker::reap(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
        return;
    const Clock::time_point until = Clock::now() + grace;
    while (!hasExited() && Clock::now() < until)
        std::this_thread::sleep_for(5ms);
    // Before the worker's own id is released, so that the group cannot be another's by then:
    // whatever LibreOffice left running goes with it.
    ::kill(-m_pid, SIGKILL);
    while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
    }
    ProcessGroups::remove(m_pid);
    m_pid = -1;
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
    // Killed, LibreOffice could not remove its socket; it is removable once nothing of the group
    // is left to listen on it. A worker that closed LibreOffice and left with 0 leaves none.
    if (WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0)
        return;
    for (int waited = 0; waited < 100 && ::kill(-m_id, 0) == 0; ++waited)
        std::this_thread::sleep_for(20ms);
    LibreOffice::removeDeadPipes();
}

void Worker::kill()
{
    if (m_pid > 0)
        ::kill(-m_pid, SIGTERM);
    reap(3s);
}

void Worker::end()
{
    closeInput();
    reap(15s);
}

struct Pool
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Worker>> idle;
    QList<qint64> busy;
    // Being ended by the reaper: still running until they are.
    QList<qint64> closing;
    // Busy when endAll() ran: ended when their conversion returns.
    QList<qint64> endOnReturn;
    std::map<QString, Clock::time_point> failedStarts;
    std::thread reaper;
    bool stopping = false;

    ~Pool()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (reaper.joinable())
            reaper.join();
        for (const std::unique_ptr<Worker> &worker : idle)
            worker->closeInput();
        idle.clear();
    }

    void reap()
    {
        std::unique_lock lock(mutex);
        while (!stopping) {
            if (idle.empty()) {
                changed.wait(lock);
                continue;
            }
            Clock::time_point first = Clock::time_point::max();
            for (const std::unique_ptr<Worker> &worker : idle)
                first = std::min(first, worker->idleUntil);
            if (Clock::now() < first) {
                changed.wait_until(lock, first);
                continue;
            }
            std::vector<std::unique_ptr<Worker>> expired;
            for (auto it = idle.begin(); it != idle.end();) {
                if ((*it)->idleUntil <= Clock::now()) {
                    expired.push_back(std::move(*it));
                    it = idle.erase(it);
                } else {
                    ++it;
                }
            }
            QList<qint64> ids;
            for (const std::unique_ptr<Worker> &worker : expired)
                ids.append(worker->processId());
            closing += ids;
            lock.unlock();
            for (const std::unique_ptr<Worker> &worker : expired)
                worker->closeInput();
            expired.clear();
            lock.lock();
            for (const qint64 id : ids)
                closing.removeOne(id);
        }
    }
};

Pool &pool()
{
    static Pool shared;
    return shared;
}

// An idle worker for this LibreOffice, or a new one; null when none comes up.
std::unique_ptr<Worker> take(const QString &program, const QString &soffice, std::chrono::seconds timeLimit)
{
    Pool &workers = pool();
    std::chrono::milliseconds startTime;
    // Ended while idle (killed from outside): cleared away after the lock is let go.
    std::vector<std::unique_ptr<Worker>> dead;
    {
        const std::lock_guard lock(workers.mutex);
        for (auto it = workers.idle.begin(); it != workers.idle.end();) {
            if ((*it)->hasExited()) {
                dead.push_back(std::move(*it));
                it = workers.idle.erase(it);
                continue;
            }
            if ((*it)->soffice() != soffice) {
                ++it;
                continue;
            }
            std::unique_ptr<Worker> worker = std::move(*it);
            workers.idle.erase(it);
            workers.busy.append(worker->processId());
            return worker;
        }
        // Nobody waits longer for a start than for a whole conversion.
        startTime = std::min<std::chrono::milliseconds>(longestStart, timeLimit);
    }
    std::unique_ptr<Worker> worker = Worker::start(program, soffice, startTime);
    const std::lock_guard lock(workers.mutex);
    if (!worker)
        workers.failedStarts[soffice] = Clock::now();
    else
        workers.busy.append(worker->processId());
    return worker;
}

void giveBack(std::unique_ptr<Worker> worker, bool keep, std::chrono::milliseconds idleTime)
{
    Pool &workers = pool();
    std::unique_lock lock(workers.mutex);
    workers.busy.removeOne(worker->processId());
    if (workers.endOnReturn.removeOne(worker->processId()))
        keep = false;
    if (!keep || workers.stopping || worker->hasExited()) {
        lock.unlock();
        worker.reset();
        return;
    }
    worker->idleUntil = Clock::now() + std::min<std::chrono::milliseconds>(idleTime, 60s);
    workers.idle.push_back(std::move(worker));
    if (!workers.reaper.joinable())
        workers.reaper = std::thread([&workers] { workers.reap(); });
    lock.unlock();
    workers.changed.notify_all();
}

} // namespace

Result convert(const Job &job)
{
    Pool &workers = pool();
    QString program;
    {
        const std::lock_guard lock(workers.mutex);
        if (ProcessGroups::isEnding())
            return {};
        program = builtProgram();
        if (program.isEmpty())
            return {};
        // One that did not come up a moment ago would not now: the batch goes on without.
        const auto failed = workers.failedStarts.find(job.soffice);
        if (failed != workers.failedStarts.end() && Clock::now() - failed->second < 60s)
            return {};
    }
    // A LibreOffice that ended during a conversion (killed from outside, or by the document) is
    // replaced and the document tried once more, so that one lost process costs no document.
    int exitCode = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<Worker> worker = take(program, job.soffice, job.timeLimit);
        if (!worker)
            return {};
        const Worker::Reply reply = worker->convert(job, &exitCode);
        const bool alive = reply == Worker::Reply::ok || reply == Worker::Reply::failed;
        giveBack(std::move(worker), alive, job.idleTime);
        if (reply == Worker::Reply::ok)
            return {Outcome::converted};
        if (reply == Worker::Reply::failed)
            return {Outcome::failed};
        if (reply == Worker::Reply::timedOut)
            return {Outcome::timedOut};
    }
    return {Outcome::crashed, exitCode};
}

void endAll()
{
    Pool &workers = pool();
    std::vector<std::unique_ptr<Worker>> ending;
    {
        const std::lock_guard lock(workers.mutex);
        ending.swap(workers.idle);
        workers.endOnReturn += workers.busy;
    }
    for (const std::unique_ptr<Worker> &worker : ending)
        worker->closeInput();
    ending.clear();
}

QList<qint64> processIds()
{
    const std::lock_guard lock(pool().mutex);
    QList<qint64> ids;
    for (const std::unique_ptr<Worker> &worker : pool().idle)
        ids.append(worker->processId());
    return ids + pool().busy + pool().closing;
}

} // namespace OfficeWorker
