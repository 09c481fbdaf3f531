#include "app/worker_flags.h"

#include <condition_variable>
#include <cstdio>
#include <thread>
#include "app/diagnostics.h"
#include "app/exceptionex.h"

std::atomic<std::int32_t> running_workers{0};
std::atomic<std::uint64_t> started_workers{0};
std::atomic<bool> stop_workers{false};
std::atomic<bool> trust_list_ready{false};
std::atomic<bool> trust_list_updating{false};
std::atomic<bool> trust_page_filled{false};
std::atomic<bool> doc_loading{false};
std::atomic<bool> doc_verifying{false};

std::recursive_mutex document_mutex;

namespace {

// The one wake-up all sleeping workers share. Made once and never destroyed:
// a detached worker may still end, and wake the others, while the process
// runs its static destructors.
struct wake_signal {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t generation = 0;  // counts wake_workers() calls
};

wake_signal& wake() {
    static wake_signal* const signal = new wake_signal;
    return *signal;
}

}  // namespace

void wake_workers() {
    // Taking the lock orders the change the caller made before this call
    // with a sleeper's test of it: a sleeper that has not tested it yet will
    // see it, one that has is already waiting and gets the notification.
    {
        std::lock_guard<std::mutex> lock(wake().mutex);
        ++wake().generation;
    }
    wake().changed.notify_all();
}

namespace {

// Sleeps for `time` or until the next wake_workers() or the stop flag, for
// waits whose condition cannot be tested under the wake-up's lock (it has
// side effects, or takes locks of its own in another order).
void nap(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(wake().mutex);
    const std::uint64_t seen = wake().generation;
    wake().changed.wait_for(lock, time, [seen] { return stop_workers.load() || wake().generation != seen; });
}

}  // namespace

bool sleep_until(const std::atomic<bool>& stop, std::chrono::steady_clock::time_point deadline,
                 const std::function<bool()>& woken) {
    std::unique_lock<std::mutex> lock(wake().mutex);
    wake().changed.wait_until(lock, deadline, [&] { return stop.load() || (woken && woken()); });
    return !stop.load();
}

bool sleep_until_woken(const std::atomic<bool>& stop, const std::function<bool()>& woken) {
    std::unique_lock<std::mutex> lock(wake().mutex);
    wake().changed.wait(lock, [&] { return stop.load() || woken(); });
    return !stop.load();
}

bool wait_until(const std::function<bool()>& condition) {
    for (;;) {
        if (condition()) return true;
        if (stop_workers.load()) return false;
        // Some conditions (a page painted, a flag a test sets) change without
        // a wake-up: they are tested again after a short sleep.
        nap(kWorkerPollInterval);
    }
}

bool wait_trust_list_ready() {
    return wait_until([] { return trust_list_ready.load(); });
}

bool claim_flag(std::atomic<bool>& flag) {
    return wait_until([&flag] {
        bool expected = false;
        return flag.compare_exchange_strong(expected, true);
    });
}

bool claim_doc_loading() { return claim_flag(doc_loading); }

bool claim_doc_verifying(const std::function<bool()>& page_painted) {
    for (;;) {
        bool ready = wait_until([&page_painted] {
            return page_painted() && trust_list_ready.load() && !doc_verifying.load();
        });
        if (!ready) return false;
        wait_trustlist_update();
        if (stop_workers.load()) return false;
        bool expected = false;
        if (doc_verifying.compare_exchange_strong(expected, true)) return true;
        // Another verification claimed the flag in between: wait again.
    }
}

void wait_trustlist_update() {
    constexpr auto kRound = std::chrono::milliseconds(500);
    constexpr int kRounds = 4;
    const auto end = std::chrono::steady_clock::now() + kRound * kRounds;
    auto updated = [] { return !trust_list_updating.load(); };
    // The update clears its flag without a wake-up: tested every 50 ms; the
    // stop flag ends the wait at once.
    while (std::chrono::steady_clock::now() < end) {
        if (updated() || stop_workers.load()) return;
        nap(kWorkerPollInterval * 5);
    }
    if (updated() || stop_workers.load()) return;
    diag_print("\n %s(), timeout occured: long than %d seconds", "", 2);
}

bool stop_and_wait_workers(std::chrono::milliseconds limit) {
    stop_workers.store(true);
    wake_workers();
    // Every counted worker wakes this wait when it ends.
    const std::atomic<bool> never{false};
    sleep_until(never, std::chrono::steady_clock::now() + limit, [] { return running_workers.load() == 0; });
    return running_workers.load() == 0;
}

void start_counted_thread(std::function<void()> body) {
    running_workers.fetch_add(1);
    started_workers.fetch_add(1);
    try {
        std::thread([body = std::move(body)] {
            struct uncount {
                ~uncount() {
                    running_workers.fetch_sub(1);
                    wake_workers();
                }
            } at_end;
            try {
                body();
            } catch (const std::exception& ex) {
                log_exception(ex);
            }
        }).detach();
    } catch (...) {
        running_workers.fetch_sub(1);
        wake_workers();
        throw;
    }
}
