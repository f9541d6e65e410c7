#include "session/session_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>

#include "config/char_config.h"
#include "support/debug_log.h"
#include "text/ansi_display.h"
#include "text/html_log.h"

namespace {

// Of a name, at most this much goes into a heading or a title.
constexpr std::size_t name_limit = 64;
// A log's name is its base and "-YYYY-MM-DD-99.html": 255 bytes at most.
constexpr std::size_t log_base_limit = 255 - 19;
// A damaged file is left alone and the day goes on in "<name>-2" and so on.
constexpr int max_file_number = 99;

// What the session logs add to the shared style rules: the blocks written at
// each flush run on as one text in the display's own colour (its text needs
// no span), the headings stand apart, the client's own lines are set off and
// a popup window's lines carry its name.
std::string extra_rules()
{
    const std::string plain = tarv_html_class_color(tarv_html_plain_class);
    return "pre      {display:inline; color:" + plain + "}\n" + "h3       {color:" + plain +
           "; font-family:sans-serif; font-size:small}\n" + ".client  {font-style:italic}\n" +
           ".popup:before {content:\"[\" attr(title) \"] \"}\n";
}

constexpr const char* html_endings[] = {"<body>\n", "</h3>\n", "</pre>"};

// A name as text for a heading or a title: printable ASCII only.
std::string printable(std::string_view name)
{
    std::string out;
    for (char c : name.substr(0, name_limit)) out += (c >= 32 && c <= 126) ? c : '?';
    return out;
}

// Local time as strftime writes it.
std::string local_time(std::time_t when, const char* format = "%Y-%m-%d %H:%M:%S")
{
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

std::string local_date(std::time_t when)
{
    return local_time(when, "%Y-%m-%d");
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// "YYYY-MM-DD" at the end of a file's base name, after a '-'.
bool ends_with_date(std::string_view base)
{
    if (base.size() < 12 || base[base.size() - 11] != '-') return false;
    std::string_view date = base.substr(base.size() - 10);
    for (std::size_t i = 0; i < 10; ++i) {
        bool dash = i == 4 || i == 7;
        if (dash ? date[i] != '-' : !is_digit(date[i])) return false;
    }
    return true;
}

// The date a session log's file name carries, or empty for any other file.
std::string date_of_log_name(std::string_view name)
{
    std::string_view base;
    for (std::string_view ext : {".html", ".txt"})
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext)
            base = name.substr(0, name.size() - ext.size());
    if (base.empty()) return {};
    if (!ends_with_date(base)) {
        // "-2" and so on after the date: the file of a day whose first was damaged.
        std::size_t dash = base.rfind('-');
        if (dash == std::string_view::npos || dash + 1 == base.size() || base.size() - dash > 3) return {};
        for (char c : base.substr(dash + 1))
            if (!is_digit(c)) return {};
        base = base.substr(0, dash);
        if (!ends_with_date(base)) return {};
    }
    return std::string(base.substr(base.size() - 10));
}

}  // namespace

// The tags between the stretches of a line, looked up for every one: the
// shared writer's span tags, made once into slots of one size, each with
// and without the end of the span before it. The display's own colour has
// no span; a colour code without a class gets "bogus", as in Save Logfile
// (not logged here: a flood would log it for every stretch).
struct tarv_session_log::style_tables {
    static constexpr std::uint8_t none = 0;
    // Per colour code, and per bright and dim flag: the span to open.
    std::uint8_t span_of[256][4];
    struct tags {
        char text[40];  // the end of a span and the longest opening tag
        std::size_t length;
    };
    // Per span open or not, and per span to open.
    tags change_to[2][23];
};

const tarv_session_log::style_tables& tarv_session_log::styles()
{
    static_assert(ATTR_BRIGHT == 4 && ATTR_DIM == 8, "span_of is indexed by these two flags");
    static const style_tables tables = [] {
        constexpr std::string_view close_span = "</span>";
        static_assert(close_span.size() + tarv_html_span_open_limit <= sizeof style_tables::tags::text);
        constexpr int bogus_class = 21;
        style_tables t{};
        for (int html_class = 0; html_class <= bogus_class; ++html_class) {
            char open[tarv_html_span_open_limit];
            const std::size_t length = static_cast<std::size_t>(tarv_html_write_span_open(open, html_class) - open);
            auto& after_none = t.change_to[0][html_class + 1];
            auto& after_span = t.change_to[1][html_class + 1];
            std::memcpy(after_none.text, open, length);
            after_none.length = length;
            std::memcpy(after_span.text, close_span.data(), close_span.size());
            std::memcpy(after_span.text + close_span.size(), open, length);
            after_span.length = close_span.size() + length;
        }
        std::memcpy(t.change_to[1][style_tables::none].text, close_span.data(), close_span.size());
        t.change_to[1][style_tables::none].length = close_span.size();
        for (int code = 0; code < 256; ++code)
            for (int flags = 0; flags < 4; ++flags) {
                const int html_class = tarv_html_known_color(code) ? tarv_html_class_of(code, flags << 2) : bogus_class;
                t.span_of[code][flags] = html_class == tarv_html_plain_class ? style_tables::none
                                                                             : static_cast<std::uint8_t>(html_class + 1);
            }
        return t;
    }();
    return tables;
}

std::string tarv_session_file_base(std::string_view name)
{
    if (name.empty()) return "unknown";
    return tarv_char_config_file_base(std::string(name), log_base_limit);
}

tarv_session_log::tarv_session_log() : wall_clock_([] { return std::time(nullptr); }) {}

tarv_session_log::~tarv_session_log()
{
    close();
}

void tarv_session_log::set_folder(std::string folder)
{
    if (folder == folder_) return;
    flush();
    close_file();
    folder_ = std::move(folder);
    pruned_ = false;
}

void tarv_session_log::set_server(std::string host, int port)
{
    server_host_ = std::move(host);
    server_port_ = port;
}

void tarv_session_log::set_logging_setting(bool on)
{
    const bool was = logging();
    setting_ = on;
    session_switch_.reset();
    if (was && !logging()) close();
}

void tarv_session_log::switch_for_session(bool on)
{
    const bool was = logging();
    session_switch_ = on;
    if (was && !on) close();
}

bool tarv_session_log::logging() const
{
    return session_switch_.value_or(setting_) && !folder_.empty();
}

void tarv_session_log::set_character(std::string_view name)
{
    // Also ends a session that is closing: a login after a disconnect
    // starts a new one even for the same character.
    flush();
    if (name == character_) return;
    if (!name.empty() && ++characters_this_connection_ > max_characters_per_connection) {
        if (!told_too_many_characters_) {
            told_too_many_characters_ = true;
            TARV_LOG(1,
                     "Warning in tarv_session_log::set_character(), more than %d characters on one connection; "
                     "their text goes on in the log of '%s'.\n",
                     max_characters_per_connection, printable(character_).c_str());
        }
        return;
    }
    close_file();
    character_ = std::string(name);
}

void tarv_session_log::session_ended()
{
    flush();
    close_pending_ = fd_ >= 0 || !character_.empty();
    characters_this_connection_ = 0;
    told_too_many_characters_ = false;
}

void tarv_session_log::tick()
{
    if (!has_pending()) return;
    using namespace std::chrono;
    tick(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void tarv_session_log::tick(std::int64_t now_ms)
{
    if (!has_pending()) return;
    if (pending_since_ms_ < 0) pending_since_ms_ = now_ms;
    if (close_pending_ || now_ms - pending_since_ms_ >= flush_interval_ms) flush();
}

void tarv_session_log::flush()
{
    pending_since_ms_ = -1;
    if (open_tag_ != style_tables::none) {
        // Every write is whole elements.
        constexpr std::string_view close_span = "</span>";
        std::memcpy(room(close_span.size()), close_span.data(), close_span.size());
        buffered_ += close_span.size();
        open_tag_ = style_tables::none;
    }
    if (buffered_ != 0) {
        const std::string date = today();
        std::string prefix;
        bool opened = true;
        bool gone = false;
        if (fd_ >= 0 && !file_in_place()) {
            // Deleted or moved away while open: what follows would be lost
            // with it. It goes on in a new file at the path.
            gone = true;
            TARV_LOG(1, "Warning in tarv_session_log::flush(), '%s' was deleted or moved; going on in a new one.\n",
                     path_.c_str());
            if (!told_file_gone_ && on_failure_) {
                told_file_gone_ = true;
                on_failure_("\nThe session log '" + path_ + "' was deleted or moved while in use; it goes on in a new file.\n");
            }
        }
        if (fd_ < 0 || gone || date != file_date_ || file_format_ != format_) {
            // A new day in the middle of a session goes on in the new day's file.
            const bool continued = fd_ >= 0 && (gone || date != file_date_);
            close_file();
            opened = open_file(date);
            if (opened) prefix = heading(date, continued);
        }
        if (opened) write_out(prefix);
        buffered_ = 0;
    }
    if (close_pending_) {
        close_pending_ = false;
        close_file();
        character_.clear();
    }
}

void tarv_session_log::close()
{
    flush();
    close_file();
}

std::string tarv_session_log::today() const
{
    return local_date(wall_clock_());
}

std::string tarv_session_log::path_for(const std::string& date, int number) const
{
    std::string path = folder_ + "/" + tarv_session_file_base(character_.empty() ? server_host_ : character_) + "-" + date;
    if (number > 1) path += "-" + std::to_string(number);
    return path + (format_ == tarv_session_format::html ? ".html" : ".txt");
}

std::string tarv_session_log::current_path() const
{
    if (folder_.empty()) return {};
    if (fd_ >= 0) return path_;
    return path_for(today(), 1);
}

bool tarv_session_log::open_file(const std::string& date)
{
    if (mkdir(folder_.c_str(), 0700) != 0) {
        struct stat st {};
        int error = errno;
        if (error == EEXIST && (stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) error = ENOTDIR;
        if (error != EEXIST) {
            fail("create the folder", folder_, error);
            return false;
        }
    }
    const bool html = format_ == tarv_session_format::html;
    for (int number = 1; number <= max_file_number; ++number) {
        const std::string path = path_for(date, number);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            fail("open", path, errno);
            return false;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            // Something else than a file (a FIFO would hold every write).
            const int error = S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : EINVAL;
            ::close(fd);
            fail("open", path, error);
            return false;
        }
        // The end of what is there says whether it can be continued.
        char tail[16] = "";
        const std::size_t tail_length = static_cast<std::size_t>(std::min<off_t>(st.st_size, 15));
        if (tail_length && pread(fd, tail, tail_length, st.st_size - static_cast<off_t>(tail_length)) !=
                               static_cast<ssize_t>(tail_length)) {
            int error = errno;
            ::close(fd);
            fail("read", path, error);
            return false;
        }
        const std::string_view end(tail, tail_length);
        bool usable = true;
        if (html && st.st_size > 0) {
            usable = false;
            for (std::string_view ending : html_endings)
                if (end.size() >= ending.size() && end.substr(end.size() - ending.size()) == ending) usable = true;
        }
        if (!usable) {
            TARV_LOG(1, "Warning in tarv_session_log::flush(), '%s' does not end as a log written here; left alone.\n",
                     path.c_str());
            ::close(fd);
            continue;
        }
        fd_ = fd;
        path_ = path;
        file_date_ = date;
        file_format_ = format_;
        file_empty_ = st.st_size == 0;
        at_line_start_ = st.st_size == 0 || end.back() == '\n';
        TARV_LOG(2, "tarv_session_log::flush() - logging to '%s'.\n", path.c_str());
        if (!pruned_) {
            pruned_ = true;
            prune_old_logs();
        }
        return true;
    }
    fail("open", path_for(date, max_file_number), EEXIST);
    return false;
}

void tarv_session_log::close_file()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
    file_date_.clear();
}

std::string tarv_session_log::heading(const std::string& date, bool continued) const
{
    std::string text;
    if (!character_.empty()) text = printable(character_) + " on ";
    text += printable(server_host_);
    if (server_port_ > 0) text += ":" + std::to_string(server_port_);
    text += ", " + local_time(wall_clock_());
    if (continued) text += " (continued)";

    std::string out;
    if (format_ == tarv_session_format::html) {
        if (file_empty_) {
            tarv_html_append_head(out, "Karthem Session Log - " + printable(character_.empty() ? server_host_ : character_) +
                                           " - " + date,
                                  extra_rules().c_str());
            out += "<body>\n";
        }
        out += "<h3>";
        tarv_html_append_escaped(out, text.data(), text.size());
        out += "</h3>\n";
    } else {
        if (!at_line_start_) out += '\n';
        out += "===== " + text + " =====\n";
    }
    return out;
}

bool tarv_session_log::write_out(std::string_view prefix)
{
    const bool html = file_format_ == tarv_session_format::html;
    static const char open_block[] = "<pre>\n";
    static const char close_block[] = "</pre>";
    iovec parts[4];
    int count = 0;
    auto add = [&](const void* data, std::size_t length) {
        if (length) parts[count++] = iovec{const_cast<void*>(data), length};
    };
    add(prefix.data(), prefix.size());
    if (html) add(open_block, sizeof open_block - 1);
    add(buffer_.data(), buffered_);
    if (html) add(close_block, sizeof close_block - 1);

    const off_t before = lseek(fd_, 0, SEEK_END);
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) total += parts[i].iov_len;
    std::size_t done = 0;
    int index = 0;
    while (done < total) {
        ssize_t n = writev(fd_, parts + index, count - index);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int error = n < 0 ? errno : ENOSPC;
            // What went out of this write is cut off again: the file ends
            // where it ended, complete.
            if (before >= 0 && ftruncate(fd_, before) != 0)
                TARV_LOG(1, "Error in tarv_session_log::flush(), could not cut '%s' back: %s.\n", path_.c_str(),
                         std::strerror(errno));
            fail("write to", path_, error);
            return false;
        }
        done += static_cast<std::size_t>(n);
        // Past the parts written whole, into the one written in part.
        std::size_t skip = static_cast<std::size_t>(n);
        while (index < count && skip >= parts[index].iov_len) skip -= parts[index++].iov_len;
        if (index < count) {
            parts[index].iov_base = static_cast<char*>(parts[index].iov_base) + skip;
            parts[index].iov_len -= skip;
        }
    }
    // Only a text file's headings and markers care where its last line ended.
    at_line_start_ = html || buffered_ == 0 || buffer_[buffered_ - 1] == '\n';
    return true;
}

bool tarv_session_log::file_in_place() const
{
    struct stat open_st {}, path_st {};
    if (fstat(fd_, &open_st) != 0) return false;
    if (open_st.st_nlink == 0) return false;
    if (stat(path_.c_str(), &path_st) != 0) return errno != ENOENT && errno != ENOTDIR;
    return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

// The path by value: it is often the open file's, which closing clears.
void tarv_session_log::fail(const char* what, std::string path, int error)
{
    const char* reason = std::strerror(error);
    TARV_LOG(1, "Warning in tarv_session_log::flush(), unable to %s '%s': %s; session logging stopped.\n", what,
             path.c_str(), reason);
    close_file();
    buffered_ = 0;
    open_tag_ = style_tables::none;
    session_switch_ = false;
    if (on_failure_)
        on_failure_("\nSession logging stopped: unable to " + std::string(what) + " '" + path + "' (" + reason +
                    ").\nThe game goes on; //log on tries again.\n");
}

void tarv_session_log::prune_old_logs()
{
    if (keep_days_ <= 0) return;
    DIR* dir = opendir(folder_.c_str());
    if (!dir) return;
    std::vector<std::pair<std::string, std::string>> logs;  // name, date
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        std::string file_date = date_of_log_name(name);
        struct stat st {};
        if (file_date.empty() || lstat((folder_ + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        logs.emplace_back(std::move(name), std::move(file_date));
    }
    closedir(dir);
    // The clock may be set wrong: set years ahead it would make every log
    // old. A log's age is believed only as far as the logs bear it out, so
    // besides today's the logs of the newest keep_days days that have any
    // always stay.
    const std::string this_day = local_date(wall_clock_());
    std::vector<std::string> days;
    for (const auto& log : logs)
        if (log.second < this_day) days.push_back(log.second);
    std::sort(days.begin(), days.end(), std::greater<>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    if (days.size() <= static_cast<std::size_t>(keep_days_)) return;
    const std::string by_clock = local_date(wall_clock_() - static_cast<std::time_t>(keep_days_) * 86400);
    const std::string& by_logs = days[static_cast<std::size_t>(keep_days_) - 1];
    if (by_logs < by_clock)
        TARV_LOG(2, "tarv_session_log - by the clock logs before %s are old; the newest %d days with logs are kept.\n",
                 by_clock.c_str(), keep_days_);
    const std::string oldest_kept = std::min(by_clock, by_logs);
    for (const auto& [name, file_date] : logs) {
        if (file_date >= oldest_kept) continue;
        const std::string path = folder_ + "/" + name;
        if (unlink(path.c_str()) == 0)
            TARV_LOG(2, "tarv_session_log - deleted '%s', older than %d days.\n", path.c_str(), keep_days_);
        else
            TARV_LOG(1, "Warning in tarv_session_log, unable to delete '%s': %s.\n", path.c_str(),
                     std::strerror(errno));
    }
}

void tarv_session_log::line_completed(const tarv_completed_line& line)
{
    if (!logging()) return;
    // A line shown twice (a channel line in the main display too) is logged once.
    if (!line.first_hearing) return;
    if (format_ == tarv_session_format::html)
        append_line_html(line);
    else
        append_line_text(line);
    if (buffered_ >= flush_size) flush();
}

char* tarv_session_log::room(std::size_t bytes)
{
    if (buffered_ + bytes > buffer_.size()) [[unlikely]]
        buffer_.resize(std::max(buffer_.size() * 2, buffered_ + bytes));
    return buffer_.data() + buffered_;
}

namespace {

char* put(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

void tarv_session_log::append_line_html(const tarv_completed_line& line)
{
    constexpr std::string_view close_span = "</span>";
    const bool client = line.origin == tarv_line_origin::client;
    const bool popup = !client && line.place == tarv_line_place::popup;
    const char* const text = line.text.data();
    const std::size_t size = line.text.size();
    const std::string where = popup ? printable(line.where) : std::string();
    const style_tables& tables = styles();
    // Room for the text, escaped, and for tags at every stretch; the moves
    // below write up to `overrun` bytes past what they keep.
    constexpr std::size_t move = 32, overrun = sizeof style_tables::tags::text;
    const std::size_t worst = 64 + where.size() * 6 + tarv_html_escaped_limit(size) +
                              line.spans.size() * sizeof style_tables::tags::text + overrun;
    char* out = room(worst);
    char* const start = out;
    // A span goes on, over stretches and line ends, while the class stays
    // the same, and text in the display's own colour has none: a flood of
    // colour changes the classes do not show costs no tags.
    unsigned open = open_tag_;
    auto close_open = [&] {
        if (open == style_tables::none) return;
        out = put(out, close_span);
        open = style_tables::none;
    };
    if (client || popup) close_open();
    if (client) {
        out = put(out, "<span class=\"client\">");
    } else if (popup) {
        out = put(out, "<span class=\"popup\" title=\"");
        for (char c : where) out = c == '"' ? put(out, "&quot;") : tarv_html_write_escaped(out, &c, 1);
        out = put(out, "\">");
    }
    // Game text seldom holds '<', '>' or '&': looked for once in the line
    // while it is copied aside, with room behind it.
    if (line_copy_.size() < size + move) line_copy_.resize(size + move);
    const char* const copy = line_copy_.data();
    const bool plain = !tarv_html_copy_needs_escaping(line_copy_.data(), text, size);
    bool done = false;
    if (plain && size > 0 && !line.spans.empty() && line.spans.front().begin == 0) {
        // A line as the displays give it: stretches one after another from
        // its start. A flood changes colour every few words, so nothing per
        // stretch waits on a branch or a call: the tags are written whether
        // or not they are kept, the text in moves of the same size from the
        // copy (the last move runs on into its later text or its room).
        char* o = out;
        unsigned now_open = open;
        std::size_t at = 0;
        for (const tarv_line_span& span : line.spans) {
            if (span.begin != at) break;
            const std::size_t length = std::min<std::size_t>(span.length, size - at);
            const unsigned tag = tables.span_of[span.color_code][(span.attributes >> 2) & 3];
            const auto& tags = tables.change_to[now_open != style_tables::none][tag];
            std::memcpy(o, tags.text, sizeof tags.text);
            o += tag != now_open ? tags.length : 0;
            now_open = tag;
            std::size_t i = 0;
            do {
                std::memcpy(o + i, copy + at + i, move);
                i += move;
            } while (i < length);
            o += length;
            at += length;
        }
        done = at == size;
        if (done) {
            out = o;
            open = now_open;
        }
    }
    if (!done) {
        // Anything else, the careful way: each stretch's class from its
        // start on, text before the first in the display's own colour.
        std::size_t written = 0;
        auto write_text = [&](std::size_t to) {
            if (to <= written) return;
            if (plain) {
                std::memcpy(out, text + written, to - written);
                out += to - written;
            } else {
                out = tarv_html_write_escaped(out, text + written, to - written);
            }
            written = to;
        };
        if (size > 0 && (line.spans.empty() || line.spans.front().begin != 0)) close_open();
        for (const tarv_line_span& span : line.spans) {
            if (span.begin >= size) break;
            const unsigned tag = tables.span_of[span.color_code][(span.attributes >> 2) & 3];
            if (tag == open) continue;
            write_text(span.begin);
            const auto& tags = tables.change_to[open != style_tables::none][tag];
            std::memcpy(out, tags.text, sizeof tags.text);
            out += tags.length;
            open = tag;
        }
        write_text(size);
    }
    if (!line.prompt) *out++ = '\n';
    if (client || popup) {
        close_open();
        out = put(out, close_span);
    }
    open_tag_ = static_cast<std::uint8_t>(open);
    buffered_ += static_cast<std::size_t>(out - start);
}

void tarv_session_log::append_line_text(const tarv_completed_line& line)
{
    std::string marker;
    if (buffered_ == 0 ? at_line_start_ : buffer_[buffered_ - 1] == '\n') {
        if (line.origin == tarv_line_origin::client)
            marker = "[Tessel] ";
        else if (line.place == tarv_line_place::popup)
            marker = "[" + printable(line.where) + "] ";
    }
    char* out = room(marker.size() + line.text.size() + 1);
    char* const start = out;
    out = put(out, marker);
    out = put(out, line.text);
    if (!line.prompt) *out++ = '\n';
    buffered_ += static_cast<std::size_t>(out - start);
}
