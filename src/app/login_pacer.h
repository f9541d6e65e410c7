// Character switches asked for by the server's login tags, at a pace the
// window bears. A switch costs milliseconds (the settings, menus, fonts and
// layout of the character), and a server can send thousands of login tags
// at once. The first switch runs at once; one asked for within
// min_interval_ms of the last waits, and of those waiting only the newest
// name is switched to, by the tick.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class tarv_login_pacer {
public:
    static constexpr std::int64_t min_interval_ms = 250;

    tarv_login_pacer();

    // True: switch to the name now. False: it waits, in place of any other.
    bool switch_now(std::string_view name);
    // The waiting name once its turn has come (taken: the switch is made
    // now), or nothing.
    std::optional<std::string> take_due();
    bool waiting() const { return waiting_.has_value(); }

    // Milliseconds of a steady clock (tests give their own).
    void set_clock(std::function<std::int64_t()> now_ms) { now_ms_ = std::move(now_ms); }

private:
    bool turn_has_come(std::int64_t now) const;

    std::function<std::int64_t()> now_ms_;
    std::optional<std::int64_t> last_switch_ms_;
    std::optional<std::string> waiting_;
};
