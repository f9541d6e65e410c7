// Keeping the link to the game server alive: noticing a link that has died
// without a word, and coming back by itself after a loss the player did not
// ask for. Plain state machines on a millisecond clock the caller passes in;
// the game connection drives them.
#pragma once

#include <cstdint>

// How a connection (or an attempt to make one) ended.
enum class tarv_link_end {
    player,            // "//disconnect", "quit" while disconnected, File / Disconnect
    closed_by_server,  // an orderly close
    lost,              // a read or write error, or a dead link
    connect_failed,    // the look-up, the TCP connect or the handshake failed
    key_refused,       // the server presented a key the client does not trust
};

// What was going on when the connection ended.
struct tarv_link_context {
    // A character was playing or being created.
    bool in_play = false;
    // The server announced a logoff.
    bool logged_off = false;
    // The player sent "quit" on this connection.
    bool quit_sent = false;
};

// When to connect again: 2, 4, 8 and 16 seconds after the first, second,
// third and fourth failure in a row, then every 30 seconds, until a
// connection works again or the player stops it.
class tarv_reconnect_schedule {
public:
    static constexpr int max_delay_s = 30;
    // The delay after `failures` failures in a row (1 or more).
    static int delay_s(int failures);

    void set_enabled(bool on);
    bool enabled() const { return enabled_; }

    // A connection or an attempt ended. Returns the seconds until the next
    // attempt when one is now due, else 0 (and nothing is pending).
    int ended(tarv_link_end how, const tarv_link_context& context, std::int64_t now_ms);
    // The player connected by hand: a pending countdown gives way to it, and
    // a failure of that attempt continues the sequence.
    void connect_requested();
    // The new connection works (the server sent something): the sequence is
    // over and the next loss starts again at 2 s.
    void established();
    // The player asked to stay disconnected.
    void stop();

    // True once, when the countdown has run out: connect now.
    bool due(std::int64_t now_ms);
    // Enter during a countdown: true when there was one (connect now).
    bool try_now();

    bool waiting() const { return state_ == state::waiting; }
    // Waiting, or an automatic attempt in progress.
    bool active() const { return state_ != state::idle; }
    // Whole seconds left in the countdown, rounded up; 0 when not waiting.
    int seconds_left(std::int64_t now_ms) const;
    int failures() const { return failures_; }

private:
    enum class state { idle, waiting, attempting };
    int schedule(std::int64_t now_ms);
    void reset();

    bool enabled_ = true;
    state state_ = state::idle;
    int failures_ = 0;
    std::int64_t due_ms_ = 0;
};

// A link that has died without a word: nothing at all has arrived for the
// limit although pings went out. After a third of the limit in silence a
// ping is due, so the limit holds whatever the regular ping's pace.
class tarv_dead_link_watch {
public:
    static constexpr int default_limit_ms = 45000;

    explicit tarv_dead_link_watch(int limit_ms = default_limit_ms);
    // Values below one second are raised to one second.
    void set_limit_ms(int limit_ms);
    int limit_ms() const { return limit_ms_; }

    // A new connection: the silence counts from now.
    void reset(std::int64_t now_ms);
    void data_arrived(std::int64_t now_ms);
    void ping_sent();
    // Quiet for a third of the limit and no ping since the last data.
    bool probe_due(std::int64_t now_ms) const;
    // Nothing for the whole limit, and a ping went out in that time.
    bool dead(std::int64_t now_ms) const;
    std::int64_t silent_ms(std::int64_t now_ms) const { return now_ms - last_data_ms_; }

private:
    int limit_ms_;
    std::int64_t last_data_ms_ = 0;
    bool pinged_since_data_ = false;
};
