// A text display: turns the game's ANSI-coloured byte stream into coloured
// runs (the render list) and text-control lines, and owns the follow/freeze
// scroll model, the frame and the scrollbar state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "draw/color.h"
#include "draw/embedded_window.h"
#include "draw/wheel.h"
#include "text/line_listener.h"
#include "text/text_store.h"
#include "text/colour_codes.h"
#include "text/textctrl.h"

class tarv_font;

constexpr int ATTR_BLINK = 2;
constexpr int ATTR_BRIGHT = 4;
constexpr int ATTR_DIM = 8;
constexpr int ATTR_REVERSE = 16;

// SGR parameters as process_ansi_code receives them; the colours are the
// named ones of colour_codes.h (colour_yellow, colour_white...).
constexpr int SGR_PLAIN = 0x0;
constexpr int SGR_BRIGHT = 0x1;

struct tarv_text_style {
    tarv_color color;
    int color_code = 0;
    int attributes = 0;
    int palette = 0;  // the palette the colour was taken from
};

// A run of the display's text as the readers of the render list see it.
struct tarv_render_run_view {
    tarv_color color;
    int attributes = 0;
    int color_code = 0;
    int background_code = 0;  // a rule's background; 0 the display's own
    bool hidden = false;
    std::uint64_t offset = 0;  // position of its text in the text store
    std::uint64_t length = 0;
};

// The toolkit side of the vertical scrollbar.
class tarv_scrollbar_peer {
public:
    virtual ~tarv_scrollbar_peer() = default;
    virtual void scrollbar_set(int position, int thumb, int range, int page) = 0;
    // The same for text that just arrived: may wait until that text is on
    // the screen (a newer scrollbar_set replaces it).
    virtual void scrollbar_follow_text(int position, int thumb, int range, int page)
    {
        scrollbar_set(position, thumb, range, page);
    }
    virtual int scrollbar_thumb_position() const = 0;
    virtual void scrollbar_place(int x, int y, int width, int height) = 0;
    virtual void scrollbar_show(bool shown) = 0;
    virtual int scrollbar_natural_width() const = 0;
};

// Scrollbar state kept in core; mirrors a toolkit scrollbar, which clamps the
// thumb to 0 ... range - thumb.
class tarv_ansi_scrollbar {
public:
    // after_text: for text that just arrived (see scrollbar_follow_text).
    void set_scrollbar(int position, int thumb, int range, int page, bool after_text = false);
    int get_thumb_position() const;
    // As if the user dragged the thumb (clamped like the toolkit does).
    void set_thumb_position(int position);
    void place(int x, int y, int width, int height);
    void show(bool shown);
    int natural_width() const;

    int position = 0, thumb = 0, range = 0, page = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = true;
    int default_width = 16;
    tarv_scrollbar_peer* peer = nullptr;
};

class tarv_ansi_display : public tarv_embedded_window, private tarv_text_observer {
public:
    // font nullptr takes text_font.
    tarv_ansi_display(const tarv_font* font, int x, int y, int width, int height, std::string name = {});
    ~tarv_ansi_display() override;

    void update_content(bool rebuild) override;
    void render(tarv_bitmap& surface) override;
    bool animation_callback(int elapsed_ms) override;
    void on_mouse(const tarv_mouse_event& event) override;
    void on_focus() override;

    // Completed lines go to the feed's listeners, marked with where they
    // are shown; nullptr: nobody listens.
    void set_line_feed(const tarv_line_feed* feed, tarv_line_place place, std::string where = {});
    // Who writes the text printed from now on (the game unless said).
    void set_line_origin(tarv_line_origin origin)
    {
        // Text of one origin is told before text of another: a reader
        // tells the player's echoed commands from the game's text.
        if (origin != origin_) text.model().tell_appends();
        origin_ = origin;
    }
    tarv_line_origin line_origin() const { return origin_; }
    // The text printed from now on is a copy of text another display's
    // listeners have heard already: its lines are not first hearings. A
    // line begun the other way ends, as a prompt would, when text of the
    // other kind arrives.
    void set_heard_elsewhere(bool copy) { heard_elsewhere_ = copy; }

    // Interpreter.
    void process_ansi_text(const char* bytes, std::size_t length);
    void print_text(const char* text);
    void print_text(const char* text, std::size_t length);
    void process_ansi_code(int code);
    void process_ansi_color();
    void reset_color();
    void clear_display();
    void suspend_updates();
    void resume_updates();
    void replay_render_list();
    void set_wrap(int flag);
    // Back to reading text: no escape half read.
    void reset_parser();
    // Text of a line not yet handed on, not even as a prompt.
    bool has_partial_line() const { return line_text_.size() > heard_; }
    void flush_partial_line();

    // Render list: the runs of the text control's store, read in order.
    void set_current_style(const tarv_color& color, int color_code, int attributes);
    // Stores text in the current style (print_text without the line hook).
    void add_run_text(const char* text, std::size_t length);
    // Closes the run being written; the next text starts a run of its own.
    void rerender_flush();
    bool pending_run_empty() const { return pending_length_ == 0; }
    const tarv_text_style& current_style() const { return current_style_; }
    std::size_t render_run_count() const;
    // Calls f(run) for each run oldest first; hidden runs only when asked.
    template <class F>
    void for_each_render_run(F&& f, bool include_hidden = true) const
    {
        const std::uint64_t begin = text.text_begin();
        const std::uint64_t end = text.text_store().stream_end();
        for (std::size_t i = text.run_at(begin); i < text.run_count(); ++i) {
            const std::uint64_t from = std::max(text.run(i).start(), begin);
            const std::uint64_t to = std::min(text.run_end(i), end);
            if (to <= from) continue;
            const tarv_run_style style = text.run(i).style();
            tarv_render_run_view v;
            v.hidden = (style & tarv_style::hidden) != 0;
            if (v.hidden && !include_hidden) continue;
            v.color = tarv_style::foreground(style);
            v.attributes = tarv_style::attributes(style);
            v.color_code = tarv_style::color_code(style);
            v.background_code = tarv_style::background_code(style);
            v.offset = from;
            v.length = to - from;
            f(v);
        }
    }
    // Calls f(pointer, length) for the pieces of a run's text.
    template <class F>
    void for_each_run_piece(const tarv_render_run_view& run, F&& f) const
    {
        text.text_store().for_each_piece(run.offset, run.length, f);
    }
    std::string run_text(const tarv_render_run_view& run) const;
    // The log export (log_export.cpp): the render list as an HTML document
    // or as plain text; lines the player's rules hid only when asked. False
    // when any write failed.
    bool write_html_log(std::FILE* file);
    bool write_html_log(std::FILE* file, std::time_t when, bool include_hidden = false);
    bool write_text_log(std::FILE* file, bool include_hidden = false);
    // All text as received, runs concatenated (end-to-end test seam).
    std::string render_list_text() const;
    // Off: old text is never sealed (tests compare sealed and plain stores).
    void set_sealing(bool on) { text.set_sealing(on); }
    // The display lines as shown, one string each (end-to-end test seam).
    std::vector<std::string> dump_lines() const { return text.line_texts(); }
    // Lines the player's rules hid are shown again (true) or left out.
    void set_show_hidden(bool show);
    bool show_hidden() const { return text.show_hidden(); }

    // Drawing and scrolling. After text arrived: draws what it changed.
    void refresh_display();
    void freeze_scrolling();
    void unfreeze_scrolling();
    void scroll_to_end();
    void scroll_by(int delta);
    void scroll_lines_up(int n);
    void scroll_lines_down(int n);
    void page_up();
    void page_down();
    void scroll_to_position(int position);
    // Scrolls back, if need be, so that display lines first ... last are
    // seen (a found text).
    void reveal_lines(int first, int last);
    int get_scroll_thumb_position() const { return scrollbar.get_thumb_position(); }
    int is_following() const { return text.following() ? 1 : 0; }
    void set_scrollbar_shown(bool shown);
    bool scrollbar_shown() const { return scrollbar_shown_; }
    void set_display_font(const tarv_font* font);
    // after_text: for text that just arrived, which the scrollbar may
    // follow once it is drawn.
    void update_scrollbar(bool after_text = false);
    // A scroll event of any kind from the scrollbar.
    void on_scrollbar_event();
    // Mouse wheel over the display outside the text, or over the command line.
    void on_wheel(int rotation, int wheel_delta);
    // Whole wheel notches: back (> 0) or forward (< 0) three lines.
    void scroll_by_notches(int notches);
    // Popup windows: anchored at the top, never stop following, no frame.
    void set_popup_mode();

    // What the display needs from the rest of the program: the status bar
    // shows the lock state; the focus goes back to the command line (false:
    // refused).
    void set_follow_listener(std::function<void()> listener) { on_follow_changed_ = std::move(listener); }
    void set_focus_handler(std::function<bool()> handler) { focus_to_command_line_ = std::move(handler); }

    // The display's view of its text: the model, the layout and the viewport
    // with the scroll position (their state is the control's own).
    tarv_textctrl text;
    tarv_ansi_scrollbar scrollbar;

    // The anchor line the view is scrolled to.
    int scroll_position() const { return text.display_line(); }
    bool updates_suspended() const { return updates_suspended_; }
    // False for popup windows: the text covers the frame.
    bool framed() const { return framed_; }

protected:
    void layout_display();
    void notify_follow_changed();
    void apply_text_colors(const tarv_text_style& style);

private:
    // The longest line handed to the listeners at once; a longer one goes
    // on in the next.
    static constexpr std::size_t line_limit = 5999;

    // `at`: where the text lies in the text store.
    void feed_line_hook(const char* text, std::size_t length, std::uint64_t at);
    // `end`: the stored position just past the line (its line end included).
    void complete_line(bool prompt, std::uint64_t end);
    // What the listeners decided about the line just completed.
    void apply_line_marks(const tarv_line_marks& marks, std::uint64_t end);
    // The line is done with: the next text begins another.
    void forget_line();
    // The number of the palette in use (0 ... 3).
    static int palette_number();

    // The model's notice: the scrollbar follows the text.
    void text_changed(const tarv_text_change& change) override;

    std::function<void()> on_follow_changed_;
    std::function<bool()> focus_to_command_line_;
    bool scrollbar_shown_ = true;
    int scrollbar_line_ = -1;  // the newest line when the scrollbar was last set
    bool keep_following_ = false;  // popup windows: scrolling back never stops following
    bool framed_ = true;
    tarv_wheel_notches wheel_;
    // The interpreter.
    int parser_state_ = 1;
    bool bracket_seen_ = false;
    int parameter_ = 0;
    int attributes_ = 0;
    int color_code_ = 0;
    int applied_attributes_ = -1;
    int applied_color_code_ = -1;
    bool updates_suspended_ = false;
    bool line_hook_busy_ = false;
    tarv_text_style current_style_;
    std::uint64_t pending_length_ = 0;  // text stored since the run began
    // The line the listeners get next, and its styles.
    std::string line_text_;
    std::vector<tarv_line_span> line_spans_;
    std::vector<tarv_line_span> rest_spans_;  // of what followed a prompt
    // The marks of the line being applied, as they show.
    struct shown_mark {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        tarv_run_style style = 0;
    };
    std::vector<shown_mark> shown_marks_;
    std::vector<shown_mark> flat_marks_;
    std::vector<std::uint64_t> edges_;
    tarv_line_marks line_marks_;
    // How much of the line the listeners heard already as a prompt, and
    // how much of it a clear took out of the store.
    std::size_t heard_ = 0;
    std::size_t line_cut_ = 0;
    tarv_line_origin line_start_origin_ = tarv_line_origin::game;
    bool line_heard_elsewhere_ = false;
    bool heard_elsewhere_ = false;
    std::uint64_t line_begin_ = 0;  // where the line (after line_cut_) lies in the text store
    tarv_line_origin origin_ = tarv_line_origin::game;
    const tarv_line_feed* line_feed_ = nullptr;
    tarv_line_place place_ = tarv_line_place::main;
    std::string where_;
};
