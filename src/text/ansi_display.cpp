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
    text.set_owner(this);
    // After the text control: the lines are laid out when the scrollbar hears.
    text.observe(this);
    set_accessible_role(tarv_accessible_role::log);
    reset_color();
    layout_display();
}

tarv_ansi_display::~tarv_ansi_display()
{
    text.unobserve(this);
    remove_from_animation_list(this);
}

void tarv_ansi_display::text_changed(const tarv_text_change& change)
{
    // Colours change no line (rules restyle every few lines of a flood, and
    // setting the toolkit's scrollbar is dear), nor does text that starts
    // no new line.
    if (change.kind == tarv_text_change_kind::restyled) return;
    const bool appended = change.kind == tarv_text_change_kind::appended;
    if (appended && text.current_line() == scrollbar_line_) return;
    // A toolkit scrollbar is set once the text is on the screen.
    update_scrollbar(appended);
    if (change.kind == tarv_text_change_kind::cleared || change.kind == tarv_text_change_kind::shown) Refresh();
}

void tarv_ansi_display::reset_parser()
{
    parser_state_ = 1;
    bracket_seen_ = false;
    parameter_ = 0;
}

void tarv_ansi_display::update_content(bool rebuild) { layout_display(); }

void tarv_ansi_display::layout_display()
{
    int w = width(), h = height();
    int s = scrollbar.natural_width();
    scrollbar.place(w - s, 0, s, std::max(h, 1));
    // A view scrolled back stays on its text: the text control keeps it.
    scrollbar.show(scrollbar_shown_);
    int e = scrollbar_shown_ ? s : 0;
    if (framed_)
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
    text.set_top_anchored(true);
    keep_following_ = true;
    framed_ = false;
    layout_display();
}

void tarv_ansi_display::set_display_font(const tarv_font* font)
{
    text.set_text_font(font);
    // Forget the applied style so the next colour is handed on again.
    applied_attributes_ = -1;
    applied_color_code_ = -1;
    process_ansi_color();
    update_scrollbar();
    Refresh();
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
    } else if (!text.following()) {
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
    scroll_by_notches(wheel_.add(rotation, wheel_delta));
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
    if (focus_to_command_line_) focus_to_command_line_();
}

// ---- interpreter ----

void tarv_ansi_display::process_ansi_text(const char* bytes, std::size_t length)
{
    if (!bytes || length == 0) return;
    // The block's pieces (one per colour change) are told as one append.
    tarv_text_model::append_batch batch(text.model());
    char work[work_buffer_size];
    int n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* end = p + length;
    while (p < end) {
        if (parser_state_ == 1 && *p >= 32 && *p <= 126) {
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
        if (parser_state_ == 1) {
            if (c == 27) {
                if (n) print_text(work, static_cast<std::size_t>(n));
                n = 0;
                parser_state_ = 2;
                bracket_seen_ = false;
                parameter_ = 0;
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
        } else if (!bracket_seen_) {
            if (c == '[') {
                bracket_seen_ = true;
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
            parser_state_ = 1;
        } else if (c >= '0' && c <= '9') {
            parameter_ = parameter_ > parameter_limit ? INT_MAX : parameter_ * 16 + (c - '0');
        } else {
            if (c == 'm')
                process_ansi_code(parameter_);
            else
                TARV_LOG(2, "process_ansi_code(2) - ignoring unhandled code %d.\n", c);
            parser_state_ = 1;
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
    if (!line_hook_busy_ && line_feed_ && !line_feed_->empty()) {
        line_hook_busy_ = true;
        feed_line_hook(text_in, length, at);
        line_hook_busy_ = false;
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
    // the listeners as it stands, as a prompt would, and is not continued.
    if (!line_text_.empty() && line_heard_elsewhere_ != heard_elsewhere_) {
        if (heard_ < line_text_.size()) complete_line(true, line_begin_ + (line_text_.size() - line_cut_));
        forget_line();
    }
    const char* p = text_in;
    const char* end = text_in + length;
    auto begin_line = [&] {
        if (!line_text_.empty()) {
            // After a prompt the line goes on, unless someone else writes
            // it (the echo of a command typed at the prompt, the client's
            // own words): that is a line of its own.
            if (heard_ == 0 || origin_ == line_start_origin_) return;
            forget_line();
        }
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
        line.text = std::string_view(line_text_).substr(heard_);
        line.spans = line_spans_;
        if (heard_ > 0) {
            // The listeners heard the beginning as a prompt: they get what
            // came after it, and the whole line besides.
            rest_spans_.clear();
            for (tarv_line_span span : line_spans_) {
                if (span.begin + span.length <= heard_) continue;
                const std::uint32_t cut = span.begin < heard_ ? static_cast<std::uint32_t>(heard_) - span.begin : 0;
                span.length -= cut;
                span.begin = span.begin + cut - static_cast<std::uint32_t>(heard_);
                rest_spans_.push_back(span);
            }
            line.spans = rest_spans_;
            line.whole = line_text_;
            line.whole_spans = line_spans_;
        }
        line.origin = line_start_origin_;
        line.place = place_;
        line.where = where_;
        line.prompt = prompt;
        line.first_hearing = !line_heard_elsewhere_;
        line.marks = &marks;
        line_feed_->deliver(line);
        apply_line_marks(marks, end);
    }
    // A prompt stays the beginning of its line: what follows completes it.
    if (prompt)
        heard_ = line_text_.size();
    else
        forget_line();
}

void tarv_ansi_display::forget_line()
{
    line_text_.clear();
    line_spans_.clear();
    heard_ = 0;
    line_cut_ = 0;
}

void tarv_ansi_display::apply_line_marks(const tarv_line_marks& marks, std::uint64_t end)
{
    // Positions count from the line's start; its first line_cut_ bytes
    // were cleared from the store.
    const std::uint64_t length = line_text_.size();
    // A later mark is drawn over an earlier one: only what shows of each
    // is restyled, and neighbours of one style at once, so that marks
    // drawn over cost the store no runs.
    shown_marks_.clear();
    for (const tarv_line_highlight& h : marks.highlights) {
        if (h.begin >= length || h.length == 0) continue;
        const std::uint64_t to = std::min<std::uint64_t>(h.begin + static_cast<std::uint64_t>(h.length), length);
        const std::uint64_t from = std::max<std::uint64_t>(h.begin, line_cut_);
        if (from >= to) continue;
        if (tarv_palette_row(h.color_code) < 0 || (h.background_code != 0 && tarv_palette_row(h.background_code) < 0)) {
            TARV_LOG(2, "Warning in tarv_ansi_display::apply_line_marks(), bad highlight colour %d on %d.\n",
                     h.color_code, h.background_code);
            continue;
        }
        const tarv_run_style style =
            tarv_style::make(palette_number(), h.color_code, h.attributes, h.background_code);
        shown_marks_.push_back({from, to, style});
    }
    if (shown_marks_.size() > 1) {
        // The stretches between the marks' edges, each in the style of the
        // last mark over it.
        edges_.clear();
        for (const shown_mark& m : shown_marks_) edges_.push_back(m.from), edges_.push_back(m.to);
        std::sort(edges_.begin(), edges_.end());
        edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
        std::vector<shown_mark>& flat = flat_marks_;
        flat.clear();
        for (std::size_t e = 0; e + 1 < edges_.size(); ++e) {
            const std::uint64_t from = edges_[e], to = edges_[e + 1];
            for (std::size_t k = shown_marks_.size(); k-- > 0;) {
                if (shown_marks_[k].from > from || shown_marks_[k].to < to) continue;
                if (!flat.empty() && flat.back().to == from && flat.back().style == shown_marks_[k].style)
                    flat.back().to = to;
                else
                    flat.push_back({from, to, shown_marks_[k].style});
                break;
            }
        }
        shown_marks_.swap(flat);
    }
    for (const shown_mark& m : shown_marks_) {
        text.restyle_text(line_begin_ + m.from - line_cut_, line_begin_ + m.to - line_cut_, m.style);
    }
    // The client's own messages and the echo of a command always show.
    if (marks.hidden && line_start_origin_ == tarv_line_origin::game) {
        text.hide_text(line_begin_, end);
    }

}

void tarv_ansi_display::flush_partial_line()
{
    if (!has_partial_line()) return;
    line_hook_busy_ = true;
    complete_line(true, line_begin_ + (line_text_.size() - line_cut_));
    line_hook_busy_ = false;
}

void tarv_ansi_display::process_ansi_code(int code)
{
    switch (code) {
    case 0:
        attributes_ = 0;
        color_code_ = 0;
        break;
    case 1: attributes_ = ATTR_BRIGHT; break;
    case 2: attributes_ = ATTR_DIM; break;
    case 5: attributes_ = ATTR_BLINK; break;
    case 7: attributes_ = ATTR_REVERSE; break;
    case 34: attributes_ = 0; break;
    default:
        if (tarv_colour_place(code) >= 0)
            color_code_ = code;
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
    int row = tarv_palette_row(color_code_);
    if (row < 0) {
        TARV_LOG(2, "error in tarv_ansi_display::process_ansi_color() - bad color '%d'?\n", color_code_);
        return;
    }
    int column = (attributes_ & ATTR_BRIGHT) ? 2 : (attributes_ & ATTR_DIM) ? 0 : 1;
    tarv_color color = tarv_unpack_color((*current_palette)[static_cast<std::size_t>(row * 3 + column)]);
    if (attributes_ == applied_attributes_ && color_code_ == applied_color_code_) return;
    set_current_style(color, color_code_, attributes_);
    applied_attributes_ = attributes_;
    applied_color_code_ = color_code_;
}

void tarv_ansi_display::reset_color()
{
    attributes_ = 0;
    // Passing through yellow hands white on even when it was applied already.
    color_code_ = colour_yellow;
    process_ansi_color();
    color_code_ = colour_white;
    process_ansi_color();
}

void tarv_ansi_display::clear_display()
{
    // While updates are suspended the control keeps showing the old text
    // until they resume.
    text.clear_text();
    // A line begun before the clear is still heard whole when it ends, but
    // only what follows the clear is in the store to be marked.
    if (!line_text_.empty()) {
        line_cut_ = line_text_.size();
        line_begin_ = text.text_store().stream_end();
    }
    pending_length_ = 0;
    current_style_ = tarv_text_style{};
    attributes_ = 0;
    color_code_ = 0;
    reset_color();
}

void tarv_ansi_display::suspend_updates()
{
    updates_suspended_ = true;
    text.hold_layout();
}

void tarv_ansi_display::resume_updates()
{
    if (!updates_suspended_) {
        TARV_LOG(2, "Error in tarv_ansi_display::resume_updates(), updates were not suspended?\n");
        return;
    }
    updates_suspended_ = false;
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
    text.set_wrap(flag != 0);
    apply_text_colors(current_style_);
    scroll_to_end();
}

void tarv_ansi_display::set_show_hidden(bool show)
{
    if (show == text.show_hidden()) return;
    text.set_show_hidden(show);
    if (text.following()) scroll_to_end();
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
    const tarv_color background = updates_suspended_ ? text.base_background_color()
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
    if (on_follow_changed_) on_follow_changed_();
}

void tarv_ansi_display::refresh_display()
{
    // Text reaches the screen through the model's notice, which asked for
    // this paint already: a second ask costs nothing.
    text.request_paint();
    update_scrollbar(true);
}

void tarv_ansi_display::freeze_scrolling()
{
    if (!text.following()) return;
    if (!keep_following_) {
        text.set_following(false);
        scroll_to_end();
    }
    Refresh();
    text.Refresh();
    notify_follow_changed();
}

void tarv_ansi_display::unfreeze_scrolling()
{
    if (text.following()) return;
    text.set_following(true);
    scroll_to_end();
    Refresh();
    notify_follow_changed();
}

void tarv_ansi_display::scroll_to_end()
{
    int v = text.get_visible_line_count();
    int p = text.top_anchored() ? text.current_line() + 1 - v : text.current_line();
    text.set_display_line(p);
    update_scrollbar();
}

void tarv_ansi_display::scroll_by(int delta)
{
    int v = text.get_visible_line_count();
    // Lines newer than laid out yet are laid out as far as the view goes.
    if (delta > 0) text.lay_out_through(text.display_line() + delta + v);
    int b = text.top_anchored() ? text.current_line() + 1 - v : text.current_line();
    int c = text.top_anchored() ? 0 : v - 1;
    long long wanted = static_cast<long long>(text.display_line()) + delta;
    int p = b < c ? b : static_cast<int>(std::clamp<long long>(wanted, c, b));
    if (p != b) {
        text.set_display_line(p);
        update_scrollbar();
        return;
    }
    // The view has reached the newest text: follow it again.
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
    int q = text.top_anchored() ? position : position + text.get_visible_line_count();
    text.set_display_line(q);
    update_scrollbar();
}

void tarv_ansi_display::reveal_lines(int first, int last)
{
    freeze_scrolling();
    text.reveal_lines(first, last);
    update_scrollbar();
}

void tarv_ansi_display::update_scrollbar(bool after_text)
{
    scrollbar_line_ = text.current_line();
    int v = text.get_visible_line_count();
    int q, r;
    if (text.top_anchored()) {
        q = text.display_line();
        r = text.current_line() + v + 1;
    } else {
        q = text.display_line() - v;
        r = text.current_line();
    }
    // Set once to the final values; the toolkit redraws the thumb itself.
    scrollbar.set_scrollbar(q, v, r, v, after_text);
}

void tarv_ansi_display::on_scrollbar_event()
{
    int p = scrollbar.get_thumb_position();
    int v = text.get_visible_line_count();
    int e = text.current_line() + (text.top_anchored() ? v : 0);
    if (v < e) {
        int b = text.top_anchored() ? p : p + v;
        text.set_display_line(b);
        if (b < e && text.following()) {
            if (!keep_following_) text.set_following(false);
            Refresh();
            notify_follow_changed();
        }
        if (b >= e && !text.following()) unfreeze_scrolling();
    } else if (!text.following()) {
        unfreeze_scrolling();
    }
    if (focus_to_command_line_) focus_to_command_line_();
}
