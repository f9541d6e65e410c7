// Session logs: every line of game text, as it arrives, into one file per
// character and day under the logs folder (before login, one named for the
// server), appended across sessions with a heading for each.
//
// Lines only go into a buffer; the file is written from the tick (at the
// latest flush_interval_ms after a line arrived), at a login, a disconnect
// and the exit, and whenever flush_size bytes have gathered. Each write is
// whole elements (a <pre> block of closed spans, or a heading), so the HTML
// is valid after every write however the program ends. A write that fails
// is cut back off the file, reported once, and logging stops; the game goes
// on.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_listener.h"

enum class tarv_session_format { html, text };

// A name from the network as the start of a file name, as the character
// files write it (reversible %XX for what a file name must not hold, a
// digest for what is too long); "unknown" for nothing.
std::string tarv_session_file_base(std::string_view name);

class tarv_session_log : public tarv_line_listener {
public:
    static constexpr std::int64_t flush_interval_ms = 400;
    // Past this much buffered text it is written without waiting: under a
    // flood the buffer stays in the cache and the memory small.
    static constexpr std::size_t flush_size = 128 * 1024;
    // Characters one connection may open logs for; a server that logs in
    // as ever new names goes on in the last one's file.
    static constexpr int max_characters_per_connection = 10;

    tarv_session_log();
    ~tarv_session_log() override;
    tarv_session_log(const tarv_session_log&) = delete;
    tarv_session_log& operator=(const tarv_session_log&) = delete;

    // Empty: nowhere to write, nothing is logged.
    void set_folder(std::string folder);
    const std::string& folder() const { return folder_; }
    // Both take effect with the next file opened.
    void set_format(tarv_session_format format) { format_ = format; }
    tarv_session_format format() const { return format_; }
    // Logs dated more than this many days before today are deleted when
    // logging starts; 0 keeps everything.
    void set_keep_days(int days) { keep_days_ = days > 0 ? days : 0; }
    // The game server: names the file before login, shown in the headings.
    void set_server(std::string host, int port);

    // The saved setting; choosing it again forgets a switch for the session.
    void set_logging_setting(bool on);
    // "//log on" and "//log off": until the program ends or the setting is
    // chosen again.
    void switch_for_session(bool on);
    bool logging() const;

    // At login: what is buffered goes to the file it belongs to, and what
    // follows to the character's.
    void set_character(std::string_view name);
    // At a disconnect: what is buffered goes out now; the messages that
    // close the session still join this file, then it is closed and the
    // character forgotten. The next connection may log in afresh.
    void session_ended();

    // The tick; tests give the monotonic clock's milliseconds themselves.
    void tick();
    void tick(std::int64_t now_ms);
    bool has_pending() const { return buffered_ != 0 || close_pending_; }
    // Writes what is buffered now.
    void flush();
    // The exit: flush and close the file.
    void close();

    // Where today's text goes (whether or not it exists yet); empty without
    // a folder.
    std::string current_path() const;

    // Told, with a line for the game text, when logging stops because the
    // file cannot be written, and once when the file was deleted or moved
    // while it was being written (it goes on in a new one).
    void set_failure_handler(std::function<void(const std::string&)> handler) { on_failure_ = std::move(handler); }
    // Local time for file dates and headings (tests fix it).
    void set_wall_clock(std::function<std::time_t()> clock) { wall_clock_ = std::move(clock); }
    void line_completed(const tarv_completed_line& line) override;

private:
    std::string today() const;
    std::string path_for(const std::string& date, int number) const;
    bool open_file(const std::string& date);
    void close_file();
    std::string heading(const std::string& date, bool continued) const;
    bool write_out(std::string_view prefix);
    // The open file is still the one its path names.
    bool file_in_place() const;
    void fail(const char* what, std::string path, int error);
    void prune_old_logs();
    void append_line_html(const tarv_completed_line& line);
    void append_line_text(const tarv_completed_line& line);

    std::string folder_;
    tarv_session_format format_ = tarv_session_format::html;
    int keep_days_ = 0;
    std::string server_host_;
    int server_port_ = 0;
    bool setting_ = false;
    std::optional<bool> session_switch_;
    std::string character_;

    // What waits for the file: the first buffered_ bytes. Written into
    // directly, grown only when a line would not fit.
    std::vector<char> buffer_;
    std::size_t buffered_ = 0;
    struct style_tables;
    static const style_tables& styles();
    // The tag of the span the buffer ends in: styles()'s index, 0 for none
    // (the display's own colour).
    std::uint8_t open_tag_ = 0;
    // The text of the line being written, with room behind it.
    std::vector<char> line_copy_;
    char* room(std::size_t bytes);
    std::int64_t pending_since_ms_ = -1;
    bool close_pending_ = false;
    // The text file's last byte was a line end (a heading starts a line).
    bool at_line_start_ = true;

    int fd_ = -1;
    std::string path_;
    std::string file_date_;
    tarv_session_format file_format_ = tarv_session_format::html;
    bool file_empty_ = false;
    bool pruned_ = false;
    bool told_file_gone_ = false;
    int characters_this_connection_ = 0;
    bool told_too_many_characters_ = false;

    std::function<void(const std::string&)> on_failure_;
    std::function<std::time_t()> wall_clock_;
};
