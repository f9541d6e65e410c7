// Character switches asked for by the server's login tags, at a pace the
// window bears. A switch costs milliseconds (the settings, menus, fonts and
// layout of the character), and a server can send thousands of login tags
// at once. The first switch runs at once; one asked for within
// min_interval_ms of the last waits, and of those waiting only the newest
// name is switched to, by the tick. One connection switches to
// max_switches_per_connection characters at most: each leaves a character
// file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class tarv_login_pacer {
public:
    static constexpr std::int64_t min_interval_ms = 250;
    static constexpr int max_switches_per_connection = 10;

    tarv_login_pacer();

    // True: switch to the name now. False: it waits, in place of any other,
    // or past the connection's switches it is not switched to at all.
    bool switch_now(std::string_view name);
    // The waiting name once its turn has come (taken: the switch is made
    // now), or nothing.
    std::optional<std::string> take_due();
    bool waiting() const { return waiting_.has_value(); }
    // The connection ended: the next one may switch afresh. A name still
    // waiting is switched to all the same: the server did log in as it.
    void connection_ended();

    // Milliseconds of a steady clock (tests give their own).
    void set_clock(std::function<std::int64_t()> now_ms) { now_ms_ = std::move(now_ms); }

private:
    bool turn_has_come(std::int64_t now) const;
    // Counts a switch; false past the connection's switches (told once).
    bool count_switch();

    std::function<std::int64_t()> now_ms_;
    std::optional<std::int64_t> last_switch_ms_;
    std::optional<std::string> waiting_;
    int switches_ = 0;
    bool told_too_many_ = false;
};
