// Saving a display's text: an HTML document that keeps the colours, or the
// plain text as received. Both read the runs of the text control's store.
#include <cstring>
#include <ctime>
#include <string>

#include "text/ansi_display.h"
#include "text/html_log.h"

namespace {

// Collects output and hands it to the file in large pieces; remembers
// whether any write failed.
class log_writer {
public:
    explicit log_writer(std::FILE* file) : file_(file) { buffer_.reserve(limit + 4096); }
    // Appended to directly; spill() after a large piece.
    std::string& buffer() { return buffer_; }
    void spill()
    {
        if (buffer_.size() >= limit) flush();
    }
    void put(const char* text, std::size_t n)
    {
        buffer_.append(text, n);
        spill();
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    // True when every byte reached the file.
    bool finish()
    {
        flush();
        if (ok_ && std::fflush(file_) != 0) ok_ = false;
        return ok_ && !std::ferror(file_);
    }

private:
    static constexpr std::size_t limit = 1 << 16;
    void flush()
    {
        if (buffer_.empty()) return;
        if (ok_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
        buffer_.clear();
    }
    std::FILE* file_;
    std::string buffer_;
    bool ok_ = true;
};

}  // namespace

bool tarv_ansi_display::write_html_log(std::FILE* file) { return write_html_log(file, std::time(nullptr)); }

bool tarv_ansi_display::write_html_log(std::FILE* file, std::time_t when, bool include_hidden)
{
    if (!file) return false;
    char stamp[64] = "";
    if (!ctime_r(&when, stamp)) stamp[0] = 0;

    log_writer out(file);
    tarv_html_append_head(out.buffer(), std::string("Karthem Logfile - ") + stamp);  // ctime's own newline included
    out.put("<body><pre><tt>\n");
    for_each_render_run([&](const tarv_render_run_view& run) {
        out.buffer() += tarv_html_span_open_tag(run.color_code, run.attributes);
        for_each_run_piece(run, [&](const char* p, std::size_t n) {
            tarv_html_append_escaped(out.buffer(), p, n);
            out.spill();
        });
        out.put("</span>");
    }, include_hidden);
    out.put("\n</tt></pre></body>\n</html>\n");
    return out.finish();
}

bool tarv_ansi_display::write_text_log(std::FILE* file, bool include_hidden)
{
    if (!file) return false;
    log_writer out(file);
    for_each_render_run([&](const tarv_render_run_view& run) {
        for_each_run_piece(run, [&](const char* p, std::size_t n) { out.put(p, n); });
    }, include_hidden);
    return out.finish();
}
