#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// Work spread over threads with its results taken in order: the one way core runs pages or
// pictures side by side.
namespace Parallel {

// One thread per core, at least one, and no more than there are `items`.
int threadsFor(int items);

// The steps of a run over the items 0 .. count - 1.
template<typename Job, typename Result, typename State> struct Steps
{
    // On each worker thread, once, before its first job: what the thread keeps between jobs (a
    // document of its own, an engine).
    std::function<State()> makeState;
    // On the calling thread, item by item: the item's job, or nothing for an item without work.
    std::function<std::optional<Job>(int index)> produce;
    // On a worker thread.
    std::function<Result(State &state, Job &job)> work;
    // On the calling thread, in the order of the items: false stops the run.
    std::function<bool(int index, Result &result)> deliver;
};

// Runs `steps` on `threads` worker threads. At most `window` jobs (default: two per thread) are
// produced and not yet delivered, so that a long run holds no more than a short one. After a
// `deliver` that returns false no job is produced or started and no result delivered; the jobs
// under way finish and their results are dropped. True when every result was delivered. Blocking;
// returns when every worker thread has ended.
template<typename Job, typename Result, typename State>
bool run(int count, int threads, const Steps<Job, Result, State> &steps, int window = 0)
{
    threads = std::max(1, threads);
    window = window > 0 ? window : threads * 2;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<int, Job>> queue;
    std::map<int, Result> finished;
    bool closed = false;
    bool stopped = false;

    std::vector<std::thread> workers;
    workers.reserve(size_t(threads));
    for (int w = 0; w < threads; ++w) {
        workers.emplace_back([&] {
            State state = steps.makeState ? steps.makeState() : State();
            while (true) {
                std::pair<int, Job> job;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return closed || stopped || !queue.empty(); });
                    if (stopped || queue.empty())
                        return;
                    job = std::move(queue.front());
                    queue.pop_front();
                }
                Result result = steps.work(state, job.second);
                const std::lock_guard lock(mutex);
                finished.emplace(job.first, std::move(result));
                changed.notify_all();
            }
        });
    }

    std::deque<int> pending; // produced, in order, not yet delivered
    bool ok = true;
    // Delivers the results that are ready in order; with `wait`, waits for the first one.
    const auto deliverReady = [&](bool wait) {
        while (ok && !pending.empty()) {
            Result result;
            {
                std::unique_lock lock(mutex);
                if (wait)
                    changed.wait(lock, [&] { return finished.count(pending.front()) > 0; });
                const auto found = finished.find(pending.front());
                if (found == finished.end())
                    return;
                result = std::move(found->second);
                finished.erase(found);
            }
            wait = false;
            const int index = pending.front();
            pending.pop_front();
            ok = steps.deliver(index, result);
        }
    };

    for (int index = 0; index < count && ok; ++index) {
        while (ok && int(pending.size()) >= window)
            deliverReady(true);
        if (!ok)
            break;
        std::optional<Job> job = steps.produce(index);
        if (!job)
            continue;
        {
            const std::lock_guard lock(mutex);
            queue.emplace_back(index, std::move(*job));
        }
        changed.notify_one();
        pending.push_back(index);
        deliverReady(false);
    }
    while (ok && !pending.empty())
        deliverReady(true);
    {
        const std::lock_guard lock(mutex);
        closed = true;
        stopped = !ok;
        queue.clear();
    }
    changed.notify_all();
    for (std::thread &worker : workers)
        worker.join();
    return ok;
}

} // namespace Parallel
