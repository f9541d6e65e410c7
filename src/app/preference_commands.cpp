/*
 * Turns one server preference command, a panel word followed by an action word, into configuration
 * changes or panel flashes. config_cmd_process takes the action word with next_arg, picks a
 * handler by comparing the panel word, and passes the action word on. action_of maps that word to
 * one of five actions: none for a null word, other for an unrecognised one. Four panels have
 * handlers that can both switch a setting and flash. switch_only covers settings that cannot
 * flash, and flash_only covers panels that can only blink. Unrecognised actions are logged at
 * level 2 through bad_command and otherwise ignored.
 */
#include "app/preference_commands.h"

#include "app/menu_controller.h"
#include "app/panel_set.h"
#include "automap/automap_display.h"
#include "config/config.h"
#include "input/input_window.h"
#include "panels/popup_manager.h"
#include "panels/status_display.h"
#include "support/debug_log.h"
#include "support/util.h"
#include "text/main_window.h"

namespace {

enum class action { none, enable, disable, flash, other };

// A null word yields none, which every handler treats as a silent no-op. A present but
// unrecognised word yields other, which every handler logs as a bad command.
action action_of(const char* word)
{
    if (!word) return action::none;
    if (word_equals(word, "enable")) return action::enable;
    if (word_equals(word, "disable")) return action::disable;
    if (word_equals(word, "flash")) return action::flash;
    return action::other;
}

// The action word as far as it goes, for the error line.
std::string first_word(const char* text)
{
    // Stops at a space, tab, newline or the terminator, so for "blink twice" the error line shows
    // only 'blink'. Only reached with a non-null word, because a null word never becomes other.
    const char* end = text;
    while (*end && *end != ' ' && *end != '\t' && *end != '\n') ++end;
    return std::string(text, end);
}

void bad_command(const char* parser, const char* word)
{
    // The parser name only labels the log line; it need not match a real function name.
    TARV_LOG(2, "Error in tarv_mw::%s(), bad command '%s'.\n", parser, first_word(word).c_str());
}

void parse_cmd_automap(const tarv_preference_targets& to, const char* word)
{
    // The current state is read first, so enable and disable call the menu controller only when
    // the display would actually change. Flash turns the display on if it is off, then starts the
    // flash.
    const bool on = TConfig::instance().automap_display() != 0;
    switch (action_of(word)) {
    case action::none: return;
    case action::enable:
        if (!on) to.menus.set_automap_display(true);
        return;
    case action::disable:
        if (on) to.menus.set_automap_display(false);
        return;
    case action::flash:
        if (!on) to.menus.set_automap_display(true);
        to.panels.automap_display().start_flash();
        return;
    case action::other: bad_command("parse_cmd_automap", word); return;
    }
}

void parse_cmd_hint_buttons(const tarv_preference_targets& to, const char* word)
{
    // Unlike automap, these setters are called whatever the current value is.
    TConfig& c = TConfig::instance();
    switch (action_of(word)) {
    case action::none: return;
    case action::enable: c.set_hint_button_enable(1); return;
    case action::disable: c.set_hint_button_enable(0); return;
    case action::flash:
        // Flash also switches the buttons on before flashing them all.
        c.set_hint_button_enable(1);
        to.panels.hint_buttons().flash_all();
        return;
    case action::other: bad_command("parse_cmd_hint_buttons", word); return;
    }
}

void parse_cmd_status_bar(const tarv_preference_targets& to, const char* word)
{
    // The word names the HP bar of the status display, not the bottom status bar.
    TConfig& c = TConfig::instance();
    switch (action_of(word)) {
    case action::none: return;
    case action::enable: c.set_hpbar_enable(1); return;
    case action::disable: c.set_hpbar_enable(0); return;
    case action::flash:
        // Flash enables the HP bar setting, then starts the flash on the whole status display.
        c.set_hpbar_enable(1);
        to.panels.status_display().start_flash();
        return;
    case action::other: bad_command("parse_cmd_status_bar", word); return;
    }
}

void parse_cmd_popup_display(const tarv_preference_targets& to, const char* word)
{
    TConfig& c = TConfig::instance();
    switch (action_of(word)) {
    case action::none: return;
    case action::enable: c.set_popup_display(1); return;
    case action::disable: c.set_popup_display(0); return;
    case action::flash:
        // Flash enables popups, then asks the popup manager to flash its buttons.
        c.set_popup_display(1);
        to.panels.popup_manager().flash_buttons();
        return;
    case action::other: bad_command("parse_cmd_popup_display", word); return;
    }
}

// Switches that only turn on and off.
template <void (TConfig::*setter)(int)>
void switch_only(const char* parser, const char* word)
{
    // The setter is a TConfig member fixed at compile time, giving one instantiation per switch.
    // Flash counts as a bad command here, just like an unknown word.
    switch (action_of(word)) {
    case action::none: return;
    case action::enable: (TConfig::instance().*setter)(1); return;
    case action::disable: (TConfig::instance().*setter)(0); return;
    case action::flash:
    case action::other: bad_command(parser, word); return;
    }
}

// Panels that can only blink.
void flash_only(const char* parser, const char* word, tarv_embedded_window* panel)
{
    // Any action other than flash, including enable and disable, is logged as a bad command. A
    // null panel pointer turns a valid flash into a silent no-op, which the input_window field
    // allows.
    const action a = action_of(word);
    if (a == action::none) return;
    if (a != action::flash) {
        bad_command(parser, word);
        return;
    }
    if (panel) panel->start_flash();
}

}  // namespace

void config_cmd_process(const tarv_preference_targets* targets, const char* data)
{
    // The panel word starts the command: a leading blank makes it unknown.
    const char* p = data;
    // Null targets, null data or an empty string are all logged as a warning and ignored.
    if (!targets || !p || !*p) {
        TARV_LOG(2, "Warning in tarv_mw::config_cmd_process() - got null string?\n");
        return;
    }
    // word is the action word handed to each handler. The chain below compares the panel word at
    // p.
    const char* word = next_arg(p);
    // The final else logs the whole command text, unlike bad_command, which logs only the first
    // action word. main_window is logged under the name parse_cmd_main_display.
    if (word_equals(p, "automap"))
        parse_cmd_automap(*targets, word);
    else if (word_equals(p, "hint_buttons"))
        parse_cmd_hint_buttons(*targets, word);
    else if (word_equals(p, "fkey_buttons"))
        switch_only<&TConfig::set_fkey_button_display>("parse_cmd_fkey_buttons", word);
    else if (word_equals(p, "status_bar"))
        parse_cmd_status_bar(*targets, word);
    else if (word_equals(p, "popup_buttons"))
        parse_cmd_popup_display(*targets, word);
    else if (word_equals(p, "main_window"))
        flash_only("parse_cmd_main_display", word, &targets->panels.main_display());
    else if (word_equals(p, "input_window"))
        flash_only("parse_cmd_input_window", word, targets->input_window);
    else if (word_equals(p, "direction_buttons"))
        switch_only<&TConfig::set_direction_button_enable>("parse_cmd_direction_buttons", word);
    else if (word_equals(p, "exp_bar"))
        switch_only<&TConfig::set_exp_display>("parse_cmd_exp_bar", word);
    else
        TARV_LOG(2, "Warning in tarv_mw::config_cmd_process() - got unknown command '%s'.\n", data);
}
