// What the main window's core asks of the toolkit window (mw_frame_wx), and
// the exit questions it shows.
#pragma once

#include <string>

#include "app/layout.h"
#include "draw/font.h"

class tarv_alias_book;
class tarv_embedded_window;
class tarv_rule_book;
struct tarv_window_geometry;

// The questions asked before leaving a character stranded in the game.
enum class tarv_exit_dialog { newbie_quit, save_quit, pgm_exit, newbie_disconnect, disconnect };
// The dialogs' buttons by their role: OK is the affirmative one, No the
// negative one (where there is one).
enum class tarv_dialog_button { ok, no, cancel };

// What the core asks of the toolkit window; the defaults serve tests.
class tarv_mw_view {
public:
    virtual ~tarv_mw_view() = default;
    virtual void focus_input() = 0;
    virtual void destroy_window() = 0;
    virtual void force_exit(int status) = 0;
    virtual void set_title(const char* title) = 0;
    virtual void ring_bell() = 0;
    // Client area; 0 x 0 while minimised.
    virtual void client_size(int* width, int* height) const { *width = 984; *height = 728; }
    virtual void repaint() {}
    virtual void set_menu_check(int menu_id, bool checked) { (void)menu_id; (void)checked; }
    virtual void enable_menu_item(int menu_id, bool enabled) { (void)menu_id; (void)enabled; }
    // The toolkit's font dialog started with initial; false when cancelled.
    // native is the chosen font's description as the configuration stores it.
    virtual bool choose_font(const tarv_font_desc& initial, tarv_font_desc* chosen, std::string* native)
    {
        (void)initial;
        (void)chosen;
        (void)native;
        return false;
    }
    virtual bool parse_native_font(const std::string& description, tarv_font_desc* out)
    {
        (void)description;
        (void)out;
        return false;
    }
    // The fonts changed: the toolkit side passes them to its native controls.
    virtual void fonts_changed() {}
    // Something may need the tick soon (a command was entered): back to
    // the normal pace at once.
    virtual void wake_tick() {}
    // Calls tarv_mw::on_socket_readable whenever the descriptor has data;
    // -1 stops watching. False when the toolkit cannot watch descriptors.
    virtual bool watch_socket(int descriptor)
    {
        (void)descriptor;
        return false;
    }
    // Drops the cached background so the next paint generates it anew.
    virtual void rebuild_background() {}
    // The "Save Logfile" file dialog; false when cancelled. filter 0 is
    // "Save as HTML", 1 "Save as Plain Text".
    virtual bool choose_logfile(std::string* path, int* filter)
    {
        (void)path;
        (void)filter;
        return false;
    }
    // Shows one of the exit dialogs centred and modal; the button pressed
    // comes back through tarv_mw::exit_dialog_choice.
    virtual void show_exit_dialog(tarv_exit_dialog dialog) { (void)dialog; }
    // Makes the panel's window a child of the main window or of the main
    // display's text area (the embedded layout).
    virtual void place_panel_window(tarv_embedded_window& panel, tarv_layout_parent parent)
    {
        (void)panel;
        (void)parent;
    }
    // The Popups menu: back to its one disabled "Not Connected" item, or a
    // popup's check item inserted at the top.
    virtual void popup_menu_reset() {}
    virtual void popup_menu_insert(int menu_id, const char* label) { (void)menu_id; (void)label; }
    // Usable area of the display that holds the main window.
    virtual void screen_size(int* width, int* height) const { *width = 1280; *height = 1024; }
    // Where the main window is (its normal rectangle while maximised);
    // false when that is not known.
    virtual bool window_geometry(tarv_window_geometry* geometry) const
    {
        (void)geometry;
        return false;
    }
    // The automap panel's window moves to parent; the undocked map window
    // is shown or hidden and takes the panel's size.
    virtual void place_automap_window(tarv_layout_parent parent) { (void)parent; }
    virtual void show_automap_frame(bool shown) { (void)shown; }
    virtual void size_automap_frame(int width, int height)
    {
        (void)width;
        (void)height;
    }
    // Preferences / Rules...: the list of the character's rules and its
    // editor; changes take effect as they are made.
    virtual void show_rules_dialog(tarv_rule_book& book) { (void)book; }
    // Preferences / Aliases...: the character's aliases, their editor and
    // the command separator; changes take effect as they are made.
    virtual void show_aliases_dialog(tarv_alias_book& book) { (void)book; }
    // The desktop's screen reader says this now (Latin-1 text).
    virtual void announce_to_screen_reader(const std::string& text) { (void)text; }
};
