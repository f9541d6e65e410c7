/*
 * Runs each host look-up on a detached thread that shares one reference-counted state with its
 * owner. The thread fills in the addresses, error, result, done flag and finish time under the
 * state's mutex, and poll reads them under the same mutex. start always calls cancel first. The
 * previous state is then either remembered as abandoned_ (if still running) or dropped, and a
 * later start for the same host may take it up instead of making a thread. A process-wide atomic
 * counts live threads, so start fails at once past max_running rather than adding more.
 */
#include "net/name_lookup.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {
// Raised just before a thread is made. It is lowered by that thread under its state's mutex right
// before publishing, or by start when thread creation throws. Abandoned threads still count until
// they finish.
std::atomic<int> running_threads{0};

std::int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

struct tarv_name_lookup::state {
    std::string host;
    std::mutex mutex;
    bool done = false;
    std::int64_t done_ms = 0;
    int result = 0;
    std::vector<tarv_socket_address> addresses;
    std::string error;
};

tarv_name_lookup::tarv_name_lookup(tarv_name_resolver resolver) : resolver_(std::move(resolver)), clock_(steady_ms) {}

void tarv_name_lookup::set_clock(std::function<std::int64_t()> clock)
{
    // An empty function falls back to the steady clock, so clock_ is never empty when start or a
    // worker thread calls it.
    clock_ = clock ? std::move(clock) : std::function<std::int64_t()>(steady_ms);
}

tarv_name_lookup::~tarv_name_lookup() = default;

void tarv_name_lookup::set_resolver(tarv_name_resolver resolver)
{
    resolver_ = std::move(resolver);
    // A new resolver drops the remembered abandoned look-up, so an answer from the old resolver is
    // never taken up again.
    abandoned_.reset();
}

int tarv_name_lookup::threads_running()
{
    return running_threads.load();
}

void tarv_name_lookup::cancel()
{
    if (active_ && current_) {
        std::lock_guard<std::mutex> lock(current_->mutex);
        // Only a look-up not yet done is remembered, and only the latest one; an earlier abandoned
        // state stays alive through its thread's own reference until that thread ends.
        if (!current_->done) abandoned_ = current_;
    }
    current_.reset();
    active_ = false;
}

bool tarv_name_lookup::running() const
{
    return active_;
}

void tarv_name_lookup::start(const std::string& host)
{
    cancel();
    active_ = true;
    if (abandoned_ && abandoned_->host == host) {
        bool usable = false;
        {
            std::lock_guard<std::mutex> lock(abandoned_->mutex);
            // Same host and still running, or finished with success no older than reuse_age_ms on
            // clock_. For example, done_ms 5000 with clock 14000 gives age 9000 and is reused,
            // while clock 16000 gives 11000 and is not. A finished failure is never reused.
            usable = !abandoned_->done || (abandoned_->result && clock_() - abandoned_->done_ms <= reuse_age_ms);
        }
        if (usable) {
            current_ = std::move(abandoned_);
            return;
        }
        abandoned_.reset();
    }
    current_ = std::make_shared<state>();
    current_->host = host;
    tarv_socket_address literal;
    // A literal finishes here with no thread and no change to the counter, so the first poll
    // returns 1.
    if (tarv_parse_address_literal(host.c_str(), &literal)) {
        current_->addresses.push_back(literal);
        current_->result = 1;
        current_->done = true;
        return;
    }
    // Past the limit the look-up ends at once as a failure with this reason; nothing retries it
    // later.
    if (running_threads.load() >= max_running) {
        current_->error = "too many look-ups still running";
        current_->done = true;
        return;
    }
    // The resolver is copied into the thread, so a later set_resolver cannot change a look-up
    // already running.
    tarv_name_resolver resolver = resolver_;
    if (!resolver) resolver = [](const std::string& name, std::vector<tarv_socket_address>* out, std::string* error) {
        return tarv_resolve_host_addresses(name.c_str(), out, error);
    };
    ++running_threads;
    try {
        // The thread captures its own shared_ptr to the state and a copy of the clock, never this
        // object, so it may outlive the tarv_name_lookup that started it.
        std::thread([shared = current_, resolver = std::move(resolver), clock = clock_] {
            std::vector<tarv_socket_address> addresses;
            std::string error;
            int result = resolver(shared->host, &addresses, &error) ? 1 : 0;
            // Resolver and clock run outside the lock; only publishing takes it, so poll never
            // waits on the name service.
            const std::int64_t done_ms = clock();
            std::lock_guard<std::mutex> lock(shared->mutex);
            // Lowered under the same lock that sets done, so once poll sees done, threads_running
            // no longer counts this look-up.
            --running_threads;
            shared->done_ms = done_ms;
            shared->addresses = std::move(addresses);
            shared->error = std::move(error);
            shared->result = result;
            shared->done = true;
        }).detach();
    } catch (const std::system_error&) {
        --running_threads;
        current_->error = "no thread for the look-up";
        current_->done = true;
    }
}

int tarv_name_lookup::poll(std::vector<tarv_socket_address>* out, std::string* error)
{
    // -1 both without a look-up and on failure; only *error tells the two apart.
    if (!active_ || !current_) {
        if (error) *error = "no look-up";
        return -1;
    }
    std::lock_guard<std::mutex> lock(current_->mutex);
    if (!current_->done) return 0;
    // Results are copied out and the state is kept, so polling again after done gives the same
    // answer. An empty reason becomes "unknown", so a failure always carries text.
    if (current_->result) {
        if (out) *out = current_->addresses;
    } else if (error) {
        *error = current_->error.empty() ? "unknown" : current_->error;
    }
    return current_->result ? 1 : -1;
}
