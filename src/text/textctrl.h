// The text control of every text display: all text appended since the last
// clear with the runs of its styles (the display's only copy of its text),
// the display lines laid out over it with word wrapping, the repaint of the
// visible lines (of only the new ones as text arrives) and the background
// colour flash.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "draw/color.h"
#include "draw/embedded_window.h"
#include "draw/wheel.h"
#include "text/text_changes.h"
#include "text/text_store.h"

class tarv_font;
class tarv_ansi_display;
class tarv_text_search;

// The style of a run of text in 16 bits. Palette styles name a colour code,
// attributes and the palette they were received in, and resolve to pixels
// only when drawn, so a run costs no full colour; direct styles carry a
// colour of their own (4 bits a channel) for text appended outside the
// ANSI interpreter.
using tarv_run_style = std::uint16_t;
namespace tarv_style {
constexpr tarv_run_style direct = 0x8000;   // bits 0-11: red, green, blue, 4 bits each
constexpr tarv_run_style attr_mask = 0x000f;  // attribute flags >> 1: blink, bright, dim, reverse
constexpr int row_shift = 4;                  // bits 4-7: palette row, 8 for an unknown code
constexpr int palette_shift = 8;              // bits 8-9: the palette the colour was taken from
constexpr int background_shift = 10;          // bits 10-12: background row + 1; 0 the display's own
constexpr tarv_run_style hidden = 0x2000;     // a line the player's rules hid
constexpr tarv_run_style cut = 0x4000;        // beyond what one append keeps: never shown
constexpr int unknown_row = 8;

// A palette style; a colour code that colour_codes.h does not name is kept as unknown.
tarv_run_style make(int palette, int color_code, int attributes, int background_code = 0);
tarv_run_style make_direct(const tarv_color& color);
// Colour code and attribute flags of a palette style (code -1: unknown).
int color_code(tarv_run_style style);
int attributes(tarv_run_style style);
// The named colour of a rule's background, colour_default for the display's own.
int background_code(tarv_run_style style);
// What the run is drawn in; background false: the display's own.
tarv_color foreground(tarv_run_style style);
bool background(tarv_run_style style, tarv_color* color);
// Equal for styles of the same pixels and attributes: text in one may join
// a run of the other.
std::uint64_t look(tarv_run_style style);
}  // namespace tarv_style

// Where a run begins in the text store, and its style. A run ends where the
// next one begins. Records carry no member initialisers: pages of them are
// allocated without touching the memory, so unused slots cost nothing.
struct tarv_text_run {
    std::uint64_t packed;  // start << 16 | style
    std::uint64_t start() const { return packed >> 16; }
    tarv_run_style style() const { return static_cast<tarv_run_style>(packed & 0xffff); }
    static tarv_text_run make(std::uint64_t start, tarv_run_style style) { return {start << 16 | style}; }
};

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

// A stretch of a display line in one run, as drawn.
struct tarv_line_piece {
    std::string text;
    std::uint32_t color;  // 0xRRGGBB
    int width;            // pixels
};

inline std::uint32_t tarv_pack_color(const tarv_color& c)
{
    return (static_cast<std::uint32_t>(c.red & 0xff) << 16) | (static_cast<std::uint32_t>(c.green & 0xff) << 8) |
           static_cast<std::uint32_t>(c.blue & 0xff);
}
inline tarv_color tarv_unpack_color(std::uint32_t v)
{
    return tarv_color{static_cast<std::int32_t>((v >> 16) & 0xff), static_cast<std::int32_t>((v >> 8) & 0xff),
                      static_cast<std::int32_t>(v & 0xff)};
}

// A text position: a display line and the 0-based index of a character in it.
struct tarv_text_pos {
    int line = 0;
    int offset = 0;
    bool operator==(const tarv_text_pos&) const = default;
};

// A found text drawn highlighted: first and last character, inclusive.
struct tarv_text_highlight {
    tarv_text_pos first;
    tarv_text_pos last;
    bool current = false;
};

// Opens a web address clicked in the text; the main window installs it.
extern std::function<void(const char*)> tarv_url_opener;

// Printable stand-ins for the bytes 128-255.
extern const char high_char_map[128];

class tarv_textctrl : public tarv_embedded_window {
public:
    static constexpr int max_append = 5999;
    static constexpr int line_table_step = 65536;

    // font nullptr takes text_font.
    explicit tarv_textctrl(const tarv_font* font = nullptr, int width = 1, int height = 1, std::string name = {});
    ~tarv_textctrl() override;

    void update_content(bool rebuild) override;
    // Draws only what changed since the surface was last drawn where it
    // can (text appended, the view following it), else repaints it all.
    void render(tarv_bitmap& surface) override;
    // Any other change: the next render repaints everything.
    void Refresh() override;
    // A paint for text appended, restyled or hidden: lines before the first
    // one that changed keep their pixels, moved up as the view follows.
    void refresh_new_text();
    bool animation_callback(int elapsed_ms) override;
    void on_mouse(const tarv_mouse_event& event) override;
    void on_focus() override;

    // Model. The control holds the one copy of its display's text: the
    // bytes as appended (tabs, line ends and all) with the runs of their
    // styles, from which the display lines, the log export, search and
    // replay all read.
    void append_text(const char* text);
    void append_text(const char* text, std::size_t length);
    void clear_text();
    void rewrap_lines();
    void set_text_font(const tarv_font* font);
    // Text appended from now on: a colour of its own, or a palette style.
    void set_text_colors(const tarv_color& foreground, const tarv_color& background);
    void set_text_style(tarv_run_style style, const tarv_color& background);
    tarv_run_style text_style() const { return style_; }
    void update_char_metrics();
    void set_compact_mode(bool on);
    const tarv_font* font() const { return font_; }

    // While held back, appended text is stored but not laid out into lines
    // (the display keeps showing what it had); a clear meanwhile takes
    // effect when the lines are built again.
    void hold_layout() { layout_held_ = true; }
    // Builds the lines anew from the stored text.
    void release_layout();
    bool layout_held() const { return layout_held_; }

    // Lines the player's rules hid: not laid out unless shown.
    void set_show_hidden(bool show);
    bool show_hidden() const { return show_hidden_; }
    // Marks the stored text [from, to) hidden (shown again only by
    // set_show_hidden) and lays out the lines from there again. Neither
    // this nor restyle_text redraws: the caller does, once for many lines.
    void hide_text(std::uint64_t from, std::uint64_t to);
    // Draws [from, to) in a style of its own (keeping hidden marks).
    void restyle_text(std::uint64_t from, std::uint64_t to, tarv_run_style style);

    // Reading lines (main thread; the repaint holds text_lock while it reads).
    int line_count() const { return current_line + 1; }
    std::size_t line_table_capacity() const { return lines_.capacity(); }
    bool line_complete(int line) const { return line_exists(line) && lines_[static_cast<std::size_t>(line)].complete(); }
    int line_width(int line) const;
    // The characters a line shows: tabs as blanks, bytes above 127 as
    // their stand-ins, hidden and cut text left out.
    std::string line_text(int line) const;
    std::vector<std::string> line_texts() const;
    // The line's characters with, for each, the position of the stored byte
    // it shows and the style it is drawn in (either may be nullptr).
    void line_cells(int line, std::string& chars, std::vector<std::uint64_t>* positions,
                    std::vector<tarv_run_style>* styles) const;
    std::vector<tarv_line_piece> line_pieces(int line) const;
    // The display line showing stored position p (or the one before it).
    int line_at(std::uint64_t position) const;
    // Appends since the last clear.
    std::size_t raw_chunk_count() const { return append_count_; }
    // The received text, for searching and exporting it (read only).
    const tarv_text_arena& text_store() const { return store_; }
    // Where the stored text the display shows begins (before it: text
    // cleared while the layout was held).
    std::uint64_t text_begin() const { return text_begin_; }
    std::size_t run_count() const { return runs_.size(); }
    const tarv_text_run& run(std::size_t i) const { return runs_[i]; }
    std::uint64_t run_end(std::size_t i) const { return i + 1 < runs_.size() ? runs_[i + 1].start() : store_.stream_end(); }
    // Index of the run holding stored position p (0 when there is none).
    std::size_t run_at(std::uint64_t position) const;
    // Hidden or cut: the player does not see the byte at p.
    bool position_shown(std::uint64_t position) const;
    // Changes whenever the text is cleared.
    unsigned text_generation() const { return text_generation_; }
    // Whoever shows or reads the text hears here what changed in it.
    void observe(tarv_text_observer* observer) { changes_.add(observer); }
    void unobserve(tarv_text_observer* observer) { changes_.remove(observer); }

    // Drawing and scroll position. Repaints every pixel.
    void repaint_internal(tarv_bitmap& surface);
    int get_visible_line_count() const;
    void set_display_line(int n);

    // Selection with the left button (selection.cpp). The selected text goes
    // to the primary selection on every change; it is reset whenever the
    // lines are rebuilt.
    tarv_text_pos translate_xy_to_line_and_offset(int x, int y) const;
    void normalize_selection();
    void copy_selection_to_clipboard();
    // The selected text as copied ("\n" only after complete lines); false
    // when nothing is selected or a selected line is missing.
    bool get_selected_text(std::string& out) const;
    void clear_selection();
    bool has_selection() const { return selection_active != 0; }
    // 1 when a web address lies under (line, offset): it is opened and selected.
    int url_clicked_on(int line, int offset);
    // The mouse capture was lost during a drag.
    void mouse_event_handler();
    // One step of drag scrolling inside animation_callback; true when it scrolled.
    bool drag_scroll_tick();
    void start_drag_animation();

    // Colour flash of the background.
    void parse_colorflash(const char* payload);
    tarv_color current_flash_color();
    static tarv_color GetColorFromHexString(const char* text);
    bool flash_running() const { return !flashes_.empty(); }
    std::size_t flash_count() const { return flashes_.size(); }

    // Scrollback stress fill; returns the number of letters written.
    long debug_fill(int lines = 100000);

    // Memory held by the stores, for the benchmarks.
    std::size_t bytes_reserved() const;
    // Off: old text is never sealed (tests compare sealed and plain stores).
    void set_sealing(bool on);

    std::mutex text_lock;
    int char_widths[256] = {0};
    int line_height = 0;
    tarv_color foreground_color{255, 255, 255};
    tarv_color background_color{0, 0, 0};
    tarv_color base_background_color{0, 0, 0};
    int current_line = 0;
    int current_column = 0;
    int skip_leading_newlines = 1;
    int wrap_enabled = 1;
    int laid_out_width = -1;
    int display_line = 0;
    int frozen = 0;
    int top_anchored = 0;
    int compact_mode = 0;
    tarv_ansi_display* owner = nullptr;
    // While set and active, its matches are drawn highlighted.
    const tarv_text_search* search = nullptr;
    // Drawn over the text after every repaint (the find field).
    std::function<void(tarv_bitmap&)> paint_over;
    // Pixels at the bottom that paint_over covers.
    int reserved_bottom = 0;
    // The live split: while the view is frozen and newer lines have come
    // in, the bottom third shows the newest lines under a divider. Asked at
    // every repaint; unset (or false) keeps the frozen view as it is.
    std::function<bool()> split_wanted;
    // Rows the live part takes now; 0 when there is no split.
    int live_rows() const;
    // Pixels of the frozen view (above the find field) the live part covers.
    int covered_bottom() const;

    tarv_wheel_notches wheel;  // separate from the display's own
    int selection_active = 0;
    tarv_text_pos selection_start;   // first selected character
    tarv_text_pos selection_end;     // last selected character, inclusive
    tarv_text_pos selection_anchor;  // where the left button went down
    tarv_text_pos selection_point;   // the moving end
    int dragging = 0;
    int ignore_until_release = 0;
    int drag_step = 0;  // lines per drag-scroll step: < 0 above the text, > 0 below

private:
    struct flash_step_rec {
        tarv_color target;
        int duration = 0;
        int done = 0;
    };
    struct color_flash {
        tarv_color color;
        std::deque<flash_step_rec> steps;
    };

    // append_text and hide_text without the notice (under the lock).
    void store_text(const char* text, std::size_t length);
    bool hide_stored(std::uint64_t from, std::uint64_t to);
    // Lays out stored bytes [position, position + n) of one style at the
    // end of the lines.
    void layout_bytes(const char* bytes, std::size_t n, std::uint64_t position, tarv_run_style style);
    // Builds the lines from line `line` on (which must exist) anew.
    void relayout_from(int line);
    // Line `line` (which must exist) begins at stored position `start`,
    // with the text's column there.
    void set_line_start(int line, std::uint64_t start, int column);
    // ... and is the last line, empty, laid out up to its start.
    void restart_lines_at(int line, std::uint64_t start, int column);
    void end_line(std::uint64_t next_start);
    // Adds the record of line current_line.
    void push_line(const tarv_textctrl_line& line);
    void calc_break_position();
    // The run starting at stored position p, split off the run holding it;
    // run_count() for the end of the store.
    std::size_t split_run(std::uint64_t position);
    // Gives the runs of [from, to) the styles change(old style) returns;
    // false when the range holds no stored text.
    template <class F>
    bool restyle_runs(std::uint64_t from, std::uint64_t to, F&& change);
    void push_run(std::uint64_t start, tarv_run_style style, std::uint64_t look);
    void follow_new_line();
    void reset_lines();
    void draw_line(tarv_bitmap& surface, int index, int y);
    // Draws what changed since the last render into the same surface;
    // false (nothing drawn) when only a full repaint gives the right pixels.
    bool repaint_changes(tarv_bitmap& surface);
    // Nothing drawn over the lines but the lines themselves: no split, no
    // found text, no find field.
    bool plain_view() const;
    // Where line n's top is drawn.
    long long line_top(int n) const;
    void note_changed_line(int line) { changed_line_ = std::min(changed_line_, line); }
    // Selected character range of a line, inclusive; false when none.
    bool selected_range(int line, int* first, int* last) const;
    bool line_exists(int line) const { return line >= 0 && line <= current_line; }
    bool style_shown(tarv_run_style style) const
    {
        return !(style & tarv_style::cut) && (show_hidden_ || !(style & tarv_style::hidden));
    }
    // Every stored byte of [from, to) is shown.
    bool all_shown(std::uint64_t from, std::uint64_t to) const;

    const tarv_font* font_ = nullptr;
    tarv_text_notice changes_;
    tarv_text_arena store_;
    tarv_paged_array<tarv_text_run, 14, true> runs_;
    tarv_paged_array<tarv_textctrl_line, 14, true> lines_;
    // First start of each page of runs and of lines, kept plain: a lookup
    // by position unpacks one sealed page, not a dozen.
    std::vector<std::uint64_t> run_page_start_;
    std::vector<std::uint64_t> line_page_start_;
    tarv_run_style style_ = tarv_style::direct | 0x0fff;
    std::uint64_t style_look_ = tarv_style::look(tarv_style::direct | 0x0fff);
    std::uint64_t last_run_look_ = 0;
    std::uint64_t text_begin_ = 0;   // stored text before it was cleared
    std::uint64_t skipped_newlines_ = 0;  // leading newlines after text_begin_, never shown
    std::size_t masked_runs_ = 0;    // hidden or cut runs: some text is not shown
    std::uint64_t masked_end_ = 0;   // no hidden or cut text is stored from here on
    std::uint64_t laid_out_ = 0;     // stored text up to here is in the lines
    std::size_t append_count_ = 0;
    bool layout_held_ = false;
    bool show_hidden_ = false;
    // Layout state of the current (last) line.
    long long current_line_width_ = 0;  // pixels
    int layout_column_ = 0;             // tab column at laid_out_, mod 8
    bool unbreakable_ = false;          // its first character alone is wider than the text area
    // Widths as laid out: bytes above 127 as their stand-ins.
    int layout_widths_[256] = {0};
    int uniform_width_ = 0;  // the width of every printable character, or 0
    std::deque<color_flash> flashes_;  // newest first
    unsigned text_generation_ = 0;
    int split_mark_ = 0;  // the newest line when the view last followed
    std::vector<tarv_text_highlight> highlights_;  // search matches on the lines being drawn
    // What the last render left on the surface.
    struct drawn_view {
        const std::uint8_t* pixels = nullptr;  // nullptr: nothing to build on
        int width = 0;
        int height = 0;
        int line_height = 0;
        int display_line = 0;
        int top_anchored = 0;
        bool plain = false;
        tarv_color background;
        int selection_active = 0;
        tarv_text_pos selection_start;
        tarv_text_pos selection_end;
    };
    drawn_view drawn_;
    bool redraw_all_ = true;
    int changed_line_ = INT_MAX;  // the first line whose characters changed since then
    std::string draw_chars_;  // the line being drawn
    std::vector<tarv_run_style> draw_styles_;
};
