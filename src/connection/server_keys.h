// The keys of game servers that no known authority vouched for, remembered
// on first use: one fingerprint per host and port, in a file of the client's
// own in the configuration directory. A file that cannot be read completely
// (cut short, garbled, unreadable) is reported and its unreadable part never
// counts as "not known": the caller must not take a key on first use then.
#pragma once

#include "net/tcp_socket.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// For the player: eight groups of eight lower-case hexadecimal digits
// separated by blanks, which wrap and compare more easily than one run.
std::string tarv_format_fingerprint(const tarv_key_fingerprint& fingerprint);
// For the file: the 64 digits in one run, as `openssl dgst -sha256` prints
// the digest of the key.
std::string tarv_fingerprint_hex(const tarv_key_fingerprint& fingerprint);

class tarv_server_keys {
public:
    static constexpr const char* file_name = "server_keys.txt";
    // Larger files are not read at all.
    static constexpr long max_file_size = 1 << 20;

    struct parsed {
        std::map<std::pair<std::string, int>, tarv_key_fingerprint> keys;
        // Empty when the whole text was read; otherwise why it was not.
        std::string problem;
        // The lines that could not be read, before the end line and after
        // it, as they were (a line cut short included).
        std::vector<std::string> unreadable, after_end;
    };
    // The file's text: a line per server ("host port fingerprint"), comment
    // lines starting with "#", and "end" as the last line, so that a file
    // cut short at a line's end is noticed too. Lines that can be read are
    // kept even when others cannot.
    static parsed parse(const std::string& text);
    // The unreadable lines are written back where they were found, so that
    // a server whose line was damaged never counts as one met for the first
    // time; the file stays damaged until the player mends it.
    static std::string format(const std::map<std::pair<std::string, int>, tarv_key_fingerprint>& keys,
                              const std::vector<std::string>& unreadable = {},
                              const std::vector<std::string>& after_end = {});

    // An empty path keeps the keys in memory only.
    explicit tarv_server_keys(std::string path = "");

    const std::string& path() const { return path_; }
    void set_path(std::string path);

    // Reads the file anew (a missing file is an empty list). False when the
    // file is damaged or unreadable; problem() says why.
    bool load();
    bool damaged() const { return !problem_.empty(); }
    const std::string& problem() const { return problem_; }

    // The remembered key, or nullptr. Host names are compared without
    // regard to case.
    const tarv_key_fingerprint* find(const std::string& host, int port) const;

    // Remembers (or replaces) the key of a server and writes the file
    // atomically, carrying a damaged file's unreadable lines forward; the
    // old file stays until the new one is complete. False when the file was
    // not written (a file that cannot be read at all is never replaced):
    // the key is then remembered for this run only.
    bool remember(const std::string& host, int port, const tarv_key_fingerprint& fingerprint);
    // The file exists but none of it could be read (see problem()).
    bool unreadable_file() const { return unreadable_file_; }

private:
    std::string path_;
    std::map<std::pair<std::string, int>, tarv_key_fingerprint> keys_;
    // Keys that could not be written, kept across reloads for this run.
    std::map<std::pair<std::string, int>, tarv_key_fingerprint> unsaved_;
    std::string problem_;
    bool unreadable_file_ = false;
    std::vector<std::string> unreadable_lines_, after_end_;
};
