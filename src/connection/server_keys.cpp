/*
 * Keeps one key fingerprint per host and port in a text file, for servers whose key is taken on
 * first use. parse splits the text into lines, reads each as "host port fingerprint" and records
 * only the first problem. It sets aside unreadable lines and any lines after the "end" line, so
 * that format can write them back in place. load replaces the in-memory state with what parse
 * returns, then lays the keys in unsaved_ over it. remember reloads, adds the key and rewrites the
 * whole file through an atomic file, and clears unsaved_ only after a successful commit.
 */
#include "connection/server_keys.h"

#include "config/atomic_file.h"
#include "support/debug_log.h"
#include "support/util.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using key_map = std::map<std::pair<std::string, int>, tarv_key_fingerprint>;

// Only ASCII A to Z are lowered; every other byte passes unchanged. Both stored keys and lookups
// go through here, which is what makes host comparison case-blind.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A host name or an address; a colon only ever appears in an IPv6 address.
bool valid_host(const std::string& host)
{
    // Names longer than 253 characters are rejected. The character test checks only the alphabet,
    // not how dots or colons are arranged.
    if (host.empty() || host.size() > 253) return false;
    for (char c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == ':'))
            return false;
    return true;
}

// No more than five digits are allowed, so value cannot overflow int before the range test.
// "00080" reads as 80, and "0" and "70000" fail.
bool parse_port(const std::string& text, int* port)
{
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    *port = value;
    return true;
}

// Exactly 64 hexadecimal digits.
bool parse_fingerprint(const std::string& text, tarv_key_fingerprint* out)
{
    // There are two digits per byte, high digit first: "a5" gives 10 * 16 + 5 = 165. Any character
    // for which tarv_hex_digit is negative rejects the whole field.
    if (text.size() != out->size() * 2) return false;
    for (std::size_t i = 0; i < out->size(); ++i) {
        int high = tarv_hex_digit(text[i * 2]), low = tarv_hex_digit(text[i * 2 + 1]);
        if (high < 0 || low < 0) return false;
        (*out)[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

// The line's fields, split at runs of blanks and tabs.
std::vector<std::string> fields_of(const std::string& line)
{
    // Blanks and tabs separate fields, and leading or trailing runs add nothing: "  a\tb  " gives
    // {"a", "b"}. A blank line gives no fields, and a field is never empty.
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        if (at > start) fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

// snprintf truncates at 127 characters; these messages are far shorter.
std::string line_problem(int number, const char* what)
{
    char text[128];
    std::snprintf(text, sizeof text, "line %d %s", number, what);
    return text;
}

}  // namespace

// The high nibble goes first, in lower case: byte 0xA5 becomes "a5". This is the form format
// writes and parse_fingerprint reads back.
std::string tarv_fingerprint_hex(const tarv_key_fingerprint& fingerprint)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : fingerprint) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The hex is cut into blocks of 8 digits with one blank before each block but the first.
std::string tarv_format_fingerprint(const tarv_key_fingerprint& fingerprint)
{
    std::string hex = tarv_fingerprint_hex(fingerprint), text;
    for (std::size_t at = 0; at < hex.size(); at += 8) {
        if (at) text += ' ';
        text += hex.substr(at, 8);
    }
    return text;
}

tarv_server_keys::parsed tarv_server_keys::parse(const std::string& text)
{
    parsed result;
    // Only the first problem is kept, so problem() names the earliest damaged line.
    auto note = [&result](std::string problem) {
        if (result.problem.empty()) result.problem = std::move(problem);
    };
    bool ended = false;
    int number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A final piece with no newline is the incomplete case. Text that ends in "\n" has none,
        // so the loop stops exactly at its end.
        bool complete = end != std::string::npos;
        std::string line = text.substr(at, complete ? end - at : std::string::npos);
        at = complete ? end + 1 : text.size();
        ++number;
        if (!complete) {
            // The last write stopped in the middle of a line.
            note("the file is cut short");
            // A cut comment or end line loses nothing.
            std::vector<std::string> fields = fields_of(line);
            // A cut line that holds more than a comment or a lone "end" is kept as unreadable, so
            // format writes it back and that server does not look unknown.
            if (!fields.empty() && fields[0][0] != '#' && !(fields.size() == 1 && fields[0] == "end"))
                result.unreadable.push_back(line);
            break;
        }
        // CRLF line ends are accepted.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields = fields_of(line);
        // Comment and blank lines are not kept; format writes only its own header comment.
        if (fields.empty() || fields[0][0] == '#') continue;
        if (ended) {
            note(line_problem(number, "comes after the end line"));
            result.after_end.push_back(line);
            continue;
        }
        // "end" counts only as the sole field on its line. "end x" has two fields and is
        // unreadable.
        if (fields.size() == 1 && fields[0] == "end") {
            ended = true;
            continue;
        }
        int port = 0;
        tarv_key_fingerprint fingerprint{};
        // "Example.Org 443 <64 hex digits>" is accepted and stored under ("example.org", 443).
        if (fields.size() != 3 || !valid_host(fields[0]) || !parse_port(fields[1], &port) ||
            !parse_fingerprint(fields[2], &fingerprint)) {
            note(line_problem(number, "cannot be read"));
            result.unreadable.push_back(line);
            continue;
        }
        auto key = std::make_pair(lower(fields[0]), port);
        // Duplicates are checked after lowering, so "A.org" and "a.org" with the same port clash.
        // The first line wins, and the later one is kept as unreadable.
        if (result.keys.count(key)) {
            note(line_problem(number, "gives a second key for the same server"));
            result.unreadable.push_back(line);
            continue;
        }
        result.keys.emplace(std::move(key), fingerprint);
    }
    // An empty text also has no end line, so an existing empty file is reported as cut short.
    if (!ended) note("the file is cut short");
    return result;
}

// The output is the header, the keys in map order (host, then port), the unreadable lines, "end",
// then the after-end lines. Parsing it again gives the same keys, and a problem only when
// unreadable or after-end lines were carried.
std::string tarv_server_keys::format(const key_map& keys, const std::vector<std::string>& unreadable,
                                     const std::vector<std::string>& after_end)
{
    std::string text =
        "# Tessel: the keys of game servers that no known authority vouches for,\n"
        "# remembered the first time the client met each one: host, port and the\n"
        "# SHA-256 fingerprint of the server's public key. Delete a server's line\n"
        "# to forget its key. The last line must be \"end\".\n";
    for (const auto& [server, fingerprint] : keys)
        text += server.first + " " + std::to_string(server.second) + " " + tarv_fingerprint_hex(fingerprint) + "\n";
    for (const std::string& line : unreadable) text += line + "\n";
    text += "end\n";
    for (const std::string& line : after_end) text += line + "\n";
    return text;
}

// Nothing is read here; the caller calls load.
tarv_server_keys::tarv_server_keys(std::string path) : path_(std::move(path)) {}

// unsaved_ is cleared too, so keys that could not be written for the old path are dropped. The new
// file is not read until load.
void tarv_server_keys::set_path(std::string path)
{
    path_ = std::move(path);
    keys_.clear();
    unsaved_.clear();
    problem_.clear();
    unreadable_file_ = false;
    unreadable_lines_.clear();
    after_end_.clear();
}

bool tarv_server_keys::load()
{
    // For a memory-only store, load keeps the keys it holds.
    if (path_.empty()) return true;
    keys_.clear();
    problem_.clear();
    unreadable_file_ = false;
    unreadable_lines_.clear();
    after_end_.clear();
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (!file) {
        // A missing file is an empty list. Any other open error marks the whole file unreadable,
        // and remember then will not overwrite it.
        if (errno != ENOENT) {
            problem_ = std::string("it cannot be read: ") + std::strerror(errno);
            unreadable_file_ = true;
        }
    } else {
        std::string text;
        char buffer[8192];
        std::size_t n;
        // Reading stops once more than max_file_size bytes are held, so text may exceed the limit
        // by up to one buffer. The size test below tells that case apart from a file within the
        // limit.
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, n);
            if (static_cast<long>(text.size()) > max_file_size) break;
        }
        bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            problem_ = "it cannot be read";
            unreadable_file_ = true;
        } else if (static_cast<long>(text.size()) > max_file_size) {
            problem_ = "it is larger than a file of server keys can be";
            unreadable_file_ = true;
        } else {
            parsed p = parse(text);
            keys_ = std::move(p.keys);
            problem_ = std::move(p.problem);
            unreadable_lines_ = std::move(p.unreadable);
            after_end_ = std::move(p.after_end);
        }
    }
    // Keys remembered this run but not written win over the file's line for the same server.
    for (const auto& [server, fingerprint] : unsaved_) keys_[server] = fingerprint;
    if (!problem_.empty())
        TARV_LOG(1, "Warning in tarv_server_keys::load(), '%s' is damaged: %s.\n", path_.c_str(), problem_.c_str());
    return problem_.empty();
}

// The pointer points into keys_ and lasts only until keys_ changes again through load, remember or
// set_path.
const tarv_key_fingerprint* tarv_server_keys::find(const std::string& host, int port) const
{
    auto it = keys_.find(std::make_pair(lower(host), port));
    return it == keys_.end() ? nullptr : &it->second;
}

bool tarv_server_keys::remember(const std::string& host, int port, const tarv_key_fingerprint& fingerprint)
{
    auto server = std::make_pair(lower(host), port);
    // A memory-only store has no file to merge with or write.
    if (path_.empty()) {
        keys_[server] = fingerprint;
        return true;
    }
    // Keys added meanwhile by another client instance are kept.
    load();
    keys_[server] = fingerprint;
    // The key goes into unsaved_ before any check. A write that fails below still leaves the key
    // in force across later loads in this run.
    unsaved_[server] = fingerprint;
    // A host or port that parse would reject is never written, because the file would then no
    // longer read back. The key stays for this run only.
    if (!valid_host(host) || port < 1 || port > 65535) {
        TARV_LOG(1, "Warning in tarv_server_keys::remember(), '%s' port %d cannot be written down.\n", host.c_str(),
                 port);
        return false;
    }
    if (unreadable_file_) {
        // Nothing of it can be carried forward, so it is not replaced.
        TARV_LOG(1, "Warning in tarv_server_keys::remember(), '%s' is not replaced: %s.\n", path_.c_str(),
                 problem_.c_str());
        return false;
    }
    // Written aside and renamed over the old file only once complete.
    tarv_atomic_file file(path_);
    // If the file cannot be opened, the key stays in unsaved_ and false is returned.
    if (!file.file()) return false;
    std::string text = format(keys_, unreadable_lines_, after_end_);
    std::fwrite(text.data(), 1, text.size(), file.file());
    if (!file.commit()) return false;
    // The file now holds every unsaved key, because keys_ already included them when it was
    // formatted.
    unsaved_.clear();
    // Still damaged while the lines carried forward are.
    problem_ = parse(text).problem;
    return true;
}
