// Storing appended text with the runs of its styles, the marks the player's
// rules put on it, and telling what changed.
#include "text/text_model.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "text/palette.h"

// Bytes 128-255, sixteen per row.
const char high_char_map[128] = {
    'E', ' ', '\'', 'f', '"', '-', 't', 't', '^', '%', 'S', '<', 'O', ' ', 'Z', ' ',
    ' ', '\'', '\'', '"', '"', '*', '-', '-', '~', ' ', 's', '>', 'o', ' ', 'z', 'Y',
    ' ', '!', 'c', 'L', 'o', 'Y', '|', 'S', '-', 'C', 'a', '<', '!', '-', 'R', '-',
    'o', 'x', '2', '3', '\'', 'u', 'P', '.', '.', '1', 'o', '>', ' ', ' ', ' ', '?',
    'A', 'A', 'A', 'A', 'A', 'A', 'A', 'C', 'E', 'E', 'E', 'E', 'I', 'I', 'I', 'I',
    'D', 'N', 'O', 'O', 'O', 'O', 'O', 'x', 'O', 'U', 'U', 'U', 'U', 'Y', 'P', 'S',
    'a', 'a', 'a', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'e', 'i', 'i', 'i', 'i',
    'o', 'n', 'o', 'o', 'o', 'o', 'o', '/', 'o', 'u', 'u', 'u', 'u', 'y', 'p', 'y',
};

namespace {

// Palette rows of the colour codes 0 and 49-55, and back.
constexpr int row_code[8] = {55, 49, 51, 50, 54, 52, 53, 0};

// Blanks a tab adds to reach the next multiple of eight: column 5 gives 3, column 8 gives a full
// 8.
int tab_blanks(int column) { return 8 - (column & 7); }

}  // namespace

// ---- styles ----

namespace tarv_style {

// Packs a palette style: attribute bits go in shifted right by one, so bit 0 of attrs is dropped
// and attributes() shifts them back; a colour code with no palette row gets unknown_row.
tarv_run_style make(int palette, int code, int attrs, int background_code)
{
    int row = tarv_palette_row(code);
    if (row < 0) row = unknown_row;
    // The background is stored as its row plus one so that 0 means none; a code whose row lookup
    // gives -1 also ends up as 0.
    int bg = background_code == 0 ? 0 : tarv_palette_row(background_code) + 1;
    if (bg < 0) bg = 0;
    return static_cast<tarv_run_style>(((attrs >> 1) & attr_mask) | row << row_shift | (palette & 3) << palette_shift |
                                       bg << background_shift);
}

tarv_run_style make_direct(const tarv_color& c)
{
    // Keeps the top four bits of each channel in twelve bits: red 0xAB, green 0x12, blue 0xFF pack
    // as 0xA, 0x1, 0xF.
    return static_cast<tarv_run_style>(direct | ((c.red & 0xff) >> 4) << 8 | ((c.green & 0xff) >> 4) << 4 |
                                       ((c.blue & 0xff) >> 4));
}

int color_code(tarv_run_style style)
{
    if (style & direct) return 0;
    int row = (style >> row_shift) & 0xf;
    // Rows 8 and above have no colour code and give -1; direct colours give 0.
    return row < 8 ? row_code[row] : -1;
}

// Undoes the shift in make, so the result has bit 0 clear; direct styles report no attributes.
int attributes(tarv_run_style style) { return style & direct ? 0 : (style & attr_mask) << 1; }

int background_code(tarv_run_style style)
{
    if (style & direct) return 0;
    const int bg = (style >> background_shift) & 7;
    // Undoes the plus one of make: stored 1 maps back through row_code[0].
    return bg == 0 ? 0 : row_code[bg - 1];
}

tarv_color foreground(tarv_run_style style)
{
    if (style & direct) {
        // Widens a four-bit channel by repeating it: 0xA becomes 0xAA.
        auto expand = [](int v) { return (v << 4) | v; };
        return tarv_color{expand((style >> 8) & 15), expand((style >> 4) & 15), expand(style & 15)};
    }
    int row = (style >> row_shift) & 0xf;
    // Rows past the table, such as unknown_row if it lies there, fall back to row 7.
    if (row >= 8) row = 7;
    int attrs = attributes(style);
    // Each palette row holds three colours; bright wins when both bright and dim are set.
    int column = (attrs & 4) ? 2 : (attrs & 8) ? 0 : 1;  // bright, dim, normal
    const tarv_palette& palette = tarv_palettes[(style >> palette_shift) & 3];
    return tarv_unpack_color(palette[static_cast<std::size_t>(row * 3 + column)]);
}

bool background(tarv_run_style style, tarv_color* color)
{
    if (style & direct) return false;
    int bg = (style >> background_shift) & 7;
    if (bg == 0) return false;
    const tarv_palette& palette = tarv_palettes[(style >> palette_shift) & 3];
    *color = tarv_unpack_color(palette[static_cast<std::size_t>((bg - 1) * 3 + 1)]);
    return true;
}

// Gives a key equal for two styles exactly when they draw the same: different colour codes with
// the same palette RGB compare equal, which is why push_run can merge their runs.
std::uint64_t look(tarv_run_style s)
{
    // Direct colours differ exactly when their values do.
    if (s & direct) return std::uint64_t{1} << 48 | s;
    constexpr tarv_run_style kept = attr_mask | hidden | cut | 7 << background_shift;
    int row = (s >> row_shift) & 0xf;
    if (row >= 8) row = 7;
    // Stored bits 2 and 4 are attributes 4 and 8 after make's shift, matching the column choice in
    // foreground.
    const int column = (s & 2) ? 2 : (s & 4) ? 0 : 1;  // bright, dim, normal
    const std::uint32_t rgb = tarv_palettes[(s >> palette_shift) & 3][static_cast<std::size_t>(row * 3 + column)];
    return static_cast<std::uint64_t>(s & kept) << 24 | rgb;
}

}  // namespace tarv_style

// ---- appending ----

void tarv_text_model::set_style(tarv_run_style style)
{
    style_ = style;
    // Cached so each append compares looks without recomputing one.
    style_look_ = tarv_style::look(style);
}

void tarv_text_model::append(const char* text, std::size_t length)
{
    if (!text) return;
    const std::uint64_t at = store_.stream_end();
    // After a clear, skipped_newlines_ counts bytes from text_begin_ through the leading newlines
    // of the first append; the flag is dropped on that append even if it is empty.
    if (skip_leading_newlines_) {
        // Kept in the store (the log has them), never shown.
        std::size_t skipped = 0;
        while (skipped < length && text[skipped] == '\n') ++skipped;
        skip_leading_newlines_ = false;
        skipped_newlines_ = at - text_begin_ + skipped;
    }
    if (length == 0) return;
    // What does not fit in one append is stored (it was received) but never
    // shown, and still moves the column.
    std::size_t kept = length;
    int column = column_;
    // Each byte shows at most eight blanks, so text without tabs whose length times eight fits in
    // max_append cannot overflow and takes the fast path.
    if (length * 8 > static_cast<std::size_t>(max_append) || std::memchr(text, '\t', length)) {
        long long shown = 0;
        for (std::size_t i = 0; i < length; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            int add = c == '\t' ? tab_blanks(column) : 1;
            // kept becomes the index of the first byte that would pass max_append; later bytes
            // still move the column.
            if (kept == length && shown + add > max_append) kept = i;
            shown += add;
            // Masking to 30 bits keeps the column from overflowing int; example: column 6, a tab
            // adds 2, column becomes 8.
            column = c == '\n' || c == '\r' ? 0 : static_cast<int>((static_cast<long long>(column) + add) & 0x3fffffff);
        }
    } else {
        // Only the text after the last line end counts.
        std::size_t from = 0;
        // Example of the fast path: column 10 and text "ab\ncd" give from 3, column 0 + 2 = 2; a
        // '\r' after the last '\n' moves from further.
        if (const void* nl = memrchr(text, '\n', length)) from = static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1;
        if (const void* cr = memrchr(text + from, '\r', length - from))
            from = static_cast<std::size_t>(static_cast<const char*>(cr) - text) + 1;
        if (from > 0) column = 0;
        column = static_cast<int>((static_cast<long long>(column) + static_cast<long long>(length - from)) & 0x3fffffff);
    }
    column_ = column;

    store_.append(text, length);
    ++append_count_;
    // The cut run is pushed after the normal one so the first kept bytes keep the current style
    // and the rest carry the cut bit.
    push_run(at, style_, style_look_);
    if (kept < length) {
        const tarv_run_style cut = style_ | tarv_style::cut;
        push_run(at + kept, cut, tarv_style::look(cut));
    }
    if (batch_depth_ > 0) {
        // Only the first untold append sets the start, so the later notice covers every byte
        // appended during the batch.
        if (!appends_untold_) untold_from_ = at;
        appends_untold_ = true;
        return;
    }
    tell(tarv_text_change_kind::appended, at, store_.stream_end());
}

void tarv_text_model::push_run(std::uint64_t start, tarv_run_style style, std::uint64_t look)
{
    // Runs before text_begin_ belong to text held across a clear, so new text never merges into
    // them.
    if (!runs_.empty()) {
        const tarv_text_run& last = runs_[runs_.size() - 1];
        // Same pixels: the run goes on (keeping its first colour code).
        if (last.start() >= text_begin_ && look == last_run_look_) return;
        // A run that covers no bytes yet is overwritten rather than followed by a second run at
        // the same start.
        if (last.start() == start) {
            // An empty run takes the new style.
            runs_.mut(runs_.size() - 1) = tarv_text_run::make(start, style);
            last_run_look_ = look;
            return;
        }
    }
    // The page mask assumes page_size is a power of two; every page's first run start is recorded
    // for run_at.
    if ((runs_.size() & (decltype(runs_)::page_size - 1)) == 0) run_page_start_.push_back(start);
    runs_.push_back(tarv_text_run::make(start, style));
    last_run_look_ = look;
    if (style & (tarv_style::hidden | tarv_style::cut)) {
        ++masked_runs_;
        // Masked text now reaches the end, so all_shown cannot skip any range.
        masked_end_ = UINT64_MAX;
    }
}

void tarv_text_model::clear()
{
    // Pending append notices go out before the clear notice, keeping notices in stream order.
    tell_appends();
    column_ = 0;
    skip_leading_newlines_ = true;
    skipped_newlines_ = 0;
    append_count_ = 0;
    // While held, the store and runs stay and only the shown start moves to the end.
    if (held_) {
        // Readers keep the old text until the release.
        text_begin_ = store_.stream_end();
    } else {
        ++generation_;
        text_begin_ = 0;
        runs_.clear();
        run_page_start_.clear();
        store_.clear();
        masked_runs_ = 0;
        masked_end_ = 0;
    }
    tell(tarv_text_change_kind::cleared, text_begin_, text_begin_);
}

// Compacts text kept during a hold into a new store whose positions start at 0, rebasing each run.
void tarv_text_model::release()
{
    tell_appends();
    if (!held_) return;
    held_ = false;
    if (text_begin_ == 0) return;
    // Cleared while held: keep only what came after.
    tarv_text_arena kept;
    decltype(runs_) kept_runs;
    const std::uint64_t base = text_begin_;
    store_.for_each_piece(base, store_.stream_end() - base, [&](const char* p, std::size_t n) { kept.append(p, n); });
    run_page_start_.clear();
    masked_runs_ = 0;
    for (std::size_t r = run_at(base); r < runs_.size(); ++r) {
        // The run straddling base is clamped to start at 0.
        std::uint64_t start = std::max(runs_[r].start(), base) - base;
        // Runs at or past the kept text are dropped; when nothing came after the clear the loop
        // does not stop early.
        if (start >= kept.stream_end() && kept.stream_end() > 0) break;
        if ((kept_runs.size() & (decltype(kept_runs)::page_size - 1)) == 0) run_page_start_.push_back(start);
        kept_runs.push_back(tarv_text_run::make(start, runs_[r].style()));
        if (runs_[r].style() & (tarv_style::hidden | tarv_style::cut)) ++masked_runs_;
    }
    masked_end_ = masked_runs_ > 0 ? UINT64_MAX : 0;
    std::swap(store_, kept);
    std::swap(runs_, kept_runs);
    // Refreshed so the next append compares against the style of the new last run.
    if (!runs_.empty()) last_run_look_ = tarv_style::look(runs_[runs_.size() - 1].style());
    text_begin_ = 0;
    ++generation_;
    // The kept text moved to the start of a new store: to a reader it is a
    // clear followed by that text.
    tell(tarv_text_change_kind::cleared, 0, 0);
    if (store_.stream_end() > 0) tell(tarv_text_change_kind::appended, 0, store_.stream_end());
}

void tarv_text_model::tell_rewrapped()
{
    tell_appends();
    tell(tarv_text_change_kind::rewrapped, text_begin_, store_.stream_end());
}

// ---- hidden and restyled text ----

std::size_t tarv_text_model::split_run(std::uint64_t position)
{
    // Returns the index of the run starting at position, inserting one when position falls inside
    // a run; at or past the end it returns runs_.size(), which ends a restyle loop there.
    if (position >= store_.stream_end()) return runs_.size();
    std::size_t r = run_at(position);
    if (runs_.empty() || runs_[r].start() == position) return r;
    if (runs_[r].start() > position) return r;
    runs_.insert(r + 1, tarv_text_run::make(position, runs_[r].style()));
    // The page starts from there on moved by one record.
    const std::size_t page_size = decltype(runs_)::page_size;
    // The insert shifts every later record, so page starts are recomputed from the page holding r
    // + 1, and a page is added when the count crosses a boundary.
    run_page_start_.resize((runs_.size() + page_size - 1) / page_size);
    for (std::size_t p = (r + 1) / page_size; p < run_page_start_.size(); ++p) run_page_start_[p] = runs_[p * page_size].start();
    return r + 1;
}

template <class F>
bool tarv_text_model::restyle_runs(std::uint64_t from, std::uint64_t to, F&& change)
{
    from = std::max(from, text_begin_);
    to = std::min(to, store_.stream_end());
    if (from >= to) return false;
    // from is split before to: an insert at to lies after first and leaves it valid, while the
    // other order would leave last stale.
    const std::size_t first = split_run(from);
    const std::size_t last = split_run(to);
    for (std::size_t r = first; r < last; ++r) runs_.mut(r) = tarv_text_run::make(runs_[r].start(), change(runs_[r].style()));
    // Keeps push_run from merging a new append into a run whose look just changed.
    last_run_look_ = tarv_style::look(runs_[runs_.size() - 1].style());
    return true;
}

void tarv_text_model::hide(std::uint64_t from, std::uint64_t to)
{
    tell_appends();
    const bool changed = restyle_runs(from, to, [&](tarv_run_style old) {
        // Counts each run that becomes hidden, including runs made by the splits.
        if (!(old & tarv_style::hidden)) ++masked_runs_;
        return static_cast<tarv_run_style>(old | tarv_style::hidden);
    });
    if (!changed) return;
    // Extends the end of masked text to the clamped end of the hidden range.
    masked_end_ = std::max(masked_end_, std::min(to, store_.stream_end()));
    tell(tarv_text_change_kind::hidden, std::max(from, text_begin_), std::min(to, store_.stream_end()));
}

void tarv_text_model::restyle(std::uint64_t from, std::uint64_t to, tarv_run_style style)
{
    // Text whose appending is not told yet is told in its new colours by
    // that notice: a block of lines the rules colour stays one notice.
    const bool untold = appends_untold_ && from >= untold_from_;
    // A range outside the pending append notice needs its own notice, so pending appends go out
    // first to keep order.
    if (!untold) tell_appends();
    constexpr tarv_run_style keep = tarv_style::hidden | tarv_style::cut;
    // Hidden and cut bits survive a restyle; only the rest of the style is replaced.
    if (restyle_runs(from, to, [&](tarv_run_style old) { return static_cast<tarv_run_style>((style & ~keep) | (old & keep)); }) &&
        !untold)
        tell(tarv_text_change_kind::restyled, std::max(from, text_begin_), std::min(to, store_.stream_end()));
}

void tarv_text_model::set_show_hidden(bool show)
{
    tell_appends();
    if (show == show_hidden_) return;
    show_hidden_ = show;
    // With nothing masked, showing hidden text changes no pixels, so no notice is sent.
    if (masked_runs_ == 0) return;
    tell(tarv_text_change_kind::shown, text_begin_, store_.stream_end());
}

// ---- reading ----

std::size_t tarv_text_model::run_at(std::uint64_t position) const
{
    // Most look-ups are of the line just completed: among the last runs.
    const std::size_t n = runs_.size();
    // Checks the last eight runs linearly before the paged search.
    for (std::size_t i = n; i > 0 && i + 8 > n; --i)
        if (runs_[i - 1].start() <= position) return i - 1;
    return tarv_last_at_or_before(runs_, run_page_start_, position, [](const tarv_text_run& r) { return r.start(); });
}

bool tarv_text_model::all_shown(std::uint64_t from, std::uint64_t to) const
{
    // Past masked_end_ no run is masked, so the scan is skipped.
    if (masked_runs_ == 0 || from >= masked_end_) return true;
    // Scans every run overlapping [from, to) from the one containing from.
    for (std::size_t r = run_at(from); r < runs_.size() && runs_[r].start() < to; ++r)
        if (!style_shown(runs_[r].style())) return false;
    return true;
}

bool tarv_text_model::position_shown(std::uint64_t position) const
{
    // The run is looked up only where it can matter.
    const bool asked = masked_runs_ != 0 && position >= shown_begin() && position < store_.stream_end();
    return position_shown(position, asked ? run_at(position) : 0);
}

// i must be the index of the run containing position.
bool tarv_text_model::position_shown(std::uint64_t position, std::size_t i) const
{
    if (position < shown_begin() || position >= store_.stream_end()) return false;
    return masked_runs_ == 0 || style_shown(runs_[i].style());
}

std::size_t tarv_text_model::bytes_reserved() const
{
    // Includes the page-start vector's capacity, not just its size.
    return store_.bytes_reserved() + runs_.bytes_reserved() + run_page_start_.capacity() * sizeof(std::uint64_t);
}

void tarv_text_model::set_sealing(bool on)
{
    // Only the store and runs are sealed; run_page_start_ is not.
    store_.set_sealing(on);
    runs_.set_sealing(on);
}
