/*
 * Turns the compressed manifest, fed in chunks of any size, into a qdu_file_manifest. take
 * inflates each chunk through a fixed 64 KiB piece buffer, take_text splits the inflated bytes at
 * line feeds into line_, and take_line parses each line and checks its name, the line length,
 * repeats and the entry limit before calling add_back. Every failure goes through fail, which sets
 * failed_ and empties the manifest, so later calls to take return false. finish must follow the
 * last chunk: it logs the counts, rejects a stream that never reached its end, and parses a final
 * line that has no line feed.
 */
#include "audio/remote_manifest.h"

#include "support/debug_log.h"
#include "support/text_buffer.h"

#include <cstdio>

namespace {

constexpr int module_updater = 12;
constexpr int inflate_piece = 65536;
// Refused names are logged one by one up to here, then only counted.
constexpr int refusals_logged = 10;

void log_error(const std::string& text) { tarv_debug_log_flagged(text.c_str(), LOG_CLASS_ERROR, module_updater); }

} // namespace

qdu_remote_manifest::qdu_remote_manifest(int max_entries) : piece_(inflate_piece), max_entries_(max_entries)
{
    // Window bits 47: a zlib or a gzip header, found out from the data.
    zs_ready_ = inflateInit2(&zs_, 47) == Z_OK;
    if (!zs_ready_) log_error("Error in qdu_remote_manifest, unable to start inflating.");
}

qdu_remote_manifest::~qdu_remote_manifest()
{
    if (zs_ready_) inflateEnd(&zs_);
}

bool qdu_remote_manifest::fail()
{
    // The failure is sticky, and returning false lets callers write return fail().
    failed_ = true;
    manifest_.clear();
    return false;
}

void qdu_remote_manifest::refuse(const std::string& name, const char* why)
{
    // Every refusal is counted, but only the first 10 are logged one by one; finish reports how
    // many more there were.
    if (++refused_ <= refusals_logged)
        log_error("Warning in qdu_remote_manifest, refusing file name '" + name + "'" + why);
}

bool qdu_remote_manifest::take_line()
{
    // take_text keeps at most max_length + 1 bytes of a line, and the line is cut to max_length
    // here before parsing.
    if (line_.size() > static_cast<std::size_t>(tarv_text_buffer::max_length))
        line_.resize(tarv_text_buffer::max_length);
    qdu_manifest_entry entry;
    int r = qdu_file_manifest::parse_line(line_.c_str(), "downloaded data", &entry);
    line_.clear();
    // Only a syntax error stops the manifest. Refused names, repeats and entries past the limit
    // drop just their line.
    if (r < 0) return false;
    if (r == 0) return true;
    std::string plain;
    if (!qdu_plain_file_name(entry.name, &plain) || !qdu_updater_may_write(plain)) {
        refuse(entry.name, ": it is not a file the updater may write.");
        return true;
    }
    entry.name = std::move(plain);
    // The local manifest must read back every line it is given.
    if (!qdu_file_manifest::saves_whole(entry)) {
        refuse(entry.name, ": the local manifest cannot hold its line.");
        return true;
    }
    // The first line of a name counts. Unlike add_back, which overwrites an existing name, later
    // lines for that name are only counted.
    if (manifest_.find(entry.name)) {
        ++repeated_;
        return true;
    }
    // Once max_entries_ is reached, further new names are dropped, and cut_ makes the warning
    // appear once.
    if (manifest_.size() >= max_entries_) {
        if (!cut_) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "Warning in qdu_remote_manifest, the manifest lists more than %d files; the rest are "
                          "ignored.",
                          max_entries_);
            log_error(text);
        }
        cut_ = true;
        return true;
    }
    manifest_.add_back(entry);
    return true;
}

bool qdu_remote_manifest::take_text(const unsigned char* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (data[i] == '\n') {
            if (!take_line()) return false;
        } else if (line_.size() <= static_cast<std::size_t>(tarv_text_buffer::max_length)) {
            line_.push_back(static_cast<char>(data[i]));
        }
    }
    return true;
}

bool qdu_remote_manifest::take(const char* data, std::size_t length)
{
    if (failed_ || !zs_ready_) return fail();
    if (stream_end_) return true; // anything after the compressed stream is not the manifest
    // zlib's next_in is not const, but inflate only reads the input.
    zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    zs_.avail_in = static_cast<uInt>(length);
    while (zs_.avail_in > 0 && !stream_end_) {
        zs_.next_out = piece_.data();
        zs_.avail_out = inflate_piece;
        int r = inflate(&zs_, Z_NO_FLUSH);
        // Z_BUF_ERROR only means no progress was possible with the current buffers. It is not a
        // data error.
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
            log_error("Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip inflate failed?");
            return fail();
        }
        std::size_t produced = inflate_piece - zs_.avail_out;
        inflated_ += static_cast<long long>(produced);
        // The limit is checked after each piece, so at most one piece past it is inflated before
        // failing.
        if (inflated_ > QDU_MAX_MANIFEST_BYTES) {
            log_error("Error in http_fetch_remote_manifest_data::download_data_callback(), manifest inflates beyond "
                      "its limit.");
            return fail();
        }
        if (!take_text(piece_.data(), produced)) return fail();
        if (r == Z_STREAM_END) stream_end_ = true;
        // Input is left but nothing came out, so the loop stops rather than spinning, and waits
        // for the next chunk.
        if (r == Z_BUF_ERROR && produced == 0) break;
    }
    return true;
}

bool qdu_remote_manifest::finish()
{
    if (failed_) return false;
    char text[160];
    // The counts are logged even when the check below fails the manifest.
    if (refused_ > refusals_logged) {
        std::snprintf(text, sizeof text, "Warning in qdu_remote_manifest, %d more file names refused.",
                      refused_ - refusals_logged);
        log_error(text);
    }
    if (repeated_ > 0) {
        std::snprintf(text, sizeof text, "Warning in qdu_remote_manifest, %d lines repeat a file name; only the first "
                                         "counts.",
                      repeated_);
        log_error(text);
    }
    // A stream that did not end was cut off on the way: its last line may
    // be a fragment, and any file may be missing from it.
    if (!stream_end_) {
        log_error("Error in qdu_remote_manifest, the manifest is cut short: its compressed stream does not end.");
        return fail();
    }
    // The last line may lack its line feed.
    if (!line_.empty() && !take_line()) return fail();
    return true;
}
