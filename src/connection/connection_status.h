// What the player is told about the connection, made in one place: where it
// stands (offline, connecting, connected, or waiting to connect again) as one
// line for the status bar and screen readers, and the time stamp of the game
// text's lines about a loss and a return. The connection reports; whoever
// shows the line listens.
#pragma once

#include <ctime>
#include <functional>
#include <string>

enum class tarv_link_state { offline, connecting, connected, waiting };

struct tarv_link_report {
    tarv_link_state state = tarv_link_state::offline;
    std::string host;
    int port = 0;
    // The attempt of a reconnect sequence being made or waited for; 0 when
    // none (a first connect, or one the player asked for).
    int attempt = 0;
    // Waiting: whole seconds until the attempt.
    int seconds_left = 0;

    bool operator==(const tarv_link_report& other) const = default;
};

class tarv_connection_status {
public:
    // Called after each change of the report, so once a second while a
    // countdown runs and otherwise only when the state changes.
    void set_listener(std::function<void()> listener) { listener_ = std::move(listener); }
    void report(const tarv_link_report& report);
    const tarv_link_report& current() const { return current_; }
    tarv_link_state state() const { return current_.state; }

    // The state in one line, for example "Reconnecting in 8 s (attempt 3) -
    // Enter to try now".
    std::string text() const;

    // A line of the game text with the local time in front:
    // "[21:04:17] Connection to server lost.".
    static std::string stamped(const std::string& message, std::time_t when);

    // The connection's lines in the game text (a loss, a return, a server
    // key, how to connect again) all go out here: text, and the SGR
    // parameters that colour it (text/colour_codes.h names the colours).
    // Where they show is decided once, by whoever sets the printer.
    void set_printer(std::function<void(const char* text)> text, std::function<void(int sgr)> style,
                     std::function<void()> reset_style);
    void print(const char* text) const;
    void style(int sgr) const;
    void reset_style() const;

private:
    tarv_link_report current_;
    std::function<void()> listener_;
    std::function<void(const char*)> print_;
    std::function<void(int)> style_;
    std::function<void()> reset_style_;
};
