#include "text/ansi_display.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "support/debug_log.h"
#include "text/palette.h"

namespace {

constexpr tarv_color reverse_background{64, 64, 64};
constexpr tarv_color frame_inner{128, 128, 128};
constexpr tarv_color frame_outer{255, 255, 255};
constexpr tarv_color frame_inner_locked{192, 0, 0};
constexpr tarv_color frame_outer_locked{255, 0, 0};
constexpr int work_buffer_size = 256;
// Past this the next digit would overflow; the parameter then stays at
// INT_MAX, which matches no code.
constexpr int parameter_limit = INT_MAX / 16;

}  // namespace

// ---- scrollbar state ----

void tarv_ansi_scrollbar::set_scrollbar(int new_position, int new_thumb, int new_range, int new_page, bool after_text)
{
    thumb = std::max(new_thumb, 0);
    range = std::max(new_range, 0);
    page = std::max(new_page, 0);
    position = std::clamp(new_position, 0, std::max(range - thumb, 0));
    if (!peer) return;
    if (after_text)
        peer->scrollbar_follow_text(position, thumb, range, page);
    else
        peer->scrollbar_set(position, thumb, range, page);
}

int tarv_ansi_scrollbar::get_thumb_position() const { return peer ? peer->scrollbar_thumb_position() : position; }

void tarv_ansi_scrollbar::set_thumb_position(int new_position)
{
    position = std::clamp(new_position, 0, std::max(range - thumb, 0));
}

void tarv_ansi_scrollbar::place(int new_x, int new_y, int new_width, int new_height)
{
    x = new_x;
    y = new_y;
    width = new_width;
    height = new_height;
    if (peer) peer->scrollbar_place(x, y, width, height);
}

void tarv_ansi_scrollbar::show(bool shown)
{
    visible = shown;
    if (peer) peer->scrollbar_show(shown);
}

int tarv_ansi_scrollbar::natural_width() const
{
    int w = peer ? peer->scrollbar_natural_width() : default_width;
    return std::max(w, 1);
}

// ---- construction and layout ----

tarv_ansi_display::tarv_ansi_display(const tarv_font* font, int x, int y, int width, int height, std::string name)
    : tarv_embedded_window(x, y, width, height, std::move(name)), text(font, 1, 1)
{
    text.owner = this;
    set_accessible_role(tarv_accessible_role::log);
    reset_color();
    layout_display();
}

tarv_ansi_display::~tarv_ansi_display() { remove_from_animation_list(this); }

void tarv_ansi_display::update_content(bool rebuild) { layout_display(); }

void tarv_ansi_display::layout_display()
{
    int w = width(), h = height();
    int s = scrollbar.natural_width();
    scrollbar.place(w - s, 0, s, std::max(h, 1));
    // A resize always returns to the newest text.
    if (!following) unfreeze_scrolling();
    scrollbar.show(scrollbar_shown_);
    int e = scrollbar_shown_ ? s : 0;
    if (framed)
        text.set_geometry(2, 2, std::max(w - e - 4, 1), std::max(h - 4, 1));
    else
        text.set_geometry(0, 0, std::max(w - e, 1), std::max(h, 1));
    update_scrollbar();
}

void tarv_ansi_display::set_scrollbar_shown(bool shown)
{
    if (shown == scrollbar_shown_) return;
    scrollbar_shown_ = shown;
    layout_display();
}

void tarv_ansi_display::set_popup_mode()
{
    text.top_anchored = 1;
    keep_following = 1;
    framed = 0;
    layout_display();
}

void tarv_ansi_display::set_display_font(const tarv_font* font)
{
    text.set_text_font(font);
    // Forget the applied style so the next colour is handed on again.
    applied_attributes = -1;
    applied_color_code = -1;
    process_ansi_color();
    update_scrollbar();
    Refresh();
    text.Refresh();
}

// ---- frame ----

void tarv_ansi_display::render(tarv_bitmap& surface)
{
    int w = width() - (scrollbar_shown_ ? scrollbar.width : 0);
    int h = height();
    // The text control covers the inside (its own panel paints it): only
    // the frame and the scrollbar's column are cleared, not the whole
    // surface for every line of text.
    auto clear = [&surface](int x1, int y1, int x2, int y2) {
        if (x1 <= x2 && y1 <= y2) surface.DrawFilledRectangle(x1, y1, x2, y2, color_black);
    };
    const int right = surface.GetWidth() - 1, bottom = surface.GetHeight() - 1;
    const int tx = text.x(), ty = text.y(), tr = text.x() + text.width(), tb = text.y() + text.height();
    clear(0, 0, right, ty - 1);
    clear(0, tb, right, bottom);
    clear(0, ty, tx - 1, tb - 1);
    clear(tr, ty, right, tb - 1);
    tarv_color inner = frame_inner, outer = frame_outer;
    if (flash_remaining > 0) {
        inner = outer = (flash_remaining % 2) ? color_white : color_black;
    } else if (!following) {
        inner = frame_inner_locked;
        outer = frame_outer_locked;
    }
    surface.DrawLine(1, 1, w - 1, 1, inner);
    surface.DrawLine(1, 1, 1, h - 1, inner);
    surface.DrawLine(1, h - 2, w - 1, h - 2, inner);
    surface.DrawLine(w - 2, 1, w - 2, h - 1, inner);
    surface.DrawLine(0, 0, w, 0, outer);
    surface.DrawLine(0, 0, 0, h, outer);
    surface.DrawLine(0, h - 1, w, h - 1, outer);
    surface.DrawLine(w - 1, 0, w - 1, h, outer);
}

bool tarv_ansi_display::animation_callback(int elapsed_ms)
{
    int shown_before = flash_shown;
    bool going_on = flash_step(elapsed_ms);
    if (flash_shown != shown_before) update_scrollbar();
    return going_on;
}

// ---- input ----

void tarv_ansi_display::on_mouse(const tarv_mouse_event& event)
{
    if (event.type == tarv_mouse_event::WHEEL) on_wheel(event.wheel_rotation, event.wheel_delta);
}

void tarv_ansi_display::on_wheel(int rotation, int wheel_delta)
{
    scroll_by_notches(wheel.add(rotation, wheel_delta));
}

void tarv_ansi_display::scroll_by_notches(int notches)
{
    if (notches == 0) return;
    freeze_scrolling();
    if (notches > 0)
        scroll_lines_up(3);
    else
        scroll_lines_down(3);
}

void tarv_ansi_display::on_focus()
{
    if (focus_to_command_line) focus_to_command_line();
}

// ---- interpreter ----

void tarv_ansi_display::process_ansi_text(const char* bytes, std::size_t length)
{
    if (!bytes || length == 0) return;
    text_arrived = 1;
    // Whoever hands the display text redraws it afterwards (once per block
    // of the server's text): the marks of its lines need no redraw of their own.
    struct restore {
        bool& flag;
        bool old;
        ~restore() { flag = old; }
    } restore_receiving{receiving_, std::exchange(receiving_, true)};
    char work[work_buffer_size];
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = p + length;
    while (p < end) {
        if (parser_state == 1 && *p >= 32 && *p <= 126) {
            // Printable runs go to the work buffer in one copy.
            const unsigned char* q = p;
            const unsigned char* stop = std::min(end, p + (work_buffer_size - n));
            while (q < stop && *q >= 32 && *q <= 126) ++q;
            std::memcpy(work + n, p, static_cast<std::size_t>(q - p));
            n += static_cast<int>(q - p);
            p = q;
            if (n == work_buffer_size) {
                print_text(work, static_cast<std::size_t>(n));
                n = 0;
            }
            continue;
        }
        unsigned char c = *p++;
        if (parser_state == 1) {
            if (c == 27) {
                if (n) print_text(work, static_cast<std::size_t>(n));
                n = 0;
                parser_state = 2;
                bracket_seen = 0;
                parameter = 0;
                continue;
            } else if (c == '\n') {
                work[n++] = '\n';
                print_text(work, static_cast<std::size_t>(n));
                n = 0;
                process_ansi_color();
                continue;
            } else if (c == '\t' || (c >= 28 && c < 32)) {
                work[n++] = static_cast<char>(c);
            } else if (c >= 128) {
                work[n++] = '.';
            } else {
                continue;  // other control bytes, carriage return included
            }
            if (n == work_buffer_size) {
                print_text(work, static_cast<std::size_t>(n));
                n = 0;
            }
        } else if (!bracket_seen) {
            if (c == '[') {
                bracket_seen = 1;
                continue;
            }
            if (c == 'c') {
                reset_color();
                // Scroll the old text out of view.
                int lines = 2 * text.get_visible_line_count() + 1;
                char newlines[work_buffer_size];
                std::memset(newlines, '\n', sizeof newlines);
                while (lines > 0) {
                    int k = std::min(lines, work_buffer_size);
                    print_text(newlines, static_cast<std::size_t>(k));
                    lines -= k;
                }
            } else {
                TARV_LOG(2, "process_ansi_code(1) - got unhandled code %d.\n", c);
            }
            parser_state = 1;
        } else if (c >= '0' && c <= '9') {
            parameter = parameter > parameter_limit ? INT_MAX : parameter * 16 + (c - '0');
        } else {
            if (c == 'm')
                process_ansi_code(parameter);
            else
                TARV_LOG(2, "process_ansi_code(2) - ignoring unhandled code %d.\n", c);
            parser_state = 1;
        }
    }
    if (n) print_text(work, static_cast<std::size_t>(n));
}

void tarv_ansi_display::print_text(const char* text_in)
{
    if (!text_in) return;
    print_text(text_in, std::strlen(text_in));
}

void tarv_ansi_display::print_text(const char* text_in, std::size_t length)
{
    if (!text_in || length == 0) return;
    const std::uint64_t at = text.text_store().stream_end();
    add_run_text(text_in, length);
    // Lines are gathered only while someone listens.
    if (!line_hook_busy && line_feed_ && !line_feed_->empty()) {
        line_hook_busy = 1;
        feed_line_hook(text_in, length, at);
        line_hook_busy = 0;
    }
}

void tarv_ansi_display::set_line_feed(const tarv_line_feed* feed, tarv_line_place place, std::string where)
{
    line_feed_ = feed;
    place_ = place;
    where_ = std::move(where);
}

void tarv_ansi_display::feed_line_hook(const char* text_in, std::size_t length, std::uint64_t at)
{
    // A line is either a copy or not: what was begun the other way goes to
    // the listeners as it stands, as a prompt would.
    if (!line_text_.empty() && line_heard_elsewhere_ != heard_elsewhere_)
        complete_line(true, line_begin_ + line_text_.size());
    const char* p = text_in;
    const char* end = text_in + length;
    auto begin_line = [&] {
        if (!line_text_.empty()) return;
        line_start_origin_ = origin_;
        line_heard_elsewhere_ = heard_elsewhere_;
        line_begin_ = at + static_cast<std::uint64_t>(p - text_in);
    };
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* stop = nl ? nl : end;
        while (p < stop) {
            begin_line();
            std::size_t take = std::min(line_limit - line_text_.size(), static_cast<std::size_t>(stop - p));
            auto code = static_cast<std::uint8_t>(current_style_.color_code);
            auto attrs = static_cast<std::uint8_t>(current_style_.attributes);
            if (line_spans_.empty() || line_spans_.back().color_code != code || line_spans_.back().attributes != attrs)
                line_spans_.push_back(tarv_line_span{static_cast<std::uint32_t>(line_text_.size()), 0, code, attrs});
            line_spans_.back().length += static_cast<std::uint32_t>(take);
            line_text_.append(p, take);
            p += take;
            // An endless line goes to the listeners in pieces.
            if (line_text_.size() == line_limit) complete_line(false, at + static_cast<std::uint64_t>(p - text_in));
        }
        if (!nl) break;
        begin_line();
        p = nl + 1;
        complete_line(false, at + static_cast<std::uint64_t>(p - text_in));
    }
}

void tarv_ansi_display::complete_line(bool prompt, std::uint64_t end)
{
    if (line_feed_ && !line_feed_->empty()) {
        // Reused from line to line: a highlighted line costs no allocation.
        tarv_line_marks& marks = line_marks_;
        marks.hidden = false;
        marks.speech = tarv_line_speech::normal;
        marks.highlights.clear();
        tarv_completed_line line;
        line.text = line_text_;
        line.spans = line_spans_;
        line.origin = line_start_origin_;
        line.place = place_;
        line.where = where_;
        line.prompt = prompt;
        line.first_hearing = !line_heard_elsewhere_;
        line.marks = &marks;
        line_feed_->deliver(line);
        apply_line_marks(marks, end);
    }
    line_text_.clear();
    line_spans_.clear();
}

void tarv_ansi_display::apply_line_marks(const tarv_line_marks& marks, std::uint64_t end)
{
    const std::uint64_t length = line_text_.size();
    bool changed = false;
    for (const tarv_line_highlight& h : marks.highlights) {
        if (h.begin >= length || h.length == 0) continue;
        const std::uint64_t n = std::min<std::uint64_t>(h.length, length - h.begin);
        if (tarv_palette_row(h.color_code) < 0 || (h.background_code != 0 && tarv_palette_row(h.background_code) < 0)) {
            TARV_LOG(2, "Warning in tarv_ansi_display::apply_line_marks(), bad highlight colour %d on %d.\n",
                     h.color_code, h.background_code);
            continue;
        }
        const tarv_run_style style =
            tarv_style::make(palette_number(), h.color_code, h.attributes, h.background_code);
        text.restyle_text(line_begin_ + h.begin, line_begin_ + h.begin + n, style);
        changed = true;
    }
    // The client's own messages and the echo of a command always show.
    if (marks.hidden && line_start_origin_ == tarv_line_origin::game) {
        text.hide_text(line_begin_, end);
        changed = true;
    }
    if (changed && !receiving_) text.Refresh();
}

void tarv_ansi_display::flush_partial_line()
{
    if (line_text_.empty()) return;
    line_hook_busy = 1;
    complete_line(true, line_begin_ + line_text_.size());
    line_hook_busy = 0;
}

void tarv_ansi_display::process_ansi_code(int code)
{
    switch (code) {
    case 0:
        attributes = 0;
        color_code = 0;
        break;
    case 1: attributes = ATTR_BRIGHT; break;
    case 2: attributes = ATTR_DIM; break;
    case 5: attributes = ATTR_BLINK; break;
    case 7: attributes = ATTR_REVERSE; break;
    case 34: attributes = 0; break;
    default:
        if (tarv_colour_place(code) >= 0)
            color_code = code;
        else
            TARV_LOG(2, "error in tarv_ansi_display::process_ansi_code() - bad value '%d'.\n", code);
        break;
    }
    process_ansi_color();
}

void tarv_ansi_display::apply_text_colors(const tarv_text_style& style)
{
    text.set_text_style(tarv_style::make(style.palette, style.color_code, style.attributes),
                        (style.attributes & ATTR_REVERSE) ? reverse_background : color_black);
}

void tarv_ansi_display::process_ansi_color()
{
    int row = tarv_palette_row(color_code);
    if (row < 0) {
        TARV_LOG(2, "error in tarv_ansi_display::process_ansi_color() - bad color '%d'?\n", color_code);
        return;
    }
    int column = (attributes & ATTR_BRIGHT) ? 2 : (attributes & ATTR_DIM) ? 0 : 1;
    tarv_color color = tarv_unpack_color((*current_palette)[static_cast<std::size_t>(row * 3 + column)]);
    if (attributes == applied_attributes && color_code == applied_color_code) return;
    set_current_style(color, color_code, attributes);
    applied_attributes = attributes;
    applied_color_code = color_code;
}

void tarv_ansi_display::reset_color()
{
    attributes = 0;
    // Passing through yellow hands white on even when it was applied already.
    color_code = colour_yellow;
    process_ansi_color();
    color_code = colour_white;
    process_ansi_color();
}

void tarv_ansi_display::clear_display()
{
    // While updates are suspended the control keeps showing the old text
    // until they resume.
    text.clear_text();
    pending_length_ = 0;
    current_style_ = tarv_text_style{};
    attributes = 0;
    color_code = 0;
    reset_color();
}

void tarv_ansi_display::suspend_updates()
{
    updates_suspended = 1;
    text.hold_layout();
}

void tarv_ansi_display::resume_updates()
{
    if (!updates_suspended) {
        TARV_LOG(2, "Error in tarv_ansi_display::resume_updates(), updates were not suspended?\n");
        return;
    }
    updates_suspended = 0;
    text.release_layout();
    apply_text_colors(current_style_);
    scroll_to_end();
    Refresh();
}

void tarv_ansi_display::replay_render_list()
{
    // The lines are built anew from the one stored copy of the text.
    text.rewrap_lines();
    apply_text_colors(current_style_);
    scroll_to_end();
}

void tarv_ansi_display::set_wrap(int flag)
{
    text.wrap_enabled = flag ? 1 : 0;
    replay_render_list();
}

void tarv_ansi_display::set_show_hidden(bool show)
{
    if (show == text.show_hidden()) return;
    text.set_show_hidden(show);
    if (following) scroll_to_end();
    update_scrollbar();
    Refresh();
    text.Refresh();
}

// ---- render list ----

int tarv_ansi_display::palette_number()
{
    for (int i = 0; i < 4; ++i)
        if (current_palette == &tarv_palettes[i]) return i;
    return 0;
}

void tarv_ansi_display::set_current_style(const tarv_color& color, int code, int attrs)
{
    current_style_.color = color;
    current_style_.color_code = code;
    current_style_.attributes = attrs;
    current_style_.palette = palette_number();
    const tarv_run_style style = tarv_style::make(current_style_.palette, code, attrs);
    if (style != text.text_style()) pending_length_ = 0;
    // While suspended the background stays as it is until the resume.
    const tarv_color background = updates_suspended ? text.base_background_color
                                  : (attrs & ATTR_REVERSE) ? reverse_background
                                                           : color_black;
    text.set_text_style(style, background);
}

void tarv_ansi_display::add_run_text(const char* text_in, std::size_t length)
{
    // One append takes at most max_append characters.
    for (std::size_t done = 0; done < length;) {
        std::size_t k = std::min<std::size_t>(length - done, tarv_textctrl::max_append);
        text.append_text(text_in + done, k);
        done += k;
    }
    pending_length_ += length;
}

void tarv_ansi_display::rerender_flush()
{
    if (pending_length_ == 0) {
        TARV_LOG(2, "tarv_ansi_display - rerender_flush() - temp space was empty, WTF?\n");
        return;
    }
    pending_length_ = 0;
}

std::size_t tarv_ansi_display::render_run_count() const
{
    std::size_t n = 0;
    for_each_render_run([&](const tarv_render_run_view&) { ++n; });
    return n;
}

std::string tarv_ansi_display::run_text(const tarv_render_run_view& run) const
{
    std::string out;
    out.reserve(static_cast<std::size_t>(run.length));
    for_each_run_piece(run, [&](const char* p, std::size_t n) { out.append(p, n); });
    return out;
}

std::string tarv_ansi_display::render_list_text() const
{
    std::string out;
    for_each_render_run([&](const tarv_render_run_view& run) { out += run_text(run); });
    return out;
}

// ---- scrolling ----

void tarv_ansi_display::notify_follow_changed()
{
    if (on_follow_changed) on_follow_changed();
}

void tarv_ansi_display::refresh_display()
{
    text.refresh_new_text();
    update_scrollbar(true);
}

void tarv_ansi_display::freeze_scrolling()
{
    if (!following) return;
    if (!keep_following) {
        following = 0;
        text.frozen = 1;
        scroll_to_end();
    }
    Refresh();
    text.Refresh();
    notify_follow_changed();
}

void tarv_ansi_display::unfreeze_scrolling()
{
    if (following) return;
    following = 1;
    text.frozen = 0;
    scroll_to_end();
    Refresh();
    text.Refresh();
    notify_follow_changed();
}

void tarv_ansi_display::scroll_to_end()
{
    int v = text.get_visible_line_count();
    int p = text.top_anchored ? text.current_line + 1 - v : text.current_line;
    scroll_position = p;
    text.set_display_line(p);
    update_scrollbar();
}

void tarv_ansi_display::scroll_by(int delta)
{
    int v = text.get_visible_line_count();
    int b = text.top_anchored ? text.current_line + 1 - v : text.current_line;
    int c = text.top_anchored ? 0 : v - 1;
    long long wanted = static_cast<long long>(scroll_position) + delta;
    int p = b < c ? b : static_cast<int>(std::clamp<long long>(wanted, c, b));
    if (p != b) {
        scroll_position = p;
        text.set_display_line(p);
        update_scrollbar();
        return;
    }
    // The view has reached the newest text: follow it again.
    scroll_position = b;
    unfreeze_scrolling();
    text.set_display_line(b);
    update_scrollbar();
}

void tarv_ansi_display::scroll_lines_up(int n)
{
    int m = std::min(n, text.get_visible_line_count() / 2);
    if (m <= 0) m = 1;
    scroll_by(-m);
}

void tarv_ansi_display::scroll_lines_down(int n)
{
    int m = std::min(n, text.get_visible_line_count() / 2);
    if (m <= 0) m = 1;
    scroll_by(m);
}

void tarv_ansi_display::page_up()
{
    int half = text.get_visible_line_count() / 2;
    scroll_by(half > 0 ? -half : -1);
}

void tarv_ansi_display::page_down()
{
    int half = text.get_visible_line_count() / 2;
    scroll_by(half > 0 ? half : 1);
}

void tarv_ansi_display::scroll_to_position(int position)
{
    Refresh();
    text.Refresh();
    int q = text.top_anchored ? position : position + text.get_visible_line_count();
    text.set_display_line(q);
    scroll_position = q;
    update_scrollbar();
}

void tarv_ansi_display::update_scrollbar(bool after_text)
{
    int v = text.get_visible_line_count();
    int q, r;
    if (text.top_anchored) {
        q = text.display_line;
        r = text.current_line + v + 1;
    } else {
        q = text.display_line - v;
        r = text.current_line;
    }
    // Set once to the final values; the toolkit redraws the thumb itself.
    scrollbar.set_scrollbar(q, v, r, v, after_text);
}

void tarv_ansi_display::on_scrollbar_event()
{
    int p = scrollbar.get_thumb_position();
    int v = text.get_visible_line_count();
    int e = text.current_line + (text.top_anchored ? v : 0);
    if (v < e) {
        int b = text.top_anchored ? p : p + v;
        text.set_display_line(b);
        scroll_position = b;
        if (b < e && following) {
            if (!keep_following) {
                following = 0;
                text.frozen = 1;
            }
            Refresh();
            text.Refresh();
            notify_follow_changed();
        }
        if (b >= e && !following) unfreeze_scrolling();
    } else {
        scroll_position = p;
        if (!following) unfreeze_scrolling();
    }
    if (focus_to_command_line) focus_to_command_line();
}
