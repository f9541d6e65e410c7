// The text control's model: storing appended text with the runs of its
// styles, laying it out into display lines (line ends, word wrap, tabs), and
// reading the lines back as characters.
#include <algorithm>
#include <climits>
#include <cstring>

#include "support/debug_log.h"
#include "text/palette.h"
#include "text/textctrl.h"

namespace {

// Palette rows of the colour codes 0 and 49-55, and back.
constexpr int row_code[8] = {55, 49, 51, 50, 54, 52, 53, 0};

// Bytes the layout looks at one by one; everything else only adds its width.
enum : unsigned char { plain_byte = 0, tab_byte = 1, return_byte = 2, newline_byte = 3 };
// A table over all 256 byte values: tab, carriage return and line feed get their own kinds, and
// every other byte stays plain_byte from the zero fill.
struct byte_kinds {
    unsigned char v[256];
    constexpr byte_kinds() : v()
    {
        v[static_cast<unsigned char>('\t')] = tab_byte;
        v[static_cast<unsigned char>('\r')] = return_byte;
        v[static_cast<unsigned char>('\n')] = newline_byte;
    }
};
constexpr byte_kinds kind;

// The blanks a tab adds at a column reach the next multiple of 8: column 5 gives 3, column 8 gives
// 8.
int tab_blanks(int column) { return 8 - (column & 7); }

// The tab column after byte c (only its value mod 8 matters).
int next_column(int column, unsigned char c)
{
    if (c == '\n' || c == '\r') return 0;
    // Example: column 6 and a tab give 6 + 2 = 8, kept as 0; layout_bytes and line_cells use this
    // so that cut text still moves the tab stops after it.
    return (column + (c == '\t' ? tab_blanks(column) : 1)) & 7;
}

// One display cell while a line is being broken: the stored byte it comes from, its pixel width,
// the character drawn, and for tab blanks which blank it is.
struct break_cell {
    std::uint64_t position;
    int width;
    unsigned char ch;
    unsigned char sub;     // which blank of a tab
    unsigned char column;  // tab column before the byte, mod 8
};

// Reads stored bytes [from, to) in pieces copied out of the store, so that
// what the callback reads meanwhile cannot move them out of the cache.
template <class F>
void read_stored(const tarv_text_arena& store, std::uint64_t from, std::uint64_t to, F&& f)
{
    // Chunks of at most 4096 bytes are gathered from the store's pieces into the buffer; f gets
    // the buffer, its length and the stored position of its first byte.
    char buffer[4096];
    while (from < to) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, sizeof buffer));
        std::size_t got = 0;
        store.for_each_piece(from, n, [&](const char* p, std::size_t k) {
            std::memcpy(buffer + got, p, k);
            got += k;
        });
        f(buffer, n, from);
        from += n;
    }
}

// Index of the last record whose key is at or before `key`, searching the
// plain list of page starts first, then one page.
template <class Array, class Key>
std::size_t last_at_or_before(const Array& a, const std::vector<std::uint64_t>& page_start, std::uint64_t key,
                              Key&& key_of)
{
    // Returns 0 both for an empty array and for a key before the first record, as well as for a
    // hit on record 0.
    if (a.empty()) return 0;
    auto it = std::upper_bound(page_start.begin(), page_start.end(), key);
    // upper_bound on the page starts picks the last page starting at or before the key: starts {0,
    // 900, 2000} and key 1500 pick page 1, which is searched from record page_size to 2 *
    // page_size.
    std::size_t page = it == page_start.begin() ? 0 : static_cast<std::size_t>(it - page_start.begin()) - 1;
    std::size_t lo = page * Array::page_size;
    std::size_t hi = std::min(a.size(), lo + Array::page_size);
    // First record in [lo, hi) with a key above `key`.
    while (lo < hi) {
        std::size_t mid = lo + (hi - lo) / 2;
        if (key_of(a[mid]) <= key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo == 0 ? 0 : lo - 1;
}

}  // namespace

// ---- styles ----

namespace tarv_style {

// Packs a palette style from four parts. The attribute bits are shifted down by one, and the
// colour code's palette row is used (unknown_row when it has none). The palette number takes two
// bits, and the background is stored as its row plus one, where 0 means none.
tarv_run_style make(int palette, int code, int attrs, int background_code)
{
    int row = tarv_palette_row(code);
    if (row < 0) row = unknown_row;
    // An unknown background code gives row -1, hence bg 0: no background.
    int bg = background_code == 0 ? 0 : tarv_palette_row(background_code) + 1;
    if (bg < 0) bg = 0;
    return static_cast<tarv_run_style>(((attrs >> 1) & attr_mask) | row << row_shift | (palette & 3) << palette_shift |
                                       bg << background_shift);
}

tarv_run_style make_direct(const tarv_color& c)
{
    // Only the top four bits of each channel are kept: red 0xAB stores 0xA, which foreground reads
    // back as 0xAA.
    return static_cast<tarv_run_style>(direct | ((c.red & 0xff) >> 4) << 8 | ((c.green & 0xff) >> 4) << 4 |
                                       ((c.blue & 0xff) >> 4));
}

int color_code(tarv_run_style style)
{
    if (style & direct) return 0;
    int row = (style >> row_shift) & 0xf;
    return row < 8 ? row_code[row] : -1;
}

// Shifts back by the one bit that make shifted down, so bit 0 of the attributes given to make is
// not kept.
int attributes(tarv_run_style style) { return style & direct ? 0 : (style & attr_mask) << 1; }

int background_code(tarv_run_style style)
{
    if (style & direct) return 0;
    const int bg = (style >> background_shift) & 7;
    return bg == 0 ? 0 : row_code[bg - 1];
}

tarv_color foreground(tarv_run_style style)
{
    if (style & direct) {
        auto expand = [](int v) { return (v << 4) | v; };
        return tarv_color{expand((style >> 8) & 15), expand((style >> 4) & 15), expand(style & 15)};
    }
    int row = (style >> row_shift) & 0xf;
    if (row >= 8) row = 7;
    int attrs = attributes(style);
    // Rows 8 and up use row 7; the palette entry is row * 3 + column.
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

// push_run merges runs whose keys are equal. For palette styles the key holds the drawn colour in
// the low 24 bits and the attribute, hidden, cut and background bits above it, so two styles drawn
// in one colour compare equal.
std::uint64_t look(tarv_run_style s)
{
    // Direct colours differ exactly when their values do.
    if (s & direct) return std::uint64_t{1} << 48 | s;
    constexpr tarv_run_style kept = attr_mask | hidden | cut | 7 << background_shift;
    int row = (s >> row_shift) & 0xf;
    if (row >= 8) row = 7;
    const int column = (s & 2) ? 2 : (s & 4) ? 0 : 1;  // bright, dim, normal
    const std::uint32_t rgb = tarv_palettes[(s >> palette_shift) & 3][static_cast<std::size_t>(row * 3 + column)];
    return static_cast<std::uint64_t>(s & kept) << 24 | rgb;
}

}  // namespace tarv_style

// ---- appending ----

void tarv_textctrl::append_text(const char* text)
{
    if (!text) return;
    append_text(text, std::strlen(text));
}

void tarv_textctrl::append_text(const char* text, std::size_t length)
{
    if (!text) return;
    const std::uint64_t at = store_.stream_end();
    store_text(text, length);
    // Observers hear of the append only after store_text has released the lock, and only when
    // something was stored.
    if (store_.stream_end() > at) changes_.tell({tarv_text_change_kind::appended, at, store_.stream_end()});
}

void tarv_textctrl::store_text(const char* text, std::size_t length)
{
    std::lock_guard<std::mutex> lock(text_lock);
    const std::uint64_t at = store_.stream_end();
    std::size_t skipped = 0;
    // Only the first append after a clear has its leading line feeds skipped; the flag is cleared
    // even when that append is all line feeds, so later leading line feeds show.
    if (skip_leading_newlines) {
        // Kept in the store (the log has them), never shown.
        while (skipped < length && text[skipped] == '\n') ++skipped;
        skip_leading_newlines = 0;
        skipped_newlines_ = at - text_begin_ + skipped;
        if (!layout_held_ && current_line == 0 && laid_out_ == at) {
            const std::uint64_t origin = text_begin_ + skipped_newlines_;
            lines_.mut(0) = tarv_textctrl_line::make(origin, 0, 0, false);
            line_page_start_[0] = origin;
            note_changed_line(0);
            laid_out_ = origin;
        }
    }
    if (length == 0) return;
    // One append shows at most max_append characters; what does not fit
    // is stored (it was received) but never shown, and still moves the column.
    std::size_t kept = length;
    int column = current_column;
    // When length * 8 fits in max_append, even eight blanks per byte fit, so with no tab the exact
    // count is not needed; otherwise each byte's width is added up until max_append would be
    // passed.
    if (length * 8 > static_cast<std::size_t>(max_append) || std::memchr(text, '\t', length)) {
        long long shown = 0;
        for (std::size_t i = 0; i < length; ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            int add = c == '\t' ? tab_blanks(column) : 1;
            // kept becomes the index of the first byte that would pass max_append; later bytes
            // still move the column.
            if (kept == length && shown + add > max_append) kept = i;
            shown += add;
            column = c == '\n' || c == '\r' ? 0 : static_cast<int>((static_cast<long long>(column) + add) & 0x3fffffff);
        }
    } else {
        // Only the text after the last line end counts.
        std::size_t from = 0;
        // The column is then the count of bytes after the last line feed or carriage return:
        // "ab\ncd" gives from = 3 and a column of 0 + 2.
        if (const void* nl = memrchr(text, '\n', length)) from = static_cast<std::size_t>(static_cast<const char*>(nl) - text) + 1;
        if (const void* cr = memrchr(text + from, '\r', length - from))
            from = static_cast<std::size_t>(static_cast<const char*>(cr) - text) + 1;
        if (from > 0) column = 0;
        column = static_cast<int>((static_cast<long long>(column) + static_cast<long long>(length - from)) & 0x3fffffff);
    }
    current_column = column;

    store_.append(text, length);
    ++append_count_;
    // The whole append gets one run in the current style, and the cut part gets a second run from
    // at + kept with the cut bit set.
    push_run(at, style_, style_look_);
    if (kept < length) {
        const tarv_run_style cut = style_ | tarv_style::cut;
        push_run(at + kept, cut, tarv_style::look(cut));
    }
    // With the layout held, the text is stored and styled but not laid out; release_layout lays it
    // out later.
    if (layout_held_) return;
    // The skipped line feeds are stored but never fed to the layout.
    if (kept > skipped) layout_bytes(text + skipped, kept - skipped, at + skipped, style_);
    if (kept < length) layout_bytes(text + kept, length - kept, at + kept, style_ | tarv_style::cut);
}

void tarv_textctrl::push_run(std::uint64_t start, tarv_run_style style, std::uint64_t look)
{
    if (!runs_.empty()) {
        const tarv_text_run& last = runs_[runs_.size() - 1];
        // Same pixels: the run goes on (keeping its first colour code).
        if (last.start() >= text_begin_ && look == last_run_look_) return;
        if (last.start() == start) {
            // An empty run takes the new style.
            runs_.mut(runs_.size() - 1) = tarv_text_run::make(start, style);
            last_run_look_ = look;
            return;
        }
    }
    // Each page of runs records the start of its first run, which last_at_or_before searches
    // first.
    if ((runs_.size() & (decltype(runs_)::page_size - 1)) == 0) run_page_start_.push_back(start);
    runs_.push_back(tarv_text_run::make(start, style));
    last_run_look_ = look;
    // Any masked run makes all_shown and position_shown look at the runs; setting masked_end_ to
    // UINT64_MAX keeps all_shown from skipping that check.
    if (style & (tarv_style::hidden | tarv_style::cut)) {
        ++masked_runs_;
        masked_end_ = UINT64_MAX;
    }
}

// ---- laying out ----

void tarv_textctrl::follow_new_line()
{
    // The view follows the newest line unless scrolling is frozen or the view is anchored at the
    // top.
    if (!frozen && !top_anchored) display_line = current_line;
    if (!frozen) split_mark_ = current_line;
}

void tarv_textctrl::push_line(const tarv_textctrl_line& line)
{
    const auto index = static_cast<std::size_t>(current_line);
    if (index >= lines_.capacity()) lines_.ensure(lines_.capacity() + line_table_step);
    // A line that opens a new page drops any page starts beyond its own page, as after a
    // truncation, then records its start.
    if ((index & (decltype(lines_)::page_size - 1)) == 0) {
        line_page_start_.resize(index >> 14);
        line_page_start_.push_back(line.start());
    }
    lines_.push_back(line);
}

void tarv_textctrl::end_line(std::uint64_t next_start)
{
    ++current_line;
    push_line(tarv_textctrl_line::make(next_start, 0, 0, false));
    current_line_width_ = 0;
    layout_column_ = 0;
    unbreakable_ = false;
    follow_new_line();
}

void tarv_textctrl::layout_bytes(const char* bytes, std::size_t n, std::uint64_t position, tarv_run_style style)
{
    note_changed_line(current_line);
    // Text not shown takes no cells: cut text only moves the tab column, and hidden text at the
    // very start of a display line pushes that line's start past itself.
    if (!style_shown(style)) {
        if (style & tarv_style::cut) {
            // Never shown, but the column moves on.
            int column = layout_column_;
            for (std::size_t i = 0; i < n; ++i) column = next_column(column, static_cast<unsigned char>(bytes[i]));
            layout_column_ = column;
        } else if (const tarv_textctrl_line line = lines_[static_cast<std::size_t>(current_line)];
                   line.start() == position && line.lead() == 0) {
            // A hidden line where a display line begins: the display line
            // begins after it, so its characters are all shown ones.
            set_line_start(current_line, position + n, line.column());
        }
        // Hidden text elsewhere in a line is passed over here; line_cells skips it when reading.
        laid_out_ = position + n;
        return;
    }
    const int blank = layout_widths_[static_cast<unsigned char>(' ')];
    std::size_t i = 0;
    while (i < n) {
        // Each pass handles one stretch up to a line feed, then ends the display line after it.
        const char* nl = static_cast<const char*>(std::memchr(bytes + i, '\n', n - i));
        const std::size_t end = nl ? static_cast<std::size_t>(nl - bytes) : n;
        long long sum = 0;
        int column = layout_column_;
        bool plain = uniform_width_ > 0;
        if (plain) {
            // Printable characters of one width: no byte needs a look of its own.
            unsigned char odd = 0;
            // Subtracting 32 in unsigned char makes bytes below 32 wrap above 95, so one
            // comparison flags anything outside 32 to 126: a tab, 9, becomes 233.
            for (std::size_t k = i; k < end; ++k) odd |= static_cast<unsigned char>(static_cast<unsigned char>(bytes[k]) - 32) >= 95;
            plain = odd == 0;
        }
        if (plain) {
            sum = static_cast<long long>(end - i) * uniform_width_;
            // Only the column mod 8 matters, so the character count mod 8 is added.
            column += static_cast<int>((end - i) & 7);
        } else
        for (std::size_t k = i; k < end; ++k) {
            const unsigned char c = static_cast<unsigned char>(bytes[k]);
            if (kind.v[c] == plain_byte) {
                sum += layout_widths_[c];
                ++column;
            } else if (c == '\t') {
                const int blanks = tab_blanks(column);
                sum += static_cast<long long>(blanks) * blank;
                column += blanks;
            } else {
                column = 0;  // a carriage return: no width, the column starts again
            }
        }
        layout_column_ = column & 7;
        current_line_width_ += sum;
        laid_out_ = position + end;
        // Wrapping is checked once per stretch, after its width is added. Once a line is marked
        // unbreakable, it is not tried again until a new line begins.
        if (wrap_enabled && !unbreakable_ && current_line_width_ >= width()) calc_break_position();
        if (!nl) break;
        // Bit 0 of packed marks a line that was ended by a line feed rather than by wrapping.
        lines_.mut(static_cast<std::size_t>(current_line)).packed |= 1;
        end_line(position + end + 1);
        laid_out_ = position + end + 1;
        i = end + 1;
    }
}

// Breaks the current display line, again and again, until its remaining width fits in the text
// area or it proves unbreakable.
void tarv_textctrl::calc_break_position()
{
    using cell = break_cell;
    static thread_local std::vector<cell> cells;
    for (;;) {
        const int limit = width();
        const tarv_textctrl_line line = lines_[static_cast<std::size_t>(current_line)];
        // The fast path needs four things: a line that starts on a whole character, at most 4096
        // bytes laid out, nothing masked, and only printable characters of uniform width.
        if (uniform_width_ > 0 && line.lead() == 0 && laid_out_ - line.start() <= 4096 &&
            all_shown(line.start(), laid_out_)) {
            // Printable characters of one width: the break is found by
            // arithmetic and one look for the last blank.
            char bytes[4096];
            const std::size_t n = static_cast<std::size_t>(laid_out_ - line.start());
            std::size_t got = 0;
            store_.for_each_piece(line.start(), n, [&](const char* p, std::size_t k) {
                std::memcpy(bytes + got, p, k);
                got += k;
            });
            unsigned char odd = 0;
            for (std::size_t i = 0; i < n; ++i) odd |= static_cast<unsigned char>(static_cast<unsigned char>(bytes[i]) - 32) >= 95;
            if (!odd) {
                // The first character whose right edge reaches the width.
                const std::size_t reach = static_cast<std::size_t>((limit + uniform_width_ - 1) / uniform_width_) - 1;
                if (reach >= n) return;
                // The blank is sought only before reach, so a blank that itself reaches the width
                // does not count, as in the slow path below.
                const void* blank_at = reach > 0 ? memrchr(bytes, ' ', reach) : nullptr;
                const std::size_t at = blank_at ? static_cast<std::size_t>(static_cast<const char*>(blank_at) - bytes) + 1 : reach;
                // at is 0 only when reach is 0, a text area narrower than one character; the line
                // then stays over-long.
                if (at == 0) {
                    unbreakable_ = true;
                    return;
                }
                const std::uint64_t start = line.start() + at;
                ++current_line;
                // The new line's tab column is the old one advanced by the at single-column bytes
                // left behind.
                push_line(tarv_textctrl_line::make(start, line.column() + static_cast<int>(at & 7), 0, false));
                follow_new_line();
                current_line_width_ = static_cast<long long>(n - at) * uniform_width_;
                unbreakable_ = false;
                if (current_line_width_ < limit) return;
                continue;
            }
        }
        cells.clear();
        int column = line.column();
        int lead = line.lead();
        const int blank = layout_widths_[static_cast<unsigned char>(' ')];
        std::size_t r = run_at(line.start());
        std::uint64_t from = line.start();
        while (from < laid_out_ && r < runs_.size()) {
            const std::uint64_t to = std::min(run_end(r), laid_out_);
            const tarv_run_style style = runs_[r].style();
            if (to > from) {
                const bool shown = style_shown(style);
                read_stored(store_, from, to, [&](const char* p, std::size_t n, std::uint64_t at) {
                    for (std::size_t k = 0; k < n; ++k) {
                        const unsigned char c = static_cast<unsigned char>(p[k]);
                        if (!shown) {
                            if (style & tarv_style::cut) column = next_column(column, c);
                            continue;
                        }
                        if (c == '\t') {
                            const int blanks = tab_blanks(column);
                            // The first lead blanks of the first tab were drawn on the previous
                            // line and are not repeated here.
                            for (int b = lead; b < blanks; ++b)
                                cells.push_back(cell{at + k, blank, ' ', static_cast<unsigned char>(b),
                                                     static_cast<unsigned char>(column & 7)});
                            column += blanks;
                        } else {
                            cells.push_back(cell{at + k, layout_widths_[c], c, 0, static_cast<unsigned char>(column & 7)});
                            column = c == '\r' ? 0 : column + 1;
                        }
                        lead = 0;
                    }
                });
            }
            from = to;
            ++r;
        }
        // The line breaks after the last blank before the first character
        // that reaches the width, else just before that character; a
        // blank that itself reaches the width does not count yet.
        long long sum = 0;
        std::size_t next = SIZE_MAX, after_blank = SIZE_MAX;
        std::size_t k = 0;
        for (; k < cells.size(); ++k) {
            sum += cells[k].width;
            // The loop stops at the first cell whose right edge reaches the limit, before that
            // cell can count as a blank.
            if (sum >= limit) break;
            if (cells[k].ch == ' ' || cells[k].ch == '\t') after_blank = k + 1;
            next = k + 1;
        }
        if (k == cells.size()) return;  // fits after all
        std::size_t at = after_blank != SIZE_MAX ? after_blank : next;
        // Both are unset only when the first cell already reaches the limit.
        if (at == SIZE_MAX) {
            // One character wider than the text area: the line stays over-long.
            unbreakable_ = true;
            return;
        }
        const cell& first = cells[at];
        ++current_line;
        // The new line starts at the cell where the break falls. It keeps that cell's tab column
        // and, inside a tab, which blank it is, as the line's lead.
        push_line(tarv_textctrl_line::make(first.position, first.column, first.sub, false));
        follow_new_line();
        long long rest = 0;
        for (std::size_t i = at; i < cells.size(); ++i) rest += cells[i].width;
        current_line_width_ = rest;
        unbreakable_ = false;
        if (rest < limit) return;
    }
}

// Leaves a single empty line starting after any skipped leading line feeds, with nothing laid out.
void tarv_textctrl::reset_lines()
{
    current_line = 0;
    display_line = 0;
    current_line_width_ = 0;
    layout_column_ = 0;
    unbreakable_ = false;
    lines_.clear();
    line_page_start_.clear();
    const std::uint64_t origin = text_begin_ + skipped_newlines_;
    line_page_start_.push_back(origin);
    lines_.push_back(tarv_textctrl_line::make(origin, 0, 0, false));
    laid_out_ = origin;
    redraw_all_ = true;
}

void tarv_textctrl::set_line_start(int line, std::uint64_t start, int column)
{
    const auto index = static_cast<std::size_t>(line);
    lines_.mut(index) = tarv_textctrl_line::make(start, column, 0, false);
    // The first line of each page keeps line_page_start_ in step for line_at.
    if ((index & (decltype(lines_)::page_size - 1)) == 0) line_page_start_[index / decltype(lines_)::page_size] = start;
}

void tarv_textctrl::restart_lines_at(int line, std::uint64_t start, int column)
{
    note_changed_line(line);
    // The lines after line are dropped and layout restarts at start with the given column; the
    // text from there must be laid out again by the caller.
    lines_.truncate(static_cast<std::size_t>(line) + 1);
    line_page_start_.resize(static_cast<std::size_t>(line) / decltype(lines_)::page_size + 1);
    set_line_start(line, start, column);
    current_line = line;
    if (display_line > current_line) display_line = current_line;
    current_line_width_ = 0;
    layout_column_ = column;
    unbreakable_ = false;
    laid_out_ = start;
}

void tarv_textctrl::relayout_from(int line)
{
    // From a line that starts with a whole character.
    while (line > 0 && lines_[static_cast<std::size_t>(line)].lead() != 0) --line;
    // Backing up is needed because a line with a lead begins inside a tab whose column comes from
    // the line before.
    const tarv_textctrl_line first = lines_[static_cast<std::size_t>(line)];
    restart_lines_at(line, first.start(), first.column());
    const std::uint64_t end = store_.stream_end();
    // Every run from laid_out_ to the store's end is fed through layout_bytes in its own style,
    // the first one from laid_out_ even when it begins earlier.
    for (std::size_t r = run_at(laid_out_); r < runs_.size() && laid_out_ < end; ++r) {
        const std::uint64_t to = run_end(r);
        if (to <= laid_out_) continue;
        const tarv_run_style style = runs_[r].style();
        read_stored(store_, laid_out_, to,
                    [&](const char* p, std::size_t n, std::uint64_t at) { layout_bytes(p, n, at, style); });
    }
    follow_new_line();
}

void tarv_textctrl::rewrap_lines()
{
    clear_selection();
    {
        std::lock_guard<std::mutex> lock(text_lock);
        reset_lines();
        if (!layout_held_) relayout_from(0);
    }
    // Observers are told after the lock is released, and the notice goes out even while the layout
    // is held.
    changes_.tell({tarv_text_change_kind::rewrapped, text_begin_, store_.stream_end()});
}

void tarv_textctrl::release_layout()
{
    if (!layout_held_) return;
    layout_held_ = false;
    // text_begin_ above 0 is left by a clear_text while the layout was held: the old text is still
    // stored ahead of it.
    if (text_begin_ > 0) {
        // Cleared while held: keep only what came after.
        std::lock_guard<std::mutex> lock(text_lock);
        tarv_text_arena kept;
        decltype(runs_) kept_runs;
        const std::uint64_t base = text_begin_;
        store_.for_each_piece(base, store_.stream_end() - base, [&](const char* p, std::size_t n) { kept.append(p, n); });
        run_page_start_.clear();
        masked_runs_ = 0;
        for (std::size_t r = run_at(base); r < runs_.size(); ++r) {
            // Runs are moved back by base, and the run covering base is cut to start at 0: with
            // base 100, a run at 90 becomes 0 and one at 150 becomes 50.
            std::uint64_t start = std::max(runs_[r].start(), base) - base;
            // Runs starting at or past the end of the kept text are dropped, unless nothing was
            // kept.
            if (start >= kept.stream_end() && kept.stream_end() > 0) break;
            if ((kept_runs.size() & (decltype(kept_runs)::page_size - 1)) == 0) run_page_start_.push_back(start);
            kept_runs.push_back(tarv_text_run::make(start, runs_[r].style()));
            if (runs_[r].style() & (tarv_style::hidden | tarv_style::cut)) ++masked_runs_;
        }
        masked_end_ = masked_runs_ > 0 ? UINT64_MAX : 0;
        std::swap(store_, kept);
        std::swap(runs_, kept_runs);
        if (!runs_.empty()) last_run_look_ = tarv_style::look(runs_[runs_.size() - 1].style());
        text_begin_ = 0;
        // text_generation_ moves on, as in an unheld clear_text.
        ++text_generation_;
        // The kept text moved to the start of a new store: to a reader it is
        // a clear followed by that text.
        changes_.tell({tarv_text_change_kind::cleared, 0, 0});
        if (store_.stream_end() > 0) changes_.tell({tarv_text_change_kind::appended, 0, store_.stream_end()});
    }
    // rewrap_lines then tells observers of a rewrap as well.
    rewrap_lines();
}

void tarv_textctrl::clear_text()
{
    clear_selection();
    {
        std::lock_guard<std::mutex> lock(text_lock);
        current_column = 0;
        skip_leading_newlines = 1;
        skipped_newlines_ = 0;
        append_count_ = 0;
        // While held, only text_begin_ moves to the store's end, so the notice's from is where the
        // next text will be stored; otherwise everything goes and positions start again at 0.
        if (layout_held_) {
            // The lines keep showing the old text until the layout is released.
            text_begin_ = store_.stream_end();
        } else {
            ++text_generation_;
            text_begin_ = 0;
            runs_.clear();
            run_page_start_.clear();
            store_.clear();
            masked_runs_ = 0;
            masked_end_ = 0;
            reset_lines();
        }
    }
    changes_.tell({tarv_text_change_kind::cleared, text_begin_, text_begin_});
}

// ---- hidden and restyled text ----

std::size_t tarv_textctrl::split_run(std::uint64_t position)
{
    // At or past the stored end it returns runs_.size(), so a range running to the end covers the
    // last run.
    if (position >= store_.stream_end()) return runs_.size();
    std::size_t r = run_at(position);
    if (runs_.empty() || runs_[r].start() == position) return r;
    // This happens only when position lies before the first run.
    if (runs_[r].start() > position) return r;
    runs_.insert(r + 1, tarv_text_run::make(position, runs_[r].style()));
    // The page starts from there on moved by one record.
    const std::size_t page_size = decltype(runs_)::page_size;
    // Every page start from the page of the new record on shifts by one record and is read afresh.
    run_page_start_.resize((runs_.size() + page_size - 1) / page_size);
    for (std::size_t p = (r + 1) / page_size; p < run_page_start_.size(); ++p) run_page_start_[p] = runs_[p * page_size].start();
    return r + 1;
}

template <class F>
bool tarv_textctrl::restyle_runs(std::uint64_t from, std::uint64_t to, F&& change)
{
    // The range is clamped to the text after any held clear and before the stored end; false when
    // nothing is left.
    from = std::max(from, text_begin_);
    to = std::min(to, store_.stream_end());
    if (from >= to) return false;
    const std::size_t first = split_run(from);
    const std::size_t last = split_run(to);
    for (std::size_t r = first; r < last; ++r) runs_.mut(r) = tarv_text_run::make(runs_[r].start(), change(runs_[r].style()));
    // The last run's look may have changed, and push_run compares new runs against it.
    last_run_look_ = tarv_style::look(runs_[runs_.size() - 1].style());
    // The lines showing the text look different from there on.
    note_changed_line(line_at(from));
    return true;
}

void tarv_textctrl::hide_text(std::uint64_t from, std::uint64_t to)
{
    if (hide_stored(from, to))
        changes_.tell({tarv_text_change_kind::hidden, std::max(from, text_begin_), std::min(to, store_.stream_end())});
}

bool tarv_textctrl::hide_stored(std::uint64_t from, std::uint64_t to)
{
    std::lock_guard<std::mutex> lock(text_lock);
    const bool changed = restyle_runs(from, to, [&](tarv_run_style old) {
        // Only runs not yet hidden add to masked_runs_.
        if (!(old & tarv_style::hidden)) ++masked_runs_;
        return static_cast<tarv_run_style>(old | tarv_style::hidden);
    });
    if (changed) masked_end_ = std::max(masked_end_, std::min(to, store_.stream_end()));
    // Nothing is laid out anew while the layout is held or hidden text is being shown.
    if (!changed || layout_held_ || show_hidden_) return changed;
    from = std::max(from, text_begin_);
    to = std::min(to, store_.stream_end());
    const int line = line_at(from);
    const tarv_textctrl_line first = lines_[static_cast<std::size_t>(line)];
    // Example: a display line starts at 500, the text is laid out to 560, and hide_stored(500,
    // 560) is called; that line restarts at 560, empty, and the lines after it go.
    if (first.start() == from && first.lead() == 0 && laid_out_ == to) {
        // The newest text, from where a display line begins: its lines go,
        // and that display line begins after it, as a new layout would have it.
        restart_lines_at(line, to, first.column());
        follow_new_line();
    } else {
        // Otherwise every line from there on is laid out again.
        relayout_from(line);
    }
    return true;
}

void tarv_textctrl::restyle_text(std::uint64_t from, std::uint64_t to, tarv_run_style style)
{
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(text_lock);
        constexpr tarv_run_style keep = tarv_style::hidden | tarv_style::cut;
        // The hidden and cut bits survive; everything else takes the new style.
        changed = restyle_runs(from, to,
                               [&](tarv_run_style old) { return static_cast<tarv_run_style>((style & ~keep) | (old & keep)); });
    }
    if (changed)
        changes_.tell({tarv_text_change_kind::restyled, std::max(from, text_begin_), std::min(to, store_.stream_end())});
}

void tarv_textctrl::set_show_hidden(bool show)
{
    if (show == show_hidden_) return;
    show_hidden_ = show;
    // With no masked run nothing looks different, so no rewrap or notice follows.
    if (masked_runs_ == 0) return;
    rewrap_lines();
    changes_.tell({tarv_text_change_kind::shown, text_begin_, store_.stream_end()});
}

// ---- reading ----

std::size_t tarv_textctrl::run_at(std::uint64_t position) const
{
    // Most look-ups are of the line just completed: among the last runs.
    const std::size_t n = runs_.size();
    // With n = 100, runs 99 down to 92 are checked before the paged search.
    for (std::size_t i = n; i > 0 && i + 8 > n; --i)
        if (runs_[i - 1].start() <= position) return i - 1;
    return last_at_or_before(runs_, run_page_start_, position, [](const tarv_text_run& r) { return r.start(); });
}

int tarv_textctrl::line_at(std::uint64_t position) const
{
    const std::size_t n = lines_.size();
    // Only the last four lines are scanned before the paged search.
    for (std::size_t i = n; i > 0 && i + 4 > n; --i)
        if (lines_[i - 1].start() <= position) return static_cast<int>(i - 1);
    return static_cast<int>(
        last_at_or_before(lines_, line_page_start_, position, [](const tarv_textctrl_line& l) { return l.start(); }));
}

bool tarv_textctrl::all_shown(std::uint64_t from, std::uint64_t to) const
{
    // A range starting at or past masked_end_ has no masked run, so the runs need no look.
    if (masked_runs_ == 0 || from >= masked_end_) return true;
    for (std::size_t r = run_at(from); r < runs_.size() && runs_[r].start() < to; ++r)
        if (!style_shown(runs_[r].style())) return false;
    return true;
}

bool tarv_textctrl::position_shown(std::uint64_t position) const
{
    // Leading line feeds skipped after a clear, and positions outside the store, count as not
    // shown.
    if (position < text_begin_ + skipped_newlines_ || position >= store_.stream_end()) return false;
    if (masked_runs_ == 0) return true;
    return style_shown(runs_[run_at(position)].style());
}

void tarv_textctrl::line_cells(int line, std::string& chars, std::vector<std::uint64_t>* positions,
                               std::vector<tarv_run_style>* styles) const
{
    chars.clear();
    if (positions) positions->clear();
    if (styles) styles->clear();
    if (!line_exists(line)) return;
    const tarv_textctrl_line rec = lines_[static_cast<std::size_t>(line)];
    std::uint64_t from = rec.start();
    // A line ends where the next one begins; the last line ends at laid_out_.
    const std::uint64_t end = line < current_line ? lines_[static_cast<std::size_t>(line) + 1].start() : laid_out_;
    int column = rec.column();
    int lead = rec.lead();
    for (std::size_t r = run_at(from); from < end && r < runs_.size(); ++r) {
        const std::uint64_t to = std::min(run_end(r), end);
        if (to <= from) continue;
        const tarv_run_style style = runs_[r].style();
        const bool shown = style_shown(style);
        store_.for_each_piece(from, to - from, [&](const char* p, std::size_t n) {
            for (std::size_t k = 0; k < n; ++k, ++from) {
                const unsigned char c = static_cast<unsigned char>(p[k]);
                if (!shown) {
                    if (style & tarv_style::cut) column = next_column(column, c);
                    continue;
                }
                // The line end is not one of the line's characters.
                if (c == '\n') continue;
                if (c == '\t') {
                    const int blanks = tab_blanks(column);
                    for (int b = lead; b < blanks; ++b) {
                        chars.push_back(' ');
                        if (positions) positions->push_back(from);
                        if (styles) styles->push_back(style);
                    }
                    column += blanks;
                } else {
                    // Bytes from 0x80 up are drawn as high_char_map gives them; a carriage return
                    // is kept as a character and restarts the tab column.
                    chars.push_back(c >= 0x80 ? high_char_map[c - 0x80] : static_cast<char>(c));
                    if (positions) positions->push_back(from);
                    if (styles) styles->push_back(style);
                    column = c == '\r' ? 0 : column + 1;
                }
                lead = 0;
            }
        });
        from = to;
    }
}

std::string tarv_textctrl::line_text(int line) const
{
    std::string out;
    line_cells(line, out, nullptr, nullptr);
    return out;
}

std::vector<std::string> tarv_textctrl::line_texts() const
{
    std::vector<std::string> out;
    // Includes the current, still growing, line.
    for (int i = 0; i <= current_line; ++i) out.push_back(line_text(i));
    return out;
}

int tarv_textctrl::line_width(int line) const
{
    std::string chars;
    line_cells(line, chars, nullptr, nullptr);
    long long sum = 0;
    for (unsigned char c : chars) sum += char_widths[c];
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

std::vector<tarv_line_piece> tarv_textctrl::line_pieces(int line) const
{
    std::string chars;
    std::vector<tarv_run_style> styles;
    line_cells(line, chars, nullptr, &styles);
    std::vector<tarv_line_piece> out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::uint32_t color = tarv_pack_color(tarv_style::foreground(styles[i]));
        // A new piece starts wherever the style changes, even between two styles of the same
        // colour.
        if (out.empty() || i == 0 || styles[i] != styles[i - 1]) out.push_back(tarv_line_piece{{}, color, 0});
        out.back().text += chars[i];
        out.back().width += char_widths[static_cast<unsigned char>(chars[i])];
    }
    return out;
}
