// The main window's side of speech: the host that lets it read the panels'
// state and the scrollback, the switch, and the keys.
#include <algorithm>
#include <utility>

#include "app/mw_speech.h"

#include "app/mw.h"
#include "audio/sound_sources.h"
#include "config/config.h"
#include "speech/speech.h"
#include "support/debug_log.h"
#include "text/main_window.h"

// Reads the speech settings of the current character record; with no record it falls back to
// fallback_, a member of this host, so the returned reference stays valid either way.
tarv_speech_config& tarv_mw_speech_host::speech_config()
{
    tarv_char_config* record = TConfig::instance().current();
    return record ? record->speech : fallback_;
}

void tarv_mw_speech_host::switch_speech(bool on)
{
    // Passes false for remember, so switching from the speech side changes this run only and
    // leaves the saved setting alone.
    mw_.set_speech(on, false);
}

bool tarv_mw_speech_host::channel_window_shown() const
{
    // Goes by the configuration switch, not by whether the window is on screen at this moment.
    return TConfig::instance().channel_window_enable() != 0;
}

bool tarv_mw_speech_host::in_game() const
{
    return mw_.play_state() == PLAYING;
}

tarv_speech_status tarv_mw_speech_host::status() const
{
    // Copies the status panel's values into the speech side's own struct field by field.
    const tarv_status_values& v = mw_.status_values();
    tarv_speech_status s;
    s.hp = v.hp;
    s.hp_max = v.hp_max;
    s.mana = v.mana;
    s.mana_max = v.mana_max;
    s.move = v.move;
    s.move_max = v.move_max;
    s.exp_tenths = v.exp[0];
    s.enemy_percent = v.enemy_percent;
    s.enemy_name = v.enemy_name;
    return s;
}

std::string tarv_mw_speech_host::area_name() const
{
    return mw_.panels().automap_display().area_name();
}

int tarv_mw_speech_host::exit_mask() const
{
    const tarv_status_values& v = mw_.status_values();
    // With directions disabled the speech hears of no exits, whatever exit_mask still holds.
    return v.directions_enabled ? v.exit_mask : 0;
}

std::vector<tarv_speech_member> tarv_mw_speech_host::group() const
{
    std::vector<tarv_speech_member> out;
    for (const auto& e : mw_.panels().group_display().entries()) out.push_back({e.name, e.hp, e.max_hp});
    return out;
}

std::vector<tarv_speech_window> tarv_mw_speech_host::windows() const
{
    // Popups come first, from the button list and then the menu-only list, and only those that
    // have a window, with whether each is shown; every channel tab follows, marked unread only
    // when it has a tab whose unread count is nonzero.
    std::vector<tarv_speech_window> out;
    const tarv_popup_manager& popups = mw_.panels().popup_manager();
    for (tarv_popup_button* list : {popups.first_button(), popups.first_menu_only()})
        for (tarv_popup_button* b = list; b; b = b->next)
            if (b->window()) out.push_back({b->label(), false, b->window()->is_shown(), false});
    tarv_channel_window& channels = mw_.panels().channel_window();
    for (int i = 0; i < channels.channel_count(); ++i) {
        const channel_tab& tab = channels.channel(i);
        out.push_back({tab.name, true, false, tab.tab && tab.tab->unread != 0});
    }
    return out;
}

// The review keys read lines as they came, not the rows a narrow window
// wraps them into.
int tarv_mw_speech_host::review_line_count() const
{
    const tarv_textctrl& text = mw_.panels().main_display().text;
    // Rebuilt on each count, and review_line indexes into it, so the count must come first.
    // Example: rows 0 to 3 where only row 1 is incomplete give starts {0, 1, 3}, a count of 3,
    // because row 2 carries on row 1.
    review_starts_.clear();
    // The line being received counts too: a prompt waits there.
    bool fresh = true;
    for (int row = 0; row < text.line_count(); ++row) {
        if (fresh) review_starts_.push_back(row);
        fresh = text.line_complete(row);
    }
    return static_cast<int>(review_starts_.size());
}

std::string tarv_mw_speech_host::review_line(int index) const
{
    const tarv_textctrl& text = mw_.panels().main_display().text;
    // An index outside the last count gives an empty string.
    if (index < 0 || static_cast<std::size_t>(index) >= review_starts_.size()) return {};
    const auto at = static_cast<std::size_t>(index);
    // The last line runs to the final row; the row check below also stops at the text's end if
    // rows were dropped since the count. With starts {0, 1, 3}, index 1 joins rows 1 and 2.
    const int end = at + 1 < review_starts_.size() ? review_starts_[at + 1] : text.line_count();
    std::string line;
    for (int row = review_starts_[at]; row < end && row < text.line_count(); ++row) line += text.line_text(row);
    return line;
}

void tarv_mw_speech_host::copy_to_clipboard(const std::string& text)
{
    mw_.set_clipboard_text(text);
}

void tarv_mw_speech_host::speech_message(const std::string& text)
{
    mw_.queue_pending_message(text.c_str());
}

void tarv_mw_speech_host::announce(const std::string& text)
{
    mw_.view()->announce_to_screen_reader(text);
}

std::string tarv_mw_speech_host::channel_tab_name() const
{
    // Empty when the channel window is switched off, or when no tab is selected or the selected
    // one has no display.
    if (!TConfig::instance().channel_window_enable()) return {};
    const channel_tab* tab = mw_.panels().channel_window().selected_channel();
    return tab && tab->display ? tab->name : std::string();
}

namespace {

// A display's lines as they came: the rows a wrapped line takes, joined.
std::vector<std::string> whole_lines(const tarv_textctrl& text)
{
    std::vector<std::string> out;
    std::string line;
    for (int i = 0; i < text.line_count(); ++i) {
        line += text.line_text(i);
        // A complete row ends the line; std::exchange hands the joined text on and leaves line
        // empty for the next.
        if (text.line_complete(i)) out.push_back(std::exchange(line, std::string()));
    }
    // A trailing unfinished row, such as a waiting prompt, still comes out as a line of its own.
    if (!line.empty()) out.push_back(std::move(line));
    return out;
}

}  // namespace

std::vector<std::string> tarv_mw_speech_host::channel_lines() const
{
    const channel_tab* tab = mw_.panels().channel_window().selected_channel();
    // No selected tab, or one without a display, gives no lines.
    return tab && tab->display ? whole_lines(tab->display->text) : std::vector<std::string>{};
}

bool tarv_mw_speech_host::select_channel_tab(int step)
{
    if (!TConfig::instance().channel_window_enable()) return false;
    tarv_channel_window& window = mw_.panels().channel_window();
    const int count = window.channel_count();
    // Stays -1 when no tab is selected; with no channels the loops below do nothing and the result
    // is false.
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (&window.channel(i) == window.selected_channel()) at = i;
    // Round the ends, past channels without a display of their own.
    for (int tried = 1; tried <= count; ++tried) {
        // With none selected, the first (or the last) is the one.
        const int i = at < 0 ? (step > 0 ? tried - 1 : count - tried) : ((at + step * tried) % count + count) % count;
        // Example: four tabs, the last one selected, step 1: tried 1 gives (3 + 1) % 4 = 0; with
        // the first one selected and step -1, (0 - 1) % 4 is -1, and adding 4 then taking % 4
        // gives 3. On tried = count the index is back at the selected tab, so if it is the only
        // one with a display it is chosen again and the result is true.
        channel_tab& tab = window.channel(i);
        if (!tab.display) continue;
        const std::string name = tab.name;
        window.select_channel(name.c_str());
        return true;
    }
    return false;
}

bool tarv_mw_speech_host::open_popup(std::string* name, std::vector<std::string>* lines) const
{
    // Of the windows open, the one shown last.
    const tarv_popup_button* newest = nullptr;
    const tarv_popup_manager& popups = mw_.panels().popup_manager();
    for (tarv_popup_button* list : {popups.first_button(), popups.first_menu_only()})
        for (tarv_popup_button* b = list; b; b = b->next)
            if (b->window() && b->window()->is_shown() &&
                (!newest || b->window()->shown_order() > newest->window()->shown_order()))
                newest = b;
    // Nothing shown: false, and name and lines are left as they were.
    if (!newest) return false;
    *name = newest->label();
    *lines = whole_lines(newest->window()->display.text);
    return true;
}

void tarv_mw_speech_host::speech_lost_sound()
{
    // Plays only while sound is on.
    if (TConfig::instance().GetSystemAudio()) tarv_audio_play_speech_lost();
}

bool tarv_mw::speech_on() const
{
    // False until set_speech first creates the speech object.
    return speech_ && speech_->is_on();
}

void tarv_mw::set_speech(bool on, bool remember)
{
    TConfig& c = TConfig::instance();
    if (remember) c.set_speech_enable(on ? 1 : 0);
    set_menu_check(MENU_SPEECH, on);
    // Host and speech are made on the first call only, so the speech joins line_feed_ once however
    // often speech is switched.
    if (!speech_host_) {
        speech_host_ = std::make_unique<tarv_mw_speech_host>(*this);
        speech_ = std::make_unique<tarv_speech>(*speech_host_);
        line_feed_.add(speech_.get());
    }
    // The menu check and, when remember is set, the saved setting are updated before this,
    // whatever state the speech was in.
    if (on)
        speech_->turn_on();
    else
        speech_->turn_off();
}

void tarv_mw::start_speech_at_launch(bool for_this_run, bool desktop_reader)
{
    const int chosen = TConfig::instance().speech_enable();
    // tarv_speech_wanted_at_start decides; desktop_reader goes only into the log. When the answer
    // is off, nothing is created here.
    const bool on = tarv_speech_wanted_at_start(for_this_run, chosen);
    TARV_LOG(2, "tarv_mw::start_speech_at_launch() - speech %s (run %d, setting %d, desktop reader %d).\n",
             on ? "on" : "off", for_this_run, chosen, desktop_reader);
    if (on) set_speech(true, false);
}

void tarv_mw::speech_key(tarv_speech_key key, int number)
{
    if (key == tarv_speech_key::toggle) {
        // A speech object that does not exist yet counts as off, so the first toggle switches
        // speech on.
        set_speech(!(speech_ && speech_->is_on()));
        return;
    }
    // The keys read to the desktop's screen reader while the own voice is off.
    if (!speech_) set_speech(false, false);
    switch (key) {
    case tarv_speech_key::stop: speech_->stop_speaking(); break;
    case tarv_speech_key::recent: speech_->review_recent(number); break;
    case tarv_speech_key::previous: speech_->review(tarv_review_key::previous); break;
    case tarv_speech_key::next: speech_->review(tarv_review_key::next); break;
    case tarv_speech_key::first: speech_->review(tarv_review_key::first); break;
    case tarv_speech_key::last: speech_->review(tarv_review_key::last); break;
    case tarv_speech_key::status: speech_->read_panel(tarv_panel_readout::status); break;
    case tarv_speech_key::area: speech_->read_panel(tarv_panel_readout::area); break;
    case tarv_speech_key::group: speech_->read_panel(tarv_panel_readout::group); break;
    case tarv_speech_key::windows: speech_->read_panel(tarv_panel_readout::windows); break;
    case tarv_speech_key::channel_previous: speech_->review_channel(tarv_channel_review::previous); break;
    case tarv_speech_key::channel_next: speech_->review_channel(tarv_channel_review::next); break;
    case tarv_speech_key::popup: speech_->read_popup(); break;
    case tarv_speech_key::channel_tab_previous: speech_->switch_channel_tab(-1); break;
    case tarv_speech_key::channel_tab_next: speech_->switch_channel_tab(1); break;
    case tarv_speech_key::toggle: break;
    }
}

std::string tarv_mw::speech_command(const char* argument)
{
    // As with the keys: a command given before speech was ever on first gets a speech object,
    // switched off.
    if (!speech_) set_speech(false, false);
    return speech_->command(argument);
}
