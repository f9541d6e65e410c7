/*
 * Lets the player search the display's text as they type, from a strip drawn along the bottom of
 * the text control. Each edit of the query calls restart, which sets a new needle and runs a
 * time-bounded slice of the search. tick runs further slices until the search is complete. The
 * current match is scrolled into view through the display's reveal_lines. open observes the
 * control and installs the strip's paint callback; close and the destructor undo both, and while
 * the bar is closed, key and type_char return false.
 */
#include "text/find_bar.h"

#include <algorithm>
#include <chrono>

#include "draw/bitmap.h"
#include "draw/font.h"
#include "text/ansi_display.h"

namespace {

constexpr tarv_color strip_background{40, 40, 48};
constexpr tarv_color strip_edge{128, 128, 128};
constexpr tarv_color label_color{170, 170, 170};
constexpr tarv_color query_color{255, 255, 255};
constexpr tarv_color missing_color{255, 96, 96};
constexpr int padding = 2;

}  // namespace

tarv_find_bar::tarv_find_bar(tarv_ansi_display& display) : display_(display) {}

tarv_find_bar::~tarv_find_bar()
{
    display_.text.unobserve(this);
    if (open_) display_.text.hide_find_field();
}

void tarv_find_bar::open()
{
    if (!open_) {
        open_ = true;
        display_.text.observe(this);
        // The strip's height is taken once, here; a later font change does not resize it.
        display_.text.show_find_field(&search_, [this](tarv_bitmap& surface) { paint(surface); }, strip_height());
    }
    // Refreshes even when the bar was already open, so a repeated open redraws the strip.
    display_.text.Refresh();
}

void tarv_find_bar::close()
{
    if (!open_) return;
    open_ = false;
    query_.clear();
    // An empty needle stops the search, so tick and go do nothing until the player types again.
    search_.set_needle(display_.text, query_);
    shown_ = -1;
    display_.text.unobserve(this);
    display_.text.hide_find_field();
}

bool tarv_find_bar::key(const tarv_key_event& event)
{
    if (!open_) return false;
    switch (event.key_code) {
    case tarv_key::ESCAPE:
        close();
        return true;
    case tarv_key::RETURN:
    case tarv_key::NUMPAD_ENTER:
    case tarv_key::F1 + 2:  // F3
        // Shift reverses the direction: plain Return or F3 steps to an older match, Shift steps to
        // a newer one.
        go(!event.shift);
        return true;
    case tarv_key::BACK:
        if (!query_.empty()) {
            query_.pop_back();
            restart();
        }
        return true;
    default:
        return false;
    }
}

bool tarv_find_bar::type_char(int ch)
{
    if (!open_ || ch < 32 || ch == 127 || ch > 255) return false;
    // Text in the scrollback has its bytes 128-255 replaced already.
    char c = ch >= 128 ? high_char_map[ch - 128] : static_cast<char>(ch);
    // At the length limit the key is still taken (true), so it does not reach the command line,
    // but it is dropped.
    if (query_.size() >= tarv_search_pattern::max_length) return true;
    query_.push_back(c);
    restart();
    return true;
}

void tarv_find_bar::restart()
{
    search_.set_needle(display_.text, query_);
    // With no match shown, run_slice shows the first hit the new query finds.
    shown_ = -1;
    run_slice();
    display_.text.Refresh();
}

void tarv_find_bar::run_slice()
{
    if (!search_.active()) return;
    const auto start = std::chrono::steady_clock::now();
    do {
        // Stops at the first slice that finds a match, so the first hit shows without waiting for
        // the time budget; otherwise it runs until the search completes or slice_ms passes.
        if (search_.step(display_.text, tarv_text_search::slice_bytes) && search_.count() > 0) break;
    } while (!search_.complete() &&
             std::chrono::steady_clock::now() - start < std::chrono::milliseconds(slice_ms));
    // Jumps only when the current match is a different one from the one on screen, so later slices
    // do not pull the view back after the player scrolls away.
    if (search_.current() >= 0 &&
        (shown_ < 0 || search_.match_position(static_cast<std::size_t>(search_.current())) != shown_position_))
        show_current();
}

void tarv_find_bar::tick()
{
    if (!open_ || !search_.active()) return;
    const std::size_t before = search_.count();
    const bool was_complete = search_.complete();
    run_slice();
    // Redraws only when the count or completion changed, which keeps the status text current
    // without a paint every tick.
    if (search_.count() != before || search_.complete() != was_complete) display_.text.Refresh();
}

void tarv_find_bar::text_changed(const tarv_text_change& change)
{
    // New text is picked up by the next tick; hidden lines shown or left
    // out change what counts as found.
    if (change.kind == tarv_text_change_kind::shown && open_ && search_.active()) restart();
}

void tarv_find_bar::go(bool older)
{
    if (!search_.active()) return;
    // Going round needs every match: finish the count first.
    if (!search_.complete()) search_.run_to_end(display_.text);
    if (older ? search_.older() : search_.newer()) show_current();
    display_.text.Refresh();
}

int tarv_find_bar::covered_rows() const
{
    // Rounds up, at least 1 pixel per row: a covered_bottom of 20 with 16-pixel lines gives 2
    // rows.
    const int h = std::max(display_.text.line_height(), 1);
    return (display_.text.covered_bottom() + h - 1) / h;
}

int tarv_find_bar::strip_height() const { return display_.text.line_height() + 2 * padding; }

void tarv_find_bar::show_current()
{
    tarv_search_hit hit{};
    // A match that cannot be located leaves shown_ and the view as they were.
    if (!search_.locate(display_.text, static_cast<std::size_t>(search_.current()), &hit)) return;
    shown_ = search_.current();
    shown_position_ = search_.match_position(static_cast<std::size_t>(shown_));
    display_.reveal_lines(hit.first.line, hit.last.line);
    display_.text.Refresh();
}

void tarv_find_bar::paint(tarv_bitmap& surface) const
{
    const int w = surface.GetWidth(), h = surface.GetHeight();
    const int strip = strip_height();
    // Clamped at 0 so a surface shorter than the strip still draws from its top.
    const int top = std::max(h - strip, 0);
    surface.DrawFilledRectangle(0, top, w - 1, h - 1, strip_background);
    surface.DrawLine(0, top, w - 1, top, strip_edge);
    const tarv_font* font = display_.text.font();
    if (!font) return;
    const int y = top + padding;
    int x = 4, tw = 0, th = 0;
    surface.DrawTextTransparent(*font, "Find:", x, y, label_color);
    // The label's width is measured with a trailing space, which leaves a gap before the query.
    tarv_bitmap::GetTextExtent(*font, "Find: ", &tw, &th);
    x += tw;
    const std::string shown = query_ + "_";
    surface.DrawTextTransparent(*font, shown.c_str(), x, y, query_color);
    const std::string status = search_.status_text();
    if (!status.empty()) {
        tarv_bitmap::GetTextExtent(*font, status.c_str(), &tw, &th);
        // The status is right-aligned 6 pixels from the edge but never drawn over the query's
        // start; it turns red once a complete search found nothing.
        surface.DrawTextTransparent(*font, status.c_str(), std::max(x, w - tw - 6), y,
                                    search_.count() == 0 && search_.complete() ? missing_color : label_color);
    }
}
