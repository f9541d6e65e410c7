/*
 * Holds the menu bar as constant tables of entries and supports lookups by id. Each entry carries
 * a kind, an id, a label, optional children and an initial enabled flag. Radio groups are not
 * declared but derived: each run of consecutive radio entries within one menu becomes a group,
 * collected once across the whole bar. tarv_menu_ticks stores check and enabled flags indexed by
 * id. When a radio item is ticked, it clears the rest of that item's group. It takes its initial
 * enabled flags from the tables.
 */
#include "app/menus.h"

#include <vector>

#include "config/config.h"
#include "support/debug_log.h"

namespace {

using K = tarv_menu_kind;

// Separators and submenu headers carry id 0, which valid_id rejects. find_in also skips
// separators, so an id lookup never lands on one.
constexpr tarv_menu_entry separator{K::separator, 0, nullptr};

constexpr tarv_menu_entry file_menu[] = {
    {K::normal, MENU_CONNECT, "&Connect"},
    {K::normal, MENU_DISCONNECT, "&Disconnect"},
    separator,
    {K::normal, MENU_SAVE_LOGFILE, "&Save Logfile"},
    {K::normal, MENU_OPEN_LOG_FOLDER, "Open Log &Folder"},
    separator,
    {K::normal, MENU_CLEAR_SCROLLBACK, "C&lear Scrollback"},
    separator,
    {K::normal, MENU_SAVE_AND_QUIT, "Save and &Quit"},
};

// Three consecutive radios, so they form one group.
constexpr tarv_menu_entry layout_menu[] = {
    {K::radio, MENU_LAYOUT_EMBEDDED, "Embedded"},
    {K::radio, MENU_LAYOUT_LEFT_TOP, "Left Top"},
    {K::radio, MENU_LAYOUT_LEFT_BOTTOM, "Left Bottom"},
};

// The check item ends the radio run, so Bar Invert is not part of the group with the three radio
// items.
constexpr tarv_menu_entry group_menu[] = {
    {K::radio, MENU_GROUP_OFF, "Off"},
    {K::radio, MENU_GROUP_VERTICAL, "Vertical"},
    {K::radio, MENU_GROUP_HORIZONTAL, "Horizontal"},
    {K::check, MENU_GROUP_BAR_INVERT, "Bar Invert"},
};

constexpr tarv_menu_entry preferences_menu[] = {
    {K::submenu, 0, "Layout", layout_menu},
    separator,
    {K::submenu, 0, "Group Display", group_menu},
    {K::check, MENU_STATUS_BAR, "&Status Bar"},
    {K::check, MENU_SKY_BAR, "S&ky Bar"},
    {K::check, MENU_HP_BAR, "HP Bar"},
    {K::check, MENU_ENEMY_HP_BAR, "Enemy HP Bar"},
    {K::check, MENU_EXP_BAR, "E&xp Bar"},
    {K::check, MENU_COLOR_FLASH, "Show &Color Flash Events"},
    separator,
    {K::check, MENU_CHANNEL_WINDOW, "Tabbed &Channel Window"},
    {K::check, MENU_CHANNEL_DUPE, "D&uplicate Channel Sends in Main Window"},
    separator,
    {K::check, MENU_POPUP_BUTTONS, "&Popup Buttons"},
    {K::check, MENU_FKEY_BUTTONS, "&Function Key Buttons"},
    {K::check, MENU_DIRECTION_BUTTONS, "&Direction Buttons"},
    {K::check, MENU_HINT_BUTTONS, "&Hint Buttons"},
    separator,
    {K::check, MENU_SELECT_LAST_COMMAND, "Select &Last Command"},
    {K::check, MENU_LOCAL_ECHO, "&Enable Local Echo"},
    {K::check, MENU_COMMAND_SEPARATOR, "Command Separator"},
    {K::check, MENU_KEYPAD_WALKING, "Move Using &Number Pad"},
    separator,
    {K::check, MENU_MAIN_SCROLLBAR, "Main Scrollbar"},
    {K::check, MENU_LOCKING_SCROLLBACK, "Locking Scrollback"},
    {K::check, MENU_SPLIT_SCROLLBACK, "Split Scrollback"},
    {K::check, MENU_URL_LINKING, "Enable URL Linking"},
    separator,
    {K::check, MENU_SOUNDS, "Enable Sounds"},
    {K::check, MENU_AUTO_RECONNECT, "Reconnect Automatically"},
    {K::check, MENU_SPEECH, "Speak Game Text"},
    separator,
    {K::normal, MENU_RULES, "&Rules\u2026"},
    {K::check, MENU_SHOW_HIDDEN, "Show H&idden Lines"},
    {K::normal, MENU_ALIASES, "&Aliases\u2026"},
    separator,
    {K::check, MENU_SESSION_LOGGING, "Log Sessions Automatically"},
    separator,
    {K::normal, MENU_DEFAULT_PREFERENCES, "Use Default Preferences"},
};

// The nine colour sets share their labels between buttons and backgrounds.
#define TARV_COLOR_ITEMS(first)                                                                   \
    {K::radio, (first) + 0, "Red"}, {K::radio, (first) + 1, "Brown"}, {K::radio, (first) + 2, "Yellow"}, \
        {K::radio, (first) + 3, "YGreen"}, {K::radio, (first) + 4, "Green"}, {K::radio, (first) + 5, "Cyan"}, \
        {K::radio, (first) + 6, "Blue"}, {K::radio, (first) + 7, "Purple"}, {K::radio, (first) + 8, "Grey"}

// The macro gives both tables nine consecutive radio items, so each table forms one group of nine
// ids from its first id.
constexpr tarv_menu_entry button_color_menu[] = {TARV_COLOR_ITEMS(MENU_BUTTON_THEME_FIRST)};
constexpr tarv_menu_entry background_color_menu[] = {TARV_COLOR_ITEMS(MENU_BACKGROUND_THEME_FIRST)};
#undef TARV_COLOR_ITEMS

constexpr tarv_menu_entry background_style_menu[] = {
    {K::radio, MENU_BACKGROUND_STYLE_FIRST + 0, "None"},  {K::radio, MENU_BACKGROUND_STYLE_FIRST + 1, "Solid"},
    {K::radio, MENU_BACKGROUND_STYLE_FIRST + 2, "Maze1"}, {K::radio, MENU_BACKGROUND_STYLE_FIRST + 3, "Maze2"},
    {K::radio, MENU_BACKGROUND_STYLE_FIRST + 4, "Maze3"}, {K::radio, MENU_BACKGROUND_STYLE_FIRST + 5, "Bubbles"},
};

constexpr tarv_menu_entry font_color_menu[] = {
    {K::radio, MENU_FONT_COLORS_DEFAULT, "Default"},
    {K::radio, MENU_FONT_COLORS_ZMUD, "ZMud Font Colors"},
    {K::radio, MENU_FONT_COLORS_GMUD, "GMud Font Colors"},
    {K::radio, MENU_FONT_COLORS_BRIGHT, "Bright Font Colors"},
};

constexpr tarv_menu_entry themes_menu[] = {
    {K::submenu, 0, "Button Colors", button_color_menu},
    {K::submenu, 0, "Background Colors", background_color_menu},
    {K::submenu, 0, "Background Styles", background_style_menu},
    {K::normal, MENU_DEFAULT_THEME, "Default Color/Background"},
    separator,
    {K::submenu, 0, "Font Colors", font_color_menu},
    {K::normal, MENU_BIGGER_FONT, "Bigger Font"},
    {K::normal, MENU_SMALLER_FONT, "Smaller Font"},
    {K::check, MENU_COMPACT_FONT, "Compact Font"},
    separator,
    {K::normal, MENU_CHANGE_FONT, "Change &Font"},
    {K::normal, MENU_CHANGE_BUTTON_FONT, "Change &Button Font"},
};

// The popup manager replaces this once popup windows are defined.
constexpr tarv_menu_entry popups_menu[] = {
    {K::normal, MENU_POPUPS_NOT_CONNECTED, "Not Connected", {}, false},
};

constexpr tarv_menu_entry maps_menu[] = {
    {K::normal, MENU_ONLINE_MAPS, "&Online Maps"},
    separator,
    {K::check, MENU_AUTOMAP, "&Automap"},
    {K::check, MENU_DOCKED_MAP, "Docked Map"},
    separator,
    {K::normal, MENU_BIG_MAP, "Big Map"},
    {K::normal, MENU_MEDIUM_MAP, "Medium Map"},
    {K::normal, MENU_SMALL_MAP, "Small Map"},
    separator,
    {K::normal, MENU_INCREASE_MAP, "Increase Map Size"},
    {K::normal, MENU_DECREASE_MAP, "Decrease Map Size"},
};

constexpr tarv_menu_entry online_info_menu[] = {
    {K::normal, 79, "Karthem &Web Site"},
    {K::normal, 80, "Player &Forums"},
    {K::normal, 82, "&Help Search"},
    separator,
    {K::normal, 83, "&Maps"},
    {K::normal, 86, "&Quests"},
    {K::normal, 85, "S&pells and Skills"},
    {K::normal, 84, "&Shops and Stores"},
    separator,
    {K::normal, 88, "Game &Rules"},
    {K::normal, 89, "All &Commands"},
    {K::normal, 90, "S&ocials"},
    {K::normal, 91, "F.A.&Q."},
    separator,
    {K::normal, 92, "Recent &Changes"},
};

constexpr tarv_menu_entry help_menu[] = {
    {K::normal, MENU_KEYBOARD_HELP, "&Keyboard Shortcuts"},
    {K::normal, MENU_BASIC_COMMANDS, "&Basic Commands"},
    {K::normal, MENU_MORE_COMMANDS, "&More Commands"},
    separator,
    {K::normal, MENU_ABOUT, "&About"},
};

// The top-level menus in bar order. Lookups and radio-group collection both walk them in this
// order.
constexpr tarv_menu_def menu_bar[] = {
    {"&File", file_menu},       {"&Preferences", preferences_menu}, {"&Themes", themes_menu},
    {"&Popups", popups_menu},   {"&Maps", maps_menu},               {"Online &Info", online_info_menu},
    {"&Help", help_menu},
};

// Searches depth-first and returns the first match. A submenu's children are searched before the
// entries after it. Submenu headers themselves are never returned.
const tarv_menu_entry* find_in(std::span<const tarv_menu_entry> entries, int id)
{
    for (const auto& entry : entries) {
        if (entry.kind == K::submenu) {
            if (const auto* found = find_in(entry.children, id)) return found;
        } else if (entry.id == id && entry.kind != K::separator) {
            return &entry;
        }
    }
    return nullptr;
}

// Runs of consecutive radio items within one menu; anything else ends a run.
void collect_groups(std::span<const tarv_menu_entry> entries, std::vector<std::vector<int>>& groups)
{
    // Any non-radio entry ends a run, including separators, checks and submenus. Radio items split
    // by one of these form separate groups. For example, group_menu yields the single group OFF,
    // VERTICAL, HORIZONTAL.
    bool in_run = false;
    for (const auto& entry : entries) {
        if (entry.kind == K::radio) {
            if (!in_run) groups.emplace_back();
            groups.back().push_back(entry.id);
            in_run = true;
            continue;
        }
        in_run = false;
        if (entry.kind == K::submenu) collect_groups(entry.children, groups);
    }
}

// The groups are built on the first call and reused afterwards. Spans returned by
// tarv_menu_radio_group point into this vector.
const std::vector<std::vector<int>>& radio_groups()
{
    static const std::vector<std::vector<int>> groups = [] {
        std::vector<std::vector<int>> out;
        for (const auto& menu : menu_bar) collect_groups(menu.entries, out);
        return out;
    }();
    return groups;
}

// Valid ids run from 1 to tarv_menu_id_limit - 1. Every ticks method checks this before indexing
// by id.
bool valid_id(int id)
{
    return id > 0 && id < tarv_menu_id_limit;
}

}  // namespace

std::span<const tarv_menu_def> tarv_menu_bar()
{
    return menu_bar;
}

// Maps a setting to its item by its position in tarv_font_color_settings. An unknown setting gives
// 0, which tick_radio treats as unticking all four items.
int tarv_font_colors_menu_item(int setting)
{
    for (int i = 0; i < 4; ++i)
        if (tarv_font_color_settings[i] == setting) return MENU_FONT_COLORS_DEFAULT + i;
    return 0;
}

const tarv_menu_entry* tarv_find_menu_entry(int id)
{
    for (const auto& menu : menu_bar)
        if (const auto* found = find_in(menu.entries, id)) return found;
    return nullptr;
}

// Returns the whole group that contains the id. A non-radio id gets an empty span, so set_check
// then clears nothing besides the id itself.
std::span<const int> tarv_menu_radio_group(int id)
{
    for (const auto& group : radio_groups())
        for (int member : group)
            if (member == id) return group;
    return {};
}

// Every id starts enabled. Ids that have a table entry then take that entry's initially_enabled
// flag, so the "Not Connected" popup item starts greyed. Ids with no entry, such as the popup
// items added later, stay enabled.
tarv_menu_ticks::tarv_menu_ticks()
{
    enabled_.fill(true);
    for (int id = 1; id < tarv_menu_id_limit; ++id)
        if (const auto* entry = tarv_find_menu_entry(id)) enabled_[id] = entry->initially_enabled;
}

// Ticking clears every member of the id's radio group, the id included, and then sets the id.
// Ticking Vertical, for example, unticks Off and Horizontal. Unticking touches only the id, and
// invalid ids are ignored.
void tarv_menu_ticks::set_check(int id, bool on)
{
    if (!valid_id(id)) return;
    if (on)
        for (int member : tarv_menu_radio_group(id)) checked_[member] = false;
    checked_[id] = on;
}

// Ids outside the valid range read as unticked.
bool tarv_menu_ticks::checked(int id) const
{
    return valid_id(id) && checked_[id];
}

void tarv_menu_ticks::set_enabled(int id, bool on)
{
    if (valid_id(id)) enabled_[id] = on;
}

// Ids outside the valid range read as disabled, so run_menu_command would refuse them even without
// its own range check.
bool tarv_menu_ticks::enabled(int id) const
{
    return valid_id(id) && enabled_[id];
}
