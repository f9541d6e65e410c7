// The text control of every text display: the one view of a text model.
// It owns the model (the text and its runs), the line layout over it and the
// viewport that renders: the scroll position and following state, the
// selection, the found text drawn highlighted, and the background colour
// flash. Every change to the text reaches the screen one way: the model
// tells it, the layout follows, and the view asks for one paint.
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
#include "text/line_layout.h"
#include "text/text_model.h"
#include "text/text_store.h"

class tarv_font;
class tarv_ansi_display;
class tarv_text_search;

// A stretch of a display line in one run, as drawn.
struct tarv_line_piece {
    std::string text;
    std::uint32_t color;  // 0xRRGGBB
    int width;            // pixels
};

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


// A place in the text that relayouts do not move: the stored byte a
// character shows (`sub`: which blank of a tab), or the end of the display
// line that begins at `position`.
struct tarv_text_mark {
    std::uint64_t position = 0;
    int sub = 0;
    bool line_end = false;
    bool operator==(const tarv_text_mark&) const = default;
};

class tarv_textctrl : public tarv_embedded_window, private tarv_text_observer {
public:
    static constexpr int max_append = tarv_text_model::max_append;
    static constexpr int line_table_step = tarv_line_layout::line_table_step;

    // font nullptr takes text_font.
    explicit tarv_textctrl(const tarv_font* font = nullptr, int width = 1, int height = 1, std::string name = {});
    ~tarv_textctrl() override;

    void update_content(bool rebuild) override;
    // Draws only what changed since the surface was last drawn where it
    // can (text appended, the view following it), else repaints it all.
    void render(tarv_bitmap& surface) override;
    // Any change but to the text: the next render repaints everything.
    void Refresh() override;
    // A paint of what changed in the text (its notice asks for one itself).
    void request_paint() { request_text_paint(); }
    bool animation_callback(int elapsed_ms) override;
    void on_mouse(const tarv_mouse_event& event) override;
    void on_focus() override;
    void set_owner(tarv_ansi_display* owner) { owner_ = owner; }

    // The model: the one copy of the display's text. Changes to it reach
    // the screen by its notice alone.
    tarv_text_model& model() { return model_; }
    const tarv_text_model& model() const { return model_; }
    const tarv_line_layout& layout() const { return layout_; }
    void append_text(const char* text);
    void append_text(const char* text, std::size_t length);
    void clear_text();
    // The same text laid out anew (width, font, wrapping); the selection goes.
    void rewrap_lines();
    void set_text_font(const tarv_font* font);
    // Text appended from now on: a colour of its own, or a palette style.
    void set_text_colors(const tarv_color& foreground, const tarv_color& background);
    void set_text_style(tarv_run_style style, const tarv_color& background);
    tarv_run_style text_style() const { return model_.style(); }
    void set_compact_mode(bool on);
    bool compact_mode() const { return compact_mode_; }
    const tarv_font* font() const { return font_; }
    void set_wrap(bool on);
    bool wrap_enabled() const { return layout_.wrap(); }

    // While held back, appended text is stored but not laid out into lines
    // (the display keeps showing what it had); a clear meanwhile takes
    // effect when the lines are built again.
    void hold_layout() { model_.hold(); }
    void release_layout();
    bool layout_held() const { return model_.held(); }

    // Lines the player's rules hid: not laid out unless shown.
    void set_show_hidden(bool show) { model_.set_show_hidden(show); }
    bool show_hidden() const { return model_.show_hidden(); }
    void hide_text(std::uint64_t from, std::uint64_t to) { model_.hide(from, to); }
    void restyle_text(std::uint64_t from, std::uint64_t to, tarv_run_style style) { model_.restyle(from, to, style); }

    // Reading lines (main thread).
    int line_count() const { return layout_.last_line() + 1; }
    // The newest line's index.
    int current_line() const { return layout_.last_line(); }
    std::size_t line_table_capacity() const { return layout_.capacity(); }
    bool line_complete(int line) const { return layout_.line_complete(line); }
    int line_width(int line) const;
    // The characters a line shows: tabs as blanks, bytes above 127 as
    // their stand-ins, hidden and cut text left out.
    std::string line_text(int line) const;
    std::vector<std::string> line_texts() const;
    void line_cells(int line, std::string& chars, std::vector<std::uint64_t>* positions,
                    std::vector<tarv_run_style>* styles) const
    {
        layout_.line_cells(line, chars, positions, styles);
    }
    std::vector<tarv_line_piece> line_pieces(int line) const;
    int line_at(std::uint64_t position) const { return layout_.line_at(position); }
    // Newer lines left for later are laid out up to line n.
    void lay_out_through(int line) { layout_.lay_out_through(line); }
    // Where line n begins in the store.
    std::uint64_t line_start(int line) const { return layout_.line_start(line); }
    std::size_t raw_chunk_count() const { return model_.append_count(); }
    const tarv_text_arena& text_store() const { return model_.store(); }
    std::uint64_t text_begin() const { return model_.begin(); }
    std::size_t run_count() const { return model_.run_count(); }
    const tarv_text_run& run(std::size_t i) const { return model_.run(i); }
    std::uint64_t run_end(std::size_t i) const { return model_.run_end(i); }
    std::size_t run_at(std::uint64_t position) const { return model_.run_at(position); }
    bool position_shown(std::uint64_t position) const { return model_.position_shown(position); }
    bool position_shown(std::uint64_t position, std::size_t run) const { return model_.position_shown(position, run); }
    unsigned text_generation() const { return model_.generation(); }
    int current_column() const { return model_.column(); }
    // Whoever shows or reads the text hears here what changed in it.
    void observe(tarv_text_observer* observer) { model_.observe(observer); }
    void unobserve(tarv_text_observer* observer) { model_.unobserve(observer); }

    // Metrics of the font.
    int line_height() const { return line_height_; }
    int char_width(unsigned char c) const { return char_widths_[c]; }
    int laid_out_width() const { return layout_.width(); }
    tarv_color foreground_color() const { return foreground_color_; }
    tarv_color background_color() const { return background_color_; }
    tarv_color base_background_color() const { return base_background_color_; }

    // The view: which lines are shown. The anchor line is the one in the
    // bottom row (the top row when top-anchored, as in popup windows).
    void repaint_internal(tarv_bitmap& surface);
    int get_visible_line_count() const;
    void set_display_line(int n);
    int display_line() const { return display_line_; }
    // Following: the view shows the newest line and moves with new text.
    bool following() const { return following_; }
    void set_following(bool on);
    bool top_anchored() const { return top_anchored_; }
    void set_top_anchored(bool on);

    // The find field over the bottom of the text: its search's matches are
    // drawn highlighted, paint draws the field, and the lines stand on it.
    void show_find_field(const tarv_text_search* search, std::function<void(tarv_bitmap&)> paint, int reserved_bottom);
    void hide_find_field();
    const tarv_text_search* search() const { return search_; }
    int reserved_bottom() const { return reserved_bottom_; }
    // Scrolls back so that display lines first ... last stand over the
    // find field and the live split, a third of the way up, if they do not.
    void reveal_lines(int first, int last);
    // The live split: while the view is frozen and newer lines have come
    // in, the bottom third shows the newest lines under a divider. Asked at
    // every repaint; unset (or false) keeps the frozen view as it is.
    void set_split_wanted(std::function<bool()> wanted) { split_wanted_ = std::move(wanted); }
    // Rows the live part takes now; 0 when there is no split.
    int live_rows() const;
    // Pixels of the frozen view (above the find field) the live part covers.
    int covered_bottom() const;

    // Selection with the left button (selection.cpp). The selected text goes
    // to the primary selection on every change. It is kept as marks in the
    // text, so lines hidden or shown elsewhere never move it; it is reset
    // when the lines are rebuilt for a new width or font.
    tarv_text_pos translate_xy_to_line_and_offset(int x, int y) const;
    // Selects from anchor to point as a drag between them would, and copies it.
    void select(const tarv_text_pos& anchor, const tarv_text_pos& point);
    // First and last selected characters where the lines now show them.
    bool selection_range(tarv_text_pos* first, tarv_text_pos* last) const;
    void copy_selection_to_clipboard();
    // The selected text as copied ("\n" only after complete lines); false
    // when nothing is selected or a selected line is missing.
    bool get_selected_text(std::string& out) const;
    void clear_selection();
    bool has_selection() const { return selection_active_; }
    bool dragging() const { return dragging_; }
    // Lines per drag-scroll step: < 0 above the text, > 0 below.
    int drag_step() const { return drag_step_; }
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

    // The model's notice: the layout follows the change, then the view.
    void text_changed(const tarv_text_change& change) override;
    // After the lines changed: a following view moves to the newest line;
    // lines from `changed` on are drawn anew at the next paint.
    void lines_changed(int changed);
    // A paint for text appended, restyled or hidden: lines before the first
    // one that changed keep their pixels, moved up as the view follows.
    void request_text_paint();
    void update_char_metrics();
    // Lays out now what the layout left for the ticks.
    void finish_layout();
    // The store position the anchor line begins at, and back after a relayout.
    std::uint64_t view_anchor() const;
    int layout_rows() const;
    void relayout_keeping_view();
    void restore_view(std::uint64_t anchor, int beyond);
    tarv_text_mark mark_at(const tarv_text_pos& pos) const;
    tarv_text_pos pos_of(const tarv_text_mark& mark) const;
    void normalize_selection();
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
    // The selection where the lines show it, for the render.
    void place_selection();

    const tarv_font* font_ = nullptr;
    tarv_text_model model_;
    tarv_line_layout layout_{model_};
    tarv_ansi_display* owner_ = nullptr;
    int char_widths_[256] = {0};
    int line_height_ = 0;
    bool compact_mode_ = false;
    tarv_color foreground_color_{255, 255, 255};
    tarv_color background_color_{0, 0, 0};
    tarv_color base_background_color_{0, 0, 0};

    // The view.
    int display_line_ = 0;
    bool following_ = true;
    bool top_anchored_ = false;
    int split_mark_ = 0;  // the newest line when the view last followed
    const tarv_text_search* search_ = nullptr;
    std::function<void(tarv_bitmap&)> paint_over_;
    int reserved_bottom_ = 0;
    std::function<bool()> split_wanted_;

    // Selection, as marks in the text.
    tarv_wheel_notches wheel_;  // separate from the display's own
    bool selection_active_ = false;
    tarv_text_mark selection_start_;   // first selected character
    tarv_text_mark selection_end_;     // last selected character, inclusive
    tarv_text_mark selection_anchor_;  // where the left button went down
    tarv_text_mark selection_point_;   // the moving end
    bool dragging_ = false;
    bool ignore_until_release_ = false;
    int drag_step_ = 0;
    // Where the render finds the selection in the lines.
    tarv_text_pos placed_start_;
    tarv_text_pos placed_end_;

    std::deque<color_flash> flashes_;  // newest first
    std::vector<tarv_text_highlight> highlights_;  // search matches on the lines being drawn
    // What the last render left on the surface.
    struct drawn_view {
        const std::uint8_t* pixels = nullptr;  // nullptr: nothing to build on
        int width = 0;
        int height = 0;
        int line_height = 0;
        int display_line = 0;
        bool top_anchored = false;
        bool plain = false;
        tarv_color background;
        bool selection_active = false;
        tarv_text_pos selection_start;
        tarv_text_pos selection_end;
    };
    drawn_view drawn_;
    bool redraw_all_ = true;
    bool paint_asked_ = false;    // a paint was asked for since the last render
    int changed_line_ = INT_MAX;  // the first line whose characters changed since then
    std::string draw_chars_;  // the line being drawn
    std::vector<tarv_run_style> draw_styles_;
};
