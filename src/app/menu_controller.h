// The menu bar's commands (menus.h holds the bar as data): what each item
// does, the ticks and enabled flags the toolkit's bar mirrors, and the
// Popups menu's items. The items act on the panels and the game session
// directly and on the rest of the window through tarv_menu_host.
#pragma once

#include <string>

#include "app/menus.h"

class tarv_command_interpreter;
class tarv_game_session;
class tarv_mw_view;
class tarv_panel_set;

// What the menu items ask of the window around them.
class tarv_menu_host {
public:
    virtual ~tarv_menu_host() = default;
    virtual void process_command(const char* text, bool echo) = 0;
    virtual void verify_disconnect() = 0;
    virtual void menu_file_save_and_quit() = 0;
    virtual void save_logfile() = 0;
    virtual void open_log_folder() = 0;
    virtual void main_clear() = 0;
    virtual void clear_channels() = 0;
    virtual bool speech_on() const = 0;
    virtual void switch_speech(bool on) = 0;
    virtual void set_session_logging(bool on) = 0;
    virtual void show_rules_dialog() = 0;
    virtual void show_aliases_dialog() = 0;
    virtual void set_show_hidden_lines(bool show) = 0;
    virtual bool show_hidden_lines() const = 0;
    virtual void increase_text_size() = 0;
    virtual void decrease_text_size() = 0;
    virtual void apply_text_font() = 0;
    virtual void apply_button_fonts() = 0;
    virtual void layout_panels() = 0;
    virtual void place_automap() = 0;
    virtual void update_automap_visibility() = 0;
    virtual void set_map_size(int size) = 0;
    virtual void increase_map_size() = 0;
    virtual void decrease_map_size() = 0;
    virtual void set_status_display_bars(bool hp, bool exp, bool enemy) = 0;
    virtual void apply_layout_mode() = 0;
    virtual void apply_theme_change(bool force_background) = 0;
    // The Help menu's web pages; false for an id that is none of them.
    virtual bool open_web_link(int id) = 0;
};

class tarv_menu_controller {
public:
    tarv_menu_controller(tarv_menu_host& host, tarv_mw_view* view, tarv_game_session& session, tarv_panel_set& panels,
                         tarv_command_interpreter& commands);
    tarv_menu_controller(const tarv_menu_controller&) = delete;
    tarv_menu_controller& operator=(const tarv_menu_controller&) = delete;

    // build_menus ticks every item from the configuration once the
    // toolkit's bar exists; menu_command runs one item's command and is
    // false for an unknown or disabled id.
    void build_menus();
    bool menu_command(int id);
    void resync_menus();
    void resync_theme_menus();
    void update_map_menu();
    void set_automap_display(bool on);
    void toggle_automap();
    void set_menu_check(int menu_id, bool checked);
    void enable_menu_item(int menu_id, bool enabled);
    const tarv_menu_ticks& menu_ticks() const { return menu_ticks_; }

    // The Popups menu: one check item per popup window, in the order they
    // came.
    void add_popup_menu_item(const char* label);
    void reset_popup_menu();
    void check_popup_menu_item(const char* name, bool flag);
    int popup_menu_count() const { return popup_menu_count_; }
    // The popup a Popups menu item stands for; empty for none.
    const std::string& popup_menu_label(int menu_id) const;

private:
    bool run_menu_command(int id);
    bool popup_menu_command(int id);
    void tick_radio(int first_item, int count, int item);
    void tick_menus_from_config();
    void tick_theme_menus();
    void choose_font_colors(int id);
    void change_text_font();
    void change_button_font();
    void use_default_preferences();

    tarv_menu_host& host_;
    tarv_mw_view* view_;
    tarv_game_session& session_;
    tarv_panel_set& panels_;
    tarv_command_interpreter& commands_;
    tarv_menu_ticks menu_ticks_;
    int popup_menu_count_ = 0;
    std::string popup_menu_labels_[16];
};
