// Reads the web server's gzip manifest as it arrives: inflates it, cuts it
// into lines and keeps the entries the updater may act on. The server is not
// trusted, so everything it can make this cost is bounded: the inflated
// text, the number of entries, and the warnings logged about refused names.
#pragma once

#include "audio/file_manifest.h"

#include <zlib.h>

#include <cstddef>
#include <string>
#include <vector>

// Largest manifest accepted once inflated.
constexpr long long QDU_MAX_MANIFEST_BYTES = 64LL * 1024 * 1024;
// Most entries taken from one manifest; the rest are dropped (and logged).
constexpr int QDU_MAX_MANIFEST_ENTRIES = 100000;

class qdu_remote_manifest {
public:
    explicit qdu_remote_manifest(int max_entries = QDU_MAX_MANIFEST_ENTRIES);
    ~qdu_remote_manifest();
    qdu_remote_manifest(const qdu_remote_manifest&) = delete;
    qdu_remote_manifest& operator=(const qdu_remote_manifest&) = delete;

    // Compressed bytes as they arrive. False once the manifest is bad (an
    // inflate or syntax error, or too large; logged): read no further.
    bool take(const char* data, std::size_t length);
    // The download ended. True when the compressed stream ended, so that
    // nothing was cut off, and every line was read; otherwise the entries
    // are dropped.
    bool finish();

    // Each name once, in its plain form, in the order of the manifest (the
    // first line of a name counts).
    const qdu_file_manifest& manifest() const { return manifest_; }
    // Entries dropped: names the updater may not write or whose line the
    // local manifest could not hold, and lines that repeat a name.
    int refused() const { return refused_; }
    int repeated() const { return repeated_; }
    bool cut() const { return cut_; }

private:
    bool take_line();
    bool take_text(const unsigned char* data, std::size_t length);
    void refuse(const std::string& name, const char* why);
    bool fail();

    z_stream zs_{};
    bool zs_ready_ = false;
    bool stream_end_ = false;
    bool failed_ = false;
    long long inflated_ = 0;
    std::string line_;
    std::vector<unsigned char> piece_;
    qdu_file_manifest manifest_;
    int max_entries_;
    int refused_ = 0;
    int repeated_ = 0;
    bool cut_ = false;
};
