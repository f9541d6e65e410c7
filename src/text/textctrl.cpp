#include "text/textctrl.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "draw/font.h"
#include "support/debug_log.h"
#include "support/random.h"
#include "support/util.h"
#include "text/ansi_display.h"
#include "text/text_search.h"


namespace {

constexpr std::size_t max_flashes = 32;
constexpr int flash_tick_ms = 15;
constexpr std::uint64_t layout_slice_bytes = std::uint64_t{1} << 20;
constexpr long long duration_limit = 1000000000;
// Behind selected text; the same grey as reverse video.
constexpr tarv_color selection_background{64, 64, 64};
// Behind found text: amber for every match, bright yellow with black
// letters for the current one.
constexpr tarv_color match_background{150, 100, 0};
constexpr tarv_color current_match_background{255, 210, 0};
constexpr tarv_color current_match_text{0, 0, 0};
// The line between the frozen view and the live split.
constexpr tarv_color divider_edge{64, 64, 64};
constexpr tarv_color divider_middle{160, 160, 160};
constexpr int split_divider_height = 3;

bool is_flash_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::vector<std::string> split_words(const char* text)
{
    std::vector<std::string> words;
    if (!text) return words;
    const char* p = text;
    while (*p) {
        while (*p && is_flash_separator(*p)) ++p;
        const char* start = p;
        while (*p && !is_flash_separator(*p)) ++p;
        if (p > start) words.emplace_back(start, p);
    }
    return words;
}

// A whole word of optional sign and decimal digits; huge values saturate so
// that tick arithmetic cannot overflow.
bool parse_duration(const std::string& word, int* out)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
    if (i >= word.size()) return false;
    long long value = 0;
    for (; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        value = std::min(value * 10 + (word[i] - '0'), duration_limit);
    }
    *out = static_cast<int>(negative ? -value : value);
    return true;
}

}  // namespace

tarv_textctrl::tarv_textctrl(const tarv_font* font, int width, int height, std::string name)
    : tarv_embedded_window(0, 0, width, height, std::move(name)), font_(font ? font : text_font)
{
    // The layout follows the model before anyone else hears of a change:
    // whoever reads lines when told finds them laid out.
    model_.observe(this);
    layout_.set_renumber_listener([this](int delta) {
        // The older lines joined the newest ones laid out first: the same
        // text, under new numbers.
        display_line_ = std::max(display_line_ + delta, 0);
        split_mark_ = std::max(split_mark_ + delta, 0);
        redraw_all_ = true;
    });
    update_char_metrics();
    rewrap_lines();
}

tarv_textctrl::~tarv_textctrl()
{
    model_.unobserve(this);
    remove_from_animation_list(this);
}

void tarv_textctrl::update_content(bool rebuild)
{
    if (width() != layout_.width()) rewrap_lines();
    Refresh();
}

void tarv_textctrl::update_char_metrics()
{
    for (int c = 0; c < 256; ++c) {
        int w = 0, h = 0;
        if (font_ && c >= 32 && c <= 126) font_->GetCharSize(c, &w, &h);
        char_widths_[c] = w;
    }
    layout_.set_char_widths(char_widths_);
    int w = 0, h = 0;
    if (font_) font_->GetCharSize('f', &w, &h);
    line_height_ = compact_mode_ ? h - 1 : h;
    redraw_all_ = true;
}

void tarv_textctrl::set_compact_mode(bool on)
{
    compact_mode_ = on;
    update_char_metrics();
    Refresh();
}

void tarv_textctrl::set_text_font(const tarv_font* font)
{
    font_ = font ? font : text_font;
    int old_widths[256];
    std::memcpy(old_widths, char_widths_, sizeof old_widths);
    update_char_metrics();
    // Breaks depend only on the character widths: the same widths (a login
    // re-applying the font in use) leave a long scrollback as it is.
    if (std::memcmp(old_widths, char_widths_, sizeof old_widths) != 0) rewrap_lines();
}

void tarv_textctrl::set_wrap(bool on)
{
    layout_.set_wrap(on);
    rewrap_lines();
}

void tarv_textctrl::set_text_colors(const tarv_color& foreground, const tarv_color& background)
{
    foreground_color_ = foreground;
    set_text_style(tarv_style::make_direct(foreground), background);
}

void tarv_textctrl::set_text_style(tarv_run_style style, const tarv_color& background)
{
    model_.set_style(style);
    background_color_ = background;
    base_background_color_ = background;
}

std::size_t tarv_textctrl::bytes_reserved() const { return model_.bytes_reserved() + layout_.bytes_reserved(); }

void tarv_textctrl::set_sealing(bool on)
{
    model_.set_sealing(on);
    layout_.set_sealing(on);
}

// ---- the text and its notice ----

void tarv_textctrl::append_text(const char* text)
{
    if (!text) return;
    model_.append(text, std::strlen(text));
}

void tarv_textctrl::append_text(const char* text, std::size_t length) { model_.append(text, length); }

void tarv_textctrl::clear_text() { model_.clear(); }

void tarv_textctrl::rewrap_lines()
{
    clear_selection();
    layout_.set_width(width());
    if (following_ && !top_anchored_ && !model_.held()) {
        // What is shown first: a width change over a long scrollback costs
        // only the lines on screen; the older ones follow on the ticks.
        if (layout_.lay_out_shown_first(layout_rows(), current_line())) add_to_animation_list(this);
    } else {
        relayout_keeping_view();
    }
    lines_changed(0);
    redraw_all_ = true;
    model_.tell_rewrapped();
}

int tarv_textctrl::layout_rows() const { return std::max(2 * get_visible_line_count(), 64); }

void tarv_textctrl::relayout_keeping_view()
{
    // The view stays on the text it showed, and only the lines around it
    // are laid out now.
    const std::uint64_t anchor = view_anchor();
    const int beyond = display_line_ - std::min(display_line_, current_line());
    if (top_anchored_ || model_.held()) {
        layout_.lay_out_all();
    } else if (layout_.lay_out_around(anchor, layout_rows(), std::clamp(display_line_, 0, current_line()))) {
        add_to_animation_list(this);
    }
    restore_view(anchor, beyond);
}

void tarv_textctrl::release_layout()
{
    if (!model_.held()) return;
    model_.release();
    rewrap_lines();
}

std::uint64_t tarv_textctrl::view_anchor() const
{
    return layout_.line_start(std::clamp(display_line_, 0, current_line()));
}

void tarv_textctrl::restore_view(std::uint64_t anchor, int beyond)
{
    display_line_ = layout_.line_at(anchor) + beyond;
}

void tarv_textctrl::text_changed(const tarv_text_change& change)
{
    using kind = tarv_text_change_kind;
    switch (change.kind) {
    case kind::appended:
        lines_changed(layout_.lay_out_new_text());
        request_text_paint();
        break;
    case kind::restyled:
        // Text not laid out yet takes its colours when it is.
        if (!model_.held() && change.from < layout_.laid_out()) note_changed_line(layout_.line_at(change.from));
        request_text_paint();
        break;
    case kind::hidden: {
        // Hiding lines elsewhere leaves the view on the text it showed.
        const std::uint64_t anchor = view_anchor();
        const int beyond = display_line_ - std::min(display_line_, current_line());
        const int changed = layout_.text_hidden(change.from, change.to);
        if (changed != INT_MAX && !following_) restore_view(anchor, beyond);
        lines_changed(changed);
        request_text_paint();
        break;
    }
    case kind::shown: {
        if (following_ && !top_anchored_) {
            if (layout_.lay_out_shown_first(layout_rows(), current_line())) add_to_animation_list(this);
        } else {
            relayout_keeping_view();
        }
        lines_changed(0);
        Refresh();
        break;
    }
    case kind::cleared:
        // While held the view keeps showing the old text.
        if (model_.held()) break;
        clear_selection();
        layout_.reset();
        display_line_ = 0;
        split_mark_ = 0;
        lines_changed(0);
        Refresh();
        break;
    case kind::rewrapped: break;  // the view laid it out itself
    }
}

void tarv_textctrl::lines_changed(int changed)
{
    if (changed == INT_MAX) return;
    note_changed_line(changed);
    const int last = current_line();
    if (following_) {
        if (!top_anchored_) display_line_ = last;
        split_mark_ = last;
    } else if (display_line_ > last && top_anchored_) {
        display_line_ = last;
    }
    if (split_mark_ > last) split_mark_ = last;
}

void tarv_textctrl::request_text_paint()
{
    // One paint for however many changes come before it.
    if (paint_asked_) return;
    paint_asked_ = true;
    tarv_embedded_window::Refresh();
}

void tarv_textctrl::Refresh()
{
    redraw_all_ = true;
    paint_asked_ = true;
    tarv_embedded_window::Refresh();
}

// ---- the view ----

int tarv_textctrl::live_rows() const
{
    if (following_ || top_anchored_ || !split_wanted_ || line_height_ < 1) return 0;
    const int last = current_line();
    if (last <= split_mark_ || display_line_ >= last) return 0;
    if (!split_wanted_()) return 0;
    const int rows = (height() - reserved_bottom_) / line_height_;
    const int live = std::max(3, rows / 3);
    // Too small a display to read two parts.
    if (rows - live < 3) return 0;
    return live;
}

int tarv_textctrl::covered_bottom() const
{
    const int live = live_rows();
    return live > 0 ? live * line_height_ + 1 + split_divider_height : 0;
}

void tarv_textctrl::on_focus()
{
    if (owner_) owner_->on_focus();
}

int tarv_textctrl::get_visible_line_count() const
{
    if (line_height_ < 1) {
        TARV_LOG(2, "Error in tarv_textctrl::get_visible_line_count(), font height %d.\n", line_height_);
        return 20;
    }
    return std::max(1, height() / line_height_);
}

void tarv_textctrl::set_display_line(int n)
{
    const int last = current_line();
    const int limit = top_anchored_ ? last : last + get_visible_line_count();
    display_line_ = std::clamp(n, 0, std::max(limit, 0));
    if (following_) split_mark_ = last;
    Refresh();
}

void tarv_textctrl::set_following(bool on)
{
    // A view that follows shows the newest lines: they are laid out now.
    // Older ones are laid out when read.
    if (on && layout_.finish_tail() && owner_) owner_->update_scrollbar();
    following_ = on;
    if (on) split_mark_ = current_line();
}

void tarv_textctrl::finish_layout()
{
    if (!layout_.pending()) return;
    layout_.continue_pending(UINT64_MAX);
    if (owner_) owner_->update_scrollbar();
}

void tarv_textctrl::set_top_anchored(bool on)
{
    finish_layout();
    top_anchored_ = on;
    Refresh();
}

void tarv_textctrl::show_find_field(const tarv_text_search* search, std::function<void(tarv_bitmap&)> paint,
                                    int reserved_bottom)
{
    search_ = search;
    paint_over_ = std::move(paint);
    reserved_bottom_ = std::max(reserved_bottom, 0);
    Refresh();
}

void tarv_textctrl::hide_find_field()
{
    search_ = nullptr;
    paint_over_ = nullptr;
    reserved_bottom_ = 0;
    Refresh();
}

void tarv_textctrl::reveal_lines(int first, int last)
{
    if (following_ || top_anchored_) return;
    const int h = std::max(line_height_, 1);
    // Lines the strip leaves visible: bottom - rows + 1 ... bottom - covered.
    const int rows = std::max(1, (height() - reserved_bottom_) / h);
    const int covered = std::min((covered_bottom() + h - 1) / h, rows - 1);
    const int bottom = display_line_;
    if (first >= bottom - rows + 1 && last <= bottom - covered) return;
    // The line a third of the way up from the strip, never past the newest line.
    int anchor = std::min(last + covered + (rows - covered) / 3, current_line());
    anchor = std::max(anchor, rows - 1);
    set_display_line(anchor);
}

bool tarv_textctrl::plain_view() const
{
    return !paint_over_ && reserved_bottom_ == 0 && !(search_ && search_->active()) && live_rows() == 0;
}

long long tarv_textctrl::line_top(int n) const
{
    const long long h = line_height_;
    if (top_anchored_) return (static_cast<long long>(n) - display_line_) * h;
    return height() - reserved_bottom_ - h - 1 - (static_cast<long long>(display_line_) - n) * h;
}

void tarv_textctrl::render(tarv_bitmap& surface)
{
    place_selection();
    if (!repaint_changes(surface)) repaint_internal(surface);
    drawn_.pixels = surface.data();
    drawn_.width = surface.GetWidth();
    drawn_.height = surface.GetHeight();
    drawn_.line_height = line_height_;
    drawn_.display_line = display_line_;
    drawn_.top_anchored = top_anchored_;
    drawn_.plain = plain_view();
    drawn_.background = background_color_;
    drawn_.selection_active = selection_active_;
    drawn_.selection_start = placed_start_;
    drawn_.selection_end = placed_end_;
    redraw_all_ = false;
    paint_asked_ = false;
    changed_line_ = INT_MAX;
}

bool tarv_textctrl::repaint_changes(tarv_bitmap& surface)
{
    const int h = line_height_;
    if (redraw_all_ || !font_ || h <= 0 || drawn_.pixels != surface.data() || drawn_.width != surface.GetWidth() ||
        drawn_.height != surface.GetHeight() || drawn_.line_height != h || drawn_.top_anchored != top_anchored_ ||
        !drawn_.plain || !(drawn_.background == background_color_) || drawn_.selection_active != selection_active_ ||
        (selection_active_ && (!(drawn_.selection_start == placed_start_) || !(drawn_.selection_end == placed_end_))) ||
        display_line_ < drawn_.display_line || !plain_view())
        return false;
    // A glyph taller than a line reaches into the next one: lines can then
    // only be drawn all together, in their order.
    for (int c = 0; c < 128; ++c)
        if (const tarv_bitmap* glyph = font_->glyph(static_cast<unsigned char>(c)); glyph && glyph->GetHeight() > h)
            return false;
    const int area = surface.GetHeight();
    const long long shift = (static_cast<long long>(display_line_) - drawn_.display_line) * h;
    if (shift >= area) return false;

    highlights_.clear();
    const int last_line = current_line();
    // The first line to draw: the first that changed, or the first the
    // scroll brings into view, whichever is higher up.
    int first = changed_line_;
    if (shift > 0) {
        const long long exposed = area - shift;
        long long at;
        if (top_anchored_) {
            at = display_line_ + exposed / h;
        } else {
            const long long above = line_top(display_line_) - exposed;  // rows from `exposed` down to the newest line
            at = above <= -h ? static_cast<long long>(display_line_) + 1 : display_line_ - (above + h - 1) / h;
        }
        first = static_cast<int>(std::min<long long>(first, at));
    }
    // Lines above the view are not drawn.
    const long long top_visible = top_anchored_ ? std::max(display_line_, 0)
                                                : display_line_ - (line_top(display_line_) + h - 1) / h;
    first = static_cast<int>(std::max<long long>(first, top_visible));
    surface.ScrollRowsUp(0, area, static_cast<int>(shift));
    const long long from = std::max<long long>(line_top(first), 0);
    tarv_surface_damage damage;
    damage.all = false;
    damage.scroll_bottom = area;
    damage.scroll_by = static_cast<int>(shift);
    if (from < area) {
        surface.DrawFilledRectangle(0, static_cast<int>(from), surface.GetWidth() - 1, area - 1, background_color_);
        const int last = top_anchored_ ? last_line : std::min(display_line_, last_line);
        for (int n = first; n <= last; ++n) {
            const long long y = line_top(n);
            if (y >= area) break;
            draw_line(surface, n, static_cast<int>(y));
        }
        damage.top = static_cast<int>(from);
        damage.bottom = area;
    }
    set_damage(damage);
    return true;
}

void tarv_textctrl::repaint_internal(tarv_bitmap& surface)
{
    // The next render builds on its own pictures only.
    if (surface.data() == drawn_.pixels) drawn_.pixels = nullptr;
    surface.Clear(background_color_);
    int h = line_height_;
    if (h <= 0) {
        TARV_LOG(2, "Error in tarv_textctrl::repaint_internal(), font height %d.\n", h);
        return;
    }
    place_selection();
    const int client_height = height();
    const int last_line = current_line();
    highlights_.clear();
    const int live = live_rows();
    if (search_ && search_->active()) {
        int rows = client_height / h + 1;
        int first = top_anchored_ ? std::max(display_line_, 0) : display_line_ - rows;
        int last = top_anchored_ ? display_line_ + rows : display_line_;
        search_->visible_matches(*this, std::max(first, 0), std::min(last, last_line), highlights_);
        if (live > 0) search_->visible_matches(*this, std::max(last_line - live, 0), last_line, highlights_);
    }
    if (!top_anchored_) {
        // Lines stand on the find field while it is open, never under it.
        int y = client_height - reserved_bottom_ - h - 1;
        for (int n = display_line_; n >= 0 && y > -h; --n, y -= h) draw_line(surface, n, y);
        if (live > 0) {
            // The live part covers the bottom of the frozen view, which
            // keeps its place: the split appearing moves nothing.
            const int bottom = client_height - reserved_bottom_;
            const int top = bottom - live * h - 1 - split_divider_height;
            const int right = surface.GetWidth() - 1;
            surface.DrawFilledRectangle(0, std::max(top, 0), right, client_height - 1, background_color_);
            y = bottom - h - 1;
            for (int n = last_line; n >= 0 && y >= top + split_divider_height; --n, y -= h) draw_line(surface, n, y);
            surface.DrawLine(0, top, right, top, divider_edge);
            surface.DrawLine(0, top + 1, right, top + 1, divider_middle);
            surface.DrawLine(0, top + 2, right, top + 2, divider_edge);
        }
    } else if (client_height > 0) {
        int y = 0;
        for (int n = std::max(display_line_, 0); n <= last_line && y < client_height; ++n, y += h)
            draw_line(surface, n, y);
    }
    if (paint_over_) paint_over_(surface);
}

// ---- reading ----

std::string tarv_textctrl::line_text(int line) const
{
    std::string out;
    layout_.line_cells(line, out, nullptr, nullptr);
    return out;
}

std::vector<std::string> tarv_textctrl::line_texts() const
{
    std::vector<std::string> out;
    for (int i = 0; i <= current_line(); ++i) out.push_back(line_text(i));
    return out;
}

int tarv_textctrl::line_width(int line) const
{
    std::string chars;
    layout_.line_cells(line, chars, nullptr, nullptr);
    long long sum = 0;
    for (unsigned char c : chars) sum += char_widths_[c];
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

std::vector<tarv_line_piece> tarv_textctrl::line_pieces(int line) const
{
    std::string chars;
    std::vector<tarv_run_style> styles;
    layout_.line_cells(line, chars, nullptr, &styles);
    std::vector<tarv_line_piece> out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::uint32_t color = tarv_pack_color(tarv_style::foreground(styles[i]));
        if (out.empty() || i == 0 || styles[i] != styles[i - 1]) out.push_back(tarv_line_piece{{}, color, 0});
        out.back().text += chars[i];
        out.back().width += char_widths_[static_cast<unsigned char>(chars[i])];
    }
    return out;
}

void tarv_textctrl::draw_line(tarv_bitmap& surface, int index, int y)
{
    if (index > current_line() || !font_) return;
    int right = surface.GetWidth();
    // Characters first ... last (inclusive) of this line are selected.
    int first = 0, last = -1;
    const bool selected = selected_range(index, &first, &last);
    // Matches on this line as character ranges; the current one last, so it wins.
    struct range {
        int from, to;
        bool current;
    };
    range found[16];
    int found_count = 0;
    for (const tarv_text_highlight& hl : highlights_) {
        if (index < hl.first.line || index > hl.last.line) continue;
        range r{index == hl.first.line ? hl.first.offset : 0, index == hl.last.line ? hl.last.offset : INT_MAX,
                hl.current};
        if (hl.current && found_count == 16) found[15] = r;
        if (found_count < 16) found[found_count++] = r;
    }
    line_cells(index, draw_chars_, nullptr, &draw_styles_);
    int pen = 1;
    tarv_run_style style = 0;
    tarv_color color{}, back{};
    bool has_back = false;
    for (std::size_t k = 0; k < draw_chars_.size() && pen <= right; ++k) {
        const unsigned char ch = static_cast<unsigned char>(draw_chars_[k]);
        const tarv_bitmap* glyph = font_->glyph(ch);
        if (!glyph) continue;
        // Colours resolve here, through the palette the run was received in.
        if (k == 0 || draw_styles_[k] != style) {
            style = draw_styles_[k];
            color = tarv_style::foreground(style);
            has_back = tarv_style::background(style, &back);
        }
        const int at = static_cast<int>(k);
        int match = 0;  // 1 a match, 2 the current one
        for (int f = 0; f < found_count; ++f)
            if (at >= found[f].from && at <= found[f].to) match = std::max(match, found[f].current ? 2 : 1);
        if (match == 2)
            surface.DrawTextGlyph(*glyph, pen, y, current_match_text, current_match_background);
        else if (selected && at >= first && at <= last)
            surface.DrawTextGlyph(*glyph, pen, y, color, selection_background);
        else if (match == 1)
            surface.DrawTextGlyph(*glyph, pen, y, color, match_background);
        else if (has_back)
            surface.DrawTextGlyph(*glyph, pen, y, color, back);
        else
            surface.DrawTextGlyphTransparent(*glyph, pen, y, color);
        pen += glyph->GetWidth();
    }
}

tarv_color tarv_textctrl::GetColorFromHexString(const char* text)
{
    int length = 0;
    while (text && length < 6 && text[length]) ++length;
    if (length < 6) {
        TARV_LOG(2, "tarv_textctrl::GetColorFromHexString() - string too short.\n");
        return color_black;
    }
    int digits[6];
    for (int i = 0; i < 6; ++i) {
        digits[i] = tarv_hex_digit(text[i]);
        if (digits[i] < 0) {
            TARV_LOG(2, "tarv_textctrl::GetColorFromHexString() - string doesn't appear to be hex.\n");
            return color_black;
        }
    }
    return tarv_color{digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]};
}

void tarv_textctrl::parse_colorflash(const char* payload)
{
    std::vector<std::string> words = split_words(payload);
    auto word = [&](std::size_t i) { return i < words.size() ? words[i].c_str() : ""; };
    color_flash flash;
    flash.color = GetColorFromHexString(word(0));
    tarv_color first_target = GetColorFromHexString(word(1));
    int first_duration = 0;
    if (words.size() < 3 || !parse_duration(words[2], &first_duration)) {
        TARV_LOG(2, "tarv_textctrl::parse_colorflash() - bad duration.\n");
        return;
    }
    flash.steps.push_back(flash_step_rec{first_target, first_duration, 0});
    // A step lasts its duration + 1 ticks; one of no or negative length
    // still shows for one tick, so the count never falls short of the
    // flash (or below zero).
    auto step_ticks = [](int duration) { return static_cast<long long>(std::max(duration, 0)) + 1; };
    long long total = step_ticks(first_duration);
    for (std::size_t i = 3; i < words.size(); i += 2) {
        tarv_color target = GetColorFromHexString(words[i].c_str());
        int duration = 0;
        if (i + 1 >= words.size() || !parse_duration(words[i + 1], &duration)) {
            TARV_LOG(2, "tarv_textctrl::parse_colorflash() - bad subsequent duration.\n");
            break;
        }
        flash.steps.push_back(flash_step_rec{target, duration, 0});
        total += step_ticks(duration);
    }
    flashes_.push_front(std::move(flash));
    if (flashes_.size() > max_flashes) {
        // A flood of long flashes would otherwise grow without end.
        TARV_LOG(2, "Warning in tarv_textctrl::parse_colorflash(), too many flashes at once, dropping the oldest.\n");
        flashes_.pop_back();
    }
    background_color_ = current_flash_color();

    int ticks = static_cast<int>(std::min<long long>(total, INT_MAX));
    // A count at or below zero is idle, whatever left it there: the new
    // flash must start the animation again.
    if (flash_remaining > 0 && on_animation_list) {
        if (flash_remaining < ticks) {
            flash_remaining = ticks;
            flash_shown = 0;
            flash_elapsed_ms = 0;
            flash_period_ms = flash_tick_ms;
        }
    } else {
        flash_remaining = ticks;
        flash_shown = 0;
        flash_elapsed_ms = 0;
        flash_period_ms = flash_tick_ms;
        add_to_animation_list(this);
    }
    if (flash_remaining != flash_shown) {
        flash_shown = flash_remaining;
        Refresh();
    }
}

tarv_color tarv_textctrl::current_flash_color()
{
    if (flashes_.empty()) return base_background_color_;
    tarv_color brightest{0, 0, 0};
    bool evaluated = false;
    for (auto it = flashes_.begin(); it != flashes_.end(); ++it) {
        if (it->steps.empty()) {
            // Later flashes wait for the next tick.
            flashes_.erase(it);
            return evaluated ? brightest : base_background_color_;
        }
        flash_step_rec& step = it->steps.front();
        long long d = step.duration, t = step.done, r = d - t;
        tarv_color shown;
        if (d <= 0) {
            shown = step.target;  // a step without length shows its colour at once
        } else {
            shown.red = static_cast<int>((it->color.red * r + step.target.red * t) / d);
            shown.green = static_cast<int>((it->color.green * r + step.target.green * t) / d);
            shown.blue = static_cast<int>((it->color.blue * r + step.target.blue * t) / d);
        }
        brightest.red = std::max(brightest.red, shown.red);
        brightest.green = std::max(brightest.green, shown.green);
        brightest.blue = std::max(brightest.blue, shown.blue);
        evaluated = true;
        if (r <= 0) {
            it->color = step.target;
            it->steps.pop_front();
        } else {
            ++step.done;
        }
    }
    return brightest;
}

bool tarv_textctrl::animation_callback(int elapsed_ms)
{
    // The older lines after a width change, a slice a tick (a few ms).
    if (layout_.pending()) {
        if (!layout_.continue_pending(layout_slice_bytes) && owner_) owner_->update_scrollbar();
        // A view scrolled back may show the newest lines below its own.
        if (!following_) Refresh();
    }
    flash_elapsed_ms += elapsed_ms;
    if (flash_elapsed_ms >= flash_period_ms) {
        flash_elapsed_ms = elapsed_ms < flash_period_ms ? flash_elapsed_ms - flash_period_ms : 0;
        if (flash_remaining > 0) --flash_remaining;
    }
    bool evaluated = !flashes_.empty();
    bool recolored = false;
    if (evaluated) {
        tarv_color next = current_flash_color();
        recolored = !(next == background_color_);
        background_color_ = next;
    }
    bool stepped = drag_scroll_tick();
    // Stay listed until every flash has ended, so the background always
    // gets back to its base colour.
    bool keep = flash_remaining > 0 || !flashes_.empty() || layout_.pending();
    if (!evaluated && !stepped) return keep;
    if (flash_remaining != flash_shown || recolored) {
        flash_shown = flash_remaining;
        Refresh();
    }
    return keep;
}

long tarv_textctrl::debug_fill(int lines)
{
    long count = 0;
    char word[16];
    for (int line = 0; line < lines; ++line) {
        int words = tarv_random_below(50);
        for (int w = 0; w < words; ++w) {
            int i = tarv_random_below(10);
            int n = 0;
            for (int letter = i + 1; letter >= 1; --letter) word[n++] = static_cast<char>(97 + letter);
            word[n++] = ' ';
            word[n] = 0;
            int v[6];
            for (int& x : v) x = tarv_random_below(255);
            set_text_colors(tarv_color{v[0], v[1], v[2]}, tarv_color{v[3], v[4], v[5]});
            append_text(word, static_cast<std::size_t>(n));
            count += i + 1;
        }
        append_text("\n", 1);
    }
    char summary[96];
    std::snprintf(summary, sizeof summary, "%d characters written (%d kb).\n", static_cast<int>(count),
                  static_cast<int>(count / 1000));
    append_text(summary);
    // The text control keeps no chunks: a run record stands for both a
    // chunk and a render list node.
    std::printf("size of tarv_textctrl_chunk %5d\n", static_cast<int>(sizeof(tarv_text_run)));
    std::printf("size of tarv_textctrl_line  %5d\n", static_cast<int>(sizeof(tarv_textctrl_line)));
    std::printf("size of wxString            %5d\n", static_cast<int>(sizeof(std::string)));
    std::printf("size of tarv_render_list    %5d\n", static_cast<int>(sizeof(tarv_text_run)));
    std::printf("entries in render list   %8d\n", static_cast<int>(run_count()));
    std::fflush(stdout);
    return count;
}
