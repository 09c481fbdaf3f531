// The report sender against a loopback server: order, one post per pass,
// sleeping while the queue is empty, the stop flag, and an unreachable server
// (back-off, nothing dropped). The sender's pauses run on a clock of the
// test's own: nothing here depends on how fast the machine is.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/worker_flags.h"
#include "service_fixture.h"

using testsupport::loopback_server;
using namespace std::chrono;

namespace {

// Generous bound for what should happen at once: only a hung sender reaches it.
constexpr milliseconds kHangGuard = seconds(30);

// Stands in for the sender's sleep: records each pause and adds it to the
// time that passed, without waiting. In the pause that passes `hold_from`
// (or in every pause when held) the sender stays until the test releases it
// or the stop flag is set.
class test_clock {
public:
    void sleep(const std::atomic<bool>& stop, milliseconds pause) {
        std::unique_lock<std::mutex> lock(mutex_);
        pauses_.push_back(pause);
        elapsed_ += pause;
        changed_.notify_all();
        const bool crossed = elapsed_ >= hold_from_ && elapsed_ - pause < hold_from_;
        if (held_ || crossed)
            changed_.wait(lock, [&] { return released_ >= pauses_.size() || stop.load(); });
    }
    void hold_every_pause() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void hold_from(milliseconds time) {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_from_ = time;
    }
    // Waits until the sender has begun `count` pauses; false only when hung.
    bool wait_for_pauses(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kHangGuard, [&] { return pauses_.size() >= count; });
    }
    // Ends every pause begun so far.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = pauses_.size();
        changed_.notify_all();
    }
    // Lets a held sender see the stop flag.
    void wake() {
        std::lock_guard<std::mutex> lock(mutex_);
        changed_.notify_all();
    }
    std::vector<milliseconds> pauses() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pauses_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<milliseconds> pauses_;
    std::size_t released_ = 0;
    milliseconds elapsed_{0};
    milliseconds hold_from_ = milliseconds::max();
    bool held_ = false;
};

class report_sender : public service_test {
protected:
    void SetUp() override {
        service_test::SetUp();
        saved_pause_ = report_worker_pause;
        saved_limit_ = report_backoff_limit;
        saved_sleep_ = report_worker_sleep;
        report_worker_pause = milliseconds(500);
        report_backoff_limit = hours(1);
    }
    void TearDown() override {
        stop_sender();
        report_worker_pause = saved_pause_;
        report_backoff_limit = saved_limit_;
        report_worker_sleep = saved_sleep_;
        service_test::TearDown();
    }
    // Starts the sender, pausing on the test's clock or on the real one.
    void start(bool on_test_clock = true) {
        if (on_test_clock)
            report_worker_sleep = [this](const std::atomic<bool>& s, milliseconds pause) { clock.sleep(s, pause); };
        worker = std::thread([this] { report_worker(running, stop); });
    }
    // Sets the stop flag as shutdown does and waits for the sender to end.
    bool stop_sender() {
        stop = true;
        wake_workers();
        clock.wake();
        const bool ended = wait_for([&] { return running.load() == 0; });
        if (ended && worker.joinable()) worker.join();
        if (!ended) worker.detach();  // hung: reported by the caller, not by a hung test run
        return ended;
    }
    static report_record report(const std::string& url, const std::string& desc) {
        report_record r;
        init_report_record("user-stat", r);
        r.url = url;
        r.desc = desc;
        return r;
    }
    // Waits for something that happens without the test's doing; the bound
    // only ends a hung run.
    template <class P>
    static bool wait_for(P done) {
        const auto end = steady_clock::now() + kHangGuard;
        while (!done() && steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(10));
        return done();
    }
    static std::string desc_of(const loopback_server& server, int n) {
        const std::string body = server.request_body(n);
        if (body.rfind("key=", 0) != 0) return "not a form body: " + body;
        return parse_json(body.substr(4))["desc"].asString();
    }

    test_clock clock;
    std::atomic<std::int32_t> running{0};
    std::atomic<bool> stop{false};
    std::thread worker;
    milliseconds saved_pause_;
    milliseconds saved_limit_;
    report_sleep_function saved_sleep_;
};

TEST_F(report_sender, posts_in_order_one_per_pass_until_stopped) {
    loopback_server server(R"({"*": {"body": "ok"}})");
    clock.hold_every_pause();
    const std::vector<std::string> descs = {"first", "second", "third"};
    for (const std::string& d : descs) queue_report(report(server.url("/report"), d));
    start();
    for (int n = 1; n <= 3; ++n) {
        // Inside the n-th pause: the n-th report went out, the next waits.
        ASSERT_TRUE(clock.wait_for_pauses(n));
        EXPECT_EQ(server.request_count(), n);
        EXPECT_EQ(queued_report_count(), 3u - n);
        EXPECT_EQ(clock.pauses().back(), milliseconds(500));
        clock.release();
    }
    // With the queue empty the sender sleeps until a report comes: no pass
    // runs meanwhile, and the next report goes out as soon as it is queued.
    queue_report(report(server.url("/report"), "fourth"));
    ASSERT_TRUE(clock.wait_for_pauses(4));
    EXPECT_EQ(server.request_count(), 4);
    EXPECT_EQ(clock.pauses().size(), 4u);
    clock.release();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(desc_of(server, n), n <= 3 ? descs[n - 1] : "fourth");
        EXPECT_EQ(server.request_method(n), "POST");
    }
    EXPECT_EQ(queued_report_count(), 0u);

    // The stop flag ends the sender asleep on an empty queue, uncounted.
    ASSERT_TRUE(stop_sender());
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(server.request_count(), 4);
}

// A pause of an hour on the real clock ends as soon as shutdown sets the
// stop flag and wakes the workers.
TEST_F(report_sender, the_stop_flag_cuts_a_long_pause_short) {
    loopback_server server(R"({"*": {"body": "ok"}})");
    report_worker_pause = hours(1);
    queue_report(report(server.url("/report"), "only"));
    start(false);
    ASSERT_TRUE(wait_for([&] { return server.request_count() >= 1 && queued_report_count() == 0; }));
    EXPECT_TRUE(stop_sender());
}

TEST(report_backoff, doubles_up_to_the_limit) {
    const auto saved_pause = report_worker_pause;
    const auto saved_limit = report_backoff_limit;
    report_worker_pause = milliseconds(500);
    report_backoff_limit = hours(1);
    EXPECT_EQ(report_backoff_pause(0), milliseconds(500));
    EXPECT_EQ(report_backoff_pause(1), milliseconds(1000));
    EXPECT_EQ(report_backoff_pause(4), milliseconds(8000));
    EXPECT_EQ(report_backoff_pause(13), hours(1));  // 500 ms * 2^13 passes an hour
    EXPECT_EQ(report_backoff_pause(100000), hours(1));
    report_worker_pause = saved_pause;
    report_backoff_limit = saved_limit;
}

// An outage of ten minutes on the test's clock: the sender backs off (1 s,
// 2 s, ... 512 s, when the ten minutes are past), prints its failure a
// bounded number of times, and delivers every queued report, in order, once
// the server answers on the same address.
TEST_F(report_sender, keeps_every_report_while_the_server_refuses_and_sends_them_when_it_answers) {
    const int port = testsupport::unused_port();
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/r";
    const std::vector<std::string> descs = {"first", "second", "third"};
    for (const std::string& d : descs) queue_report(report(address, d));
    clock.hold_from(minutes(10));
    testing::internal::CaptureStdout();
    start();
    ASSERT_TRUE(clock.wait_for_pauses(10));
    std::vector<milliseconds> expected;
    for (int failures = 1; failures <= 10; ++failures) expected.push_back(seconds(1) * (1 << (failures - 1)));
    EXPECT_EQ(clock.pauses(), expected);
    EXPECT_EQ(queued_report_count(), 3u);
    setenv("LOOPBACK_SERVER_PORT", std::to_string(port).c_str(), 1);
    std::unique_ptr<loopback_server> server;
    try {
        server = std::make_unique<loopback_server>(R"({"*": {"body": "ok"}})");
    } catch (...) {
    }
    unsetenv("LOOPBACK_SERVER_PORT");
    if (!server) clock.release();
    ASSERT_TRUE(server) << "no server on port " << port;
    clock.release();
    EXPECT_TRUE(wait_for([&] { return server->request_count() >= 3 && queued_report_count() == 0; }));
    EXPECT_TRUE(stop_sender());
    const std::string printed = testing::internal::GetCapturedStdout();

    ASSERT_EQ(server->request_count(), 3);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(desc_of(*server, n), descs[n - 1]);
    // Ten failed attempts: the line came once, the count at the tenth, and
    // the total once the server answered.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = printed.find("post failed: " + address, at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 3u) << printed;
    EXPECT_NE(printed.find("10 times so far"), std::string::npos) << printed;
    EXPECT_NE(printed.find("times in all"), std::string::npos) << printed;
}

}  // namespace
