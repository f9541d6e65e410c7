/*
 * Keeps the latest connection report, tells one listener when it changes, and turns it into a
 * status line or a time-stamped game-text line. Printing goes through three optional callbacks,
 * and each does nothing while its callback is unset.
 */
#include "connection/connection_status.h"

#include <cstdio>
#include <utility>

void tarv_connection_status::report(const tarv_link_report& report)
{
    // Equal reports are dropped, so the listener fires only on a real change, such as a countdown
    // going from 9 to 8 seconds left.
    if (report == current_) return;
    current_ = report;
    if (listener_) listener_();
}

std::string tarv_connection_status::text() const
{
    const tarv_link_report& r = current_;
    char line[600];
    switch (r.state) {
    case tarv_link_state::offline: return "Offline";
    case tarv_link_state::connecting:
        // An attempt of 3 to host h, port 4000 gives "Reconnecting to h, port 4000 (attempt
        // 3)..."; snprintf cuts a line longer than 599 characters instead of overrunning it.
        if (r.attempt > 0)
            std::snprintf(line, sizeof line, "Reconnecting to %s, port %d (attempt %d)...", r.host.c_str(), r.port,
                          r.attempt);
        else
            std::snprintf(line, sizeof line, "Connecting to %s, port %d...", r.host.c_str(), r.port);
        return line;
    case tarv_link_state::connected:
        std::snprintf(line, sizeof line, "Connected to %s, port %d", r.host.c_str(), r.port);
        return line;
    case tarv_link_state::waiting:
        std::snprintf(line, sizeof line, "Reconnecting in %d s (attempt %d) - Enter to try now", r.seconds_left,
                      r.attempt);
        return line;
    }
    // Reached only by a state value outside the four enumerators, which gives an empty line.
    return {};
}

std::string tarv_connection_status::stamped(const std::string& message, std::time_t when)
{
    std::tm local{};
    // This placeholder stays if localtime_r fails; 16 bytes hold "[hh:mm:ss] " (11 characters) and
    // its terminator.
    char stamp[16] = "[--:--:--] ";
    if (localtime_r(&when, &local))
        std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", local.tm_hour, local.tm_min, local.tm_sec);
    return stamp + message;
}

void tarv_connection_status::set_printer(std::function<void(const char* text)> text,
                                         std::function<void(int sgr)> style, std::function<void()> reset_style)
{
    print_ = std::move(text);
    style_ = std::move(style);
    reset_style_ = std::move(reset_style);
}

void tarv_connection_status::print(const char* text) const
{
    // A null text is ignored, just as a missing printer is.
    if (print_ && text) print_(text);
}

void tarv_connection_status::style(int sgr) const
{
    if (style_) style_(sgr);
}

void tarv_connection_status::reset_style() const
{
    if (reset_style_) reset_style_();
}
