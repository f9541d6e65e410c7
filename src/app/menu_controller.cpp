/*
 * Carries out the menu bar's items and keeps a mirror of their ticks and enabled flags
 * (menu_ticks_) in step with the toolkit's bar in view_. An item's command arrives at menu_command
 * and passes two checks in run_menu_command: its id must lie in the valid range and be enabled in
 * the mirror. It is then routed by id range or switch case to a configuration setter, a host call,
 * the session or the panels. build_menus must run once the bar exists, and resync_menus re-ticks
 * everything from the configuration after it changes elsewhere. The Popups menu keeps its own
 * count and labels, one id per popup window from MENU_POPUP_FIRST on.
 */
#include "app/menu_controller.h"

#include "app/commands.h"
#include "app/game_session.h"
#include "app/mw_view.h"
#include "app/panel_set.h"
#include "automap/automap_display.h"
#include "config/config.h"
#include "draw/font.h"
#include "draw/theme.h"
#include "panels/group_display.h"
#include "panels/popup_manager.h"
#include "panels/status_display.h"
#include "support/debug_log.h"
#include "text/main_window.h"
#include "text/palette.h"

// Stores references to its collaborators. view_ is a pointer that every ticking and font method
// dereferences without a check, so it must stay valid as long as the controller does.
tarv_menu_controller::tarv_menu_controller(tarv_menu_host& host, tarv_mw_view* view, tarv_game_session& session,
                                           tarv_panel_set& panels, tarv_command_interpreter& commands)
    : host_(host), view_(view), session_(session), panels_(panels), commands_(commands)
{
}

namespace {

constexpr int popup_menu_capacity = MENU_POPUP_LAST - MENU_POPUP_FIRST + 1;
// popup_menu_label returns a reference, so the "no popup" answer needs storage that outlives the
// call; this empty string at namespace scope provides it.
const std::string no_label;

// The automap sizes of "Big Map", "Medium Map" and "Small Map".
constexpr int big_map_size = 15;
constexpr int medium_map_size = 11;
constexpr int small_map_size = 7;

// Sizes a stored font must keep to load again unchanged.
constexpr int min_text_font_size = 2;
constexpr int max_text_font_size = 150;
constexpr int min_button_font_size = 1;
constexpr int max_button_font_size = 254;  // the panel font is two points larger

// Returns the size unchanged when it lies within [low, high]; otherwise it logs and returns the
// nearer bound. For example, 200 with bounds 2..150 becomes 150, and 0 becomes 2.
int clamp_font_size(int size, int low, int high)
{
    if (size >= low && size <= high) return size;
    TARV_LOG(2, "Warning in tarv_mw::menu_command(), font size %d out of range.\n", size);
    return size < low ? low : high;
}

}  // namespace

// Writes the mirror first and then the view. When a radio item is ticked, the mirror also clears
// every other member of that item's group.
void tarv_menu_controller::set_menu_check(int menu_id, bool checked)
{
    menu_ticks_.set_check(menu_id, checked);
    view_->set_menu_check(menu_id, checked);
}

// The mirror's flag is the one run_menu_command checks, so greying an item here also makes its
// commands be refused.
void tarv_menu_controller::enable_menu_item(int menu_id, bool enabled)
{
    menu_ticks_.set_enabled(menu_id, enabled);
    view_->enable_menu_item(menu_id, enabled);
}

// An item of 0 means the configured value matches no item in the group.
// tarv_font_colors_menu_item, for example, returns 0 for an unknown setting. In that case each of
// the count items from first_item is unticked.
void tarv_menu_controller::tick_radio(int first_item, int count, int item)
{
    if (item) {
        set_menu_check(item, true);
        return;
    }
    // A value no item stands for leaves the whole group unticked.
    for (int id = first_item; id < first_item + count; ++id) set_menu_check(id, false);
}

// Brings every radio group and check item into line with the stored configuration. The speech item
// is the exception: it is read from the host's current state.
void tarv_menu_controller::tick_menus_from_config()
{
    const TConfig& c = TConfig::instance();
    tick_radio(MENU_LAYOUT_EMBEDDED, 3, tarv_layout_menu_item(c.current_layout()));
    tick_radio(MENU_GROUP_OFF, 3, tarv_group_mode_menu_item(c.group_status_display()));
    tick_radio(MENU_FONT_COLORS_DEFAULT, 4, tarv_font_colors_menu_item(c.font_colors_setting()));
    const struct {
        int id;
        int value;
    } checks[] = {
        {MENU_GROUP_BAR_INVERT, c.group_status_inverted_bars()},
        {MENU_STATUS_BAR, c.status_bar()},
        {MENU_SKY_BAR, c.sky_bar()},
        {MENU_HP_BAR, c.hpbar_enable()},
        {MENU_ENEMY_HP_BAR, c.enemy_hpbar_enable()},
        {MENU_EXP_BAR, c.exp_display()},
        {MENU_COLOR_FLASH, c.colorflash_enable()},
        {MENU_CHANNEL_WINDOW, c.channel_window_enable()},
        {MENU_CHANNEL_DUPE, c.channel_window_dupe()},
        {MENU_POPUP_BUTTONS, c.popup_display()},
        {MENU_FKEY_BUTTONS, c.fkey_button_display()},
        {MENU_DIRECTION_BUTTONS, c.direction_button_enable()},
        {MENU_HINT_BUTTONS, c.hint_button_enable()},
        {MENU_SELECT_LAST_COMMAND, c.cmd_pushthrough()},
        {MENU_LOCAL_ECHO, c.local_echo()},
        {MENU_COMMAND_SEPARATOR, c.cmd_separator()},
        {MENU_KEYPAD_WALKING, c.keypad_walking()},
        {MENU_MAIN_SCROLLBAR, c.mw_scrollbar_enable()},
        {MENU_LOCKING_SCROLLBACK, c.locking_scrollback_enable()},
        {MENU_SPLIT_SCROLLBACK, c.split_scrollback()},
        {MENU_URL_LINKING, c.url_hotlinking()},
        {MENU_COMPACT_FONT, c.compact_mode()},
        {MENU_SOUNDS, c.GetSystemAudio()},
        {MENU_AUTO_RECONNECT, c.auto_reconnect()},
        {MENU_SPEECH, host_.speech_on()},
        {MENU_SESSION_LOGGING, c.session_logging()},
        {MENU_AUTOMAP, c.automap_display()},
        {MENU_DOCKED_MAP, c.automap_docked()},
    };
    // Settings are stored as ints, so any non-zero value ticks the item.
    for (const auto& check : checks) set_menu_check(check.id, check.value != 0);
}

// The counts of 9 and 6 must match the colour and background-style tables in menus.cpp, or some
// items would never be ticked or unticked.
void tarv_menu_controller::tick_theme_menus()
{
    const TConfig& c = TConfig::instance();
    tick_radio(MENU_BUTTON_THEME_FIRST, 9, tarv_theme_menu_item(MENU_BUTTON_THEME_FIRST, c.current_theme()));
    tick_radio(MENU_BACKGROUND_THEME_FIRST, 9,
               tarv_theme_menu_item(MENU_BACKGROUND_THEME_FIRST, c.current_background_theme()));
    tick_radio(MENU_BACKGROUND_STYLE_FIRST, 6, tarv_background_style_menu_item(c.theme_bg_setting()));
}

// The themes are ticked first, then the other settings. The stored palette is then selected, the
// "Not Connected" placeholder is greyed, and the map size items are enabled or greyed according to
// the automap setting.
void tarv_menu_controller::build_menus()
{
    tick_theme_menus();
    tick_menus_from_config();
    // The ticked palette is the one in use, also after a restart.
    tarv_select_palette(TConfig::instance().font_colors_setting());
    enable_menu_item(MENU_POPUPS_NOT_CONNECTED, false);
    update_map_menu();
}

// Re-ticks the theme items and has the host apply the theme without forcing the background. The
// status area is marked for redraw.
void tarv_menu_controller::resync_theme_menus()
{
    tick_theme_menus();
    host_.apply_theme_change(false);
    session_.mark_status_dirty();
}

// Re-ticks and re-applies every setting the menus show. It is used by use_default_preferences
// after the reset.
void tarv_menu_controller::resync_menus()
{
    const TConfig& c = TConfig::instance();
    tick_menus_from_config();
    tarv_select_palette(c.font_colors_setting());
    // The bars can only be shown during play. In any other state the connection status is shown
    // instead.
    if (session_.play_state() == PLAYING) {
        panels_.status_bar().Show(c.status_bar() != 0);
        panels_.status_bar().show_sky_bar(c.sky_bar() != 0);
        host_.set_status_display_bars(c.hpbar_enable() != 0, c.exp_display() != 0, c.enemy_hpbar_enable() != 0);
    } else {
        session_.show_connection_status();
    }
    panels_.automap_display().set_cell_size(c.automap_size());
    update_map_menu();
    host_.update_automap_visibility();
    panels_.main_display().set_scrollbar_enable(c.mw_scrollbar_enable() != 0);
    host_.apply_layout_mode();
    session_.mark_status_dirty();
}

// Treats MENU_BIG_MAP through MENU_DECREASE_MAP as one contiguous id range. All are greyed while
// the automap is off, so their commands are refused then.
void tarv_menu_controller::update_map_menu()
{
    const bool on = TConfig::instance().automap_display() != 0;
    for (int id = MENU_BIG_MAP; id <= MENU_DECREASE_MAP; ++id) enable_menu_item(id, on);
}

// The configuration is written first because update_map_menu and the host's visibility and layout
// calls read the new value from it.
void tarv_menu_controller::set_automap_display(bool on)
{
    TConfig::instance().set_automap_display(on ? 1 : 0);
    set_menu_check(MENU_AUTOMAP, on);
    update_map_menu();
    host_.update_automap_visibility();
    host_.layout_panels();
}

void tarv_menu_controller::toggle_automap()
{
    set_automap_display(TConfig::instance().automap_display() == 0);
}

// The item's offset from MENU_FONT_COLORS_DEFAULT indexes tarv_font_color_settings. The third
// item, for example, reads index 2. Only ids in DEFAULT..BRIGHT reach this method.
void tarv_menu_controller::choose_font_colors(int id)
{
    const int setting = tarv_font_color_settings[id - MENU_FONT_COLORS_DEFAULT];
    TConfig::instance().set_font_colors_setting(setting);
    tarv_select_palette(setting);
    set_menu_check(id, true);
    session_.print_client_lines({"\n", "\n", "Future text will now use ", tarv_palette_name(setting), " ansi colors.\n", "\n"});
}

// Does nothing if there is no text font or the font dialog returns false. Otherwise the chosen
// size is clamped, stored as the default size and assigned to the font. The dialog's native
// description is then stored and the host applies the font.
void tarv_menu_controller::change_text_font()
{
    tarv_font_desc chosen;
    std::string native;
    if (!text_font || !view_->choose_font(text_font->desc(), &chosen, &native)) return;
    chosen.point_size = clamp_font_size(chosen.point_size, min_text_font_size, max_text_font_size);
    TConfig& c = TConfig::instance();
    c.set_default_font_size(chosen.point_size);
    text_font->assign_font(chosen);
    c.set_font_from(native, chosen.point_size);
    host_.apply_text_font();
}

// The chosen size is clamped and assigned to the small font. The panel font, if present, gets the
// same face two points larger: a choice of 10 gives a panel font of 12.
void tarv_menu_controller::change_button_font()
{
    tarv_font_desc chosen;
    std::string native;
    if (!small_font || !view_->choose_font(small_font->desc(), &chosen, &native)) return;
    chosen.point_size = clamp_font_size(chosen.point_size, min_button_font_size, max_button_font_size);
    small_font->assign_font(chosen);
    if (panel_font) {
        tarv_font_desc larger = chosen;
        larger.point_size += 2;
        panel_font->assign_font(larger);
    }
    TConfig::instance().set_button_font_from(native, chosen.point_size);
    host_.apply_button_fonts();
}

// Resets the character configuration to defaults. It then passes each of these values back to its
// own setter so that their side effects run, and re-syncs the whole menu bar.
void tarv_menu_controller::use_default_preferences()
{
    TConfig& c = TConfig::instance();
    c.reset_char_config_to_defaults();
    // Setters that tell other parts of the client about their value.
    c.set_cmd_pushthrough(c.cmd_pushthrough());
    c.set_local_echo(c.local_echo());
    c.set_cmd_separator(c.cmd_separator());
    c.set_keypad_walking(c.keypad_walking());
    c.set_locking_scrollback_enable(c.locking_scrollback_enable());
    c.set_url_hotlinking(c.url_hotlinking());
    c.set_channel_window_dupe(c.channel_window_dupe());
    c.set_colorflash_enable(c.colorflash_enable());
    resync_menus();
}

// Outgoing data is flushed even when the id was unknown or refused.
bool tarv_menu_controller::menu_command(int id)
{
    const bool known = run_menu_command(id);
    // Whatever the item sent leaves now, not at the next tick.
    session_.connection().flush_outgoing();
    return known;
}

// Tried in this order: validity, enabled flag, the theme, style and font-colour ranges, web links,
// popups, and then the switch.
bool tarv_menu_controller::run_menu_command(int id)
{
    TConfig& c = TConfig::instance();
    // Rejects 0 and anything at or above tarv_menu_id_limit, matching valid_id in menus.cpp.
    if (id <= 0 || id >= tarv_menu_id_limit) {
        TARV_LOG(2, "Warning in tarv_mw::menu_command(), unknown menu id %d.\n", id);
        return false;
    }
    // A stray event for a greyed item must not act.
    if (!menu_ticks_.enabled(id)) {
        TARV_LOG(2, "Warning in tarv_mw::menu_command(), menu id %d is disabled.\n", id);
        return false;
    }
    // Any non-zero value becomes 0 and zero becomes 1; a stored 2, for example, flips to 0.
    auto flip = [](int value) { return value ? 0 : 1; };

    // The offset from the range's first id indexes tarv_theme_ids. Only the configuration changes
    // here.
    if (id >= MENU_BUTTON_THEME_FIRST && id < MENU_BUTTON_THEME_FIRST + 9) {
        c.set_current_theme(tarv_theme_ids[id - MENU_BUTTON_THEME_FIRST]);
        return true;
    }
    if (id >= MENU_BACKGROUND_THEME_FIRST && id < MENU_BACKGROUND_THEME_FIRST + 9) {
        c.set_current_background_theme(tarv_theme_ids[id - MENU_BACKGROUND_THEME_FIRST]);
        return true;
    }
    if (id >= MENU_BACKGROUND_STYLE_FIRST && id < MENU_BACKGROUND_STYLE_FIRST + 6) {
        c.set_theme_bg_setting(tarv_background_styles[id - MENU_BACKGROUND_STYLE_FIRST]);
        return true;
    }
    if (id >= MENU_FONT_COLORS_DEFAULT && id <= MENU_FONT_COLORS_BRIGHT) {
        choose_font_colors(id);
        return true;
    }
    if (id >= MENU_WEB_FIRST && id <= MENU_WEB_LAST) return host_.open_web_link(id);
    // Any popup-menu id, the reset item and the placeholder are handled by popup_menu_command.
    // That method's result is returned.
    if ((id >= MENU_POPUP_FIRST && id <= MENU_POPUP_LAST) || id == MENU_RESET_POPUP_POSITIONS ||
        id == MENU_POPUPS_NOT_CONNECTED)
        return popup_menu_command(id);

    switch (id) {
    // The main window is refreshed whether or not a connect was issued.
    case MENU_CONNECT:
        if (session_.connection().is_connected())
            session_.print_client_lines({"\nYou are already connected to the server.\n"});
        else
            host_.process_command("connect", false);
        session_.main_refresh();
        return true;
    // During character creation or play, the host is asked to confirm before disconnecting. In
    // other connected states the disconnect is sent directly.
    case MENU_DISCONNECT:
        // A connect in progress or a reconnect countdown stops as a
        // connection would end.
        if (!session_.connection().is_connected() && (session_.connection().connecting() || session_.connection().reconnect_waiting()))
            host_.process_command("//disconnect", false);
        else if (!session_.connection().is_connected())
            session_.print_client_lines({"\nYou are not connected to the server.\n"});
        else if (session_.play_state() == CREATING_CHARACTER || session_.play_state() == PLAYING)
            host_.verify_disconnect();
        else
            host_.process_command("//disconnect", false);
        session_.main_refresh();
        return true;
    case MENU_SAVE_LOGFILE: host_.save_logfile(); return true;
    case MENU_OPEN_LOG_FOLDER: host_.open_log_folder(); return true;
    case MENU_CLEAR_SCROLLBACK:
        host_.main_clear();
        host_.clear_channels();
        session_.print_client_lines({"\n", "\n", "Scrollback cleared.\n", "\n"});
        return true;
    case MENU_SAVE_AND_QUIT: host_.menu_file_save_and_quit(); return true;

    // The layout value is the item's offset from MENU_LAYOUT_EMBEDDED, so the three ids must stay
    // consecutive, as tick_radio also assumes.
    case MENU_LAYOUT_EMBEDDED:
    case MENU_LAYOUT_LEFT_TOP:
    case MENU_LAYOUT_LEFT_BOTTOM: c.set_current_layout(id - MENU_LAYOUT_EMBEDDED); return true;
    case MENU_GROUP_OFF: c.set_group_status_display(0); return true;
    case MENU_GROUP_VERTICAL: c.set_group_status_display(1); return true;
    case MENU_GROUP_HORIZONTAL: c.set_group_status_display(2); return true;
    case MENU_GROUP_BAR_INVERT:
        c.set_group_status_inverted_bars(flip(c.group_status_inverted_bars()));
        panels_.group_display().Refresh();
        return true;
    case MENU_STATUS_BAR: c.set_status_bar(flip(c.status_bar())); return true;
    case MENU_SKY_BAR: c.set_sky_bar(flip(c.sky_bar())); return true;
    case MENU_HP_BAR: c.set_hpbar_enable(flip(c.hpbar_enable())); return true;
    case MENU_ENEMY_HP_BAR: c.set_enemy_hpbar_enable(flip(c.enemy_hpbar_enable())); return true;
    case MENU_EXP_BAR: c.set_exp_display(flip(c.exp_display())); return true;
    case MENU_COLOR_FLASH: c.set_colorflash_enable(flip(c.colorflash_enable())); return true;
    // After the setter, the tick is reset from the value the configuration actually kept.
    case MENU_CHANNEL_WINDOW:
        c.set_channel_window_enable(flip(c.channel_window_enable()));
        set_menu_check(id, c.channel_window_enable() != 0);
        return true;
    case MENU_CHANNEL_DUPE:
        c.set_channel_window_dupe(flip(c.channel_window_dupe()));
        set_menu_check(id, c.channel_window_dupe() != 0);
        return true;
    case MENU_POPUP_BUTTONS: c.set_popup_display(flip(c.popup_display())); return true;
    case MENU_FKEY_BUTTONS: c.set_fkey_button_display(flip(c.fkey_button_display())); return true;
    case MENU_DIRECTION_BUTTONS: c.set_direction_button_enable(flip(c.direction_button_enable())); return true;
    case MENU_HINT_BUTTONS: c.set_hint_button_enable(flip(c.hint_button_enable())); return true;
    case MENU_SELECT_LAST_COMMAND: c.set_cmd_pushthrough(flip(c.cmd_pushthrough())); return true;
    case MENU_LOCAL_ECHO: c.set_local_echo(flip(c.local_echo())); return true;
    case MENU_COMMAND_SEPARATOR: c.set_cmd_separator(flip(c.cmd_separator())); return true;
    case MENU_KEYPAD_WALKING: c.set_keypad_walking(flip(c.keypad_walking())); return true;
    case MENU_MAIN_SCROLLBAR: c.set_mw_scrollbar_enable(flip(c.mw_scrollbar_enable())); return true;
    case MENU_LOCKING_SCROLLBACK: c.set_locking_scrollback_enable(flip(c.locking_scrollback_enable())); return true;
    case MENU_SPLIT_SCROLLBACK:
        c.set_split_scrollback(flip(c.split_scrollback()));
        panels_.main_display().text.Refresh();
        return true;
    case MENU_URL_LINKING: c.set_url_hotlinking(flip(c.url_hotlinking())); return true;
    case MENU_SOUNDS: c.SetSystemAudio(flip(c.GetSystemAudio())); return true;
    case MENU_AUTO_RECONNECT: c.set_auto_reconnect(flip(c.auto_reconnect())); return true;
    // Speech is toggled from the host's live state, not from the configuration.
    case MENU_SPEECH: host_.switch_speech(!host_.speech_on()); return true;
    case MENU_SESSION_LOGGING: host_.set_session_logging(!c.session_logging()); return true;
    case MENU_DEFAULT_PREFERENCES: use_default_preferences(); return true;
    case MENU_RULES: host_.show_rules_dialog(); return true;
    case MENU_ALIASES: host_.show_aliases_dialog(); return true;
    case MENU_SHOW_HIDDEN: host_.set_show_hidden_lines(!host_.show_hidden_lines()); return true;

    case MENU_DEFAULT_THEME:
        c.set_current_theme(1);
        c.set_current_background_theme(2);
        c.set_theme_bg_setting(3);
        return true;
    case MENU_BIGGER_FONT: host_.increase_text_size(); return true;
    case MENU_SMALLER_FONT: host_.decrease_text_size(); return true;
    // The text font is re-applied so that the compact setting takes effect.
    case MENU_COMPACT_FONT:
        c.set_compact_mode(flip(c.compact_mode()));
        host_.apply_text_font();
        return true;
    case MENU_CHANGE_FONT: change_text_font(); return true;
    case MENU_CHANGE_BUTTON_FONT: change_button_font(); return true;

    case MENU_AUTOMAP: toggle_automap(); return true;
    // Docking turns the automap on first if it is off. The docked flag is then flipped and
    // re-ticked, and the map is placed, laid out and repainted.
    case MENU_DOCKED_MAP:
        if (!c.automap_display()) set_automap_display(true);
        c.set_automap_docked(flip(c.automap_docked()));
        set_menu_check(id, c.automap_docked() != 0);
        host_.place_automap();
        host_.layout_panels();
        view_->repaint();
        return true;
    case MENU_BIG_MAP: host_.set_map_size(big_map_size); return true;
    case MENU_MEDIUM_MAP: host_.set_map_size(medium_map_size); return true;
    case MENU_SMALL_MAP: host_.set_map_size(small_map_size); return true;
    case MENU_INCREASE_MAP: host_.increase_map_size(); return true;
    case MENU_DECREASE_MAP: host_.decrease_map_size(); return true;

    case MENU_KEYBOARD_HELP: commands_.show_keyboard_help(); return true;
    case MENU_BASIC_COMMANDS: commands_.show_ingame_help(false); return true;
    case MENU_MORE_COMMANDS: commands_.show_ingame_help(true); return true;
    case MENU_ABOUT: commands_.show_version_screen(); return true;
    default: break;
    }
    // Reached by ids in the valid range that no branch above handles.
    TARV_LOG(2, "Warning in tarv_mw::menu_command(), unknown menu id %d.\n", id);
    return false;
}

// The Popups menu.

void tarv_menu_controller::add_popup_menu_item(const char* label)
{
    // Once every popup id is in use, further popups are logged and not added. The new item's id is
    // MENU_POPUP_FIRST plus the current count, so the third popup gets MENU_POPUP_FIRST + 2. A
    // null label is stored as empty.
    if (popup_menu_count_ >= popup_menu_capacity) {
        TARV_LOG(2, "tarv_mw::add_popup_menu_item : too many popup windows!\n");
        return;
    }
    const int id = MENU_POPUP_FIRST + popup_menu_count_;
    popup_menu_labels_[popup_menu_count_] = label ? label : "";
    ++popup_menu_count_;
    menu_ticks_.set_check(id, false);
    menu_ticks_.set_enabled(id, true);
    // At least one popup item now exists, so the item that resets popup positions is enabled.
    menu_ticks_.set_enabled(MENU_RESET_POPUP_POSITIONS, true);
    view_->popup_menu_insert(id, label ? label : "");
}

// Setting the count to zero makes popup_menu_label return empty for every popup id. The labels and
// ticks are cleared in the mirror, and the view rebuilds its menu.
void tarv_menu_controller::reset_popup_menu()
{
    popup_menu_count_ = 0;
    for (auto& label : popup_menu_labels_) label.clear();
    for (int id = MENU_POPUP_FIRST; id <= MENU_POPUP_LAST; ++id) menu_ticks_.set_check(id, false);
    view_->popup_menu_reset();
}

void tarv_menu_controller::check_popup_menu_item(const char* name, bool flag)
{
    // Only the first item whose label matches is changed. Unknown or null names are ignored.
    if (!name) return;
    for (int i = 0; i < popup_menu_count_; ++i)
        if (popup_menu_labels_[i] == name) {
            set_menu_check(MENU_POPUP_FIRST + i, flag);
            return;
        }
}

const std::string& tarv_menu_controller::popup_menu_label(int menu_id) const
{
    // Ids below MENU_POPUP_FIRST, or at or past the current count, map to the shared empty label.
    const int i = menu_id - MENU_POPUP_FIRST;
    return i >= 0 && i < popup_menu_count_ ? popup_menu_labels_[i] : no_label;
}

// The reset item moves the popups back to their positions, and the placeholder item does nothing.
// Any other id is turned back into its label, which is used to find the popup's button; that
// button is then toggled.
bool tarv_menu_controller::popup_menu_command(int id)
{
    if (id == MENU_RESET_POPUP_POSITIONS) {
        panels_.popup_manager().reset_popup_positions();
        return true;
    }
    if (id == MENU_POPUPS_NOT_CONNECTED) return true;
    // The label is copied, so it stays fixed while the button is looked up and toggled.
    const std::string name = popup_menu_label(id);
    tarv_popup_button* button = name.empty() ? nullptr : panels_.popup_manager().find_button(name.c_str());
    if (!button) {
        TARV_LOG(2, "Warning in tarv_mw::menu_command(), no popup window for menu id %d.\n", id);
        return false;
    }
    button->toggle_state();
    return true;
}
