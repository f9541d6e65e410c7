/*
 * Draws and drives self-drawn buttons. tarv_image_button holds five pictures indexed by image_slot
 * and shows the one that state and hover pick. on_mouse changes state and reports presses through
 * notify_click, which calls the virtual on_click and then the optional click-sound hook.
 * tarv_button draws all five pictures from current_button_theme with tarv_draw_button_face and its
 * label, so build_images must run again after the label, lit flag or size changes.
 * tarv_command_button overrides on_click to pass its stored command to send_command.
 */
#include "draw/image_button.h"

#include <algorithm>

#include "draw/font.h"
#include "draw/theme.h"

// Null until installed; notify_click calls it only when it is set, and only after the click
// handler.
void (*tarv_button_click_sound)() = nullptr;

namespace {

// Upper bound on what tarv_button_fit_count returns, even for longer text that fits.
constexpr int fit_limit = 254;

// Null gives an empty string. Otherwise copying stops at the first NUL or after button_text_limit
// characters, so longer text is cut and the scan never reads past either end.
std::string bounded_copy(const char* text)
{
    if (!text) return {};
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(button_text_limit) && text[n]) ++n;
    return std::string(text, n);
}

// A character with no glyph in the font adds no width.
int glyph_width(const tarv_font& font, unsigned char c)
{
    const tarv_bitmap* g = font.glyph(c);
    return g ? g->GetWidth() : 0;
}

}  // namespace

// Example with every glyph 6 pixels wide and max_width 14: one character gives width 6, two give
// 12, and three give 18 > 14, so it returns 2. The end-of-text test comes after the width test, so
// a text that fits returns its full length. If the first glyph alone is too wide, std::max still
// returns 1.
int tarv_button_fit_count(const tarv_font* font, const char* text, int max_width)
{
    if (!font || !text || !*text) return 0;
    // Text widths are sums of glyph widths, so a running sum measures each prefix.
    long long width = 0;
    for (int i = 1; i <= fit_limit; ++i) {
        width += glyph_width(*font, static_cast<unsigned char>(text[i - 1]));
        if (width > max_width) return std::max(1, i - 1);
        if (!text[i]) return i;
    }
    return fit_limit;
}

void tarv_draw_button_face(tarv_bitmap& surface, int width, int height, const tarv_color& face, int mode)
{
    surface.Clear(face);
    if (mode != 1 && mode != 2) return;
    // For a channel of 100 the light shade is (300 + 96) / 2 = 198, capped at 255, and the dark
    // shade is 100 / 2 = 50.
    auto light_of = [](int c) { return std::min(255, (3 * c + 96) / 2); };
    const tarv_color light{light_of(face.red), light_of(face.green), light_of(face.blue)};
    const tarv_color dark{face.red / 2, face.green / 2, face.blue / 2};
    // Raised (mode 1) puts the light shade on the top and left edges and the dark shade on the
    // bottom and right; sunken (mode 2) swaps them.
    const tarv_color& first = mode == 1 ? light : dark;
    const tarv_color& second = mode == 1 ? dark : light;
    const int w = width, h = height;
    // Each edge gets two lines, an outer one and an inner one, giving a two-pixel bevel.
    surface.DrawLine(0, 1, 0, h - 1, first);
    surface.DrawLine(1, 1, 1, h - 2, first);
    surface.DrawLine(1, 0, w - 1, 0, first);
    surface.DrawLine(1, 1, w - 2, 1, first);
    surface.DrawLine(w - 1, 1, w - 1, h - 1, second);
    surface.DrawLine(w - 2, 2, w - 2, h - 2, second);
    surface.DrawLine(1, h - 1, w - 1, h - 1, second);
    surface.DrawLine(2, h - 2, w - 2, h - 2, second);
}

// tarv_image_button

tarv_image_button::tarv_image_button(int id, std::string name)
    : tarv_embedded_window(0, 0, 20, 20, std::move(name)), id(id)
{
}

// A hover picture is used only after its setter has run, since that setter sets has_up_hover or
// has_down_hover; until then a hovered button shows the plain picture.
tarv_image_button::image_slot tarv_image_button::current_slot() const
{
    if (state == UP) return hover && has_up_hover ? IMAGE_UP_HOVER : IMAGE_UP;
    if (state == DOWN) return hover && has_down_hover ? IMAGE_DOWN_HOVER : IMAGE_DOWN;
    return IMAGE_DISABLED;
}

void tarv_image_button::render(tarv_bitmap& surface)
{
    const tarv_bitmap& picture = images_[current_slot()];
    // A picture smaller than the button must not leave stale pixels around it.
    if (picture.GetWidth() < surface.GetWidth() || picture.GetHeight() < surface.GetHeight())
        surface.Clear(color_black);
    surface.DrawBitmap(picture, 0, 0);
    // The flash frame is drawn over the picture, and animation_callback advances it through
    // flash_step.
    if (flash_active()) surface.DrawFrame(flash_color(), width(), height());
}

// Sends nothing when the button is disabled or hidden. A push button clicks on the down event and
// returns to UP on the up event; a toggle button flips once on the down event, because the up
// event is not a press for it.
bool tarv_image_button::accessible_press()
{
    if (state == DISABLED || !IsShown()) return false;
    tarv_mouse_event event;
    event.x = width() / 2;
    event.y = height() / 2;
    event.type = tarv_mouse_event::LEFT_DOWN;
    event.left_down = true;
    on_mouse(event);
    event.type = tarv_mouse_event::LEFT_UP;
    event.left_down = false;
    on_mouse(event);
    return true;
}

// A disabled button ignores every event, LEAVE included. LEAVE clears hover and returns a push
// button to UP; any other event marks the pointer as over the button. Push buttons go DOWN and
// click on a left press, then go back UP on release. Toggle buttons flip and click on a left,
// right or middle press and ignore releases. Refresh runs only when state or hover changed.
void tarv_image_button::on_mouse(const tarv_mouse_event& event)
{
    if (state == DISABLED) return;
    const int old_state = state;
    const bool old_hover = hover;
    if (event.type == tarv_mouse_event::LEAVE) {
        hover = false;
        // A toggle button keeps its state when the pointer leaves; LEAVE then falls through to the
        // press test, which it does not pass.
        if (!toggle) {
            state = UP;
            if (state != old_state || hover != old_hover) Refresh();
            return;
        }
    } else {
        hover = true;
        if (!toggle) {
            // A double click is a second press: each press sends one click.
            if (event.type == tarv_mouse_event::LEFT_DOWN || event.type == tarv_mouse_event::LEFT_DCLICK) {
                state = DOWN;
                notify_click();
            } else if (event.type == tarv_mouse_event::LEFT_UP) {
                // The click may have disabled the button meanwhile.
                if (state != DISABLED) state = UP;
            }
            if (state != old_state || hover != old_hover) Refresh();
            return;
        }
    }
    const bool pressed = event.type == tarv_mouse_event::LEFT_DOWN || event.type == tarv_mouse_event::LEFT_DCLICK ||
                         event.type == tarv_mouse_event::RIGHT_DOWN || event.type == tarv_mouse_event::MIDDLE_DOWN;
    if (pressed) {
        state = state == UP ? DOWN : UP;
        notify_click();
    }
    if (state != old_state || hover != old_hover) Refresh();
}

void tarv_image_button::notify_click()
{
    on_click();
    if (tarv_button_click_sound) tarv_button_click_sound();
}

void tarv_image_button::on_click()
{
    if (clicked) clicked(id);
}

void tarv_image_button::set_up_image(const tarv_bitmap& image)
{
    images_[IMAGE_UP] = image;
    Refresh();
}

void tarv_image_button::set_up_hover_image(const tarv_bitmap& image)
{
    images_[IMAGE_UP_HOVER] = image;
    has_up_hover = true;
    Refresh();
}

void tarv_image_button::set_down_image(const tarv_bitmap& image)
{
    images_[IMAGE_DOWN] = image;
    Refresh();
}

void tarv_image_button::set_down_hover_image(const tarv_bitmap& image)
{
    images_[IMAGE_DOWN_HOVER] = image;
    has_down_hover = true;
    Refresh();
}

void tarv_image_button::set_disabled_image(const tarv_bitmap& image)
{
    images_[IMAGE_DISABLED] = image;
    Refresh();
}

void tarv_image_button::set_state(int new_state)
{
    // Out-of-range values are clamped, so -1 becomes UP and 5 becomes DISABLED; hover is left as
    // it is.
    state = std::clamp(new_state, static_cast<int>(UP), static_cast<int>(DISABLED));
    Refresh();
}

void tarv_image_button::Show(bool shown)
{
    // Clearing hover first makes a button that is shown again start with its non-hover picture.
    hover = false;
    tarv_embedded_window::Show(shown);
}

// tarv_button

tarv_button::tarv_button(int id, std::string name) : tarv_image_button(id, std::move(name)) {}

void tarv_button::update_content(bool rebuild)
{
    if (rebuild) build_images();
}

void tarv_button::set_label(const char* text)
{
    // The pictures carry the label, so they are redrawn at once.
    label_ = bounded_copy(text);
    build_images();
}

void tarv_button::set_lit(bool new_lit)
{
    lit_ = new_lit;
    build_images();
}

// Enabling always sets UP, so a toggle button that was DOWN comes back UP; hover is cleared either
// way.
void tarv_button::set_enabled(bool enabled)
{
    hover = false;
    state = enabled ? UP : DISABLED;
    Refresh();
}

// Draws nothing without a font or a label. A text wider or taller than the button starts at 0
// instead of being centred. Example: a width of 60 and a text width of 30 give x = 30 - 15 = 15.
void tarv_button::draw_label(tarv_bitmap& work, const tarv_color& color) const
{
    if (!panel_font || label_.empty()) return;
    const int w = width(), h = height();
    const int n = tarv_button_fit_count(panel_font, label_.c_str(), w - 2);
    const std::string shown = label_.substr(0, static_cast<std::size_t>(n));
    int text_w = 0, text_h = 0;
    panel_font->GetTextExtent(shown.c_str(), &text_w, &text_h);
    const int x = text_w / 2 > w / 2 ? 0 : w / 2 - text_w / 2;
    const int y = text_h / 2 > h / 2 ? 0 : h / 2 - text_h / 2;
    work.DrawTextTransparent(*panel_font, shown.c_str(), x, y, color);
}

void tarv_button::build_images()
{
    // Needs current_button_theme to be set. Each call of picture redraws the whole work bitmap,
    // and each result goes to its setter before the next picture is drawn into it; a frame of -1
    // means no frame.
    const tarv_button_theme& t = *current_button_theme;
    const int w = width(), h = height();
    tarv_bitmap work(w, h);
    auto picture = [&](int face, int mode, int frame, int label) {
        tarv_draw_button_face(work, w, h, t[face], mode);
        if (frame >= 0) work.DrawFrame(t[frame], w, h);
        draw_label(work, t[label]);
    };
    // Down pictures are sunken and use the ON colours for toggle buttons and the PRESSED colours
    // for the others.
    if (toggle) picture(THEME_ON_FACE, 2, -1, THEME_ON_LABEL);
    else picture(THEME_PRESSED_FACE, 2, -1, THEME_PRESSED_LABEL);
    set_down_image(work);
    if (toggle) picture(THEME_ON_HOVER_FACE, 2, THEME_ON_HOVER_FRAME, THEME_ON_HOVER_LABEL);
    else picture(THEME_PRESSED_FACE, 2, THEME_PRESSED_HOVER_FRAME, THEME_PRESSED_LABEL);
    set_down_hover_image(work);
    // Up pictures are raised and take the LIT or UNLIT colours according to lit_.
    if (lit_) picture(THEME_LIT_FACE, 1, -1, THEME_LIT_LABEL);
    else picture(THEME_UNLIT_FACE, 1, -1, THEME_UNLIT_LABEL);
    set_up_image(work);
    if (lit_) picture(THEME_LIT_HOVER_FACE, 1, THEME_LIT_HOVER_FRAME, THEME_LIT_HOVER_LABEL);
    else picture(THEME_UNLIT_HOVER_FACE, 1, THEME_UNLIT_HOVER_FRAME, THEME_UNLIT_HOVER_LABEL);
    set_up_hover_image(work);
    picture(THEME_DISABLED_FACE, 1, -1, THEME_DISABLED_LABEL);
    set_disabled_image(work);
}

// tarv_command_button

tarv_command_button::tarv_command_button() : tarv_button(-1)
{
    // Starts disabled, with id -1, until set_command enables it.
    set_enabled(false);
}

void tarv_command_button::set_command(const char* label, const char* command, bool enabled)
{
    set_label(label);
    command_ = bounded_copy(command);
    set_enabled(enabled);
}

void tarv_command_button::click()
{
    // after_click runs even when the button is disabled or no send_command is set.
    if (state != DISABLED && send_command) send_command(command_);
    if (after_click) after_click();
}
