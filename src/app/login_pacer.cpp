/*
 * Paces character switches on one connection. switch_now grants a switch at once or parks the
 * newest name, and take_due releases the parked name once min_interval_ms has passed since the
 * last switch. Both charge count_switch, whose per-connection count connection_ended resets.
 */
#include "app/login_pacer.h"

#include <chrono>

#include "support/debug_log.h"

// The default clock is steady, so wall-clock changes cannot shorten or stretch the interval.
tarv_login_pacer::tarv_login_pacer()
    : now_ms_([] {
          using namespace std::chrono;
          return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
      })
{
}

bool tarv_login_pacer::turn_has_come(std::int64_t now) const
{
    // Before any switch has been made, the turn has always come.
    return !last_switch_ms_ || now - *last_switch_ms_ >= min_interval_ms;
}

bool tarv_login_pacer::count_switch()
{
    if (switches_ < max_switches_per_connection) {
        ++switches_;
        return true;
    }
    if (!told_too_many_) {
        told_too_many_ = true;
        TARV_LOG(1, "Warning in tarv_login_pacer, more than %d characters logged in on one connection; "
                    "the character stays as it is.\n",
                 max_switches_per_connection);
    }
    return false;
}

bool tarv_login_pacer::switch_now(std::string_view name)
{
    const std::int64_t now = now_ms_();
    // A parked name blocks immediate switches even after the interval; the newer name replaces it
    // and waits for take_due.
    if (!waiting_ && turn_has_come(now)) {
        if (!count_switch()) return false;
        last_switch_ms_ = now;
        return true;
    }
    waiting_ = std::string(name);
    return false;
}

std::optional<std::string> tarv_login_pacer::take_due()
{
    if (!waiting_) return std::nullopt;
    const std::int64_t now = now_ms_();
    if (!turn_has_come(now)) return std::nullopt;
    std::optional<std::string> name = std::move(waiting_);
    // The name is cleared before counting, so past the limit it is dropped, not retried.
    waiting_.reset();
    if (!count_switch()) return std::nullopt;
    last_switch_ms_ = now;
    return name;
}

void tarv_login_pacer::connection_ended()
{
    switches_ = 0;
    told_too_many_ = false;
}
