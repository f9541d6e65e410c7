/*
 * Builds and drives the three button groups: the direction pad placed from a fixed table, the hint
 * column filled from server tags and stacked with gaps, and the function-key row, whose buttons
 * wrap server labels over two lines and paint their own images. Pad and hint buttons get callbacks
 * from wire that forward to their group's actions_ member with echo. Function keys keep a pointer
 * to the manager's actions_ and send without echo, only while playing. Both kinds of link point
 * into the group object, so each group must stay at its address while its buttons live. Tag names
 * are turned into button numbers by tag_number and read_decimal.
 */
#include "panels/buttons.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "draw/font.h"
#include "draw/theme.h"
#include "support/debug_log.h"

namespace {

// Upper bound on the label bytes taken from one line of server data, and on a function key's first
// label line.
constexpr int payload_limit = 5999;

// A decimal number with an optional sign; saturates instead of overflowing.
// *end is the first character after the digits.
int read_decimal(const char* text, const char** end)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    // Digits past the limit are still consumed, so *end lands after all of them: "99999999999x"
    // gives INT_MAX with *end at 'x'. A negative overflow gives -INT_MAX, not INT_MIN.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < INT_MAX) value = std::min<long long>(INT_MAX, value * 10 + (*p - '0'));
    *end = p;
    return static_cast<int>(negative ? -value : value);
}

// The number after the first `skip` characters of a tag name; 0 when the
// name is shorter than that.
int tag_number(const char* name, std::size_t skip, const char** end)
{
    // A static empty string gives callers a valid '\0' to test through *end even when nothing was
    // parsed.
    static const char empty[] = "";
    // A null name gives 0. "b" with skip 1 passes this test but reads no digits, so it also gives
    // 0, and callers reject 0 as out of range.
    if (!name || std::strlen(name) < skip) {
        *end = empty;
        return 0;
    }
    return read_decimal(name + skip, end);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

void blanks_to_spaces(std::string& s)
{
    for (char& c : s)
        if (c == '\t' || c == '\n') c = ' ';
}

// x and y are offsets inside the pad's area, and exit_bit is one bit of the server's exit mask.
struct pad_entry {
    const char* label;
    const char* command;
    int exit_bit;  // 0: never lit by the exits
    int x, y, width, height;
};

// In the order of tarv_direction_buttons::button.
const pad_entry pad_table[tarv_direction_buttons::COUNT] = {
    {"NW", "nwest", 128, 0, 33, 31, 31}, {"N", "north", 1, 33, 33, 31, 31},   {"NE", "neast", 2, 66, 33, 31, 31},
    {"W", "west", 64, 0, 66, 31, 31},    {"Out", "out", 0, 33, 66, 31, 31},   {"E", "east", 4, 66, 66, 31, 31},
    {"SW", "swest", 32, 0, 99, 31, 31},  {"S", "south", 16, 33, 99, 31, 31},  {"SE", "seast", 8, 66, 99, 31, 31},
    {"Up", "up", 256, 49, 0, 48, 31},    {"Down", "down", 512, 0, 0, 48, 31},
};

// The lambdas capture the group's actions by reference, so an empty send_command or after_click is
// checked on each click, not at wiring time.
void wire(tarv_command_button& button, tarv_button_actions& actions)
{
    button.send_command = [&actions](const std::string& command) {
        if (actions.send_command) actions.send_command(command.c_str(), true);
    };
    button.after_click = [&actions] {
        if (actions.after_click) actions.after_click();
    };
}

}  // namespace

// Direction pad

tarv_direction_buttons::tarv_direction_buttons(tarv_button_actions actions) : actions_(std::move(actions))
{
    // Every button starts hidden until show(true).
    shown = false;
    for (auto& b : buttons_) {
        wire(b, actions_);
        b.Show(false);
    }
}

int tarv_direction_buttons::exit_bit(int index)
{
    // An out-of-range index yields 0, the same as "Out", which no exit lights.
    return index >= 0 && index < COUNT ? pad_table[index].exit_bit : 0;
}

void tarv_direction_buttons::show(bool shown_now)
{
    // Positions are recomputed before showing, so the buttons appear at the pad's current x and y.
    if (shown_now) layout();
    for (auto& b : buttons_) b.Show(shown_now);
}

void tarv_direction_buttons::layout()
{
    for (int i = 0; i < COUNT; ++i) {
        const pad_entry& e = pad_table[i];
        buttons_[i].set_geometry(x + e.x, y + e.y, e.width, e.height);
    }
}

void tarv_direction_buttons::redraw_all()
{
    for (auto& b : buttons_) b.build_images();
}

void tarv_direction_buttons::setup_labels()
{
    for (int i = 0; i < COUNT; ++i) buttons_[i].set_command(pad_table[i].label, pad_table[i].command, false);
    // "Out" stays lit for good, because set_exits skips it.
    buttons_[OUT].set_lit(true);
    // The pad stays unusable until apply enables it.
    disable_all();
}

void tarv_direction_buttons::enable_all()
{
    for (auto& b : buttons_) b.set_enabled(true);
}

void tarv_direction_buttons::disable_all()
{
    for (auto& b : buttons_) b.set_enabled(false);
}

void tarv_direction_buttons::set_exits(int mask)
{
    // Only the low 16 bits count. The table uses bits 1 to 512, so mask 5 lights N and E and
    // darkens the rest.
    mask &= 0xffff;
    for (int i = 0; i < COUNT; ++i) {
        if (i == OUT) continue;
        const bool lit = (mask & pad_table[i].exit_bit) != 0;
        // Only buttons whose lit state actually changes are touched.
        if (buttons_[i].lit() != lit) buttons_[i].set_lit(lit);
    }
}

void tarv_direction_buttons::apply(bool enabled_now, int mask)
{
    // Re-enabling an enabled pad would drop the hover of the button under the pointer.
    if (enabled_now != enabled()) {
        if (enabled_now) enable_all();
        else disable_all();
    }
    set_exits(mask);
}

// Hint column

tarv_hint_buttons::tarv_hint_buttons(tarv_button_actions actions) : actions_(std::move(actions))
{
    shown = false;
    for (auto& b : buttons_) {
        wire(b, actions_);
        b.Show(false);
    }
}

void tarv_hint_buttons::show(bool shown_now)
{
    // Showing goes through layout, which decides each button's visibility from its state rather
    // than calling Show for all of them.
    if (shown_now) {
        layout();
        return;
    }
    for (auto& b : buttons_) b.Show(false);
}

void tarv_hint_buttons::layout()
{
    if (!shown) return;
    // a is the running top edge. Each run of visible buttons starts after a 16-pixel gap, and each
    // visible button takes 33 pixels. With buttons 1, 2 and 4 visible, they sit at y+16, y+49 and
    // y+98.
    int a = y;
    bool previous_visible = false;
    for (auto& b : buttons_) {
        const bool visible = b.state != tarv_image_button::DISABLED;
        if (b.IsShown() != visible) b.Show(visible);
        if (visible) {
            if (!previous_visible) a += 16;
            b.set_geometry(x, a, button_width, button_height);
            b.Refresh();
            a += 33;
        }
        previous_visible = visible;
    }
}

void tarv_hint_buttons::redraw_all()
{
    for (auto& b : buttons_) b.build_images();
}

void tarv_hint_buttons::setup_button(const char* tag_name, const char* data)
{
    const char* after = nullptr;
    // "b3" skips the 'b' and gives 3, and after points just past the digits.
    const int number = tag_number(tag_name, 1, &after);
    if (number < 1 || number > button_count) {
        TARV_LOG(2, "Warning in tarv_hint_buttons::setup_button(), requested button number %d is bogus.  Ignoring.\n",
                 number);
        return;
    }
    // A tag with a 't' right after its number, such as "b3t", is ignored.
    if (*after == 't') return;
    if (!data) data = "";
    const char* newline = std::strchr(data, '\n');
    const std::size_t label_length =
        std::min<std::size_t>(newline ? newline - data : std::strlen(data), payload_limit);
    const std::string label(data, label_length);
    tarv_command_button& b = buttons_[number - 1];
    // "Look\nlook" gives label "Look" and command "look", and lights the button. "Look" or
    // "Look\n" has no command, so the button is cleared and the label discarded.
    if (newline && newline[1]) {
        b.set_command(label.c_str(), newline + 1, true);
        b.set_lit(true);
    } else {
        b.set_command("", nullptr, false);
        b.set_lit(false);
    }
    // A changed button can change which buttons are visible, and so the stacking.
    if (shown) layout();
}

void tarv_hint_buttons::clear_all()
{
    for (auto& b : buttons_) b.set_command("", nullptr, false);
    if (shown) layout();
}

void tarv_hint_buttons::set_connect_quit()
{
    // Only the first and last buttons are set, and the others keep whatever they had.
    buttons_[0].set_command("Connect", "connect", true);
    buttons_[0].set_lit(true);
    buttons_[button_count - 1].set_command("Quit", "quit", true);
    buttons_[button_count - 1].set_lit(true);
    if (shown) layout();
}

void tarv_hint_buttons::flash_all()
{
    for (auto& b : buttons_) b.start_flash();
}

// Function-key button

tarv_fkey_button::tarv_fkey_button(int number, tarv_button_actions* actions)
    : tarv_image_button(number, "image button"), number_(number), actions_(actions)
{
    // Even with no text, this builds the "F" label and key command for the number and leaves the
    // key inactive.
    set_text(nullptr, false);
}

void tarv_fkey_button::set_text(const char* text, bool active)
{
    text_.assign(text ? text : "", text ? std::min<std::size_t>(std::strlen(text), button_text_limit) : 0);
    char buffer[32];
    // Key 3 sends "f03" and shows "F3".
    std::snprintf(buffer, sizeof buffer, "f%02d", number_);
    key_command_ = buffer;
    std::snprintf(buffer, sizeof buffer, "F%d", number_);
    number_label_ = buffer;
    active_ = active;
    wrap_label();
    build_images();
}

void tarv_fkey_button::set_active(bool active)
{
    active_ = active;
    build_images();
}

void tarv_fkey_button::update_content(bool)
{
    wrap_label();
    build_images();
}

void tarv_fkey_button::wrap_label()
{
    line1_.clear();
    line2_.clear();
    if (text_.empty()) return;
    const std::string& t = text_;
    const int fit_width = width() - 2;
    // n is how many characters of the label fit within the width less a 2-pixel margin.
    const std::size_t n = static_cast<std::size_t>(tarv_button_fit_count(panel_font, t.c_str(), fit_width));
    std::size_t first_word = 0;
    while (first_word < t.size() && !is_blank(t[first_word])) ++first_word;

    std::size_t second = std::string::npos;  // where the second line starts
    if (n < first_word) {
        line1_ = t.substr(0, n);
        if (first_word < t.size()) second = first_word;
    } else if (n >= t.size()) {
        line1_ = t;
    } else {
        std::size_t pos = n;
        while (pos > 0 && !is_blank(t[pos])) --pos;
        while (pos > 0 && is_blank(t[pos - 1])) --pos;
        line1_ = t.substr(0, pos);
        second = pos;
    }
    blanks_to_spaces(line1_);
    if (line1_.size() > static_cast<std::size_t>(payload_limit)) line1_.resize(payload_limit);

    if (second == std::string::npos) return;
    while (second < t.size() && is_blank(t[second])) ++second;
    const char* rest = t.c_str() + second;
    const int m = tarv_button_fit_count(panel_font, rest, fit_width);
    if (m <= 0) return;
    line2_.assign(rest, std::min(m, 98));
    blanks_to_spaces(line2_);
    // A cut-off fragment of up to two characters after the last space is dropped.
    if (m >= 2) {
        for (int p = m - 1; p >= m - 3 && p > 0; --p) {
            if (static_cast<std::size_t>(p) < line2_.size() && line2_[p] == ' ') {
                line2_.resize(p);
                break;
            }
        }
    }
}

void tarv_fkey_button::decorate(tarv_bitmap& work, const tarv_color& label_color) const
{
    // t is the top of the label text: row 1 without a small font, otherwise just below the "F"
    // number.
    int t = 1;
    if (small_font) {
        int w = 0, h = 0;
        small_font->GetTextExtent(number_label_.c_str(), &w, &h);
        work.DrawTextTransparent(*small_font, number_label_.c_str(), 2, 2, color_white);
        t = h + 1;
    }
    if (!active_ || !panel_font) return;
    int w1 = 0, h1 = 0;
    panel_font->GetTextExtent(line1_.c_str(), &w1, &h1);
    work.DrawTextTransparent(*panel_font, line1_.c_str(), 2, t, label_color);
    // The second line starts one pixel higher than a full line height below the first.
    work.DrawTextTransparent(*panel_font, line2_.c_str(), 2, t + h1 - 1, label_color);
}

void tarv_fkey_button::build_images()
{
    // One work bitmap is repainted with a full face before each image is taken. The pressed images
    // ignore active_, the normal and hover images depend on it, and the disabled image always uses
    // the disabled face.
    const tarv_button_theme& th = *current_button_theme;
    const int w = width(), h = height();
    tarv_bitmap work(w, h);

    tarv_draw_button_face(work, w, h, th[THEME_PRESSED_FACE], 2);
    work.DrawFrame(th[THEME_PRESSED_HOVER_FRAME], w, h);
    decorate(work, th[THEME_PRESSED_LABEL]);
    set_down_image(work);
    set_down_hover_image(work);

    if (active_) {
        tarv_draw_button_face(work, w, h, th[THEME_LIT_FACE], 1);
        decorate(work, th[THEME_LIT_LABEL]);
    } else {
        tarv_draw_button_face(work, w, h, th[THEME_DISABLED_FACE], 1);
        decorate(work, color_white);
    }
    set_up_image(work);

    if (active_) {
        tarv_draw_button_face(work, w, h, th[THEME_LIT_HOVER_FACE], 1);
        work.DrawFrame(th[THEME_LIT_HOVER_FRAME], w, h);
        decorate(work, th[THEME_LIT_HOVER_LABEL]);
    } else {
        tarv_draw_button_face(work, w, h, th[THEME_UNLIT_FACE], 1);
        work.DrawFrame(th[THEME_UNLIT_HOVER_FRAME], w, h);
        decorate(work, color_white);
    }
    set_up_hover_image(work);

    tarv_draw_button_face(work, w, h, th[THEME_DISABLED_FACE], 1);
    decorate(work, th[THEME_DISABLED_LABEL]);
    set_disabled_image(work);
}

void tarv_fkey_button::click()
{
    // Key commands go out only while the playing callback says so. key_command is preferred so
    // aliases can replace it, and send_command is the fallback without echo.
    if (actions_ && actions_->playing && actions_->playing()) {
        if (actions_->key_command)
            actions_->key_command(key_command_.c_str());
        else if (actions_->send_command)
            actions_->send_command(key_command_.c_str(), false);
    }
    // after_click runs on every click, even when nothing was sent.
    if (actions_ && actions_->after_click) actions_->after_click();
}

// Function-key row

tarv_fkey_manager::tarv_fkey_manager(tarv_button_actions actions)
    : actions_(std::move(actions)),
      keys_{{tarv_fkey_button(1, &actions_), tarv_fkey_button(2, &actions_), tarv_fkey_button(3, &actions_),
             tarv_fkey_button(4, &actions_), tarv_fkey_button(5, &actions_), tarv_fkey_button(6, &actions_),
             tarv_fkey_button(7, &actions_), tarv_fkey_button(8, &actions_)}}
{
    shown = false;
    for (auto& k : keys_) k.Show(false);
}

void tarv_fkey_manager::show(bool shown_now)
{
    for (auto& k : keys_) k.Show(shown_now);
}

void tarv_fkey_manager::layout()
{
    // Keys are squares of height - 5, spaced height - 2 apart, from x+3. Height 30 gives 25-pixel
    // keys at x+3, x+31 and so on, with the last ending at x+224. Too small a height falls back to
    // 1-pixel keys 4 apart.
    int a = height - 5;
    int step = height - 2;
    if (a <= 0) {
        a = 1;
        step = 4;
    }
    for (int i = 0; i < key_count; ++i) keys_[i].set_geometry(x + 3 + i * step, y + 3, a, a);
}

void tarv_fkey_manager::redraw_all()
{
    for (auto& k : keys_) k.build_images();
}

void tarv_fkey_manager::setup_button(const char* tag_name, const char* data)
{
    const char* after = nullptr;
    // "bf3" skips "bf" and gives 3.
    const int number = tag_number(tag_name, 2, &after);
    // Tags for keys 9 to 12 are dropped without a warning, and other bad numbers are logged.
    if (number >= 9 && number <= 12) return;
    if (number < 1 || number > key_count) {
        TARV_LOG(2,
                 "Warning in tarv_fkey_manager::setup_button(), requested button number %d is bogus.  Ignoring.\n",
                 number);
        return;
    }
    if (!data) data = "";
    while (*data == '\n') ++data;
    const char* newline = std::strchr(data, '\n');
    const std::size_t length = std::min<std::size_t>(newline ? newline - data : std::strlen(data), payload_limit);
    const std::string text(data, length);
    if (!text.empty()) keys_[number - 1].set_text(text.c_str(), true);
    else keys_[number - 1].clear_text();
}

// Activity changes on all eight keys, and their text is kept.
void tarv_fkey_manager::set_active(bool active)
{
    for (auto& k : keys_) k.set_active(active);
}
