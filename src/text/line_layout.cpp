// Laying the model's text out into display lines (line ends, word wrap,
// tabs) and reading the lines back as characters.
#include "text/line_layout.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Bytes the layout looks at one by one; everything else only adds its width.
enum : unsigned char { plain_byte = 0, tab_byte = 1, return_byte = 2, newline_byte = 3 };
// A table of each byte's kind, built at compile time; only tab, carriage return and newline get
// kinds other than plain_byte, so layout_bytes tells them apart with one lookup.
struct byte_kinds {
    unsigned char v[256];
    // v() zeroes every entry first, which makes plain_byte (0) the kind of every byte not set
    // below.
    constexpr byte_kinds() : v()
    {
        v[static_cast<unsigned char>('\t')] = tab_byte;
        v[static_cast<unsigned char>('\r')] = return_byte;
        v[static_cast<unsigned char>('\n')] = newline_byte;
    }
};
constexpr byte_kinds kind;

// Blanks a tab adds from this column to the next multiple of eight: column 3 gives 5, column 8
// gives 8, never 0.
int tab_blanks(int column) { return 8 - (column & 7); }

// The tab column after byte c (only its value mod 8 matters).
int next_column(int column, unsigned char c)
{
    // Both line ends start the column again, so text after them tabs from column 0.
    if (c == '\n' || c == '\r') return 0;
    // Example: column 5 and a tab add 3 blanks, giving 8, kept as 0.
    return (column + (c == '\t' ? tab_blanks(column) : 1)) & 7;
}

// One shown cell of the line being broken: a tab gives one cell per blank, every other shown byte
// one cell; position is the stored byte the cell comes from, so all blanks of a tab share the
// tab's position.
struct break_cell {
    std::uint64_t position;
    int width;
    unsigned char ch;
    unsigned char sub;     // which blank of a tab
    unsigned char column;  // tab column before the byte, mod 8
};

// Reads stored bytes [from, to): plain blocks in place, sealed ones in
// pieces copied out of the store, so that what the callback reads meanwhile
// cannot move them out of the cache.
template <class F>
void read_stored(const tarv_text_arena& store, std::uint64_t from, std::uint64_t to, F&& f)
{
    // Sealed text is handed on in stretches of at most this many bytes, each copied whole before
    // the callback sees it.
    char buffer[4096];
    while (from < to) {
        // The block and the offset in it come from the position's high and low bits, so block_size
        // must be the power of two that block_bits gives.
        const auto block = static_cast<std::size_t>(from >> tarv_text_arena::block_bits);
        const auto offset = static_cast<std::size_t>(from & (tarv_text_arena::block_size - 1));
        if (const char* plain = store.plain_block(block)) {
            // A plain block is handed on in place, at most up to its own end, so one call never
            // spans two blocks.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, tarv_text_arena::block_size - offset));
            f(plain + offset, n, from);
            from += n;
            continue;
        }
        // got sums the pieces as they arrive, so each lands right after the one before.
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

}  // namespace

// Appends a record at index last, which the caller raises first; the table grows by
// line_table_step at a time, and the first line of each page also has its start put in page_start,
// which the page search in line_at uses.
void tarv_line_layout::push_line(const tarv_textctrl_line& line)
{
    const auto index = static_cast<std::size_t>(p_->last);
    if (index >= p_->lines.capacity()) p_->lines.ensure(p_->lines.capacity() + line_table_step);
    if ((index & (decltype(part::lines)::page_size - 1)) == 0) {
        // Sizes page_start to the pages before this one, so the push below puts this page's start
        // at its own index even after a truncation.
        p_->page_start.resize(index >> 14);
        p_->page_start.push_back(line.start());
    }
    p_->lines.push_back(line);
}

// Closes the current line at a line end and opens an empty one at next_start, column 0, with no
// width, tab column or unbreakable mark carried over.
void tarv_line_layout::end_line(std::uint64_t next_start)
{
    ++p_->last;
    push_line(tarv_textctrl_line::make(next_start, 0, 0, false));
    p_->width_sum = 0;
    p_->column = 0;
    p_->unbreakable = false;
}
// Lays out n bytes of one style stored at position onto the last line, wrapping as widths add up
// and opening a new line after each newline; laid_out follows the bytes, so a later call goes on
// from there.
void tarv_line_layout::layout_bytes(const char* bytes, std::size_t n, std::uint64_t position, tarv_run_style style)
{
    note_changed(p_->last);
    // Hidden text adds no width and no characters to any line.
    if (!model_.style_shown(style)) {
        if (style & tarv_style::cut) {
            // Never shown, but the column moves on.
            int column = p_->column;
            for (std::size_t i = 0; i < n; ++i) column = next_column(column, static_cast<unsigned char>(bytes[i]));
            p_->column = column;
        } else if (const tarv_textctrl_line line = p_->lines[static_cast<std::size_t>(p_->last)];
                   line.start() == position && line.lead() == 0) {
            // A hidden line where a display line begins: the display line
            // begins after it, so its characters are all shown ones.
            set_line_start(p_->last, position + n, line.column());
        }
        // Hidden bytes count as laid out, so lay_out_to does not read them again.
        p_->laid_out = position + n;
        return;
    }
    // A tab is as wide as its blanks, each the width of a space.
    const int blank = layout_widths_[static_cast<unsigned char>(' ')];
    std::size_t i = 0;
    while (i < n) {
        // Each pass takes the text up to the next newline, or to the end of the bytes, as one
        // stretch of the current line.
        const char* nl = static_cast<const char*>(std::memchr(bytes + i, '\n', n - i));
        const std::size_t end = nl ? static_cast<std::size_t>(nl - bytes) : n;
        long long sum = 0;
        int column = p_->column;
        bool plain = uniform_width_ > 0;
        if (plain) {
            // Printable characters of one width: no byte needs a look of its own.
            unsigned char odd = 0;
            // Subtracting 32 wraps bytes below 32 round to 224 and up, so one compare against 95
            // flags every byte outside 32..126.
            for (std::size_t k = i; k < end; ++k) odd |= static_cast<unsigned char>(static_cast<unsigned char>(bytes[k]) - 32) >= 95;
            plain = odd == 0;
        }
        if (plain) {
            sum = static_cast<long long>(end - i) * uniform_width_;
            // Only the column mod 8 is kept, so count & 7 is enough: 13 characters from column 6
            // give 6 + 5 = 11, stored below as 3, as 19 would be.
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
        p_->column = column & 7;
        p_->width_sum += sum;
        p_->laid_out = position + end;
        // Breaking waits until the whole stretch is added; a line marked unbreakable is not looked
        // at again until end_line clears the mark.
        if (wrap_ && !p_->unbreakable && p_->width_sum >= width_) calc_break_position();
        if (!nl) break;
        // The ending line gets the low bit of its packed record set before the next line opens.
        p_->lines.mut(static_cast<std::size_t>(p_->last)).packed |= 1;
        end_line(position + end + 1);
        // The newline itself counts as laid out, so the next stretch starts after it.
        p_->laid_out = position + end + 1;
        i = end + 1;
    }
}
// Splits the last line, once or more, until what stays on the newest line is narrower than width_,
// or marks it unbreakable when its first character alone reaches the width; text of one width is
// split by arithmetic, anything else cell by cell.
void tarv_line_layout::calc_break_position()
{
    using cell = break_cell;
    // Reused from call to call to keep its storage; thread_local keeps layouts on different
    // threads from sharing it.
    static thread_local std::vector<cell> cells;
    for (;;) {
        const int limit = width_;
        const tarv_textctrl_line line = p_->lines[static_cast<std::size_t>(p_->last)];
        // The arithmetic path needs one width for every printable character, a line starting on a
        // whole character, at most 4096 bytes since the line began (the size of the buffer below)
        // and all of them shown.
        if (uniform_width_ > 0 && line.lead() == 0 && p_->laid_out - line.start() <= 4096 &&
            model_.all_shown(line.start(), p_->laid_out)) {
            // Printable characters of one width: the break is found by
            // arithmetic and one look for the last blank.
            char bytes[4096];
            const std::size_t n = static_cast<std::size_t>(p_->laid_out - line.start());
            std::size_t got = 0;
            model_.store().for_each_piece(line.start(), n, [&](const char* p, std::size_t k) {
                std::memcpy(bytes + got, p, k);
                got += k;
            });
            unsigned char odd = 0;
            for (std::size_t i = 0; i < n; ++i) odd |= static_cast<unsigned char>(static_cast<unsigned char>(bytes[i]) - 32) >= 95;
            if (!odd) {
                // The first character whose right edge reaches the width.
                const std::size_t reach = static_cast<std::size_t>((limit + uniform_width_ - 1) / uniform_width_) - 1;
                if (reach >= n) return;
                // The blank is looked for only before reach, so a blank that itself reaches the
                // width is not a break yet, as in the cell-by-cell path.
                const void* blank_at = reach > 0 ? memrchr(bytes, ' ', reach) : nullptr;
                const std::size_t at = blank_at ? static_cast<std::size_t>(static_cast<const char*>(blank_at) - bytes) + 1 : reach;
                // at is 0 only when reach is 0 and no blank was looked for: the first character
                // alone reaches the width.
                if (at == 0) {
                    p_->unbreakable = true;
                    return;
                }
                const std::uint64_t start = line.start() + at;
                ++p_->last;
                // The new line's tab column moves by at & 7, as only the column mod 8 matters.
                push_line(tarv_textctrl_line::make(start, line.column() + static_cast<int>(at & 7), 0, false));
                            // The new line keeps the width of the n - at characters moved onto it.
                            p_->width_sum = static_cast<long long>(n - at) * uniform_width_;
                p_->unbreakable = false;
                // Otherwise the loop breaks the new line in turn.
                if (p_->width_sum < limit) return;
                continue;
            }
        }
        // Cell-by-cell path: one cell per shown character from the line's start to laid_out, run
        // by run, each with its width and tab column.
        cells.clear();
        int column = line.column();
        int lead = line.lead();
        const int blank = layout_widths_[static_cast<unsigned char>(' ')];
        std::size_t r = model_.run_at(line.start());
        std::uint64_t from = line.start();
        while (from < p_->laid_out && r < model_.run_count()) {
            const std::uint64_t to = std::min(model_.run_end(r), p_->laid_out);
            const tarv_run_style style = model_.run(r).style();
            if (to > from) {
                const bool shown = model_.style_shown(style);
                read_stored(model_.store(), from, to, [&](const char* p, std::size_t n, std::uint64_t at) {
                    for (std::size_t k = 0; k < n; ++k) {
                        const unsigned char c = static_cast<unsigned char>(p[k]);
                        if (!shown) {
                            // Hidden cut text still moves the tab column, as in layout_bytes.
                            if (style & tarv_style::cut) column = next_column(column, c);
                            continue;
                        }
                        if (c == '\t') {
                            const int blanks = tab_blanks(column);
                            // A line that starts inside a tab begins at blank lead, skipping the
                            // blanks already on the line before.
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
        // next ends as the index of the character that first reaches the width, after_blank as the
        // index after the last blank before it; each stays SIZE_MAX when there is none.
        std::size_t next = SIZE_MAX, after_blank = SIZE_MAX;
        std::size_t k = 0;
        for (; k < cells.size(); ++k) {
            sum += cells[k].width;
            // Example: cells a, b, c and a blank, each 6 wide, width_ 20: sums 6, 12, 18, 24 stop
            // at k = 3, after_blank stays unset and the blank starts the next line.
            if (sum >= limit) break;
            if (cells[k].ch == ' ' || cells[k].ch == '\t') after_blank = k + 1;
            next = k + 1;
        }
        // The sum never reached the width: no break is needed.
        if (k == cells.size()) return;  // fits after all
        std::size_t at = after_blank != SIZE_MAX ? after_blank : next;
        // at is unset only when k is 0: the first cell alone reaches the width.
        if (at == SIZE_MAX) {
            // One character wider than the text area: the line stays over-long.
            p_->unbreakable = true;
            return;
        }
        const cell& first = cells[at];
        ++p_->last;
        // sub becomes the new line's lead, so a tab split over two lines shows its remaining
        // blanks on the second.
        push_line(tarv_textctrl_line::make(first.position, first.column, first.sub, false));
            long long rest = 0;
        // The new line's width is that of the cells moved onto it; if it still reaches the width
        // the loop breaks it again.
        for (std::size_t i = at; i < cells.size(); ++i) rest += cells[i].width;
        p_->width_sum = rest;
        p_->unbreakable = false;
        if (rest < limit) return;
    }
}
// Overwrites a line's record with a start on a whole character; a line opening a page also updates
// page_start so the page search stays right.
void tarv_line_layout::set_line_start(int line, std::uint64_t start, int column)
{
    const auto index = static_cast<std::size_t>(line);
    p_->lines.mut(index) = tarv_textctrl_line::make(start, column, 0, false);
    if ((index & (decltype(part::lines)::page_size - 1)) == 0) p_->page_start[index / decltype(part::lines)::page_size] = start;
}

// Drops every line after `line` and starts `line` again empty at start, so layout goes on from
// there; note_changed is called before anything moves.
void tarv_line_layout::restart_lines_at(int line, std::uint64_t start, int column)
{
    note_changed(line);
    p_->lines.truncate(static_cast<std::size_t>(line) + 1);
    // page_start keeps only the pages through that of `line`.
    p_->page_start.resize(static_cast<std::size_t>(line) / decltype(part::lines)::page_size + 1);
    set_line_start(line, start, column);
    p_->last = line;
    p_->width_sum = 0;
    p_->column = column;
    p_->unbreakable = false;
    p_->laid_out = start;
}

void tarv_line_layout::relayout_from(int line)
{
    // From a line that starts with a whole character.
    while (line > 0 && p_->lines[static_cast<std::size_t>(line)].lead() != 0) --line;
    const tarv_textctrl_line first = p_->lines[static_cast<std::size_t>(line)];
    // The end is read before restart_lines_at resets laid_out: with a tail pending it stays where
    // the tail stopped, else the layout runs to the model's end.
    const std::uint64_t to = tail_pending_ ? p_->laid_out : model_.end();
    restart_lines_at(line, first.start(), first.column());
    lay_out_to(to);
}

// Lays out from laid_out to end into the part p_ points at, reading each stretch with the style of
// the run that holds it.
void tarv_line_layout::lay_out_to(std::uint64_t end)
{
    if (p_->laid_out >= end) return;
    // Most often all of it is in the newest run.
    const std::size_t runs = model_.run_count();
    // When the newest run began at or before laid_out, one read with its style covers everything,
    // with no run search.
    if (runs > 0 && model_.run(runs - 1).start() <= p_->laid_out) {
        const tarv_run_style style = model_.run(runs - 1).style();
        read_stored(model_.store(), p_->laid_out, end,
                    [&](const char* p, std::size_t n, std::uint64_t at) { layout_bytes(p, n, at, style); });
        return;
    }
    // Otherwise the runs from the one holding laid_out are walked; layout_bytes moves laid_out, so
    // each read starts where the last stopped.
    for (std::size_t r = model_.run_at(p_->laid_out); r < model_.run_count() && p_->laid_out < end; ++r) {
        const std::uint64_t to = std::min(model_.run_end(r), end);
        if (to <= p_->laid_out) continue;
        const tarv_run_style style = model_.run(r).style();
        read_stored(model_.store(), p_->laid_out, to,
                    [&](const char* p, std::size_t n, std::uint64_t at) { layout_bytes(p, n, at, style); });
    }
}

// Returns the number of the line holding position, counted from base_. A position before the
// newest part finishes the older part first, and one past the pending tail is laid out that far
// first, so this const method may change the layout.
int tarv_line_layout::line_at(std::uint64_t position) const
{
    if (prefix_ && position < main_.origin) finish_now();
    if (tail_pending_ && position >= main_.laid_out) {
        // Newer text than laid out: lay it out that far.
        auto* self = const_cast<tarv_line_layout*>(this);
        self->lay_out_to(std::min(position + 1, model_.end()));
        if (main_.laid_out >= model_.end()) self->tail_pending_ = false;
    }
    const part* const p_ = &main_;
    const std::size_t n = p_->lines.size();
    // The four newest lines are tried one by one first; any other position is searched page by
    // page.
    for (std::size_t i = n; i > 0 && i + 4 > n; --i)
        if (p_->lines[i - 1].start() <= position) return base_ + static_cast<int>(i - 1);
    return base_ + static_cast<int>(
        tarv_last_at_or_before(p_->lines, p_->page_start, position, [](const tarv_textctrl_line& l) { return l.start(); }));
}
void tarv_line_layout::line_cells(int line, std::string& chars, std::vector<std::uint64_t>* positions,
                               std::vector<tarv_run_style>* styles) const
{
    chars.clear();
    if (positions) positions->clear();
    if (styles) styles->clear();
    if (!line_exists(line)) return;
    // A line before base_ lies in the older part, which is finished first; that join sets base_ to
    // 0, and the subtraction below uses it.
    if (line < base_) finish_now();
    const part* const p_ = &main_;
    line -= base_;
    const tarv_textctrl_line rec = p_->lines[static_cast<std::size_t>(line)];
    std::uint64_t from = rec.start();
    // The line ends where the next one starts, or at laid_out for the last line.
    const std::uint64_t end = line < p_->last ? p_->lines[static_cast<std::size_t>(line) + 1].start() : p_->laid_out;
    int column = rec.column();
    int lead = rec.lead();
    for (std::size_t r = model_.run_at(from); from < end && r < model_.run_count(); ++r) {
        const std::uint64_t to = std::min(model_.run_end(r), end);
        if (to <= from) continue;
        const tarv_run_style style = model_.run(r).style();
        const bool shown = model_.style_shown(style);
        model_.store().for_each_piece(from, to - from, [&](const char* p, std::size_t n) {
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
                        // Every blank of a tab gets the tab's position.
                        if (positions) positions->push_back(from);
                        if (styles) styles->push_back(style);
                    }
                    column += blanks;
                } else {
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

// The line table gets room for its first step before reset lays down the first empty line.
tarv_line_layout::tarv_line_layout(const tarv_text_model& model) : model_(model)
{
    main_.lines.ensure(line_table_step);
    reset();
}

void tarv_line_layout::set_char_widths(const int widths[256])
{
    // Bytes above 127 are shown as their stand-ins.
    for (int c = 0; c < 256; ++c)
        layout_widths_[c] = c < 128 ? widths[c] : widths[static_cast<unsigned char>(high_char_map[c - 128])];
    // uniform_width_ stays the width of a space only if every byte 33..126 matches it; 0 turns off
    // the arithmetic paths in layout_bytes and calc_break_position.
    uniform_width_ = widths[32];
    for (int c = 33; c <= 126; ++c)
        if (widths[c] != uniform_width_) uniform_width_ = 0;
    // The narrowest printable character; lay_out_around uses it to bound how many bytes fill a
    // row.
    min_width_ = INT_MAX;
    for (int c = 32; c <= 126; ++c) min_width_ = std::min(min_width_, widths[c]);
}

// A part holds lines laid out from origin on; it starts with one empty line at origin, which is
// also its first page's start.
void tarv_line_layout::start_part(part& p, std::uint64_t origin)
{
    p.last = 0;
    p.width_sum = 0;
    p.column = 0;
    p.unbreakable = false;
    p.lines.clear();
    p.page_start.clear();
    p.origin = origin;
    p.page_start.push_back(origin);
    p.lines.push_back(tarv_textctrl_line::make(origin, 0, 0, false));
    p.laid_out = origin;
}

// Drops any older part and pending tail; the single part starts at the first shown position and
// lines are numbered from 0 again.
void tarv_line_layout::reset()
{
    prefix_.reset();
    tail_pending_ = false;
    base_ = 0;
    p_ = &main_;
    start_part(main_, model_.shown_begin());
    changed_ = 0;
}

void tarv_line_layout::lay_out_all()
{
    reset();
    // While the model is held, only the first empty line remains.
    if (!model_.held()) lay_out_to(model_.end());
    changed_ = 0;
}

// Lays out only what showing rows rows around at_position needs and returns true when text was
// left for continue_pending: older text as a separate part, newer text as the pending tail. False
// when everything was laid out, or nothing because the model is held.
bool tarv_line_layout::lay_out_around(std::uint64_t at_position, int rows, int guess_line)
{
    reset();
    if (model_.held()) return false;
    const std::uint64_t origin = model_.shown_begin();
    const std::uint64_t end = model_.end();
    const std::uint64_t at = std::clamp(at_position, origin, end);
    // Enough text for `rows` rows: as many line ends, or as many bytes as
    // would fill them at the narrowest character. The first line of it
    // begins after a shown line end, as it would in the whole layout.
    const std::uint64_t fill = static_cast<std::uint64_t>(std::max(rows, 1)) *
                               static_cast<std::uint64_t>(width_ / std::max(min_width_, 1) + 1);
    const std::uint64_t enough = std::max<std::uint64_t>(fill, 4096);
    constexpr std::uint64_t look_back = std::uint64_t{1} << 20;
    // Under 2 MiB of shown text, everything is laid out at once.
    if (end - origin < 2 * look_back) {
        lay_out_to(end);
        return false;
    }
    std::uint64_t tail = 0;
    // The newest part starts only after a shown line end found walking back at most 1 MiB from at:
    // past rows of them, or the first one at least enough bytes back; with none found, tail stays
    // 0 and layout starts at the origin.
    if (at - origin > look_back) {
        int ends = 0;
        std::uint64_t from_here = at;
        const std::uint64_t stop = at - look_back;
        char buffer[4096];
        while (from_here > stop && tail == 0) {
            const std::uint64_t from = std::max(stop, from_here - sizeof buffer);
            std::size_t got = 0;
            model_.store().for_each_piece(from, from_here - from, [&](const char* p, std::size_t k) {
                std::memcpy(buffer + got, p, k);
                got += k;
            });
            for (std::size_t i = got; i > 0; --i) {
                const std::uint64_t position = from + i - 1;
                if (buffer[i - 1] != '\n' || !model_.position_shown(position)) continue;
                if (++ends > rows || at - position >= enough) {
                    tail = position + 1;
                    break;
                }
            }
            from_here = from;
        }
    }
    // Newer text than the view needs is laid out on the ticks too.
    const std::uint64_t stop = end - at > 2 * enough ? at + 2 * enough : end;
    if (tail == 0 && stop == end) {
        lay_out_to(end);
        return false;
    }
    if (tail != 0) {
        // What is shown now; what comes before it on the next ticks.
        prefix_ = std::make_unique<part>();
        start_part(*prefix_, origin);
        // The older part takes the sealing setting set_sealing stored, as it did not exist when
        // that was called.
        prefix_->lines.set_sealing(sealing_);
        start_part(main_, tail);
    }
    lay_out_to(stop);
    tail_pending_ = stop < end;
    if (prefix_) {
        // base_ numbers the newest part's lines so that at's line lands on guess_line, never
        // letting base_ go below 1.
        const int line_of_at = line_at(at) - base_;
        base_ = std::max(guess_line - line_of_at, 1);
    }
    changed_ = 0;
    return true;
}

// Lays out the whole pending tail into the newest part, putting p_ back afterwards; false when
// nothing was pending.
bool tarv_line_layout::finish_tail()
{
    if (!tail_pending_) return false;
    part* const was = p_;
    p_ = &main_;
    lay_out_to(model_.end());
    p_ = was;
    tail_pending_ = false;
    return true;
}

void tarv_line_layout::lay_out_through(int line)
{
    // The tail goes in 64 KiB steps, stopping once line exists or the text ends.
    while (tail_pending_ && last_line() < line) {
        const std::uint64_t to = std::min(model_.end(), main_.laid_out + 65536);
        lay_out_to(to);
        if (to >= model_.end()) tail_pending_ = false;
    }
}

// Does about budget bytes of what lay_out_around left and returns true while work remains: the
// tail first, then the older part up to the newest part's origin, after which the two are joined;
// each call lays out at least one byte.
bool tarv_line_layout::continue_pending(std::uint64_t budget)
{
    if (tail_pending_) {
        const std::uint64_t left = model_.end() - main_.laid_out;
        if (budget < left) {
            lay_out_to(main_.laid_out + std::max<std::uint64_t>(budget, 1));
            return true;
        }
        lay_out_to(model_.end());
        tail_pending_ = false;
        // With a limited budget a finished tail ends this call even if budget remains, and the
        // older part waits for the next; UINT64_MAX goes straight on.
        if (budget != UINT64_MAX) return prefix_ != nullptr;
    }
    if (!prefix_) return false;
    p_ = prefix_.get();
    const std::uint64_t left = main_.origin - prefix_->laid_out;
    lay_out_to(budget >= left ? main_.origin : prefix_->laid_out + std::max<std::uint64_t>(budget, 1));
    p_ = &main_;
    if (prefix_->laid_out < main_.origin) return true;
    join_prefix();
    return false;
}

// With an unlimited budget continue_pending finishes both the tail and the older part, then
// returns false, so the loop ends after one pass.
void tarv_line_layout::finish_now() const
{
    // Reading older lines needs them: what was left for later is done now.
    auto* self = const_cast<tarv_line_layout*>(this);
    while (self->continue_pending(UINT64_MAX)) {
    }
}

// Makes the older part the only one, with the newest part's lines after its own, and tells
// renumbered_ how far line numbers moved.
void tarv_line_layout::join_prefix()
{
    part& head = *prefix_;
    p_ = &head;
    const int delta = head.last - base_;
    const tarv_textctrl_line first = main_.lines[0];
    // The newest lines are kept as they are only when the older part ends on an empty line at
    // exactly their origin, with no width or tab column, and their first line starts at column 0
    // on a whole character.
    if (head.laid_out == main_.origin && head.width_sum == 0 && head.column == 0 &&
        head.lines[static_cast<std::size_t>(head.last)].start() == main_.origin && first.column() == 0 &&
        first.lead() == 0) {
        // The newest lines go on where the older ones end, as laid out.
        head.lines.mut(static_cast<std::size_t>(head.last)) = first;
        for (int i = 1; i <= main_.last; ++i) {
            ++head.last;
            push_line(main_.lines[static_cast<std::size_t>(i)]);
        }
        head.laid_out = main_.laid_out;
        head.width_sum = main_.width_sum;
        head.column = main_.column;
        head.unbreakable = main_.unbreakable;
    } else {
        // Otherwise the older part lays the text out again itself, as far as the newest part had
        // it.
        lay_out_to(tail_pending_ ? main_.laid_out : model_.end());
    }
    p_ = &main_;
    // main_ is replaced only after p_ points at it again.
    main_ = std::move(head);
    prefix_.reset();
    base_ = 0;
    changed_ = 0;
    if (renumbered_ && delta != 0) renumbered_(delta);
}

// Lays out text added to the model; returns the first changed line counted with base_, or INT_MAX
// when nothing changed now.
int tarv_line_layout::lay_out_new_text()
{
    changed_ = INT_MAX;
    // New text waits behind the newer text not yet laid out.
    if (model_.held() || tail_pending_) return changed_;
    const std::uint64_t origin = model_.shown_begin();
    // Only a layout that has laid out nothing yet: one line at laid_out, before the first shown
    // position.
    if (!prefix_ && p_->laid_out < origin && p_->last == 0 && p_->lines[0].start() == p_->laid_out) {
        // Newlines that begin the text are never shown: the first line
        // begins after them.
        set_line_start(0, origin, 0);
        p_->laid_out = origin;
        p_->origin = origin;
        note_changed(0);
    }
    if (p_->laid_out < model_.end()) {
        note_changed(p_->last);
        lay_out_to(model_.end());
    }
    return changed_ == INT_MAX ? changed_ : changed_ + base_;
}

// Updates the layout after text from..to was hidden; returns the first changed line as
// lay_out_new_text does.
int tarv_line_layout::text_hidden(std::uint64_t from, std::uint64_t to)
{
    changed_ = INT_MAX;
    // A held model, or a display showing hidden text, needs no change.
    if (model_.held() || model_.show_hidden()) return changed_;
    // Text not laid out yet is laid out hidden when its turn comes.
    if (tail_pending_ && from >= main_.laid_out) return changed_;
    if (prefix_ && from < main_.origin) finish_now();
    const int line = line_at(from) - base_;
    const tarv_textctrl_line first = p_->lines[static_cast<std::size_t>(line)];
    // Only in this case are the lines from the hidden text on simply dropped; in any other the
    // layout runs again from the line holding from.
    if (first.start() == from && first.lead() == 0 && p_->laid_out == to) {
        // The newest text, from where a display line begins: its lines go,
        // and that display line begins after it, as a new layout would have it.
        restart_lines_at(line, to, first.column());
    } else {
        relayout_from(line);
    }
    return changed_ == INT_MAX ? changed_ : changed_ + base_;
}

// The setting is kept so an older part made later by lay_out_around gets it too.
void tarv_line_layout::set_sealing(bool on)
{
    sealing_ = on;
    main_.lines.set_sealing(on);
    if (prefix_) prefix_->lines.set_sealing(on);
}

// Counts the storage reserved by both parts' line tables and page starts.
std::size_t tarv_line_layout::bytes_reserved() const
{
    std::size_t n = main_.lines.bytes_reserved() + main_.page_start.capacity() * sizeof(std::uint64_t);
    if (prefix_) n += prefix_->lines.bytes_reserved() + prefix_->page_start.capacity() * sizeof(std::uint64_t);
    return n;
}
