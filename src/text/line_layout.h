// The display lines laid out over a text model: line ends, word wrap at the
// width of the text area, tabs, hidden text left out. A line is a record of
// where it begins in the store; its characters are read back from the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "text/text_model.h"
#include "text/text_store.h"

// A display line: where its first character lies in the text store; the
// line runs up to the next line's start. A wrap may fall inside a tab's
// blanks: `lead` of them were shown on the line before.
struct tarv_textctrl_line {
    std::uint64_t packed;  // start << 16 | column mod 8 << 4 | lead << 1 | complete
    std::uint64_t start() const { return packed >> 16; }
    int column() const { return static_cast<int>((packed >> 4) & 7); }
    int lead() const { return static_cast<int>((packed >> 1) & 7); }
    bool complete() const { return (packed & 1) != 0; }
    static tarv_textctrl_line make(std::uint64_t start, int column, int lead, bool complete)
    {
        return {start << 16 | static_cast<std::uint64_t>(column & 7) << 4 | static_cast<std::uint64_t>(lead & 7) << 1 |
                (complete ? 1u : 0u)};
    }
};

class tarv_line_layout {
public:
    static constexpr int line_table_step = 65536;

    explicit tarv_line_layout(const tarv_text_model& model);

    // What the lines are broken for. Neither lays the text out again.
    void set_width(int width) { width_ = width; }
    int width() const { return width_; }
    void set_wrap(bool on) { wrap_ = on; }
    bool wrap() const { return wrap_; }
    void set_char_widths(const int widths[256]);

    // Following the model. Each returns the first line whose characters
    // changed (lines before it are as they were).
    int lay_out_new_text();
    int text_hidden(std::uint64_t from, std::uint64_t to);
    // No lines but an empty first one where the shown text begins.
    void reset();
    // All lines anew from the model (nothing while the model is held).
    void lay_out_all();
    // All lines anew, the newest first: enough of them for `rows` rows now,
    // the older ones by continue_pending. Until then the newest lines are
    // numbered from guess_base on (where they were before, say); when the
    // older ones join them they take their true numbers. False when all
    // were laid out at once (a short text).
    bool lay_out_shown_first(int rows, int guess_base) { return lay_out_around(model_.end(), rows, guess_base); }
    // The same for a view scrolled back to stored position `at`: the lines
    // around it now, numbered so that the one holding it is about
    // guess_line; the older lines and the newer ones on the ticks.
    bool lay_out_around(std::uint64_t at, int rows, int guess_line);
    // Lays out about `budget` bytes of the older lines; false once none are
    // left (the lines may then be numbered anew).
    bool continue_pending(std::uint64_t budget);
    bool pending() const { return prefix_ != nullptr || tail_pending_; }
    // The newest lines too (a view that follows needs them): false when
    // none were left.
    bool finish_tail();
    // Told when the older lines joined: each line's number grew by delta.
    void set_renumber_listener(std::function<void(int delta)> listener) { renumbered_ = std::move(listener); }

    // Reading. A line older than those laid out first is laid out when read.
    int last_line() const { return base_ + main_.last; }
    bool line_exists(int line) const { return line >= 0 && line <= last_line(); }
    bool line_complete(int line) const { return line_exists(line) && record(line).complete(); }
    std::uint64_t line_start(int line) const { return record(line).start(); }
    // The line's characters with, for each, the position of the stored byte
    // it shows and the style it is drawn in (either may be nullptr).
    void line_cells(int line, std::string& chars, std::vector<std::uint64_t>* positions,
                    std::vector<tarv_run_style>* styles) const;
    // The display line showing stored position p (or the one before it).
    int line_at(std::uint64_t position) const;
    // Lays the newer lines out up to line n, if they were left for later.
    void lay_out_through(int line);
    // Stored text up to here is in the lines.
    std::uint64_t laid_out() const { return main_.laid_out; }
    std::size_t capacity() const { return main_.lines.capacity(); }

    std::size_t bytes_reserved() const;
    void set_sealing(bool on);

private:
    // Lines laid out over the text from `origin` on, and the layout state
    // of the last one.
    struct part {
        tarv_paged_array<tarv_textctrl_line, 14, true> lines;
        // First start of each page of lines, kept plain.
        std::vector<std::uint64_t> page_start;
        int last = 0;
        std::uint64_t origin = 0;
        std::uint64_t laid_out = 0;
        long long width_sum = 0;  // pixels of the last line
        int column = 0;           // tab column at laid_out, mod 8
        bool unbreakable = false;  // its first character alone is wider than the text area
    };

    const tarv_textctrl_line& record(int line) const
    {
        if (line < base_) finish_now();
        return main_.lines[static_cast<std::size_t>(line - base_)];
    }
    void start_part(part& p, std::uint64_t origin);
    // The older lines join the newest: what is pending is done.
    void join_prefix();
    void finish_now() const;
    // Lays out stored bytes [position, position + n) of one style at the
    // end of the lines.
    void layout_bytes(const char* bytes, std::size_t n, std::uint64_t position, tarv_run_style style);
    // Lays out the model's text from laid_out_ up to `to`.
    void lay_out_to(std::uint64_t to);
    // Builds the lines from line `line` on (which must exist) anew.
    void relayout_from(int line);
    void set_line_start(int line, std::uint64_t start, int column);
    // ... and makes it the last line, empty, laid out up to its start.
    void restart_lines_at(int line, std::uint64_t start, int column);
    void end_line(std::uint64_t next_start);
    void push_line(const tarv_textctrl_line& line);
    void calc_break_position();
    void note_changed(int line)
    {
        if (line < changed_) changed_ = line;
    }

    const tarv_text_model& model_;
    part main_;                     // the lines shown, numbered from base_
    std::unique_ptr<part> prefix_;  // the older lines, while laid out later
    bool tail_pending_ = false;     // the newer text than main_ laid out later
    part* p_ = &main_;              // the part being laid out
    int base_ = 0;
    int width_ = 1;
    bool wrap_ = true;
    bool sealing_ = true;
    int changed_ = 0;
    // Widths as laid out: bytes above 127 as their stand-ins.
    int layout_widths_[256] = {0};
    int uniform_width_ = 0;  // the width of every printable character, or 0
    int min_width_ = 0;      // of the narrowest printable character
    std::function<void(int)> renumbered_;
};
