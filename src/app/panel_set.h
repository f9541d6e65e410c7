// The main window's panels and their layout: the main display with its find
// field, the status panels, the button groups, the group display, the
// popups, the channel tabs and the automap. The set makes them and places
// them where a computed layout says; the main window wires them to the game
// session, the menus and the toolkit. Readers reach a panel through its
// accessor; no one holds the set's pointers.
#pragma once

#include <memory>

#include "app/layout.h"
#include "panels/buttons.h"

class tarv_automap_display;
class tarv_channel_window;
class tarv_find_bar;
class tarv_group_display;
class tarv_input_window;
class tarv_main_window;
class tarv_popup_host;
class tarv_popup_manager;
class tarv_status_bar;
class tarv_status_display;
struct tarv_status_values;

class tarv_panel_set {
public:
    // actions: what every button group's clicks do; values: the play
    // numbers the status panels show.
    tarv_panel_set(const tarv_button_actions& actions, tarv_popup_host& popup_host, tarv_status_values& values);
    ~tarv_panel_set();
    tarv_panel_set(const tarv_panel_set&) = delete;
    tarv_panel_set& operator=(const tarv_panel_set&) = delete;

    tarv_main_window& main_display() const { return *main_display_; }
    tarv_find_bar& find_bar() const { return *find_bar_; }
    tarv_status_display& status_display() const { return *status_display_; }
    tarv_status_bar& status_bar() const { return *status_bar_; }
    tarv_direction_buttons& direction_buttons() const { return *direction_buttons_; }
    tarv_hint_buttons& hint_buttons() const { return *hint_buttons_; }
    tarv_fkey_manager& fkey_manager() const { return *fkey_manager_; }
    tarv_group_display& group_display() const { return *group_display_; }
    tarv_popup_manager& popup_manager() const { return *popup_manager_; }
    tarv_channel_window& channel_window() const { return *channel_window_; }
    tarv_automap_display& automap_display() const { return *automap_display_; }

    // What the layout needs to know of the panels themselves.
    void fill_layout_input(tarv_layout_input& in) const;
    // Every panel to its place; input is the command line's panel (nullptr
    // without a display). playing decides the overlays over the text.
    void apply(const tarv_layout& layout, tarv_input_window* input, bool playing);
    // The overlays over the main display's text (the automap and the group
    // display in the embedded layout) for the play state and the settings.
    void update_overlays(bool playing);
    // Every button group draws its pictures again (a new theme or font).
    void redraw_button_groups();

private:
    std::unique_ptr<tarv_main_window> main_display_;
    std::unique_ptr<tarv_find_bar> find_bar_;
    std::unique_ptr<tarv_status_display> status_display_;
    std::unique_ptr<tarv_status_bar> status_bar_;
    std::unique_ptr<tarv_direction_buttons> direction_buttons_;
    std::unique_ptr<tarv_hint_buttons> hint_buttons_;
    std::unique_ptr<tarv_fkey_manager> fkey_manager_;
    std::unique_ptr<tarv_group_display> group_display_;
    std::unique_ptr<tarv_popup_manager> popup_manager_;
    std::unique_ptr<tarv_channel_window> channel_window_;
    std::unique_ptr<tarv_automap_display> automap_display_;
};
