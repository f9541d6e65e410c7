/*
 * Turns keys, characters, wheel turns and paste events on a command-line edit control into
 * editing, history, Tab completion, scrolling and speech actions carried out through
 * tarv_input_host. on_key_down tries its cases in a fixed order and stops at the first one that
 * takes the key: Ctrl alone, the find field, Alt speech keys, keypad walking, a fully selected
 * line, Ctrl shortcuts, named keys and function keys. key_held, previous_key and previous_ctrl are
 * set there and cleared by on_key_up, and together they tell a first press from auto-repeat.
 * Password mode hides the text and keeps sent lines out of history and the word set.
 */
#include "input/command_line.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "input/word_set.h"
#include "support/debug_log.h"

namespace {

// Sent as a line by Ctrl+D, and by Ctrl+C when nothing is selected anywhere.
constexpr const char* break_character = "\x03";
// Sent as a line by Ctrl+\.
constexpr const char* abort_character = "\x1a";

// Keys that only change what the next key means. Pressing one alone is not
// typing: it must not pull a scrolled-back view to the newest text, or every
// Ctrl+Up after letting go of Ctrl would first jump to the end.
bool is_modifier_key(int k)
{
    switch (k) {
    case tarv_key::SHIFT:
    case tarv_key::ALT:
    case tarv_key::CONTROL:
    case tarv_key::MENU:
    case tarv_key::CAPITAL:
    case tarv_key::NUMLOCK:
    case tarv_key::SCROLL:
    case tarv_key::WINDOWS_LEFT:
    case tarv_key::WINDOWS_RIGHT:
    case tarv_key::WINDOWS_MENU:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Gives the setting name for each feature; a value matching none of the cases falls through to the
// final return.
const char* tarv_feature_key(tarv_feature feature)
{
    switch (feature) {
    case tarv_feature::automap_display: return "automap_display";
    case tarv_feature::group_status_display: return "group_status_display";
    case tarv_feature::hpbar_enable: return "hpbar_enable";
    case tarv_feature::enemy_hpbar_enable: return "enemy_hpbar_enable";
    case tarv_feature::exp_display: return "exp_display";
    case tarv_feature::fkey_button_display: return "fkey_button_display";
    case tarv_feature::popup_display: return "popup_display";
    case tarv_feature::mw_scrollbar_enable: return "mw_scrollbar_enable";
    }
    return "";
}

// *number is reset on every call, even when the key maps to nothing, and *key is left untouched
// when false is returned. Digits 1 to 9 give recent with that number, and 0 gives 10. Letters
// match in either case.
bool tarv_speech_key_for(int key_code, tarv_speech_key* key, int* number)
{
    *number = 0;
    if (key_code >= '0' && key_code <= '9') {
        *key = tarv_speech_key::recent;
        *number = key_code == '0' ? 10 : key_code - '0';
        return true;
    }
    switch (key_code) {
    case tarv_key::UP: *key = tarv_speech_key::previous; return true;
    case tarv_key::DOWN: *key = tarv_speech_key::next; return true;
    case tarv_key::HOME: *key = tarv_speech_key::first; return true;
    case tarv_key::END: *key = tarv_speech_key::last; return true;
    case tarv_key::PAGEUP: *key = tarv_speech_key::channel_previous; return true;
    case tarv_key::PAGEDOWN: *key = tarv_speech_key::channel_next; return true;
    case tarv_key::LEFT: *key = tarv_speech_key::channel_tab_previous; return true;
    case tarv_key::RIGHT: *key = tarv_speech_key::channel_tab_next; return true;
    // The menu bar's mnemonics (F, P, T, M, I, H) stay theirs.
    case 'S': case 's': *key = tarv_speech_key::toggle; return true;
    case 'B': case 'b': *key = tarv_speech_key::status; return true;
    case 'E': case 'e': *key = tarv_speech_key::area; return true;
    case 'G': case 'g': *key = tarv_speech_key::group; return true;
    case 'W': case 'w': *key = tarv_speech_key::windows; return true;
    case 'O': case 'o': *key = tarv_speech_key::popup; return true;
    default: return false;
    }
}

// The keypad centre and Clear give the same command. Any other key gives nullptr, which
// on_key_down takes as no walking key.
const char* tarv_walk_direction(int key_code)
{
    switch (key_code) {
    case tarv_key::NUMPAD_HOME: return "northwest";
    case tarv_key::NUMPAD_UP: return "north";
    case tarv_key::NUMPAD_PAGEUP: return "northeast";
    case tarv_key::NUMPAD_LEFT: return "west";
    case tarv_key::NUMPAD_BEGIN: return "scan -ts";
    case tarv_key::NUMPAD_RIGHT: return "east";
    case tarv_key::NUMPAD_END: return "southwest";
    case tarv_key::NUMPAD_DOWN: return "south";
    case tarv_key::NUMPAD_PAGEDOWN: return "southeast";
    case tarv_key::NUMPAD_ADD: return "up";
    case tarv_key::NUMPAD_SUBTRACT: return "down";
    case tarv_key::CLEAR: return "scan -ts";
    default: return nullptr;
    }
}

// host may be null. The entry points check it, and the helpers reached only from on_key_down rely
// on that method's check.
tarv_command_line::tarv_command_line(tarv_edit_control& edit, tarv_input_host* host) : edit_(edit), host_(host) {}

// False for an empty text, because last must be above 0, and for any selection short of the whole
// text.
bool tarv_command_line::whole_text_selected() const
{
    long from = 0, to = 0;
    edit_.get_selection(&from, &to);
    long last = edit_.get_last_position();
    return last > 0 && from == 0 && to == last;
}

// Does nothing while the main display already follows new text.
void tarv_command_line::unfreeze_main_if_needed()
{
    if (!host_->is_following(tarv_display_ref::main)) host_->unfreeze_scrolling(tarv_display_ref::main);
}

// Returns true when the key is used up here and false to let the control handle it. The held,
// previous-key and Ctrl records are updated before the host check, so repeat detection stays right
// even for keys that are passed on.
bool tarv_command_line::on_key_down(const tarv_key_event& event)
{
    const int k = event.key_code;
    // Nonzero when no key-up came since the last key-down, that is, on an auto-repeat.
    const int was_held = key_held;
    key_held = 1;
    const int old_key = previous_key;
    previous_key = k;
    const int old_ctrl = previous_ctrl;
    previous_ctrl = event.control ? 1 : 0;

    if (!host_) {
        TARV_LOG(2, "Warning in tarv_line_edit::key_down(), no host yet; key %d passed on.\n", k);
        return false;
    }
    // Any key but Tab (and the Shift of Shift+Tab) takes the word as it stands.
    if (k != tarv_key::TAB && !is_modifier_key(k)) completion_.active = false;
    tarv_input_host& host = *host_;

    // Ctrl alone silences speech at once, as screen readers do.
    if (k == tarv_key::CONTROL) {
        // Speech stops on the first Ctrl press only, not on its repeats; returning false lets Ctrl
        // still reach the control as a modifier.
        if (!was_held || old_key != k) host.speech_key(tarv_speech_key::stop, 0);
        return false;
    }

    // The find field takes its keys first; a character key is passed on
    // untouched so that it arrives as a character for the field.
    if (host.find_open()) {
        if (host.find_key(event)) return true;
        // Printable keys without modifiers are handed on so that they arrive through on_char.
        if (!event.control && !event.alt && !event.meta && k >= tarv_key::SPACE && k < 256) return false;
    }

    // Alt with a digit, an arrow, Home, End or a panel letter speaks.
    if (event.alt && !event.control && !event.meta && !event.shift) {
        tarv_speech_key key;
        int number = 0;
        if (tarv_speech_key_for(k, &key, &number)) {
            host.speech_key(key, number);
            return true;
        }
    }

    // Auto-repeat is ignored until the key is released: one step per press.
    if (host.keypad_walking() && !event.control && !event.shift) {
        if (const char* direction = tarv_walk_direction(k)) {
            // A repeat still reaches the return below and is swallowed, so a held key walks only
            // one step.
            if (!was_held) {
                unfreeze_main_if_needed();
                host.process_command(direction, true);
            }
            return true;
        }
    }

    // After a pushed-through line the whole text stays selected.
    if (whole_text_selected()) {
        // With push-through on, Home and Left put the caret at the start and keep the key from
        // going further.
        if (k == tarv_key::HOME || k == tarv_key::LEFT || k == tarv_key::NUMPAD_HOME) {
            if (host.cmd_pushthrough()) {
                edit_.set_insertion_point(0);
                return true;
            }
        } else if (k == tarv_key::UP && !event.control && !event.shift) {
            // The line shown is the newest command already: go one further.
            edit_.set_insertion_point(edit_.get_last_position());
            // The caret is now at the end, so history_up steps through history rather than through
            // the lines of the text.
            history_up();
            history_up();
            return true;
        }
    }

    if (event.control) {
        // A held shortcut acts once; Backspace may repeat to delete words.
        if (was_held && old_key == k && old_ctrl == 1 && k != tarv_key::BACK) return true;
        if (handle_ctrl_key(event)) return true;
    }

    switch (k) {
    case tarv_key::ESCAPE:
        handle_escape();
        return true;
    case tarv_key::TAB:
        // Tab with Ctrl, Alt or Meta leaves the switch and gets no completion.
        if (event.control || event.alt || event.meta) break;
        // Never the toolkit's: Tab must not take the keyboard elsewhere.
        if (!password_mode) complete_word(event.shift);
        return true;
    case tarv_key::RETURN:
    case tarv_key::NUMPAD_ENTER:
        // Ctrl+Enter is passed on without sending the line.
        if (event.control) return false;
        unfreeze_main_if_needed();
        submit_line();
        return true;
    case tarv_key::UP:
        if (event.control) {
            host.freeze_scrolling(tarv_display_ref::main);
            host.page_up(tarv_display_ref::main);
        } else {
            history_up();
        }
        return true;
    case tarv_key::DOWN:
        if (event.control) {
            host.freeze_scrolling(tarv_display_ref::main);
            host.page_down(tarv_display_ref::main);
        } else {
            history_down();
        }
        return true;
    case tarv_key::INSERT:
        // Shift+Insert pastes the CLIPBOARD (Ctrl+V keeps the primary selection).
        if (!event.shift || event.control || event.alt) break;
        {
            std::string text;
            host.get_clipboard_text(text);
            edit_.replace_selection(text);
        }
        return true;
    case tarv_key::PAGEUP:
        host.freeze_scrolling(tarv_display_ref::main);
        host.page_up(tarv_display_ref::main);
        return true;
    case tarv_key::PAGEDOWN:
        // Freezing a following view leaves it at the newest line.
        host.freeze_scrolling(tarv_display_ref::main);
        host.page_down(tarv_display_ref::main);
        return true;
    default:
        break;
    }

    // Function keys become key commands only while playing, and handle_function_key declines the
    // Alt ones.
    if (k >= tarv_key::F1 && k <= tarv_key::F12 && host.play_state() == PLAYING && handle_function_key(event))
        return true;

    // Any key that reaches this point, except a modifier, returns a frozen main display to
    // following, unless scrollback locking is enabled.
    if (!is_modifier_key(k) && !host.is_following(tarv_display_ref::main) && !host.locking_scrollback_enable())
        host.unfreeze_scrolling(tarv_display_ref::main);
    return false;
}

// Letters are upper-cased first so that Ctrl+c and Ctrl+C reach the same case. Keys with no Ctrl
// meaning return false, and on_key_down goes on to its named keys; Ctrl+Up, for instance, passes
// through here and pages up there.
bool tarv_command_line::handle_ctrl_key(const tarv_key_event& event)
{
    tarv_input_host& host = *host_;
    int k = event.key_code;
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    const bool shift = event.shift;

    switch (k) {
    // With text selected in the edit, the selection is copied and nothing else happens. Otherwise
    // the line is erased, and a display selection is copied, the main display first and then the
    // channel. Failing those, take_other_selection gets the press, and the break is sent only when
    // that returns false.
    case 'C': {
        long from = 0, to = 0;
        edit_.get_selection(&from, &to);
        if (from != to) {
            long caret = edit_.get_insertion_point();
            std::string value = edit_.get_value();
            long size = static_cast<long>(value.size());
            // The bounds are put in order and clamped to the text so that substr never starts past
            // its end.
            if (from > to) std::swap(from, to);
            if (from < 0) from = 0;
            if (to > size) to = size;
            if (from < to) {
                host.set_clipboard_data(value.substr(from, to - from));
                host.set_clipboard_text(value.substr(from, to - from));
            }
            // The caret goes back to where it was before the copy.
            edit_.set_insertion_point(caret);
            return true;
        }
        erase_line();
        // A selection in a display goes to the CLIPBOARD before it is cleared.
        if (host.has_selection(tarv_display_ref::main)) {
            host.copy_selection(tarv_display_ref::main);
            host.clear_selection(tarv_display_ref::main);
        } else if (host.has_selection(tarv_display_ref::channel)) {
            host.copy_selection(tarv_display_ref::channel);
            host.clear_selection(tarv_display_ref::channel);
        } else if (!host.take_other_selection()) {
            host.send_line(break_character);
            host.unfreeze_scrolling(tarv_display_ref::main);
        }
        return true;
    }
    case 'D':
        erase_line();
        host.send_line(break_character);
        host.unfreeze_scrolling(tarv_display_ref::main);
        return true;
    case 'K':
        erase_line();
        return true;
    case '\\':
        erase_line();
        host.send_line(abort_character);
        host.unfreeze_scrolling(tarv_display_ref::main);
        return true;
    case 'M':
        host.toggle_feature(tarv_feature::automap_display);
        return true;
    case 'P':
        host.toggle_feature(tarv_feature::hpbar_enable);
        return true;
    case 'Q':
        // Unfreezes one display per press: the main one if it is frozen, otherwise the channel
        // one.
        if (!host.is_following(tarv_display_ref::main))
            host.unfreeze_scrolling(tarv_display_ref::main);
        else if (!host.is_following(tarv_display_ref::channel))
            host.unfreeze_scrolling(tarv_display_ref::channel);
        return true;
    case 'S':
    case 'Z':
        // Ctrl+S and Ctrl+Z both freeze the main display.
        host.freeze_scrolling(tarv_display_ref::main);
        return true;
    case 'V':
        manual_clipboard_paste();
        return true;
    case 'F':
        host.open_find();
        return true;
    case '+':
    case '=':
    case tarv_key::NUMPAD_ADD:
        // Shift picks the channel window; without Shift the text size changes.
        if (shift)
            host.grow_channel_window();
        else
            host.increase_text_size();
        return true;
    case '-':
    case '_':
    case tarv_key::NUMPAD_SUBTRACT:
        if (shift)
            host.shrink_channel_window();
        else
            host.decrease_text_size();
        return true;
    // Braces are the bracket keys with Shift on layouts that report them so.
    case '[':
    case '{':
        // '{' counts as shifted even when the shift flag is off, and the same holds for '}' below.
        if (shift || k == '{')
            host.shrink_input_window();
        else
            host.decrease_map_size();
        return true;
    case ']':
    case '}':
        if (shift || k == '}')
            host.grow_input_window();
        else
            host.increase_map_size();
        return true;
    case '0':
        // Ctrl+0 means popup 10, in step with Alt+0 meaning entry 10; Ctrl+Shift+0 is taken and
        // does nothing.
        if (!shift && host.play_state() == PLAYING) host.popup_quick_toggle(10);
        return true;
    default:
        break;
    }

    // Ctrl with 1 to 9 toggles a quick popup while playing; with Shift it toggles the feature at
    // that index, for example Ctrl+Shift+3 toggles hpbar_enable. The none entries do nothing, and
    // index 0 is never reached because '0' returns in the switch.
    if (k >= '1' && k <= '9') {
        int digit = k - '0';
        if (!shift) {
            if (host.play_state() == PLAYING) host.popup_quick_toggle(digit);
            return true;
        }
        static constexpr tarv_feature none = static_cast<tarv_feature>(-1);
        static constexpr tarv_feature toggles[10] = {
            none,
            tarv_feature::automap_display,
            tarv_feature::group_status_display,
            tarv_feature::hpbar_enable,
            tarv_feature::enemy_hpbar_enable,
            tarv_feature::exp_display,
            none,
            tarv_feature::fkey_button_display,
            tarv_feature::popup_display,
            tarv_feature::mw_scrollbar_enable,
        };
        if (toggles[digit] != none) host.toggle_feature(toggles[digit]);
        return true;
    }
    return false;
}

// Ctrl or Meta gives the prefix c, Shift alone gives s, and Alt declines the key; Ctrl wins over
// Shift. For example, Shift+F3 gives sf03, Ctrl+Shift+F12 gives cf12 and F1 alone gives f01.
bool tarv_command_line::handle_function_key(const tarv_key_event& event)
{
    const char* prefix = "";
    if (event.control || event.meta)
        prefix = "c";
    else if (event.alt)
        return false;
    else if (event.shift)
        prefix = "s";
    char command[16];
    std::snprintf(command, sizeof command, "%sf%02d", prefix, event.key_code - tarv_key::F1 + 1);
    host_->process_key_command(command);
    unfreeze_main_if_needed();
    return true;
}

// Each press undoes one step. A frozen main display is unfrozen first. With both displays
// following, the line is erased and both selections are cleared; otherwise the frozen channel
// display is unfrozen.
void tarv_command_line::handle_escape()
{
    tarv_input_host& host = *host_;
    if (!host.is_following(tarv_display_ref::main)) {
        host.unfreeze_scrolling(tarv_display_ref::main);
        return;
    }
    if (host.is_following(tarv_display_ref::channel)) {
        erase_line();
        host.clear_selection(tarv_display_ref::main);
        host.clear_selection(tarv_display_ref::channel);
    } else {
        host.unfreeze_scrolling(tarv_display_ref::channel);
    }
}

// Characters go to the find field only while it is open; false lets the control insert the
// character.
bool tarv_command_line::on_char(int ch)
{
    return host_ && host_->find_open() && host_->find_char(ch);
}

void tarv_command_line::on_key_up()
{
    // The next key-down counts as a fresh press.
    key_held = 0;
}

// wheel.add gathers partial turns into whole notches. Any positive count scrolls three lines up
// once, however many notches it holds, and any negative count scrolls three lines down; zero does
// nothing.
void tarv_command_line::on_mouse_wheel(int rotation, int wheel_delta)
{
    if (!host_) return;
    const int notches = wheel.add(rotation, wheel_delta);
    if (notches > 0) {
        host_->freeze_scrolling(tarv_display_ref::main);
        host_->scroll_lines_up(tarv_display_ref::main, 3);
    } else if (notches < 0) {
        host_->freeze_scrolling(tarv_display_ref::main);
        host_->scroll_lines_down(tarv_display_ref::main, 3);
    }
}

void tarv_command_line::on_paste_event()
{
    TARV_LOG(2, "tarv_line_edit::pasteEvent()\n");
    manual_clipboard_paste();
}

void tarv_command_line::manual_clipboard_paste()
{
    TARV_LOG(2, "tarv_line_edit::manual_clipboard_paste()\n");
    std::string text;
    // An unreadable selection pastes nothing, which still removes a selection.
    if (host_) host_->get_clipboard_data(text);
    edit_.replace_selection(text);
}

void tarv_command_line::submit_line()
{
    // Without a host the text stays in the field.
    if (!host_) {
        TARV_LOG(1, "Warning in tarv_line_edit::submit_line(), no host; line kept.\n");
        return;
    }
    const std::string text = edit_.get_value();
    // The command sent is cut to TARV_MAX_COMMAND_LENGTH, while history_store gets the full text.
    const std::string command = text.substr(0, TARV_MAX_COMMAND_LENGTH);

    // Push-through keeps the line, selected, to be sent again or typed over;
    // never a password, which would show once echo comes back.
    if (!password_mode && host_->play_state() == PLAYING && host_->cmd_pushthrough())
        edit_.set_selection(0, edit_.get_last_position());
    else
        edit_.set_value(std::string());

    // Empty lines are not stored in history but are still passed to the host.
    if (!command.empty()) history_store(text);
    if (words_ && !password_mode) words_->add_command(command);
    host_->process_typed_line(command.c_str());
    reset_input_style();
}

void tarv_command_line::complete_word(bool backwards)
{
    const std::string value = edit_.get_value();
    const long caret = edit_.get_insertion_point();
    completion& c = completion_;
    // A new cycle starts unless the text and caret are exactly what the last completion left, so
    // any edit or caret move in between restarts it. The word runs back from the caret over
    // tarv_word_char characters. A caret outside the text, or no candidates, leaves everything
    // unchanged.
    if (!c.active || value != c.shown || caret != c.caret) {
        c.active = false;
        if (!words_ || caret < 0 || caret > static_cast<long>(value.size())) return;
        std::size_t start = static_cast<std::size_t>(caret);
        while (start > 0 && tarv_word_char(value[start - 1])) --start;
        const std::string typed = value.substr(start, static_cast<std::size_t>(caret) - start);
        c.words = words_->candidates(typed);
        if (c.words.empty()) return;
        c.active = true;
        c.before = value.substr(0, start);
        c.typed = typed;
        c.after = value.substr(static_cast<std::size_t>(caret));
        c.index = -1;
    }
    // The typed prefix is a stop between the last word and the first.
    const int stops = static_cast<int>(c.words.size()) + 1;
    // Index -1 is the typed prefix. With three candidates stops is 4: forward from -1 gives (1 % 4
    // + 4) % 4 - 1 = 0, the first word; backwards from -1 gives (-1 % 4 + 4) % 4 - 1 = 2, the last
    // word; forward from 2 gives 4 % 4 - 1 = -1, the prefix again. Adding stops keeps a negative
    // remainder in range.
    c.index = ((c.index + 1 + (backwards ? -1 : 1)) % stops + stops) % stops - 1;
    // The chosen candidate passes through tarv_completion_case together with the typed text before
    // it is shown.
    const std::string word = c.index < 0 ? c.typed : tarv_completion_case(c.typed, c.words[static_cast<std::size_t>(c.index)]);
    // Saved so that the next Tab can recognise its own result.
    c.shown = c.before + word + c.after;
    c.caret = static_cast<long>(c.before.size() + word.size());
    edit_.set_value(c.shown);
    edit_.set_insertion_point(c.caret);
}

void tarv_command_line::reset_input_style()
{
    // Styling happens after every sent line and recall; while the server has
    // echo off it must keep the text hidden.
    edit_.apply_style(password_mode ? tarv_edit_control::STYLE_HIDDEN : tarv_edit_control::STYLE_NORMAL);
}

void tarv_command_line::set_password_mode()
{
    password_mode = 1;
    edit_.apply_style(tarv_edit_control::STYLE_HIDDEN);
}

void tarv_command_line::clear_password_mode()
{
    password_mode = 0;
    reset_input_style();
}

void tarv_command_line::history_store(const std::string& text)
{
    // Nothing typed in password mode reaches history.
    if (password_mode) return;
    history_.store(text);
}

void tarv_command_line::show_history_text(const std::string& text)
{
    reset_input_style();
    edit_.set_value(text);
    edit_.set_insertion_point(edit_.get_last_position());
    reset_input_style();
}

void tarv_command_line::history_up()
{
    const long caret = edit_.get_insertion_point();
    const long last = edit_.get_last_position();
    // Up steps through history only when the caret is at the end; before that it moves the caret
    // to the nearest newline ahead of it, or to 0. Example: in "ab\ncd" with the caret at 4, the
    // search from 3 finds the newline at 2; from 2 it finds none and moves to 0.
    if (caret < last) {
        // In a multi-line text Up first walks up through the lines.
        const std::string value = edit_.get_value();
        long target = 0;
        for (long i = std::min<long>(caret, static_cast<long>(value.size())) - 1; i >= 0; --i) {
            if (value[i] == '\n') {
                target = i;
                break;
            }
        }
        edit_.set_insertion_point(target);
        return;
    }
    // step_up gets the current text and may return nothing, in which case the field is left as it
    // is.
    if (auto text = history_.step_up(edit_.get_value())) show_history_text(*text);
}

void tarv_command_line::history_down()
{
    const long caret = edit_.get_insertion_point();
    const long last = edit_.get_last_position();
    // Example: in "ab\ncd" with the caret at 0, the search from 1 finds the newline at 2; from 2
    // it finds none and moves to the end, 5, after which Down steps through history.
    if (caret < last) {
        // The newline right at the caret ends the line it is on already;
        // counting it would keep the caret there for good.
        const std::string value = edit_.get_value();
        long target = last;
        for (long i = caret + 1; i < static_cast<long>(value.size()); ++i) {
            if (value[i] == '\n') {
                target = i;
                break;
            }
        }
        edit_.set_insertion_point(target);
        return;
    }
    if (auto text = history_.step_down(edit_.get_value())) show_history_text(*text);
}
