// Connects to the first address of a host that answers, without waiting:
// the addresses are tried in their order, the next one starting when the
// one before has failed or has not answered within a short delay (so a host
// whose first address is unreachable still connects quickly), and the
// first connection made wins. A winner that proves useless (its TLS
// handshake stalls) can be given up for the addresses left. Every step is a
// poll that returns at once.
#pragma once

#include "net/socket_address.h"

#include <cstdint>
#include <vector>

class tarv_connect_race {
public:
    // How long an attempt may go unanswered before the next one starts.
    static constexpr int attempt_delay_ms = 250;

    tarv_connect_race() = default;
    ~tarv_connect_race();
    tarv_connect_race(const tarv_connect_race&) = delete;
    tarv_connect_race& operator=(const tarv_connect_race&) = delete;

    // Ends any race still running and starts the first attempt.
    void start(const std::vector<tarv_socket_address>& addresses, int port, std::int64_t now_ms);
    // 1: a connection was made (take_winner); 0: still trying; -1: every
    // address failed (last_error). Also starts the attempts that are due.
    int poll(std::int64_t now_ms);
    // The winning descriptor (non-blocking, connected) and its address;
    // the caller owns it from now on. -1 when there is none.
    int take_winner(tarv_socket_address* peer);
    // Closes every attempt.
    void cancel();
    // The last winner was no use: the race starts again over the addresses
    // that have not won yet. False when none is left.
    bool resume(std::int64_t now_ms);

    bool running() const { return !attempts_.empty() || next_ < addresses_.size(); }
    // The network error code of the last failed attempt.
    int last_error() const { return last_error_; }
    // The addresses in the order they are tried.
    const std::vector<tarv_socket_address>& addresses() const { return addresses_; }
    // How many attempts have been started so far.
    std::size_t started() const { return next_; }

private:
    struct attempt {
        int descriptor;
        std::size_t index;
    };
    void start_next(std::int64_t now_ms);
    void close_attempts();

    std::vector<tarv_socket_address> addresses_;
    // Addresses that have won and were given up.
    std::vector<bool> spent_;
    std::vector<attempt> attempts_;
    std::size_t next_ = 0;
    std::int64_t last_start_ms_ = 0;
    int winner_ = -1;
    std::size_t winner_index_ = 0;
    tarv_socket_address winner_peer_;
    int last_error_ = 0;
};
