// Keeping the link to the game server alive: noticing a link that has died
// without a word, and coming back by itself after a loss the player did not
// ask for. Plain state machines on a millisecond clock the caller passes in;
// the game connection drives them.
#pragma once

#include <cstdint>
#include <functional>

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
    // The player sent "quit" on this connection, and the end came soon enough
    // after it to be its answer.
    bool quit_sent = false;
    // How long the connection had been up (0 for a connect that failed).
    std::int64_t connected_ms = 0;
};

// When to connect again: about 2, 4, 8 and 16 seconds after the first,
// second, third and fourth failure in a row, then about every 30 seconds,
// until a connection works again or the player stops it. A connection works
// once the character has played on it for a while: a server that greets,
// logs in and falls over again is met with ever longer waits.
class tarv_reconnect_schedule {
public:
    static constexpr int max_delay_s = 30;
    // Each wait is drawn from this far either side of its nominal length, so
    // that the clients of a restarted server do not all come back at once.
    static constexpr int jitter_percent = 20;
    // How long a character must play before its connection counts as working.
    static constexpr int working_after_ms = 45000;

    // The nominal delay after `failures` failures in a row (1 or more).
    static int delay_s(int failures);

    tarv_reconnect_schedule();

    // Tests shorten the schedule's second and the time to count as working,
    // and draw the jitter from their own numbers in [0, 1).
    void set_second_ms(int milliseconds);
    int second_ms() const { return second_ms_; }
    void set_working_after_ms(int milliseconds);
    int working_after() const { return working_after_ms_; }
    void set_random(std::function<double()> uniform);

    void set_enabled(bool on);
    bool enabled() const { return enabled_; }

    // A connection or an attempt ended. Returns the milliseconds until the
    // next attempt when one is now due, else 0 (and nothing is pending).
    std::int64_t ended(tarv_link_end how, const tarv_link_context& context, std::int64_t now_ms);
    // The player connected by hand: a pending countdown gives way to it, and
    // a failure of that attempt continues the sequence.
    void connect_requested();
    // The character has played long enough on the new connection: the
    // sequence is over and the next loss starts again at the shortest wait.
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
    // An attempt of the sequence is in progress.
    bool attempting() const { return state_ == state::attempting; }
    // Whole seconds of the schedule left in the countdown, rounded up; 0
    // when not waiting.
    int seconds_left(std::int64_t now_ms) const;
    std::int64_t due_ms() const { return due_ms_; }
    // The running countdown's length in the schedule's seconds, rounded.
    int delay_seconds() const;
    int failures() const { return failures_; }

private:
    enum class state { idle, waiting, attempting };
    std::int64_t schedule(std::int64_t now_ms);
    void reset();

    bool enabled_ = true;
    state state_ = state::idle;
    int failures_ = 0;
    std::int64_t due_ms_ = 0;
    std::int64_t delay_ms_ = 0;
    int second_ms_ = 1000;
    int working_after_ms_ = working_after_ms;
    std::function<double()> random_;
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
