/*
 * Builds and tracks the popup windows the server defines. create_window parses a five-line
 * payload, makes a tarv_popup_window and hands it to a new tarv_popup_button that owns it. The
 * button goes on the front of one of two lists the manager owns: the visible row or the menu-only
 * list. A click goes through toggle_state, which brackets toggle_state_now with begin_toggle and
 * end_toggle; a button destroyed by a command sent meanwhile is only hidden and parked on the
 * closed list until a later purge_closed deletes it. A window keeps its own position, size and
 * visibility until a toolkit frame is attached, and from then on the frame answers instead.
 */
#include "panels/popup_manager.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "config/config.h"
#include "draw/font.h"
#include "panels/panel_hosting.h"
#include "support/debug_log.h"
#include "support/util.h"

namespace {

// Longer lines are cut to this length on reading, but the rest is still skipped, so the next field
// starts after its line feed.
constexpr std::size_t line_limit = 5999;
// A window wider or taller than this many characters would not fit any
// screen; the server's numbers are held to it.
constexpr int max_characters = 1000;

// A popup name from the server as the whole program uses it: the button's
// label, the menu item, the lookups for "divert" and "append", the geometry
// entry and what is sent back. Control bytes become blanks (a character file
// holding one is refused, and a tab in a menu label binds a shortcut);
// the name is cut where a button label is.
std::string popup_name(const char* text)
{
    std::string name = text ? text : "";
    if (name.size() > static_cast<std::size_t>(button_text_limit)) name.resize(button_text_limit);
    for (char& c : name) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 32 || (b >= 127 && b < 160)) c = ' ';
    }
    return name;
}

// The next line of a payload: true when a line feed ended it.
bool take_line(const char*& p, std::string& out)
{
    // Without a line feed the rest of the text is the line and p is left on the terminator, so
    // every later call yields an empty line and false: for "a\nb" the first call gives "a" and
    // true, the second "b" and false.
    const char* newline = std::strchr(p, '\n');
    const std::size_t length = newline ? static_cast<std::size_t>(newline - p) : std::strlen(p);
    out.assign(p, std::min(length, line_limit));
    p = newline ? newline + 1 : p + length;
    return newline != nullptr;
}

// A decimal word; anything that is not a number gives 0.
int size_word(const char* word)
{
    if (!word) return 0;
    int value = 0;
    if (!parse_leading_int(word, &value)) return 0;
    // A width of 5000 becomes 1000 and a negative one 0.
    return std::clamp(value, 0, max_characters);
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

// ---- the window's core ----

tarv_popup_window::tarv_popup_window(const std::string& title, const tarv_font* font)
    : display(font, 0, 0, 100, 100, "popup window " + title + " display"), title_(title)
{
    display.Show(true);
}

tarv_popup_window::~tarv_popup_window()
{
    // The button holds this window in a unique_ptr; unlink_window makes it let go without
    // deleting, since this object is already being destroyed.
    if (button) button->unlink_window(this);
    if (frame_) {
        // frame_ is cleared before the frame hears of it, so a call the frame makes back into this
        // window meanwhile finds no frame to reach.
        tarv_popup_frame* frame = frame_;
        frame_ = nullptr;
        frame->frame_core_destroyed();
    }
}

void tarv_popup_window::attach_frame(tarv_popup_frame* frame)
{
    // Position, size and visibility set before the frame existed are pushed to it; a null frame
    // only detaches.
    frame_ = frame;
    if (!frame_) return;
    frame_->frame_move(x_, y_);
    frame_->frame_set_client_size(client_width_, client_height_);
    frame_->frame_show(shown_);
}

void tarv_popup_window::show(bool shown)
{
    // One counter serves every popup window, and hiding leaves a window's order as it was.
    static std::uint64_t shows = 0;
    if (shown) shown_order_ = ++shows;
    shown_ = shown;
    if (frame_) frame_->frame_show(shown);
}

bool tarv_popup_window::is_shown() const
{
    return frame_ ? frame_->frame_shown() : shown_;
}

void tarv_popup_window::move(int x, int y)
{
    x_ = x;
    y_ = y;
    if (frame_) frame_->frame_move(x, y);
}

void tarv_popup_window::position(int* x, int* y) const
{
    if (frame_) {
        frame_->frame_position(x, y);
        return;
    }
    *x = x_;
    *y = y_;
}

void tarv_popup_window::set_client_size(int width, int height)
{
    // Sizes below 1 become 1. Without a frame the display is fitted here directly; with one, the
    // frame takes the size instead.
    client_width_ = std::max(width, 1);
    client_height_ = std::max(height, 1);
    if (frame_)
        frame_->frame_set_client_size(client_width_, client_height_);
    else
        on_client_resized(client_width_, client_height_);
}

void tarv_popup_window::client_size(int* width, int* height) const
{
    if (frame_) {
        frame_->frame_client_size(width, height);
        return;
    }
    *width = client_width_;
    *height = client_height_;
}

void tarv_popup_window::on_client_resized(int width, int height)
{
    display.set_geometry(0, 0, std::max(width, 1), std::max(height, min_display_height));
}

void tarv_popup_window::close_handler()
{
    // With a button, the close box runs a normal toggle, so the menu check, the button state and
    // the server all follow; closing an already hidden window does nothing.
    if (button) {
        if (is_shown()) button->toggle_state();
        return;
    }
    TARV_LOG(2, "Error in tarv_popup_window::close_handler(), no controller?\n");
    show(false);
}

// ---- the button ----

tarv_popup_button::tarv_popup_button(tarv_popup_manager* manager, std::unique_ptr<tarv_popup_window> window)
    : tarv_button(-1, "image button"), manager_(manager), window_(std::move(window))
{
    toggle = true;
    state = UP;
    if (window_) window_->button = this;
}

tarv_popup_button::~tarv_popup_button()
{
    // The window goes with its button; it has nothing to tell it any more.
    if (window_) window_->button = nullptr;
    window_.reset();
}

void tarv_popup_button::unlink_window(tarv_popup_window* target)
{
    if (!target || target != window_.get()) {
        TARV_LOG(2, "Error in tarv_popup_button::unlink_window(), bad target?\n");
        return;
    }
    // The window is already in its destructor, so release is used rather than reset; deleting it
    // here would delete it twice.
    window_.release();
}

void tarv_popup_button::toggle_state()
{
    // While the count is raised, destroy_list only parks buttons, so this button survives commands
    // that close every popup; a later purge_closed deletes the parked ones.
    manager_->begin_toggle();
    toggle_state_now();
    manager_->end_toggle();
}

void tarv_popup_button::toggle_state_now()
{
    if (!window_) {
        TARV_LOG(2, "Error in tarv_popup_button::toggle_state(), no target?\n");
        return;
    }
    tarv_popup_host& host = manager_->host();
    // The label names the window everywhere; keep a copy, the commands
    // below may run anything.
    const std::string name = label();
    if (window_->is_shown()) {
        host.check_popup_menu_item(name.c_str(), false);
        set_state(UP);
        host.process_command(("tslwindow close " + name).c_str(), false);
        // A command may have closed every popup: a parked button has closed set, and window_ is
        // null once its window was destroyed.
        if (closed || !window_) return;
        // The check and button state are set again because the command may have changed them.
        host.check_popup_menu_item(name.c_str(), false);
        set_state(UP);
        window_->show(false);
    } else {
        host.check_popup_menu_item(name.c_str(), true);
        set_state(DOWN);
        host.process_command(("tslwindow open " + name).c_str(), false);
        if (closed || !window_) return;
        // Sent even when empty: the server hears an empty line.
        const std::string command = window_->popup_command;
        host.process_command(command.c_str(), false);
        if (closed || !window_) return;
        window_->show(true);
        int x = 0, y = 0, cw = 0, ch = 0;
        window_->position(&x, &y);
        window_->client_size(&cw, &ch);
        TARV_LOG(2, "tarv_popup_button::toggle_state(), position %d, %d.\n", x, y);
        int screen_width = 0, screen_height = 0;
        host.screen_size(&screen_width, &screen_height);
        // A window moves to default_position when half or more of its width would lie off either
        // side: with cw 400 on a 1920-wide screen, x must be -199 to 1719. Its top must be on
        // screen and more than 20 pixels above the bottom.
        if (x <= -(cw / 2) || x >= -(cw / 2) + screen_width) {
            TARV_LOG(2, "Warning in tarv_popup_button::toggle_state(), X value %d too near display edge %d, resetting.\n",
                     x, screen_width);
            x = tarv_popup_manager::default_position;
        }
        if (y < 0 || y >= screen_height - 20) {
            TARV_LOG(2, "Warning in tarv_popup_button::toggle_state(), Y value %d too near display edge %d, resetting.\n",
                     y, screen_height);
            y = tarv_popup_manager::default_position;
        }
        window_->move(x, y);
    }
    host.focus_command_line();
}

// ---- the manager ----

tarv_popup_manager::tarv_popup_manager(tarv_popup_host& host) : host_(host) {}

tarv_popup_manager::~tarv_popup_manager()
{
    // With the count at zero, destroy_list deletes at once instead of parking, since no later
    // purge will come.
    toggling_ = 0;
    destroy_list(buttons_);
    destroy_list(menu_only_);
    purge_closed();
}

void tarv_popup_manager::destroy_list(tarv_popup_button*& head)
{
    while (head) {
        tarv_popup_button* b = head;
        // The head moves on before b->next is reused for the closed list or b is deleted.
        head = b->next;
        if (toggling_ > 0) {
            b->closed = true;
            b->Show(false);
            if (b->window()) b->window()->show(false);
            b->next = closed_;
            closed_ = b;
        } else {
            delete b;
        }
    }
}

void tarv_popup_manager::purge_closed()
{
    if (toggling_ > 0) return;
    while (closed_) {
        tarv_popup_button* b = closed_;
        closed_ = b->next;
        delete b;
    }
}

tarv_popup_button* tarv_popup_manager::find_button(const char* name)
{
    if (!name) return nullptr;
    // The name is normalised as create_window normalises it, so the name as the server sent it
    // still finds its button.
    const std::string wanted = popup_name(name);
    for (tarv_popup_button* list : {buttons_, menu_only_})
        for (tarv_popup_button* b = list; b; b = b->next)
            if (b->window() && b->label() == wanted) return b;
    return nullptr;
}

tarv_ansi_display* tarv_popup_manager::find_popup_window(const char* name)
{
    tarv_popup_button* b = find_button(name);
    return b ? &b->window()->display : nullptr;
}

void tarv_popup_manager::size_in_characters(tarv_popup_window& window, int columns, int rows)
{
    int widest = 1;
    // Columns use the widest printable ASCII glyph, and half a line is added to the height:
    // 8-pixel glyphs, 16-pixel lines, 80 columns and 24 rows give 640 by 392.
    for (int c = 32; c <= 126; ++c) widest = std::max(widest, window.display.text.char_width(static_cast<unsigned char>(c)));
    const int line_height = std::max(window.display.text.line_height(), 1);
    window.set_client_size(std::max(columns, 1) * widest, std::max(rows, 1) * line_height + line_height / 2);
}

void tarv_popup_manager::create_window(const char* data)
{
    purge_closed();
    if (!data) data = "";
    const char* p = data;
    std::string name, title, size, command, options;
    static const char* const missing[] = {
        "Error in tarv_popup_manager::create_window(), no name.\n",
        "Error in tarv_popup_manager::create_window(), no title.\n",
        "Error in tarv_popup_manager::create_window(), no size.\n",
        "Error in tarv_popup_manager::create_window(), no command.\n",
    };
    std::string* lines[] = {&name, &title, &size, &command};
    // The name, title, size and command lines must each end in a line feed, or the payload is
    // dropped; the options line may end the text.
    for (int i = 0; i < 4; ++i) {
        if (!take_line(p, *lines[i])) {
            TARV_LOG(2, "%s", missing[i]);
            return;
        }
    }
    take_line(p, options);
    // Only an empty name is refused; a name made of control bytes passes, because they become
    // blanks.
    if (name.empty()) {
        TARV_LOG(2, "Error in tarv_popup_manager::create_window(), empty name.\n");
        return;
    }
    name = popup_name(name.c_str());

    // A name already in use is ignored, and the existing popup is left as it was.
    if (find_popup_window(name.c_str())) return;
    // Parked buttons don't count, because popup_count walks only the two live lists.
    if (popup_count() >= max_popups) {
        TARV_LOG(2, "Warning in tarv_popup_manager::create_window(), too many popup windows for '%s'.\n",
                 name.c_str());
        return;
    }

    const char* first = size.c_str();
    while (is_blank(*first)) ++first;
    // w comes from the first word and h from what next_arg gives after it. A blank size line gives
    // 0 by 0, which size_in_characters raises to one column by one row.
    const int w = *first ? size_word(first) : 0;
    const int h = *first ? size_word(next_arg(first)) : 0;

    auto window = std::make_unique<tarv_popup_window>(title, text_font);
    tarv_popup_window& popup = *window;
    tarv_popup_geometry entry = TConfig::instance().get_popup_geometry(name);
    // The requested size is kept with the geometry so that reset_popup_positions can size the
    // window from it later.
    entry.requested_width = w;
    entry.requested_height = h;
    if (entry.width > 0)
        popup.set_client_size(entry.width, std::max(entry.height, 1));
    else
        size_in_characters(popup, w, h);
    popup.popup_command = command.substr(0, tarv_popup_window::command_limit);
    popup.display.set_popup_mode();
    popup.display.set_line_feed(line_feed_, tarv_line_place::popup, name);
    popup.move(entry.x, entry.y);
    TConfig::instance().set_popup_geometry(entry);

    bool menu_only = false;
    for (const char* word = options.c_str(); word && *word; word = next_arg(word)) {
        while (is_blank(*word)) ++word;
        if (!*word) break;
        if (word_equals(word, "noscroll"))
            popup.display.set_scrollbar_shown(false);
        else if (word_equals(word, "nowrap"))
            popup.display.set_wrap(0);
        else if (word_equals(word, "menuonly"))
            menu_only = true;
    }

    // From here the button owns the window; popup stays valid as long as the button does.
    auto* button = new tarv_popup_button(this, std::move(window));
    button->set_label(name.c_str());
    // Without hosting, no frame is made and the window keeps its own geometry and visibility.
    if (hosting_) {
        popup.attach_frame(hosting_->host_popup_window(popup, title));
        hosting_->host_panel(*button, nullptr);
    }
    host_.add_popup_menu_item(name.c_str());
    if (menu_only) {
        button->next = menu_only_;
        menu_only_ = button;
        button->Show(false);
    } else {
        button->next = buttons_;
        buttons_ = button;
        button->Show(shown);
        layout();
    }
}

int tarv_popup_manager::popup_count() const
{
    int n = 0;
    for (tarv_popup_button* list : {buttons_, menu_only_})
        for (tarv_popup_button* b = list; b; b = b->next) ++n;
    return n;
}

void tarv_popup_manager::layout()
{
    // Buttons are squares of side height - 7 (at least 1), with 4-pixel gaps and the newest
    // leftmost: height 27 gives 20-pixel buttons at x + 4, x + 28 and x + 52.
    const int d = height < 8 ? 1 : height - 7;
    int k = 0;
    for (tarv_popup_button* b = buttons_; b; b = b->next, ++k) b->set_geometry(x + 4 + k * (d + 4), y + 4, d, d);
}

void tarv_popup_manager::show(bool shown_now)
{
    for (tarv_popup_button* b = buttons_; b; b = b->next) b->Show(shown_now);
}

void tarv_popup_manager::redraw_all()
{
    for (tarv_popup_button* list : {buttons_, menu_only_})
        for (tarv_popup_button* b = list; b; b = b->next) b->build_images();
}

void tarv_popup_manager::toggle_popup_number(int n)
{
    if (n < 1) return;
    // Numbering runs newest first through the row, then on through the menu-only buttons; an n
    // beyond the count does nothing.
    int k = 1;
    for (tarv_popup_button* list : {buttons_, menu_only_})
        for (tarv_popup_button* b = list; b; b = b->next, ++k)
            if (k == n) {
                b->toggle_state();
                return;
            }
}

void tarv_popup_manager::save_popup_geometry()
{
    TConfig& config = TConfig::instance();
    for (tarv_popup_button* list : {buttons_, menu_only_})
        for (tarv_popup_button* b = list; b; b = b->next) {
            tarv_popup_window* w = b->window();
            if (!w) continue;
            // The entry is read first so that its requested size survives.
            tarv_popup_geometry entry = config.get_popup_geometry(b->label());
            w->position(&entry.x, &entry.y);
            w->client_size(&entry.width, &entry.height);
            config.set_popup_geometry(entry);
        }
}

void tarv_popup_manager::close_all_popups()
{
    // Geometry is saved while the windows still exist; during a toggle the buttons are only
    // parked.
    save_popup_geometry();
    purge_closed();
    destroy_list(buttons_);
    destroy_list(menu_only_);
    host_.reset_popup_menu();
}

void tarv_popup_manager::reset_popup_positions()
{
    TConfig& config = TConfig::instance();
    for (tarv_popup_button* list : {buttons_, menu_only_})
        for (tarv_popup_button* b = list; b; b = b->next) {
            tarv_popup_window* w = b->window();
            if (!w) return;
            tarv_popup_geometry entry = config.get_popup_geometry(b->label());
            w->move(default_position, default_position);
            size_in_characters(*w, entry.requested_width, entry.requested_height);
            // The saved position and size are zeroed so that the next create_window for this name
            // sizes in characters too.
            entry.x = entry.y = entry.width = entry.height = 0;
            config.set_popup_geometry(entry);
        }
}

void tarv_popup_manager::change_font(const tarv_font* font)
{
    for (tarv_popup_button* list : {buttons_, menu_only_})
        for (tarv_popup_button* b = list; b; b = b->next)
            if (b->window()) b->window()->display.set_display_font(font);
}

void tarv_popup_manager::flash_buttons()
{
    for (tarv_popup_button* b = buttons_; b; b = b->next) b->start_flash();
}
