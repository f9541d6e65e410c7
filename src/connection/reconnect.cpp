#include "connection/reconnect.h"

#include <algorithm>

int tarv_reconnect_schedule::delay_s(int failures)
{
    if (failures < 1) failures = 1;
    if (failures > 4) return max_delay_s;
    return std::min(max_delay_s, 1 << failures);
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
}

int tarv_reconnect_schedule::schedule(std::int64_t now_ms)
{
    ++failures_;
    const int delay = delay_s(failures_);
    state_ = state::waiting;
    due_ms_ = now_ms + std::int64_t(delay) * 1000;
    return delay;
}

int tarv_reconnect_schedule::ended(tarv_link_end how, const tarv_link_context& context, std::int64_t now_ms)
{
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
    // how a restart looks. After a quit or a logoff it is the goodbye.
    case tarv_link_end::closed_by_server:
        again = attempting || (context.in_play && !context.quit_sent && !context.logged_off);
        break;
    case tarv_link_end::lost: again = attempting || (!context.quit_sent && !context.logged_off); break;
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
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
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
