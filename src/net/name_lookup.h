// A host name looked up on a worker thread, so that whoever asks never waits
// for the name service: start, then poll until it is done. An address
// literal is done at once, without a thread. A look-up that is abandoned
// runs to its end on its own; its answer is used again only by a new look-up
// of the same name while it is still running or a fresh success.
#pragma once

#include "net/socket_address.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Blocking look-up of every address of a host: 1 ok, 0 failed (reason in
// *error). Runs on the worker thread; it must not touch shared state.
using tarv_name_resolver =
    std::function<int(const std::string& host, std::vector<tarv_socket_address>* out, std::string* error)>;

class tarv_name_lookup {
public:
    // Look-ups running at once in the whole process, abandoned ones
    // included: a name service that hangs must not pile up threads.
    static constexpr int max_running = 4;
    // An abandoned look-up's addresses are used again for this long after
    // they came; a failure never is (the name service may be back).
    static constexpr int reuse_age_ms = 10000;

    // Without a resolver: tarv_resolve_host_addresses.
    explicit tarv_name_lookup(tarv_name_resolver resolver = {});
    ~tarv_name_lookup();
    tarv_name_lookup(const tarv_name_lookup&) = delete;
    tarv_name_lookup& operator=(const tarv_name_lookup&) = delete;

    void set_resolver(tarv_name_resolver resolver);
    // Tests turn the clock (milliseconds on a steady clock; called on the
    // worker thread too).
    void set_clock(std::function<std::int64_t()> clock);
    // Abandons a look-up in progress and starts one for host. When the
    // abandoned one was for the same host and is still running (or has just
    // succeeded), it is taken up again instead of starting another thread.
    void start(const std::string& host);
    // 1 done (addresses in *out), 0 still running, -1 failed (*error).
    int poll(std::vector<tarv_socket_address>* out, std::string* error);
    // Forgets the look-up in progress.
    void cancel();
    bool running() const;

    // Threads still working, in the whole process.
    static int threads_running();

private:
    struct state;
    tarv_name_resolver resolver_;
    std::function<std::int64_t()> clock_;
    std::shared_ptr<state> current_;
    // The last abandoned look-up, while it may still be taken up again.
    std::shared_ptr<state> abandoned_;
    bool active_ = false;
};
