#include "connection/reconnect.h"

#include <algorithm>
#include <memory>
#include <random>

namespace {

// Each client draws its own jitter: a fixed sequence would bring every client
// of a restarted server back at the same moments again.
std::function<double()> seeded_uniform()
{
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

}  // namespace

int tarv_reconnect_schedule::delay_s(int failures)
{
    if (failures < 1) failures = 1;
    if (failures > 4) return max_delay_s;
    return std::min(max_delay_s, 1 << failures);
}

tarv_reconnect_schedule::tarv_reconnect_schedule() : random_(seeded_uniform()) {}

void tarv_reconnect_schedule::set_second_ms(int milliseconds)
{
    second_ms_ = std::max(1, milliseconds);
}

void tarv_reconnect_schedule::set_working_after_ms(int milliseconds)
{
    working_after_ms_ = std::max(1, milliseconds);
}

void tarv_reconnect_schedule::set_random(std::function<double()> uniform)
{
    random_ = uniform ? std::move(uniform) : seeded_uniform();
}

void tarv_reconnect_schedule::set_enabled(bool on)
{
    enabled_ = on;
    if (!on) reset();
}

void tarv_reconnect_schedule::reset()
{
    state_ = state::idle;
    failures_ = 0;
    due_ms_ = 0;
    delay_ms_ = 0;
}

std::int64_t tarv_reconnect_schedule::schedule(std::int64_t now_ms)
{
    ++failures_;
    const double spread = std::clamp(random_(), 0.0, 1.0) * 2.0 - 1.0;
    const double factor = 1.0 + spread * jitter_percent / 100.0;
    delay_ms_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(
                                              static_cast<double>(delay_s(failures_)) * second_ms_ * factor + 0.5));
    state_ = state::waiting;
    due_ms_ = now_ms + delay_ms_;
    return delay_ms_;
}

std::int64_t tarv_reconnect_schedule::ended(tarv_link_end how, const tarv_link_context& context, std::int64_t now_ms)
{
    // A connection that stood at the login prompt for a while was answered
    // by a running server: its end is judged as any other's, though the
    // waits go on growing since no character played on it.
    if (state_ == state::attempting && context.connected_ms >= working_after_ms_) state_ = state::idle;
    const bool attempting = state_ == state::attempting;
    bool again = false;
    switch (how) {
    case tarv_link_end::player:
    case tarv_link_end::key_refused: again = false; break;
    // Only an attempt of the sequence fails onwards; a first connect or one
    // the player made by hand is not retried on its own.
    case tarv_link_end::connect_failed: again = attempting; break;
    // A server that closes at once (still starting up) keeps the sequence
    // going; otherwise an orderly close counts only while in play, which is
    // how a restart looks. After a quit or a logoff it is the goodbye, even
    // on a connection of the sequence.
    case tarv_link_end::closed_by_server:
        again = (attempting || context.in_play) && !context.quit_sent && !context.logged_off;
        break;
    case tarv_link_end::lost: again = !context.quit_sent && !context.logged_off; break;
    }
    if (!enabled_ || !again) {
        reset();
        return 0;
    }
    return schedule(now_ms);
}

void tarv_reconnect_schedule::connect_requested()
{
    if (state_ == state::waiting) state_ = state::attempting;
}

void tarv_reconnect_schedule::established()
{
    reset();
}

void tarv_reconnect_schedule::stop()
{
    reset();
}

bool tarv_reconnect_schedule::due(std::int64_t now_ms)
{
    if (state_ != state::waiting || now_ms < due_ms_) return false;
    state_ = state::attempting;
    return true;
}

bool tarv_reconnect_schedule::try_now()
{
    if (state_ != state::waiting) return false;
    state_ = state::attempting;
    return true;
}

int tarv_reconnect_schedule::seconds_left(std::int64_t now_ms) const
{
    if (state_ != state::waiting) return 0;
    std::int64_t left = due_ms_ - now_ms;
    return left <= 0 ? 0 : static_cast<int>((left + second_ms_ - 1) / second_ms_);
}

int tarv_reconnect_schedule::delay_seconds() const
{
    return static_cast<int>((delay_ms_ + second_ms_ / 2) / second_ms_);
}

tarv_dead_link_watch::tarv_dead_link_watch(int limit_ms)
{
    set_limit_ms(limit_ms);
}

void tarv_dead_link_watch::set_limit_ms(int limit_ms)
{
    limit_ms_ = std::max(1000, limit_ms);
}

void tarv_dead_link_watch::reset(std::int64_t now_ms)
{
    last_data_ms_ = now_ms;
    pinged_since_data_ = false;
}

void tarv_dead_link_watch::data_arrived(std::int64_t now_ms)
{
    last_data_ms_ = now_ms;
    pinged_since_data_ = false;
}

void tarv_dead_link_watch::ping_sent()
{
    pinged_since_data_ = true;
}

bool tarv_dead_link_watch::probe_due(std::int64_t now_ms) const
{
    return !pinged_since_data_ && silent_ms(now_ms) >= limit_ms_ / 3;
}

bool tarv_dead_link_watch::dead(std::int64_t now_ms) const
{
    return pinged_since_data_ && silent_ms(now_ms) >= limit_ms_;
}
