// Selection with the left button, drag scrolling, the wheel and the other
// buttons over the text, and clickable web addresses.
#include <algorithm>
#include <climits>

#include "config/config.h"
#include "net/find_url.h"
#include "support/debug_log.h"
#include "support/text_buffer.h"
#include "text/ansi_display.h"
#include "text/clipboard.h"
#include "text/textctrl.h"

// Opens a clicked web address when set; when it is empty, a click on an address still selects and
// copies it.
std::function<void(const char*)> tarv_url_opener;

namespace {

// Rounds toward minus infinity (b > 0).
int floor_div(long long a, long long b)
{
    // Division truncates toward zero, so a negative quotient with a remainder is one too high:
    // floor_div(-7, 3) gives q = -2 with remainder -1, and becomes -3.
    long long q = a / b;
    if (a % b != 0 && a < 0) --q;
    return static_cast<int>(std::clamp<long long>(q, INT_MIN, INT_MAX));
}

bool before(const tarv_text_pos& a, const tarv_text_pos& b)
{
    return a.line < b.line || (a.line == b.line && a.offset < b.offset);
}

constexpr int drag_period_ms = 15;

}  // namespace

// Maps a pixel to a display line and an offset in it. Bottom-anchored, the row ending
// reserved_bottom_ above the foot shows the reference line, and rows above count back from it;
// top-anchored, rows count down from it. The offset is that of the first character whose summed
// width reaches x.
tarv_text_pos tarv_textctrl::translate_xy_to_line_and_offset(int x, int y) const
{
    // A line height below 1 cannot be divided by, so a default position is returned.
    if (line_height_ < 1) {
        TARV_LOG(2, "Error in tarv_textctrl::translate_xy_to_line_and_offset(), font height %d.\n", line_height_);
        return {};
    }
    x = std::max(x, 0);
    int reference = top_anchored_ ? std::max(display_line_, 0) : display_line_;
    // The find field lifts the lines; the live split shows the newest ones.
    // Below the text area the frozen view goes on, split or not.
    const long long bottom = static_cast<long long>(height()) - reserved_bottom_;
    const int live = top_anchored_ ? 0 : live_rows();
    // Rows within the live split, counted up from the bottom, measure from the newest line rather
    // than the scrolled-back one.
    if (live > 0 && y < bottom && y >= bottom - static_cast<long long>(live) * line_height_ - 1)
        reference = current_line();
    long long d = top_anchored_ ? 0 : bottom - line_height_;
    // Example, bottom-anchored with line height 16 and bottom 400: d = 384, so y = 390 gives
    // floor_div(6, 16) = 0, the reference line, and y = 370 gives floor_div(-14, 16) = -1, the
    // line above.
    long long line = static_cast<long long>(reference) + floor_div(static_cast<long long>(y) - d, line_height_);
    line = std::clamp<long long>(line, 0, current_line());
    int n = static_cast<int>(line);
    if (!layout_.line_exists(n)) {
        if (n != 0) TARV_LOG(2, "Error in tarv_textctrl::translate_xy_to_line_and_offset(), null line %d\n", n);
        return {current_line(), 0};
    }
    std::string chars;
    layout_.line_cells(n, chars, nullptr, nullptr);
    long long sum = 0;
    int offset = 0;
    for (; offset < static_cast<int>(chars.size()); ++offset) {
        sum += char_widths_[static_cast<unsigned char>(chars[static_cast<std::size_t>(offset)])];
        if (sum >= x) return {n, offset};
    }
    // Past the last character the offset equals the line's length, which mark_at turns into a
    // line-end mark.
    return {n, offset};
}

// Turns a screen position into a mark tied to the stored text, so the selection stays on the same
// characters when lines are wrapped or hidden anew; pos_of turns it back.
tarv_text_mark tarv_textctrl::mark_at(const tarv_text_pos& pos) const
{
    tarv_text_mark mark;
    const int line = std::clamp(pos.line, 0, current_line());
    std::string chars;
    std::vector<std::uint64_t> positions;
    layout_.line_cells(line, chars, &positions, nullptr);
    if (pos.offset < 0 || static_cast<std::size_t>(pos.offset) >= positions.size()) {
        // Past the line's last character: its end, wherever the line goes.
        mark.position = layout_.line_start(line);
        mark.line_end = true;
        return mark;
    }
    const auto at = static_cast<std::size_t>(pos.offset);
    mark.position = positions[at];
    // A tab shows as blanks that all stand for its one byte.
    std::size_t first = at;
    while (first > 0 && positions[first - 1] == mark.position) --first;
    // Example: a tab at column 5 shows three blanks with one stored position; the third blank has
    // two cells of that position before it, so sub = 2.
    mark.sub = static_cast<int>(at - first);
    return mark;
}

// The line holding the mark's stored position is found afresh, so the result follows the current
// layout.
tarv_text_pos tarv_textctrl::pos_of(const tarv_text_mark& mark) const
{
    const int line = layout_.line_at(mark.position);
    std::string chars;
    std::vector<std::uint64_t> positions;
    layout_.line_cells(line, chars, &positions, nullptr);
    // A line-end mark lands past the last character of the line that begins at its stored
    // position.
    if (mark.line_end) return {line, static_cast<int>(chars.size())};
    // A character no longer shown: the next one that is.
    const auto it = std::lower_bound(positions.begin(), positions.end(), mark.position);
    std::size_t at = static_cast<std::size_t>(it - positions.begin());
    // On an exact hit it steps through the cells sharing that position, up to sub and no further
    // than the cells shown: a tab whose first blanks went to the previous line keeps fewer of them
    // here.
    if (it != positions.end() && *it == mark.position) {
        const std::size_t sub = static_cast<std::size_t>(mark.sub);
        while (at + 1 < positions.size() && positions[at + 1] == mark.position && at - static_cast<std::size_t>(it - positions.begin()) < sub)
            ++at;
    }
    return {line, static_cast<int>(at)};
}

void tarv_textctrl::select(const tarv_text_pos& anchor, const tarv_text_pos& point)
{
    selection_anchor_ = mark_at(anchor);
    selection_point_ = mark_at(point);
    selection_active_ = true;
    normalize_selection();
}

// Start and end are decided by where the marks fall now, not by which one is the anchor; every
// call copies the selection to the clipboard and repaints.
void tarv_textctrl::normalize_selection()
{
    if (before(pos_of(selection_anchor_), pos_of(selection_point_))) {
        selection_start_ = selection_anchor_;
        selection_end_ = selection_point_;
    } else {
        selection_start_ = selection_point_;
        selection_end_ = selection_anchor_;
    }
    copy_selection_to_clipboard();
    Refresh();
}

bool tarv_textctrl::selection_range(tarv_text_pos* first, tarv_text_pos* last) const
{
    if (!selection_active_) return false;
    *first = pos_of(selection_start_);
    *last = pos_of(selection_end_);
    return true;
}

bool tarv_textctrl::get_selected_text(std::string& out) const
{
    out.clear();
    tarv_text_pos s, e;
    if (!selection_range(&s, &e)) return false;
    // All lines are checked before any is copied, so a missing line yields an empty result rather
    // than part of the text.
    for (int line = s.line; line <= e.line; ++line) {
        if (!layout_.line_exists(line)) {
            TARV_LOG(2, "Error in copy_selection_to_clipboard(), line %d NULL.\n", line);
            out.clear();
            return false;
        }
    }
    for (int line = s.line; line <= e.line; ++line) {
        std::string text = line_text(line);
        long long first = line == s.line ? std::max(s.offset, 0) : 0;
        // Inclusive end; a position past the line's end stops at the real end.
        long long last = line == e.line ? e.offset : static_cast<long long>(text.size()) - 1;
        last = std::min<long long>(last, static_cast<long long>(text.size()) - 1);
        if (first <= last)
            out.append(text, static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
        // A wrapped line runs straight into the next: a paragraph copies as one line.
        if (line != e.line && line_complete(line)) out += '\n';
    }
    return true;
}

void tarv_textctrl::copy_selection_to_clipboard()
{
    std::string text;
    if (get_selected_text(text)) set_clipboard_data(text);
}

void tarv_textctrl::clear_selection()
{
    selection_active_ = false;
    selection_start_ = selection_end_ = selection_anchor_ = selection_point_ = tarv_text_mark{};
    Refresh();
}

void tarv_textctrl::place_selection()
{
    if (!selection_active_) return;
    // placed_start_ and placed_end_ are what selected_range reads, and only this method sets them,
    // so drawing sees the layout as of the last call.
    placed_start_ = pos_of(selection_start_);
    placed_end_ = pos_of(selection_end_);
}

bool tarv_textctrl::selected_range(int line, int* first, int* last) const
{
    if (!selection_active_ || line < placed_start_.line || line > placed_end_.line) return false;
    *first = line == placed_start_.line ? placed_start_.offset : 0;
    *last = line == placed_end_.line ? placed_end_.offset : INT_MAX;
    return *first <= *last;
}

int tarv_textctrl::url_clicked_on(int line, int offset)
{
    // Returns 1 when the click hit an address and was handled, and 0 when the caller should treat
    // it as a plain press.
    if (!TConfig::instance().url_hotlinking()) return 0;
    if (!layout_.line_exists(line)) {
        if (line != 0) TARV_LOG(2, "Error in url_clicked_on(), null line %d.\n", line);
        return 0;
    }
    std::string text = line_text(line);
    // Lines are cut to 5999 characters before the search, so an address beyond that is not found.
    if (text.size() > 5999) text.resize(5999);
    int start = 0, end = 0;
    tarv_text_buffer url;
    if (!tarv_find_url_at(text, offset, url, &start, &end)) return 0;
    if (tarv_url_opener) tarv_url_opener(url.c_str());
    selection_active_ = true;
    selection_start_ = selection_anchor_ = mark_at({line, start});
    selection_end_ = selection_point_ = mark_at({line, end});
    copy_selection_to_clipboard();
    Refresh();
    // The rest of this press, up to its release, is ignored, so it cannot start a drag selection
    // over the address.
    ignore_until_release_ = true;
    return 1;
}

void tarv_textctrl::on_mouse(const tarv_mouse_event& event)
{
    using E = tarv_mouse_event;
    if (event.type == E::CAPTURE_LOST) {
        mouse_event_handler();
        return;
    }
    // Every mouse event stops drag scrolling until a motion outside the
    // text area sets a step again.
    drag_step_ = 0;
    const bool left_up = event.type == E::LEFT_UP;
    // A press counts its own button as held.
    const bool left = !left_up && (event.left_down || event.type == E::LEFT_DOWN || event.type == E::LEFT_DCLICK);
    const bool middle = event.middle_down || event.type == E::MIDDLE_DOWN;
    const bool right = event.right_down || event.type == E::RIGHT_DOWN;
    const int rotation = event.type == E::WHEEL ? event.wheel_rotation : 0;
    if (!left && !middle && !right && rotation == 0 && !left_up) return;
    if (ignore_until_release_) {
        if (left_up) ignore_until_release_ = false;
        return;
    }

    if (rotation != 0) {
        // Whole notches scroll, by the same rule as the display's own wheel_;
        // a part of a notch goes on to the buttons below.
        const int notches = wheel_.add(rotation, event.wheel_delta);
        if (notches != 0) {
            if (owner_) owner_->scroll_by_notches(notches);
            return;
        }
    }
    // The middle and right buttons bring back the newest text.
    if (middle || right) {
        if (owner_) owner_->unfreeze_scrolling();
        return;
    }
    if (!left && !left_up) return;

    const int x = event.x, y = event.y, h = height();
    // Left of the control, the position is taken at the right edge of the row above.
    tarv_text_pos pos = x < 0 ? translate_xy_to_line_and_offset(width(), y - line_height_)
                              : translate_xy_to_line_and_offset(x, y);
    switch (event.type) {
    case E::LEFT_DOWN:
        if (url_clicked_on(pos.line, pos.offset)) return;
        dragging_ = true;
        selection_active_ = false;
        selection_anchor_ = selection_point_ = mark_at(pos);
        Refresh();
        if (peer()) peer()->peer_capture_mouse(true);
        break;
    case E::MOTION:
        // Only a drag that began in this control moves the point.
        if (!dragging_) break;
        selection_point_ = mark_at(pos);
        if (y < 0 && h > 0) {
            // The step grows with the distance out of the area: y = -50 with line height 16 and
            // height 400 gives 2 * -50 * 16 / 400 = -4, four lines up per step.
            drag_step_ = static_cast<int>(2LL * y * line_height_ / h);
            start_drag_animation();
            // While the pointer is outside, the point is pinned to the first visible cell, or
            // below the area to a row beneath it, so the selection covers what scrolls in.
            selection_point_ = mark_at(translate_xy_to_line_and_offset(0, 0));
        } else if (y > h && h > 0) {
            drag_step_ = static_cast<int>(2LL * (y - h) * line_height_ / h);
            start_drag_animation();
            selection_point_ = mark_at(translate_xy_to_line_and_offset(0, 2 * h));
        } else if (!(selection_point_ == selection_anchor_) && owner_) {
            // Inside the area, the view is frozen once point and anchor differ.
            owner_->freeze_scrolling();
        }
        break;
    case E::LEFT_UP:
        if (dragging_) {
            selection_point_ = mark_at(pos);
            dragging_ = false;
            if (peer()) peer()->peer_capture_mouse(false);
        }
        break;
    default: break;  // no position is stored
    }
    // A click without movement leaves the selection inactive; once point and anchor differ it
    // becomes active and is copied.
    if (!(selection_point_ == selection_anchor_)) selection_active_ = true;
    if (selection_active_) normalize_selection();
}

void tarv_textctrl::mouse_event_handler()
{
    TARV_LOG(2, "tarv_textctrl::mouse_event_handler()\n");
    if (selection_active_) {
        // The text stays copied; the highlight goes.
        normalize_selection();
        selection_active_ = false;
    }
    dragging_ = false;
    drag_step_ = 0;
}

void tarv_textctrl::start_drag_animation()
{
    // A count at 15 or above is left alone; otherwise it is refilled to 15 at the drag period. The
    // control is added to the animation list only when its count was zero.
    if (flash_remaining >= 15) return;
    const bool listed = flash_remaining != 0;
    flash_shown = 0;
    flash_remaining = 15;
    flash_elapsed_ms = 0;
    flash_period_ms = drag_period_ms;
    if (!listed) add_to_animation_list(this);
}

bool tarv_textctrl::drag_scroll_tick()
{
    // Steps only when drag_step_ is set and flash_remaining leaves 1 mod 4, which from a fill of
    // 15 are the counts 13, 9, 5 and 1.
    if (drag_step_ == 0 || flash_remaining % 4 != 1) return false;
    if (flash_remaining <= 3) {
        // Keeps the control animating while the drag lasts.
        flash_shown = 0;
        flash_remaining = 4;
        flash_elapsed_ms = 0;
        flash_period_ms = drag_period_ms;
    }
    if (owner_) {
        owner_->freeze_scrolling();
        if (drag_step_ < 0) {
            owner_->scroll_lines_up(-drag_step_);
            selection_point_ = mark_at(translate_xy_to_line_and_offset(0, 0));
        } else {
            owner_->scroll_lines_down(drag_step_);
            selection_point_ = mark_at(translate_xy_to_line_and_offset(0, 4 * height()));
        }
    }
    if (!(selection_point_ == selection_anchor_)) selection_active_ = true;
    normalize_selection();
    return true;
}
