/*
 * Implements the main window's core: it owns the game session, the panel set, the menu controller
 * and the command interpreter, and answers for them as the host of the session, the configuration,
 * the input, the commands and the tags. The constructor builds the session first, then the rules
 * and aliases, then the panels and menus, and then connects the panels to the shared line feed, to
 * each other and to the configuration. OnTimer is the heartbeat: it handles shutdown signals,
 * deferred focus, the socket, paced character switches, animations, queued client messages and
 * URLs, held prompts, speech, the session log and the exit countdown, in that order. Socket data
 * can also be read between ticks through on_socket_readable, and tick_needed tells the frame
 * whether the fast tick is worth running. Most other methods forward to a panel or to the session
 * and then call layout_panels, which rebuilds the layout from a snapshot of the configuration and
 * the client size.
 */
#include "app/mw.h"

#include <chrono>
#include <optional>

#include "app/mw_speech.h"
#include "app/panel_set.h"
#include "app/preference_commands.h"
#include "app/startup.h"
#include "app/web_links.h"
#include "audio/audio_engine.h"
#include "config/config.h"
#include "draw/embedded_window.h"
#include "draw/font.h"
#include "draw/theme.h"
#include "input/command_line.h"
#include "input/input_window.h"
#include "aliases/alias_book.h"
#include "rules/rules.h"
#include "speech/speech.h"
#include "input/word_set.h"
#include "session/session_log.h"
#include "support/debug_log.h"
#include "support/util.h"
#include "text/find_bar.h"
#include "text/main_window.h"

tarv_mw::tarv_mw(tarv_mw_view* view) : view_(view)
{
    // The session gets this object as both of its hosts; the panels do not exist yet, so they are
    // attached to the session only once they have been built.
    session_ = std::make_unique<tarv_game_session>(*this, *this);
    create_rules();
    create_aliases();
    // The panels are given button callbacks that capture this, and they read the session's status
    // values by reference, so the session must be built before the panels.
    panels_ = std::make_unique<tarv_panel_set>(button_actions(), *this, session_->status_values());
    session_->attach_panels(*panels_);
    // The menu controller holds references to the session, the panels and commands_, so it is
    // built last, once all three exist.
    menus_ = std::make_unique<tarv_menu_controller>(*this, view_, *session_, *panels_, commands_);
    // What the panels hear and whom they ask.
    panels_->main_display().set_line_feed(&line_feed_, tarv_line_place::main);
    panels_->popup_manager().set_line_feed(&line_feed_);
    panels_->channel_window().set_line_feed(&line_feed_);
    panels_->channel_window().set_marks_feed(&rules_->marks_feed());
    // The status bar counts the scrollback as locked whenever the main display is not following
    // new text, and clicking the bar sends the display back to following.
    panels_->status_bar().scroll_locked = [this] { return !panels_->main_display().is_following(); };
    panels_->status_bar().unlock_scrollback = [this] { panels_->main_display().unfreeze_scrolling(); };
    create_automap();
    panels_->main_display().set_follow_listener([this] { panels_->status_bar().Refresh(); });
    // From here on, the configuration reports its changes to this object; the destructor drops
    // that link only if it still points here.
    TConfig::instance().set_view(this);
    start_session_log();
    completion_words_ = std::make_unique<tarv_word_set>();
    // Tab completion learns its words from every completed line, because the word set is a
    // listener on the shared feed.
    line_feed_.add(completion_words_.get());
    // Addresses clicked in any text display open through the next tick.
    tarv_url_opener = [this](const char* url) { open_url(*this, url); };
}

tarv_mw::~tarv_mw()
{
    // The speech and rules listeners come off the feed before the members that own them are
    // destroyed, so the feed never calls into a destroyed listener.
    if (speech_) line_feed_.remove(speech_.get());
    line_feed_.remove(&rules_->engine());
    if (TConfig::instance().view() == this) TConfig::instance().set_view(nullptr);
    // Cleared so that no later click calls a lambda that captures a destroyed window.
    tarv_url_opener = nullptr;
}

void system_shutdown_handler(tarv_mw* mw)
{
    TARV_LOG(2, "tarv_mw system_shutdown_handler.\n");
    // A null window gets only the log line; otherwise the countdown starts.
    if (mw) mw->start_exit_countdown();
}

void tarv_mw::start_exit_countdown()
{
    // Trace from OnTimer: the value drops by one each tick, so the ninth tick leaves it at 1 and
    // runs orderly_exit, and the tenth reaches 0 and forces the exit if the window has not closed
    // by then.
    exit_countdown_ = 10;
    // Nothing new is connected while the program ends.
    session_->connection().stop_connecting();
    // An idle window ticks slowly; the countdown needs the normal pace now.
    view_->wake_tick();
}

void tarv_mw::shutdown_signal_arrived(int signal_number)
{
    // The signal is only recorded here; the next tick acts on it, outside the signal's own
    // context.
    tarv_record_shutdown_signal(signal_number);
    view_->wake_tick();
}

bool tarv_mw::open_web_link(int id)
{
    return ::open_web_link(*this, id);
}

void tarv_mw::attach_input(tarv_input_window* window, tarv_command_line* command_line)
{
    input_window_ = window;
    command_line_ = command_line;
    // The command line completes from the shared word set, which has been filling since
    // construction.
    if (command_line_) command_line_->set_word_source(completion_words_.get());
}

void tarv_mw::OnTimer()
{
    // Ticks that arrive before set_ready(true) do nothing, so no half-built panel is touched.
    if (!ready_) {
        TARV_LOG(2, "tarv_mw::OnTimer() - constructor not finished?\n");
        return;
    }
    // The signal is taken on every tick, but a countdown already running is never restarted by a
    // second signal.
    if (int sig = tarv_take_shutdown_signal(); sig != 0 && exit_countdown_ == 0) {
        TARV_LOG(2, "tarv_mw::OnTimer() - signal %d, shutting down.\n", sig);
        system_shutdown_handler(this);
    }
    // Focus is given again one tick after a click, after the toolkit has had its chance to move
    // it.
    if (refocus_pending_) {
        view_->focus_input();
        refocus_pending_ = 0;
    }

    session_->connection().socket_handler();

    // take_due returns the newest paced login name once its wait is over; the switch happens here,
    // and the settings the login tag applied are applied again for the new character.
    if (std::optional<std::string> name = session_->login_pacer().take_due()) {
        apply_character_switch(*name);
        // What the login tag did with the settings then current, again.
        update_automap_visibility();
        const tarv_tag_settings s = tag_settings();
        show_panel(tarv_config_panel::status_bar, s.status_bar);
        show_panel(tarv_config_panel::sky_bar, s.sky_bar);
        set_status_display_bars(s.hpbar_enable, s.exp_display, s.enemy_hpbar_enable);
        layout_panels();
        session_->mark_status_dirty();
    }

    run_animations(20);
    panels_->find_bar().tick();

    session_->send_status_if_dirty();

    // Every message queued since the last tick is printed at once as one client message, and then
    // the buffer and both of its flags are reset.
    if (pending_message_flag_) {
        session_->connection().begin_client_message();
        session_->print_as(tarv_line_origin::client, pending_message_.c_str());
        panels_->main_display().refresh_display();
        session_->note_display_changed();
        pending_message_.clear();
        pending_message_length_ = 0;
        pending_message_flag_ = 0;
    }

    launch_pending_url(*this);

    flush_partial_line();
    if (speech_) speech_->tick();
    session_log_->tick();

    // At 0 nothing happens, because the countdown runs only after start_exit_countdown.
    if (exit_countdown_ > 0) {
        --exit_countdown_;
        if (exit_countdown_ == 0) {
            TARV_LOG(2, "tarv_mw::shutdown - exit forced.\n");
            view_->force_exit(0);
            return;
        }
    }
    // Reached only when the decrement above left 1, so orderly_exit runs exactly once per
    // countdown.
    if (exit_countdown_ == 1) orderly_exit();
}

bool tarv_mw::on_socket_readable()
{
    // Until the window is ready, nothing is read and false is returned, so the watch does not keep
    // reading.
    if (!ready_) return false;
    // A block read, and the lines it completed said now, not a tick later.
    auto read_block = [this] {
        const bool more = session_->connection().on_socket_readable();
        if (speech_) speech_->hand_over_lines();
        return more;
    };
    // Under a flood, reading goes on for a good part of a frame before the
    // window draws what came: drawing after every few kilobytes would cost
    // the flood half its speed, drawing less often leaves the player blind.
    const auto started = std::chrono::steady_clock::now();
    // At least one block is always read; more are read while the connection reports more and the
    // 12 ms slice has not run out. A true result left over when the slice ends tells the watch to
    // read again after the window has drawn.
    bool more = read_block();
    while (more && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(flood_read_slice_ms))
        more = read_block();
    // The tick is woken only when something actually waits for it, so an idle connection stays on
    // the slow tick.
    if (tick_needed()) view_->wake_tick();
    return more;
}

bool tarv_mw::tick_needed() const
{
    // The slow tick must not run past the end of a reconnect countdown.
    return !ready_ || session_->tick_needed() || animations_running() || pending_message_flag_ || pending_url_flag ||
           exit_countdown_ > 0 || refocus_pending_ || panels_->main_display().has_partial_line() ||
           (speech_ && speech_->needs_tick()) || session_log_->has_pending();
}

void tarv_mw::flush_partial_line()
{
    // The counter counts consecutive ticks only; a tick with no partial line starts the count
    // again from zero.
    if (!panels_->main_display().has_partial_line()) {
        prompt_flush_count_ = 0;
        return;
    }
    // Trace: the first tick that finds the prompt makes the count 1, the second makes it 2, and
    // the third makes it 3 > 2 and flushes it, about three 20 ms ticks after it arrived.
    if (++prompt_flush_count_ > 2) {
        panels_->main_display().flush_partial_line();
        prompt_flush_count_ = 0;
    }
}

void tarv_mw::orderly_exit()
{
    TARV_LOG(2, "tarv_mw::shutdown - requested exit\n");
    // Audio is released, popups are closed and the configuration and log are saved before the
    // window is destroyed, while the panels they read from still exist.
    release_audio();
    close_all_popups();
    save_configuration();
    close_session_log();
    view_->destroy_window();
}

void tarv_mw::on_ping_timer()
{
    session_->connection().on_ping_timer();
    // Written now, so the round trip shown is the network's.
    session_->connection().flush_outgoing();
}

void tarv_mw::on_save_timer()
{
    // Popup geometry is saved first, before the configuration file is written.
    save_popup_geometry();
    save_configuration();
}

void tarv_mw::save_configuration()
{
    tarv_window_geometry geometry;
    // The window geometry is stored only when the view can report it; the configuration file is
    // saved either way.
    if (view_->window_geometry(&geometry)) TConfig::instance().set_main_window(geometry);
    TConfig::instance().save_system_config_file();
}

bool tarv_mw::on_close_request(bool can_veto)
{
    // A close that can be vetoed is turned into the exit question and refused here. While the
    // countdown is at 1, which is its value during orderly_exit, the close goes through without
    // asking.
    if (exit_countdown_ != 1 && can_veto) {
        verify_program_exit();
        return false;
    }
    close_all_popups();
    save_configuration();
    close_session_log();
    return true;
}

void tarv_mw::print_client_message(const char* text)
{
    // Unlike queue_pending_message, this prints now, between blank line breaks, and refreshes the
    // main display.
    begin_client_message();
    main_print_text("\n");
    main_print_text(text);
    main_print_text("\n");
    main_refresh();
}

void tarv_mw::queue_pending_message(const char* text)
{
    // The text is appended, so two messages queued within one tick come out together as one client
    // message.
    pending_message_.append(text);
    pending_message_length_ = pending_message_.length;
    pending_message_flag_ = 1;
}

void tarv_mw::process_command(const char* text, bool echo)
{
    // What still waits to be said is old news once the player acts.
    if (echo && speech_) speech_->command_sent();
    commands_.process_command(text, echo);
    // The command is written to the socket now instead of at the next tick, and the tick is woken
    // in case it had slowed while idle.
    session_->connection().flush_outgoing();
    view_->wake_tick();
}

// Layout.

tarv_layout_input tarv_mw::layout_input() const
{
    // A snapshot of the client size, the size last laid out, the play state and the layout
    // settings; the panels fill in their own parts afterwards.
    tarv_layout_input in;
    view_->client_size(&in.client_width, &in.client_height);
    in.last_width = last_width_;
    in.last_height = last_height_;
    in.play_state = session_->play_state();
    const TConfig& c = TConfig::instance();
    in.current_layout = c.current_layout();
    in.automap_docked = c.automap_docked();
    in.automap_display = c.automap_display();
    in.group_status_display = c.group_status_display();
    in.direction_button_enable = c.direction_button_enable();
    in.hint_button_enable = c.hint_button_enable();
    in.fkey_button_display = c.fkey_button_display();
    in.popup_display = c.popup_display();
    in.status_bar = c.status_bar();
    in.hpbar_enable = c.hpbar_enable();
    in.exp_display = c.exp_display();
    in.enemy_hpbar_enable = c.enemy_hpbar_enable();
    in.input_height = c.input_height();
    in.channel_window_enable = c.channel_window_enable();
    in.channel_window_height = c.channel_window_height();
    in.mw_scrollbar_enable = c.mw_scrollbar_enable();
    panels_->fill_layout_input(in);
    return in;
}

void tarv_mw::layout_panels()
{
    const tarv_layout layout = tarv_compute_layout(layout_input());
    // The automap frame is resized only when the layout placed it; otherwise the frame keeps its
    // size.
    if (layout.automap_frame.placed)
        view_->size_automap_frame(layout.automap_frame.rect.width, layout.automap_frame.rect.height);
    // The panels are told whether the player is in play, which the layout uses along with the
    // computed rectangles.
    panels_->apply(layout, input_window_, session_->play_state() == PLAYING);
}

tarv_button_actions tarv_mw::button_actions()
{
    tarv_button_actions actions;
    // These callbacks capture this, so they must not outlive the window that gave them to the
    // panels.
    actions.send_command = [this](const char* command, bool echo) { process_command(command, echo); };
    actions.key_command = [this](const char* command) { process_key_command(command); };
    // The keyboard goes back to the command line now and again on the next
    // tick, in case the toolkit moves it to the clicked window afterwards.
    actions.after_click = [this] {
        panels_->main_display().unfreeze_scrolling();
        view_->focus_input();
        refocus_pending_ = 1;
    };
    // Buttons ask for the play state at the time of the click instead of caching it.
    actions.playing = [this] { return session_->play_state() == PLAYING; };
    return actions;
}

bool tarv_mw::OnResize()
{
    int width = 0, height = 0;
    view_->client_size(&width, &height);
    // layout_accept_resize decides from the readiness flag, the new size and the last size; a
    // rejected event changes nothing and returns false.
    if (!layout_accept_resize(ready_ != 0, width, height, last_width_, last_height_)) return false;
    // The player resizing the window returns to the newest text; other
    // layouts (panels shown at a login, a font) leave the view on its text.
    panels_->main_display().unfreeze_scrolling();
    layout_panels();
    view_->repaint();
    return true;
}

// The end-to-end seam.

std::string tarv_mw::display_text() const
{
    std::string out;
    // Every line ends with a newline, so an empty display gives an empty string and lines "a" and
    // "b" give "a\nb\n".
    for (const auto& line : panels_->main_display().dump_lines()) {
        out += line;
        out += '\n';
    }
    return out;
}

bool tarv_mw::take_display_changed()
{
    // This reads and clears the session's changed flag, which main_clear and the pending-message
    // print both set.
    return session_->take_display_changed();
}

// tarv_game_session_host

void tarv_mw::history_set_selected(int set)
{
    if (command_line_) command_line_->select_history_set(set);
    // The session log's session ends with the connection.
    if (set == 0) session_log_->session_ended();
}

void tarv_mw::set_password_mode(bool hidden)
{
    if (!command_line_) return;
    if (hidden)
        command_line_->set_password_mode();
    else
        command_line_->clear_password_mode();
}

void tarv_mw::directions_changed()
{
    const tarv_status_values& values = session_->status_values();
    // The buttons and the automap renderer receive the same exit mask, so the two always agree on
    // the open exits.
    panels_->direction_buttons().apply(values.directions_enabled != 0, values.exit_mask);
    panels_->automap_display().renderer().set_exit_mask(values.exit_mask);
    panels_->automap_display().renderer().Refresh();
}

void tarv_mw::set_fkey_buttons_active(bool active)
{
    panels_->fkey_manager().set_active(active);
}

void tarv_mw::fkey_button_tag(const char* name, const char* data)
{
    panels_->fkey_manager().setup_button(name, data);
}

void tarv_mw::hint_button_tag(const char* name, const char* data)
{
    panels_->hint_buttons().setup_button(name, data);
}

void tarv_mw::group_data(const char* data)
{
    panels_->group_display().update_group(data);
    // The embedded form sits under the automap at the height it now wants.
    panels_->main_display().place_overlays();
}

void tarv_mw::preference_command(const char* data)
{
    // The targets are built for each call, so a preference command always reaches the current
    // input window, which may be null.
    const tarv_preference_targets targets{*panels_, *menus_, input_window_};
    config_cmd_process(&targets, data);
}

// tarv_config_view

void tarv_mw::repaint()
{
    view_->repaint();
}

void tarv_mw::refresh_main_display_layout()
{
    panels_->main_display().rebuild();
}

void tarv_mw::show_panel(tarv_config_panel panel, bool shown)
{
    if (panel == tarv_config_panel::main_scrollbar) panels_->main_display().set_scrollbar_enable(shown);
    // The status bar appears only while playing; the login shows it.
    // The bar has something to show in every state: the connection's, at least.
    if (panel == tarv_config_panel::status_bar) panels_->status_bar().Show(shown);
    if (panel == tarv_config_panel::sky_bar) panels_->status_bar().show_sky_bar(shown);
    // The layout is rebuilt for every panel, including the main scrollbar, whose width changes the
    // text area.
    layout_panels();
}

void tarv_mw::set_status_display_bars(bool hp, bool exp, bool enemy)
{
    panels_->status_display().set_bars(hp, exp, enemy);
    // The display is hidden when all three bars are off and shown when any one is on.
    panels_->status_display().Show(hp || exp || enemy);
    layout_panels();
}

void tarv_mw::apply_layout_mode()
{
    place_automap();
    place_group_display();
    layout_panels();
    view_->repaint();
}

void tarv_mw::apply_theme_change(bool force_background)
{
    const TConfig& c = TConfig::instance();
    switch_themes(c.current_theme(), c.current_background_theme());
    // The background is rebuilt only when asked for; the buttons, group display and automap are
    // redrawn on every theme change.
    if (force_background) view_->rebuild_background();
    panels_->redraw_button_groups();
    panels_->group_display().Refresh();
    panels_->automap_display().Refresh();
    layout_panels();
    view_->repaint();
}

void tarv_mw::place_group_display()
{
    // The placement decides both the display's mode and the parent window that hosts it for the
    // current layout.
    const tarv_group_placement place = place_group_display_decision(TConfig::instance().current_layout());
    panels_->group_display().mode = place.mode;
    view_->place_panel_window(panels_->group_display(), place.parent);
    update_overlays();
}

void tarv_mw::update_overlays()
{
    panels_->update_overlays(session_->play_state() == PLAYING);
}

bool tarv_mw::parse_native_font(const std::string& description, tarv_font_desc* out)
{
    return view_->parse_native_font(description, out);
}

void tarv_mw::character_config_changed()
{
    // Rules and aliases are loaded for the new character before the menus take their ticks from
    // it.
    load_rules();
    aliases_->load();
    menus_->resync_theme_menus();
    menus_->resync_menus();
}

// Size steps.

void tarv_mw::grow_input_window()
{
    TConfig& c = TConfig::instance();
    // The step function gives the new height from the current one; the layout is then rebuilt and
    // repainted.
    c.set_input_height(grow_input_height(c.input_height()));
    layout_panels();
    view_->repaint();
}

void tarv_mw::shrink_input_window()
{
    TConfig& c = TConfig::instance();
    c.set_input_height(shrink_input_height(c.input_height()));
    layout_panels();
    view_->repaint();
}

void tarv_mw::grow_channel_window()
{
    TConfig& c = TConfig::instance();
    c.set_channel_window_height(grow_channel_height(c.channel_window_height()));
    layout_panels();
}

void tarv_mw::shrink_channel_window()
{
    TConfig& c = TConfig::instance();
    c.set_channel_window_height(shrink_channel_height(c.channel_window_height()));
    layout_panels();
}

void tarv_mw::increase_text_size()
{
    apply_text_size_step(increase_text_size_step(TConfig::instance().default_font_size()));
}

void tarv_mw::decrease_text_size()
{
    apply_text_size_step(decrease_text_size_step(TConfig::instance().default_font_size()));
}

void tarv_mw::apply_text_size_step(const tarv_text_size_step& step)
{
    TConfig& c = TConfig::instance();
    // The default size is always stored; the font and the displays change only when the step says
    // it applies.
    c.set_default_font_size(step.size);
    if (!step.apply) return;
    c.set_font_size(step.size);
    text_font->SetPointSize(step.size);
    // The main display moves to its newest line before the font changes its line height.
    panels_->main_display().scroll_to_end();
    apply_text_font();
}

void tarv_mw::apply_text_font()
{
    // The line height follows the current character's compact setting.
    panels_->main_display().text.set_compact_mode(TConfig::instance().compact_mode() != 0);
    panels_->main_display().set_display_font(text_font);
    panels_->channel_window().set_display_font(text_font);
    panels_->popup_manager().change_font(text_font);
    view_->fonts_changed();
    layout_panels();
}

void tarv_mw::apply_button_fonts()
{
    // Labels are measured in the panel font: a new font needs new pictures.
    panels_->redraw_button_groups();
    panels_->group_display().update_font_metrics();
    layout_panels();
    view_->repaint();
}

// tarv_input_host

bool tarv_mw::keypad_walking() const
{
    return TConfig::instance().keypad_walking() != 0;
}

bool tarv_mw::cmd_pushthrough() const
{
    return TConfig::instance().cmd_pushthrough() != 0;
}

bool tarv_mw::locking_scrollback_enable() const
{
    return TConfig::instance().locking_scrollback_enable() != 0;
}

tarv_ansi_display* tarv_mw::display_of(tarv_display_ref display) const
{
    // The channel window answers through whichever tab it shows now, so the same reference may
    // reach a different display after a tab switch.
    return display == tarv_display_ref::main ? &panels_->main_display() : &panels_->channel_window().shown_display();
}

bool tarv_mw::is_following(tarv_display_ref display) const
{
    const tarv_ansi_display* d = display_of(display);
    // With no display there is nothing to hold, so it counts as following.
    return d ? d->is_following() != 0 : true;
}

void tarv_mw::freeze_scrolling(tarv_display_ref display)
{
    if (auto* d = display_of(display)) d->freeze_scrolling();
}

void tarv_mw::unfreeze_scrolling(tarv_display_ref display)
{
    if (auto* d = display_of(display)) d->unfreeze_scrolling();
}

void tarv_mw::page_up(tarv_display_ref display)
{
    if (auto* d = display_of(display)) d->page_up();
}

void tarv_mw::page_down(tarv_display_ref display)
{
    if (auto* d = display_of(display)) d->page_down();
}

void tarv_mw::scroll_lines_up(tarv_display_ref display, int lines)
{
    if (auto* d = display_of(display)) d->scroll_lines_up(lines);
}

void tarv_mw::scroll_lines_down(tarv_display_ref display, int lines)
{
    if (auto* d = display_of(display)) d->scroll_lines_down(lines);
}

bool tarv_mw::has_selection(tarv_display_ref display) const
{
    const tarv_ansi_display* d = display_of(display);
    return d && d->text.has_selection();
}

void tarv_mw::clear_selection(tarv_display_ref display)
{
    if (auto* d = display_of(display)) d->text.clear_selection();
}

void tarv_mw::toggle_feature(tarv_feature feature)
{
    TConfig& c = TConfig::instance();
    switch (feature) {
    // The automap is toggled through the menu controller; the other features flip their
    // configuration values directly.
    case tarv_feature::automap_display: menus_->toggle_automap(); break;
    case tarv_feature::group_status_display: c.set_group_status_display(c.group_status_display() ? 0 : 1); break;
    case tarv_feature::hpbar_enable: c.set_hpbar_enable(!c.hpbar_enable()); break;
    case tarv_feature::enemy_hpbar_enable: c.set_enemy_hpbar_enable(!c.enemy_hpbar_enable()); break;
    case tarv_feature::exp_display: c.set_exp_display(!c.exp_display()); break;
    case tarv_feature::fkey_button_display: c.set_fkey_button_display(!c.fkey_button_display()); break;
    case tarv_feature::popup_display: c.set_popup_display(!c.popup_display()); break;
    case tarv_feature::mw_scrollbar_enable: c.set_mw_scrollbar_enable(!c.mw_scrollbar_enable()); break;
    }
}

// tarv_command_host

void tarv_mw::request_shutdown()
{
    system_shutdown_handler(this);
}

void tarv_mw::main_clear()
{
    panels_->main_display().clear_display();
    // The display is marked changed so that take_display_changed reports the clear.
    session_->note_display_changed();
}

void tarv_mw::main_debug_fill()
{
    panels_->main_display().text.debug_fill();
    session_->note_display_changed();
}

bool tarv_mw::password_mode() const
{
    return command_line_ && command_line_->is_password_mode();
}

std::string tarv_mw::history_listing() const
{
    return command_line_ ? command_line_->history_listing() : std::string();
}

bool tarv_mw::local_echo() const
{
    return TConfig::instance().local_echo() != 0;
}

bool tarv_mw::cmd_separator() const
{
    return TConfig::instance().cmd_separator() != 0;
}

const char* tarv_mw::launcher_version_text() const
{
    return launcher_version;
}

void tarv_mw::dispatch_tag(const char* name, const char* data, int length)
{
    process_tagged_data(*this, name, data, length);
}

// tarv_tag_host

tarv_tag_settings tarv_mw::tag_settings() const
{
    const TConfig& c = TConfig::instance();
    tarv_tag_settings s;
    s.status_bar = c.status_bar() != 0;
    s.sky_bar = c.sky_bar() != 0;
    s.hpbar_enable = c.hpbar_enable() != 0;
    s.exp_display = c.exp_display() != 0;
    s.enemy_hpbar_enable = c.enemy_hpbar_enable() != 0;
    s.colorflash_enable = c.colorflash_enable() != 0;
    s.system_audio_enable = c.GetSystemAudio() != 0;
    return s;
}

void tarv_mw::switch_character_config(const char* name)
{
    // A null name is treated as an empty one, and an empty name never counts as the character
    // already in play.
    const std::string wanted = name ? name : "";
    // The character in play again (a login after a reconnect) needs no
    // switch, only a new session in its log.
    if (!session_->login_pacer().waiting() && !wanted.empty() && wanted == TConfig::instance().name()) {
        session_log_->set_character(wanted);
        return;
    }
    // A flood of logins waits for the tick, which makes the newest one.
    if (session_->login_pacer().switch_now(wanted)) apply_character_switch(wanted);
}

void tarv_mw::apply_character_switch(const std::string& name)
{
    // An empty name, or one that differs from the current character, switches the configuration;
    // the same name only restarts the log's session for it.
    if (name.empty() || name != TConfig::instance().name()) {
        // Re-ticks, re-themes and re-lays out through character_config_changed,
        // then makes the process fonts follow the record.
        ::switch_character_config(name.c_str());
        if (speech_) speech_->character_changed();
        apply_text_font();
        apply_button_fonts();
    }
    session_log_->set_character(name);
}

void tarv_mw::clear_password_mode()
{
    if (command_line_) command_line_->clear_password_mode();
}

void tarv_mw::set_uuid(const char* text)
{
    ::set_uuid(text);
}

tarv_ansi_display& tarv_mw::main_text_display()
{
    return panels_->main_display();
}

void tarv_mw::redraw_status_display()
{
    panels_->status_display().Refresh();
}

void tarv_mw::redraw_status_bar()
{
    panels_->status_bar().Refresh();
}

void tarv_mw::show_status_display(bool shown)
{
    panels_->status_display().Show(shown);
}

void tarv_mw::clear_status_display_enemy_flag()
{
    tarv_status_display& display = panels_->status_display();
    // The HP and experience bars stay as they are; only the enemy bar is turned off.
    display.set_bars(display.show_hp_bars != 0, display.show_exp != 0, false);
}

void tarv_mw::sky_state(const char* data)
{
    panels_->status_bar().update_sky_display(data);
}
