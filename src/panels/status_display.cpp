/*
 * Draws two panels from a shared tarv_status_values. For tarv_status_display, update_content
 * chooses the label format with the longest labels that still leaves the bars wide enough and
 * stores the column and row positions. render then draws labels clipped to their fields and bars
 * with 100-point marks, and tooltip_at hit-tests the same positions. For tarv_status_bar,
 * update_content places the ping, time and lock fields leftward from the right edge, render draws
 * them with the status icons, and update_sky_display parses the sky line into the sky bar and the
 * time text. Both constructors call update_content, and set_bars calls it again, because render
 * and the mouse handlers only read the stored positions.
 */
#include "panels/status_display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/font.h"
#include "draw/images.h"
#include "support/debug_log.h"

namespace {

int text_width(const char* text)
{
    int w = 0;
    // Without a panel font every width and height measures 0.
    if (panel_font) panel_font->GetTextExtent(text, &w, nullptr);
    return w;
}

int text_height(const char* text)
{
    int h = 0;
    if (panel_font) panel_font->GetTextExtent(text, nullptr, &h);
    return h;
}

void draw_text(tarv_bitmap& s, const std::string& text, int x, int y, const tarv_color& color)
{
    if (panel_font && !text.empty()) s.DrawTextTransparent(*panel_font, text.c_str(), x, y, color);
}

// A label drawn only as far as its field reaches (x to right, inclusive):
// values the server sends may be far wider than the layout allows for.
void draw_label(tarv_bitmap& s, const std::string& text, int x, int right, int y)
{
    if (!panel_font || text.empty()) return;
    int used = 0;
    std::size_t n = 0;
    for (; n < text.size(); ++n) {
        const tarv_bitmap* glyph = panel_font->glyph(static_cast<unsigned char>(text[n]));
        const int w = glyph ? glyph->GetWidth() : 0;
        // A character is drawn only if its last pixel column is within right: from x 100 to right
        // 130 with 8-pixel glyphs, the fourth would end at 131, so three are drawn. A character
        // with no glyph counts as width 0.
        if (x + used + w - 1 > right) break;
        used += w;
    }
    draw_text(s, n == text.size() ? text : text.substr(0, n), x, y, color_white);
}

std::string printf_text(const char* pattern, int a, int b = 0)
{
    char buffer[64];
    // snprintf cuts output beyond 63 characters.
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

// bar width x value / maximum, kept within 0 ... bar width.
int bar_fill(int width, long long value, long long maximum)
{
    // A maximum below 1 counts as 1, and the product is formed in long long. With width 100, value
    // 250 and maximum 1000 the result is 25; a value above the maximum fills the whole width and a
    // negative one fills nothing.
    if (maximum < 1) maximum = 1;
    long long fill = static_cast<long long>(width) * value / maximum;
    return static_cast<int>(std::clamp<long long>(fill, 0, std::max(width, 0)));
}

// The label sets of formats 0 to 2: hp, mana, move, exp.
const char* const label_sets[3][4] = {
    {" hp:0000/0000   ", " mana:0000/0000   ", " move:0000/0000   ", " exp: FULL "},
    {" hp:0000/0000 ", " mn:0000/0000 ", " mv:0000/0000 ", " xp: FULL"},
    {" hp:0000  ", " mn:0000  ", " mv:0000  ", " xp: FULL"},
};

const tarv_color hp_fill{128, 0, 0}, hp_edge{255, 32, 32};
const tarv_color mana_fill{0, 64, 160}, mana_edge{64, 96, 255};
const tarv_color move_fill{160, 160, 0}, move_edge{255, 255, 64};
const tarv_color enemy_fill{128, 64, 32}, enemy_edge{255, 128, 64};

// Marks are drawn one by one while there are few; beyond this many (a huge
// maximum from the server) they are gathered per pixel column, with the same
// picture, so a paint never loops over millions of marks.
constexpr long long direct_mark_limit = 1000;

}  // namespace

void draw_status_bar(tarv_bitmap& s, int x, int y, int width, int height, int fill, const tarv_color& fill_color,
                     const tarv_color& edge_color)
{
    // The middle line is drawn before the fill, which covers it as far as the bar is filled.
    s.DrawLine(x, y, x, y + height + 1, color_white);
    s.DrawLine(x + width + 1, y, x + width + 1, y + height + 1, color_white);
    s.DrawLine(x, y + height / 2 + 1, x + width, y + height / 2 + 1, color_white);
    if (fill <= 0) return;
    s.DrawFilledRectangle(x + 1, y + 1, x + fill, y + height, fill_color);
    s.DrawLine(x + 1, y + 1, x + fill, y + 1, edge_color);
    s.DrawLine(x + 1, y + height, x + fill, y + height, edge_color);
    // On a partial bar the fill's two end corners are set black.
    if (fill != width) {
        s.SetPixel(x + fill, y + 1, color_black);
        s.SetPixel(x + fill, y + height, color_black);
    }
}

// The common base.

tarv_status_display_base::tarv_status_display_base(int x, int y, int width, int height, std::string name)
    : tarv_embedded_window(x, y, width, height, std::move(name))
{
}

void tarv_status_display_base::draw_panel_edges(tarv_bitmap& s, int width, int height)
{
    if (flash_remaining > 0) {
        // An odd count draws the edges white and an even one black, with the top edge added while
        // flashing.
        const tarv_color c = (flash_remaining & 1) ? color_white : color_black;
        s.DrawEdges(width, height, edge_flags | EDGE_TOP, &c);
    } else {
        s.DrawEdges(width, height, edge_flags, nullptr);
    }
}

void tarv_status_display_base::set_tooltip(const std::string& text)
{
    // The peer is told only of a change, and only when there is a peer.
    if (text == tooltip_) return;
    tooltip_ = text;
    if (peer()) peer()->peer_set_tooltip(tooltip_);
}

// The status display.

tarv_status_display::tarv_status_display(tarv_status_values& values_, int x, int y, int width, int height)
    : tarv_status_display_base(x, y, width, height, "main status display"), values(values_)
{
    update_content(false);
}

void tarv_status_display::reset_values()
{
    values.reset_status_display();
    Show(false);
}

void tarv_status_display::set_bars(bool hp, bool exp, bool enemy)
{
    show_hp_bars = hp;
    show_exp = exp;
    show_enemy = enemy;
    update_content(false);
}

void tarv_status_display::update_content(bool)
{
    const int W = width();
    const int H = height();
    int widths[3][4];
    // The label templates hold four-digit values and reserve the label room for each format.
    for (int f = 0; f < 3; ++f)
        for (int c = 0; c < 4; ++c) widths[f][c] = text_width(label_sets[f][c]);

    // HP starts at 10, and each later column follows the previous bar and its label: a bar width
    // of 100 and an hp label of 80 put mana at 190.
    auto place_columns = [&](int f, int t) {
        layout_format = f;
        bar_width = t;
        column_x[HP] = 10;
        column_x[MANA] = 10 + t + widths[f][HP];
        column_x[MOVE] = column_x[MANA] + t + widths[f][MANA];
        column_x[EXP] = column_x[MOVE] + t + widths[f][MOVE];
    };

    if (show_hp_bars && show_exp && !show_enemy) {
        bool placed = false;
        // The formats are tried from the longest labels to the shortest, and the first whose bars
        // come out wider than a tenth of the width is taken: with W 800 and labels summing 300, t
        // = (800 - 300 - 20) / 4 = 120 > 80, so the first format is used.
        for (int f = 0; f < 3 && !placed; ++f) {
            const int t = (W - widths[f][0] - widths[f][1] - widths[f][2] - widths[f][3] - 20) / 4;
            if (t > W / 10) {
                place_columns(f, t);
                placed = true;
            }
        }
        if (!placed) {
            layout_format = BARS_ONLY;
            // When no format fits, the labels are dropped and the bars share the width with
            // 10-pixel gaps, never narrower than 15: W 90 gives m 10, so the bars are 15 wide at
            // 10, 35, 60 and 85.
            const int m = (W - 50) / 4;
            bar_width = m < 15 ? 15 : m;
            const int step = m < 15 ? 25 : m + 10;
            for (int c = 0; c < 4; ++c) column_x[c] = 10 + c * step;
        }
    } else if (show_exp && !show_hp_bars && !show_enemy) {
        layout_format = FULL;
        // Experience alone takes two thirds of the width, with every column at 10.
        bar_width = 2 * W / 3;
        column_x[HP] = column_x[MANA] = column_x[MOVE] = column_x[EXP] = 10;
    } else {
        bool placed = false;
        // Three columns need each bar wider than a seventh of the width; exp takes the move
        // column.
        for (int f = 0; f < 3 && !placed; ++f) {
            const int t = (W - widths[f][0] - widths[f][1] - widths[f][2] - 20) / 3;
            if (t > W / 7) {
                place_columns(f, t);
                column_x[EXP] = column_x[MOVE];
                placed = true;
            }
        }
        if (!placed) {
            layout_format = BARS_ONLY;
            const int m = (W - 50) / 3;
            bar_width = m < 15 ? 15 : m;
            const int step = m < 15 ? 25 : m + 10;
            for (int c = 0; c < 3; ++c) column_x[c] = 10 + c * step;
            column_x[EXP] = column_x[MOVE];
        }
    }

    const int th = text_height(" hp:0000/0000 ");
    // With both enemy and hp bars there are two rows, each bar a quarter of the height tall and
    // centred in its half: H 40 gives 10-pixel bars at 5 and 25. Otherwise one bar half the height
    // tall starts a quarter of the way down.
    if (show_enemy && show_hp_bars) {
        bar_height = H / 4;
        bar_y_upper = H / 8;
        bar_y_lower = H / 8 + H / 2;
        text_y_upper = (H / 2 - th) / 2;
        text_y_lower = text_y_upper + H / 2;
    } else {
        bar_height = H / 2;
        bar_y_upper = bar_y_lower = H / 4;
        text_y_upper = text_y_lower = (H - th) / 2;
    }
    Refresh();
}

std::string tarv_status_display::hp_label() const
{
    // The label is empty when the bars are hidden or the layout is BARS_ONLY; MINI shows only the
    // current value.
    if (!show_hp_bars || layout_format == BARS_ONLY) return {};
    if (layout_format == MINI) return printf_text(" hp:%4d", values.hp);
    return printf_text(" hp:%4d/%d", values.hp, values.hp_max);
}

std::string tarv_status_display::mana_label() const
{
    if (!show_hp_bars || layout_format == BARS_ONLY) return {};
    if (layout_format == FULL) return printf_text(" mana:%4d/%d", values.mana, values.mana_max);
    if (layout_format == COMPACT) return printf_text(" mn:%4d/%d", values.mana, values.mana_max);
    return printf_text(" mn:%4d", values.mana);
}

std::string tarv_status_display::move_label() const
{
    if (!show_hp_bars || layout_format == BARS_ONLY) return {};
    if (layout_format == FULL) return printf_text(" move:%4d/%d", values.move, values.move_max);
    if (layout_format == COMPACT) return printf_text(" mv:%4d/%d", values.move, values.move_max);
    return printf_text(" mv:%4d", values.move);
}

std::string tarv_status_display::exp_label() const
{
    if (!show_exp || layout_format == BARS_ONLY) return {};
    // exp[0] is read on a scale of 1000, so 537 shows 53%, 1000 or more shows FULL and a negative
    // value shows 0%.
    int p = values.exp[0] / 10;
    if (p < 0) p = 0;
    const char* word = layout_format == FULL ? "exp" : "xp";
    if (p >= 100) return std::string(" ") + word + ": FULL";
    return std::string(" ") + word + printf_text(": %d%%", p);
}

std::string tarv_status_display::enemy_label() const
{
    if (!show_enemy) return {};
    return " " + values.enemy_name;
}

void tarv_status_display::draw_value_bar(tarv_bitmap& s, int column, int value, int maximum, const tarv_color& fill,
                                         const tarv_color& edge)
{
    // The frame starts one pixel left of and above the column and row, so the inside of the bar
    // starts exactly at them.
    const int x = column_x[column];
    const int bw = bar_width;
    const int by = bar_y_lower;
    const int bh = bar_height;
    draw_status_bar(s, x - 1, by - 1, bw, bh, bar_fill(bw, value, maximum), fill, edge);

    // A mark every 100 points below the maximum: white where not reached,
    // two edge pixels where reached.
    const long long max = maximum;
    // Marks sit at pixel v * bw / max from the bar's start: with max 350, bw 70 and value 250, the
    // marks at 20 and 40 are drawn reached and the one at 60 is drawn open.
    if (max <= 100) return;
    auto reached = [&](int px) {
        s.SetPixel(px, by - 1, edge);
        s.SetPixel(px, by + bh + 1, fill);
    };
    auto open = [&](int px) { s.DrawLine(px, by + bh / 2 - 1, px, by + bh / 2 + 1, color_white); };
    if (bw <= 0) return;
    const long long count = (max - 1) / 100;
    // Up to direct_mark_limit marks, that is maxima up to 100100, are drawn one by one.
    if (count <= direct_mark_limit) {
        for (long long v = 100; v < max; v += 100) {
            const int px = static_cast<int>(v * bw / max + x);
            if (v > value) open(px);
            else reached(px);
        }
        return;
    }
    // Per column d: the marks v with v * bw / max == d are the multiples of
    // 100 in [ceil(d * max / bw), ceil((d + 1) * max / bw) - 1]. Reached marks
    // come before open ones, as in the loop above.
    auto ceil_div = [](long long a, long long b) { return (a + b - 1) / b; };
    // Each column gets at most one reached and one open draw. With bw 100 and max 1000000 there
    // are 9999 marks; column 5 covers 50000 to 59999, which rounds to marks 50000 to 59900, so it
    // is drawn reached if value is at least 50000 and open if value is below 59900. d * max fits
    // in long long because both factors are ints.
    for (long long d = 0; d < bw; ++d) {
        long long lo = std::max(100LL, ceil_div(d * max, bw));
        long long hi = std::min(max - 1, ceil_div((d + 1) * max, bw) - 1);
        lo = ceil_div(lo, 100) * 100;
        hi = hi / 100 * 100;
        if (lo > hi) continue;
        const int px = static_cast<int>(d + x);
        if (lo <= value) reached(px);
        if (hi > value) open(px);
    }
}

void tarv_status_display::render(tarv_bitmap& s)
{
    const int W = s.GetWidth();
    const int H = s.GetHeight();
    s.Clear(color_black);
    draw_panel_edges(s, W, H);

    // Each label's field ends before the side line of the next bar in its
    // row, or at the frame. The exp bar shares the lower row only when it
    // lies beyond the move bar (four columns).
    const int bw = bar_width;
    const int edge = W - 1;
    // In a three-column layout the exp column equals the move column, so the move label runs to
    // the frame.
    const int after_move = column_x[EXP] > column_x[MOVE] ? column_x[EXP] : edge + 1;
    // The enemy label shares the upper row with exp and stops before the exp bar when that bar
    // lies to its right.
    const int after_enemy = show_exp && column_x[EXP] > column_x[HP] ? column_x[EXP] : edge + 1;
    draw_label(s, hp_label(), column_x[HP] + bw + 1, column_x[MANA] - 2, text_y_lower);
    draw_label(s, mana_label(), column_x[MANA] + bw + 1, column_x[MOVE] - 2, text_y_lower);
    draw_label(s, move_label(), column_x[MOVE] + bw + 1, after_move - 2, text_y_lower);
    draw_label(s, exp_label(), column_x[EXP] + bw + 1, edge - 1, text_y_upper);
    draw_label(s, enemy_label(), column_x[HP] + bw + 1, after_enemy - 2, text_y_upper);

    if (show_hp_bars) {
        draw_value_bar(s, HP, values.hp, values.hp_max, hp_fill, hp_edge);
        draw_value_bar(s, MANA, values.mana, values.mana_max, mana_fill, mana_edge);
        draw_value_bar(s, MOVE, values.move, values.move_max, move_fill, move_edge);
    }
    if (show_enemy) {
        // bar_fill clamps enemy_percent to 0 to 100 percent of the bar.
        const int fill = bar_fill(bw, values.enemy_percent, 100);
        draw_status_bar(s, column_x[HP] - 1, bar_y_upper - 1, bw, bar_height, fill, enemy_fill, enemy_edge);
    }
    if (show_exp) {
        const int x = column_x[EXP];
        const int y = bar_y_upper;
        // The exp bar is drawn empty, then each non-zero entry in order is laid over it from the
        // left, so a later, shorter segment shows over the start of an earlier one; the first zero
        // entry ends the loop.
        draw_status_bar(s, x - 1, y - 1, bw, bar_height, 0, color_black, color_black);
        for (int i = 0; i < tarv_status_values::exp_count && values.exp[i] != 0; ++i) {
            const int length = bar_fill(bw, values.exp[i], 1000);
            if (length <= 0) continue;
            // Entry i is shaded 32 * i + 48, capped at 192, with an edge 96 brighter up to 255:
            // entry 0 is 48 with edge 144, and entry 4 is 176 with edge 255.
            const int v = std::min(192, (32 * i + 48) % 256);
            const int e = v < 160 ? v + 96 : 255;
            s.DrawFilledRectangle(x, y, x + length - 1, y + bar_height - 1, tarv_color{v, 0, v});
            s.DrawLine(x, y, x + length - 1, y, tarv_color{e, 0, e});
            s.DrawLine(x, y + bar_height - 1, x + length - 1, y + bar_height - 1, tarv_color{e, 0, e});
        }
    }
}

std::string tarv_status_display::tooltip_at(int x, int y) const
{
    auto over = [&](int column, int bar_y) {
        // Bars are hit-tested including both edges; the hp, mana and move bars are checked first,
        // so they win where they coincide with an upper-row bar.
        return x >= column_x[column] && x <= column_x[column] + bar_width && y >= bar_y && y <= bar_y + bar_height;
    };
    if (show_hp_bars) {
        if (over(HP, bar_y_lower)) return "Your current health.";
        if (over(MANA, bar_y_lower)) return "Your current mana.";
        if (over(MOVE, bar_y_lower)) return "Your current movement.";
    }
    if (show_enemy && over(HP, bar_y_upper)) return "Your current enemy's health.";
    if (show_exp && over(EXP, bar_y_upper)) return "Your accumulated experience towards your next level.";
    return {};
}

void tarv_status_display::on_mouse(const tarv_mouse_event& event)
{
    set_tooltip(tooltip_at(event.x, event.y));
}

// The status bar.

tarv_status_bar::tarv_status_bar(tarv_status_values& values_, int x, int y, int width, int height)
    : tarv_status_display_base(x, y, width, height, "main status bar"), values(values_), sky_bar(100, 1, 20, 19)
{
    edge_flags = 15;
    update_content(false);
}

void tarv_status_bar::update_content(bool)
{
    const int W = width();
    const int H = height();
    // The fields are laid out leftward from the lock: ping ends 10 pixels before it and time ends
    // 10 before ping, each as wide as its template text.
    lock_x = W - lock_width;
    text_y = (H - text_height("00000 ms")) / 2;
    ping_right = lock_x - 10;
    ping_left = ping_right - text_width("00000 ms");
    time_right = ping_left - 10;
    time_left = time_right - text_width("00:00 pm");
    right_edge = W;
    // The sky bar spans from 100 to 10 pixels before the time field, so time_left must exceed 130
    // for it to be at least 21 pixels wide.
    if (time_left > 130) {
        sky_bar.set_geometry(100, 1, time_left - 110, H - 2);
    } else {
        // Too narrow: the right-hand items move right so the time starts at 131.
        const int shift = 131 - time_left;
        lock_x += shift;
        ping_left += shift;
        ping_right += shift;
        time_left += shift;
        time_right += shift;
        right_edge += shift;
        sky_bar.set_geometry(100, 1, 21, H - 2);
    }
    Refresh();
}

namespace {

const char* const icon_tips[tarv_status_values::icon_count] = {
    "You are not wielding anything.", "You are asleep.", "Spell 'burning hands'", "Spell 'shocking grasp'",
    "Spell 'sickening touch'"};

}  // namespace

void tarv_status_bar::render(tarv_bitmap& s)
{
    s.Clear(color_black);
    // Text is drawn first, then the lock and the icons, and the panel edges last so they stay on
    // top.
    if (connection_drawn_ && !connection_text_.empty()) draw_text(s, connection_text_, 4, text_y, connection_color_);
    if (values.ping_count > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%5d ms", values.ping_average);
        draw_text(s, text, ping_left, text_y, color_green);
    }
    // The time is aligned to end at time_right.
    if (!time_text.empty()) draw_text(s, time_text, time_right - text_width(time_text.c_str()), text_y, time_color);
    if (locked())
        if (const tarv_bitmap* lock = tarv_builtin_image(IMAGE_LOCK)) s.DrawBitmapNukeAlpha(*lock, lock_x, 0);
    for (int i = 0; i < tarv_status_values::icon_count; ++i)
        if (values.icons[i])
            if (const tarv_bitmap* icon = tarv_builtin_image(IMAGE_STATUS_NO_FIGHTING + i))
                s.DrawBitmapNukeAlpha(*icon, 2 + icon_step * i, 2);
    draw_panel_edges(s, s.GetWidth(), s.GetHeight());
}

void tarv_status_bar::on_mouse(const tarv_mouse_event& event)
{
    const int x = event.x;
    const bool over_lock = x >= lock_x && x < lock_x + lock_width;
    // A left press on the lock while scrolling is locked unlocks it and leaves the tooltip as it
    // was.
    if (locked() && event.left_down && over_lock) {
        if (unlock_scrollback) unlock_scrollback();
        Refresh();
        return;
    }
    for (int i = 0; i < tarv_status_values::icon_count; ++i) {
        // Each icon's hover area is 18 pixels wide, starting at 2 + icon_step * i; an inactive
        // icon clears the tooltip.
        if (x >= 2 + icon_step * i && x <= 19 + icon_step * i) {
            set_tooltip(values.icons[i] ? icon_tips[i] : "");
            return;
        }
    }
    if (x >= ping_left && x <= ping_right)
        set_tooltip("This is the round trip server ping time.\nValues above 500 ms indicate network lag.");
    else if (x >= time_left && x <= time_right)
        set_tooltip("This is the in-game time of day.");
    else if (over_lock && locked())
        set_tooltip("Scrolling is locked (click to unlock).");
    else
        set_tooltip("");
}

void tarv_status_bar::reset_values()
{
    values.reset_status_bar();
    time_text.clear();
    time_color = tarv_color{191, 191, 191};
    Show(false);
    // Without the callback the sky bar is shown.
    show_sky_bar(sky_bar_enabled ? sky_bar_enabled() : true);
}

void tarv_status_bar::set_connection_text(const std::string& text, const tarv_color& color, bool drawn)
{
    // Nothing is stored or repainted when all three values match.
    if (text == connection_text_ && color == connection_color_ && drawn == connection_drawn_) return;
    connection_text_ = text;
    connection_color_ = color;
    connection_drawn_ = drawn;
    // Drawn connection text hides the sky bar; reapplying the remembered request shows it again
    // once the text is no longer drawn.
    show_sky_bar(sky_wanted_);
    Refresh();
}

void tarv_status_bar::show_sky_bar(bool wanted)
{
    sky_wanted_ = wanted;
    // sky_wanted_ keeps the request even while connection text hides the bar.
    sky_bar.Show(wanted && !connection_drawn_);
}

std::string tarv_status_bar::accessible_text() const
{
    std::string out;
    auto sentence = [&out](const std::string& text) {
        if (text.empty()) return;
        if (!out.empty()) out += ' ';
        out += text;
        const char last = text.back();
        // Each piece becomes a sentence joined by spaces, so "Ping 42 ms" ends up as "Ping 42
        // ms.".
        if (last != '.' && last != '?' && last != '!') out += '.';
    };
    sentence(connection_text_);
    if (values.ping_count > 0) sentence("Ping " + std::to_string(values.ping_average) + " ms");
    if (!time_text.empty()) sentence("Time of day " + time_text);
    for (int i = 0; i < tarv_status_values::icon_count; ++i)
        if (values.icons[i]) sentence(icon_tips[i]);
    if (locked()) sentence("Scrolling is locked");
    return out;
}

void tarv_status_bar::update_sky_display(const char* data)
{
    const char* p = data ? data : "";
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (separator(*p)) ++p;

    // Flags: each read only while every character before it was 0 or 1.
    int flags[3] = {0, 0, 0};
    // For "10x 3 720" the flags are 1, 0, 0: reading stops at the first character that is not 0 or
    // 1, which may be a blank or the terminator, and later flags stay 0. The rest of the first
    // word is then skipped.
    for (int i = 0; i < 3; ++i) {
        if (p[i] != '0' && p[i] != '1') break;
        flags[i] = p[i] == '1';
    }
    while (*p && !separator(*p)) ++p;

    auto read_int = [&](int* out) {
        while (separator(*p)) ++p;
        // A missing or non-numeric field fails, and the caller returns with the sky state and time
        // text unchanged.
        if (!*p) return false;
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p) return false;
        // Huge numbers are kept but bounded, so the sky arithmetic stays safe.
        *out = static_cast<int>(std::clamp<long>(v, -tarv_status_values::value_limit, tarv_status_values::value_limit));
        p = end;
        while (*p && !separator(*p)) ++p;
        return true;
    };
    int terrain = 0, minute = 0;
    if (!read_int(&terrain)) {
        TARV_LOG(2, "tarv_status_bar::update_sky_display() - bad value for terrain field.\n");
        return;
    }
    if (!read_int(&minute)) {
        TARV_LOG(2, "tarv_status_bar::update_sky_display() - bad value for current_minute.\n");
        return;
    }
    while (separator(*p) && *p != '\n') ++p;
    std::size_t length = std::strcspn(p, "\n");
    // "110 3 720 6:00 am" gives flags 1, 1, 0, terrain 3, minute 720 and time "6:00 am", cut to
    // max_time_text.
    time_text.assign(p, std::min<std::size_t>(length, max_time_text));

    sky_bar.set_sky_state(flags[0], flags[1], flags[2], terrain, minute);
    time_color = color_light_grey;
    Refresh();
}
