// Test helpers shared by every test folder: a private temp folder and a debug
// log redirected into it.
#pragma once

#include "support/debug_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessel-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        // Tests may leave read-only folders behind; make them removable first.
        for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The debug log's text without the time and process id each line begins
// with ("2025-12-13 21:04:05.123 [4711] "); lines without one stay as they are.
inline std::string without_log_prefixes(const std::string& text)
{
    auto digits = [&](std::size_t at, std::size_t count) {
        if (at + count > text.size()) return false;
        for (std::size_t i = at; i < at + count; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        return true;
    };
    auto prefix_length = [&](std::size_t at) -> std::size_t {
        static const char shape[] = "dddd-dd-dd dd:dd:dd.ddd [";
        for (std::size_t i = 0; i + 1 < sizeof shape; ++i) {
            if (at + i >= text.size()) return 0;
            if (shape[i] == 'd' ? !digits(at + i, 1) : text[at + i] != shape[i]) return 0;
        }
        std::size_t end = at + sizeof shape - 1;
        while (end < text.size() && digits(end, 1)) ++end;
        if (end + 1 >= text.size() || text[end] != ']' || text[end + 1] != ' ') return 0;
        return end + 2 - at;
    };
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        at += prefix_length(at);
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        out.append(text, at, end - at);
        at = end;
    }
    return out;
}

// Leaves the log closed with no name and no failed flag, whatever state it was in.
inline void reset_debug_log()
{
    if (tarv_client_debug_logfile_is_open())
        tarv_client_debug_logfile_close();
    else
        tarv_client_set_debug_logfile_name(nullptr);
}

// Sends the debug log to a fresh file (not yet created) for one test and
// restores the level afterwards.
class LogCapture {
public:
    explicit LogCapture(int level = 1) : saved_level_(tarv_debug_level), path_(dir_ / "debug.log")
    {
        reset_debug_log();
        tarv_debug_level = level;
        tarv_client_set_debug_logfile_name(path_.c_str());
    }
    ~LogCapture()
    {
        reset_debug_log();
        tarv_debug_level = saved_level_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::string& path() const { return path_; }
    const TempDir& dir() const { return dir_; }
    // What was logged, without each line's time and process id.
    std::string text() const { return without_log_prefixes(read_file(path_)); }
    std::string raw_text() const { return read_file(path_); }
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }
    // Non-overlapping occurrences.
    int count(const std::string& needle) const
    {
        std::string t = text();
        int n = 0;
        for (size_t at = t.find(needle); at != std::string::npos; at = t.find(needle, at + needle.size())) ++n;
        return n;
    }

private:
    int saved_level_;
    TempDir dir_;
    std::string path_;
};
