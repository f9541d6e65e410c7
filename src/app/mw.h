// The main window's core: it creates the game session, the panel set and the
// menu controller and wires them, runs the tick and the orderly exit, and is
// the host of the configuration, the command line, the commands and the tag
// dispatch. The toolkit frame (mw_frame_wx) owns one, gives it a
// tarv_mw_view, and forwards its timers, close requests and focus to it;
// everything here runs without a display.
#pragma once

#include <memory>
#include <string>

#include "app/commands.h"
#include "app/game_session.h"
#include "app/layout.h"
#include "app/menu_controller.h"
#include "app/mw_view.h"
#include "app/panel_set.h"
#include "app/web_links.h"
#include "automap/automap_display.h"
#include "config/config.h"
#include "config/config_view.h"
#include "connection/tag_dispatch.h"
#include "input/input_host.h"
#include "panels/buttons.h"
#include "panels/group_display.h"
#include "panels/channel_window.h"
#include "panels/popup_manager.h"
#include "panels/status_display.h"
#include "support/text_buffer.h"
#include "text/clipboard.h"
#include "text/line_listener.h"

class tarv_main_window;
class tarv_ansi_display;
class tarv_rules;
class tarv_rule_outputs;
class tarv_rule_book;
class tarv_alias_book;
class tarv_input_window;
class tarv_command_line;
class tarv_find_bar;
class tarv_speech;
class tarv_mw_speech_host;
class tarv_session_log;
class tarv_word_set;

class tarv_mw : public tarv_game_session_host,
               public tarv_menu_host,
               public tarv_config_view,
               public tarv_input_host,
               public tarv_command_host,
               public tarv_tag_host,
               public tarv_popup_host,
               public tarv_link_messages {
public:
    explicit tarv_mw(tarv_mw_view* view);
    ~tarv_mw() override;
    tarv_mw(const tarv_mw&) = delete;
    tarv_mw& operator=(const tarv_mw&) = delete;

    // Timers: the 20 ms tick, the 15 s ping and the 5 minute save.
    void OnTimer();
    void on_ping_timer();
    void on_save_timer();
    // False when a tick would find nothing to do: not connected, nothing
    // animating, nothing queued. The frame then ticks slowly to save power.
    bool tick_needed() const;
    // The game socket has data: it is read and shown now, not at the tick.
    // True when more is waiting than one reading takes: the watch reads on
    // after the window has drawn.
    bool on_socket_readable();
    // How long one reading of a flood may go on before the window draws.
    static constexpr int flood_read_slice_ms = 12;
    // The window manager's close request; true when the window may close.
    bool on_close_request(bool can_veto);

    // Exit, logoff and disconnect questions (exit_dialogs.cpp).
    void verify_program_exit();
    void menu_file_save_and_quit() override;
    void verify_disconnect() override;
    void exit_dialog_choice(tarv_exit_dialog dialog, tarv_dialog_button button);

    // The command line's panel and core live in the toolkit's windows.
    void attach_input(tarv_input_window* window, tarv_command_line* command_line);
    tarv_command_line* command_line() const { return command_line_; }

    void layout_panels() override;
    // The size event; false when it was ignored.
    bool OnResize();

    void process_command(const char* text, bool echo) override;
    // The player's own lines and keys, through their aliases (mw_aliases.cpp).
    void process_typed_line(const char* text) override;
    void process_key_command(const char* text) override;
    void send_line(const char* text) override { session_->connection().send_line(text); }
    tarv_command_interpreter& commands() { return commands_; }

    // Size steps (keyboard shortcuts and menus).
    void grow_input_window() override;
    void shrink_input_window() override;
    void grow_channel_window() override;
    void shrink_channel_window() override;
    void increase_text_size() override;
    void decrease_text_size() override;
    void increase_map_size() override;
    void decrease_map_size() override;
    void apply_text_font() override;
    void apply_button_fonts() override;
    // Where the automap and the group display live for the layout mode;
    // the panels themselves join later, the main display keeps their places.
    void place_automap() override;
    void place_group_display();
    void update_automap_visibility() override;

    void set_map_size(int size) override;
    // The menu bar's commands and ticks.
    tarv_menu_controller& menus() const { return *menus_; }
    bool open_web_link(int id) override;

    // Sound (mw_audio.cpp): the output starts with the window when sound is
    // on; image buttons click from then on.
    void open_audio_at_start();

    // The player's rules (mw_rules.cpp): the first listener of line_feed.
    tarv_rules& rules() { return *rules_; }
    // Paces the character switches of the server's login tags.
    tarv_login_pacer& login_pacer() { return session_->login_pacer(); }
    void show_rules_dialog() override;
    // The lines the rules hid, shown again or left out in the main display
    // and the channel tabs, for this session (Preferences / Show Hidden
    // Lines, "//rule hidden"); Save Logfile writes what is shown.
    void set_show_hidden_lines(bool show) override;
    bool show_hidden_lines() const override;

    // The player's aliases (mw_aliases.cpp): loaded with the character.
    tarv_alias_book& aliases() { return *aliases_; }
    void show_aliases_dialog() override;

    // File / Save Logfile (logfile.cpp): asks for a file, then writes the
    // main display's scrollback into it as HTML or plain text and says so;
    // hidden lines only while they are shown.
    void save_logfile() override;
    void save_logfile_to(const std::string& path, bool html);

    // Session logs (mw_session.cpp): the setting, "//log", the File menu's
    // folder.
    void set_session_logging(bool on) override;
    void session_log_command(const char* argument) override;
    void open_log_folder() override;

    // Queues a client message for the next tick.
    void queue_pending_message(const char* text) override;
    // tarv_link_messages: a link's words, now.
    void print_client_message(const char* text) override;
    void save_configuration();

    // The main display's lines as plain text (the end-to-end test seam).
    std::string display_text() const;
    bool take_display_changed();

    // Owned by its toolkit window; nullptr without a display.
    tarv_input_window* input_window() const { return input_window_; }
    // The panels and their layout.
    tarv_panel_set& panels() const { return *panels_; }

    // The connection, the stream it reads and the play state.
    tarv_game_session& session() const { return *session_; }

private:
    std::unique_ptr<tarv_panel_set> panels_;
    // After the panels: the session prints into them to its end.
    std::unique_ptr<tarv_game_session> session_;
    std::unique_ptr<tarv_menu_controller> menus_;

public:
    // Every line of game text into the logs folder.
    tarv_session_log& session_log() const { return *session_log_; }
    // Completed lines of every display go to these listeners.
    tarv_line_feed& line_feed() { return line_feed_; }
    // Speech (mw_speech.cpp): listens to line_feed; the keys, the menu
    // item and "//speech" reach it through the members below. nullptr
    // until first switched on.
    tarv_speech* speech() const { return speech_.get(); }
    // "Speak Game Text": remember keeps the choice in karthem.cfg.
    void set_speech(bool on, bool remember = true);
    bool speech_on() const override;
    void switch_speech(bool on) override { set_speech(on); }
    // At start: on for "--speech" or by the system setting. A desktop
    // screen reader that runs leaves it off (two voices would talk over
    // each other); the player may still switch it on.
    void start_speech_at_launch(bool for_this_run, bool desktop_reader);

    // Ticks until the program ends; 0 while it goes on.
    int exit_countdown() const { return exit_countdown_; }
    // The orderly exit starts: the window closes on the ninth tick.
    void start_exit_countdown();
    // A shutdown signal seen by the toolkit's main loop: recorded for the
    // next tick, which comes at once.
    void shutdown_signal_arrived(int signal_number);
    // The main window is made: the tick, the size events and the socket
    // watch act from now on.
    void set_ready(bool ready) { ready_ = ready; }
    // The keyboard goes back to the command line on the next tick too, in
    // case the toolkit moves it to a clicked window afterwards.
    void request_refocus() { refocus_pending_ = true; }

    tarv_mw_view* view() const { return view_; }

    // tarv_game_session_host
    void history_set_selected(int set) override;
    void set_password_mode(bool hidden) override;
    void ring_bell() override { view_->ring_bell(); }
    void show_title(const char* title) override { view_->set_title(title); }
    bool watch_socket(int descriptor) override { return view_->watch_socket(descriptor); }

    // The game session's side of the command and tag hosts.
    void main_print_text(const char* text) override { session_->main_print_text(text); }
    void main_echo_text(const char* text) override { session_->main_echo_text(text); }
    void main_ansi_code(int parameter) override { session_->main_ansi_code(parameter); }
    void main_reset_color() override { session_->main_reset_color(); }
    void main_scroll_to_end() override { session_->main_scroll_to_end(); }
    void main_refresh() override { session_->main_refresh(); }
    void select_history_set(int set) override { session_->select_history_set(set); }
    int play_state() const override { return session_->play_state(); }
    void set_play_state(int state) override { session_->set_play_state(state); }
    void set_title(const char* title) override { session_->set_title(title); }
    void clear_hint_buttons() override { session_->clear_hint_buttons(); }

    // tarv_config_view
    void set_menu_check(int menu_id, bool checked) override { menus_->set_menu_check(menu_id, checked); }
    void mark_status_dirty() override { session_->mark_status_dirty(); }
    void relayout() override { layout_panels(); }
    void repaint() override;
    void refresh_main_display_layout() override;
    void show_panel(tarv_config_panel panel, bool shown) override;
    void set_status_display_bars(bool hp, bool exp, bool enemy) override;
    void apply_layout_mode() override;
    void apply_theme_change(bool force_background) override;
    bool start_audio() override;
    void stop_audio() override;
    bool parse_native_font(const std::string& description, tarv_font_desc* out) override;
    void character_config_changed() override;

    // tarv_input_host
    bool keypad_walking() const override;
    bool cmd_pushthrough() const override;
    bool locking_scrollback_enable() const override;
    bool is_following(tarv_display_ref display) const override;
    void freeze_scrolling(tarv_display_ref display) override;
    void unfreeze_scrolling(tarv_display_ref display) override;
    void page_up(tarv_display_ref display) override;
    void page_down(tarv_display_ref display) override;
    void scroll_lines_up(tarv_display_ref display, int lines) override;
    void scroll_lines_down(tarv_display_ref display, int lines) override;
    bool has_selection(tarv_display_ref display) const override;
    void clear_selection(tarv_display_ref display) override;
    void toggle_feature(tarv_feature feature) override;
    void popup_quick_toggle(int number) override;
    // The X11 primary selection (text/clipboard.h).
    void set_clipboard_data(const std::string& text) override { ::set_clipboard_data(text); }
    bool get_clipboard_data(std::string& text) override { return ::get_clipboard_data(text) != 0; }
    // The CLIPBOARD selection (Ctrl+C with a selection, Shift+Insert).
    void set_clipboard_text(const std::string& text) override { ::set_clipboard_text(text); }
    bool get_clipboard_text(std::string& text) override { return ::get_clipboard_text(text) != 0; }
    void copy_selection(tarv_display_ref display) override;
    bool take_other_selection() override;
    bool find_open() const override;
    void open_find() override;
    bool find_key(const tarv_key_event& event) override;
    bool find_char(int ch) override;
    void speech_key(tarv_speech_key key, int number) override;

    // tarv_command_host
    void main_clear() override;
    void main_debug_fill() override;
    bool is_connected() override { return session_->connection().is_connected(); }
    void socket_connect(int port) override { session_->connection().socket_connect(port); }
    void disconnect_game(const char* message) override { session_->connection().disconnect_game(message); }
    void begin_client_message() override { session_->connection().begin_client_message(); }
    void send_ping() override { session_->connection().send_ping(); }
    void trust_presented_key() override { session_->connection().trust_presented_key(); }
    bool reconnect_now() override { return session_->connection().reconnect_now(); }
    bool password_mode() const override;
    std::string history_listing() const override;
    bool local_echo() const override;
    bool cmd_separator() const override;
    const char* launcher_version_text() const override;
    void request_shutdown() override;
    void clear_channels() override;
    void dispatch_tag(const char* name, const char* data, int length) override;
    void rule_command(const char* argument) override;
    void alias_command(const char* argument) override;
    std::string command_separator() const override;
    std::string speech_command(const char* argument) override;

    // tarv_tag_host
    tarv_tag_settings tag_settings() const override;
    void switch_character_config(const char* name) override;
    void clear_password_mode() override;
    void set_uuid(const char* text) override;
    std::int64_t ping_stopwatch_ms() const override { return session_->connection().ping_stopwatch_ms(); }
    tarv_status_values& status_values() override { return session_->status_values(); }
    void redraw_status_display() override;
    void redraw_status_bar() override;
    void show_status_display(bool shown) override;
    void clear_status_display_enemy_flag() override;
    void sky_state(const char* data) override;
    void sound_request(const char* data) override;
    void directions_changed() override;
    void set_fkey_buttons_active(bool active) override;
    void fkey_button_tag(const char* name, const char* data) override;
    void hint_button_tag(const char* name, const char* data) override;
    void group_data(const char* data) override;
    void preference_command(const char* data) override;
    tarv_ansi_display& main_text_display() override;
    tarv_ansi_display* output_target() const override { return session_->output_target(); }
    void automap_data(const char* data, int length) override;
    bool automap_walkfail(const char* data) override;
    void wall_bump_sound() override;
    void automap_area_name(const char* data) override;
    void automap_combat(bool on) override;
    void set_output_target(tarv_ansi_display* display) override { session_->set_output_target(display); }
    tarv_ansi_display* find_popup_display(const char* name) override;
    void popup_window_create(const char* data) override;
    void set_channel_divert(const char* channel) override { session_->set_channel_divert(channel); }
    void clear_channel_divert() override { session_->clear_channel_divert(); }

    // tarv_popup_host
    void add_popup_menu_item(const char* label) override { menus_->add_popup_menu_item(label); }
    void reset_popup_menu() override { menus_->reset_popup_menu(); }
    void check_popup_menu_item(const char* name, bool flag) override { menus_->check_popup_menu_item(name, flag); }
    void focus_command_line() override;
    void screen_size(int* width, int* height) const override { view_->screen_size(width, height); }

    // The toolkit's windows for the channel tabs and the popups.
    void attach_panel_hosting(tarv_panel_hosting* hosting);

private:
    void create_rules();
    // The current character's rules into use; what the player is to be
    // told of them comes with the next tick.
    void load_rules();
    void create_aliases();
    // A typed line (echo) or a key's command (no echo), aliases applied.
    void run_player_command(const char* text, bool echo);
    // The switch a login asks for, made now.
    void apply_character_switch(const std::string& name);
    void orderly_exit();
    void start_session_log();
    void close_session_log();
    void flush_partial_line();
    void update_overlays();
    void apply_text_size_step(const tarv_text_size_step& step);
    tarv_layout_input layout_input() const;
    tarv_button_actions button_actions();
    void create_automap();

    tarv_ansi_display* display_of(tarv_display_ref display) const;
    // Popups and channels at the orderly exit, the save timer and disconnect.
    void save_popup_geometry();
    void close_all_popups();

    tarv_mw_view* view_;
    bool ready_ = false;
    bool refocus_pending_ = false;
    int exit_countdown_ = 0;
    tarv_input_window* input_window_ = nullptr;
    std::unique_ptr<tarv_session_log> session_log_;
    tarv_line_feed line_feed_;
    std::unique_ptr<tarv_speech> speech_;
    std::unique_ptr<tarv_mw_speech_host> speech_host_;
    tarv_command_line* command_line_ = nullptr;
    tarv_command_interpreter commands_{*this};
    std::unique_ptr<tarv_rule_outputs> rule_outputs_;
    std::unique_ptr<tarv_rules> rules_;
    std::unique_ptr<tarv_alias_book> aliases_;
    // Ticks a prompt has waited for its line end; the third one shows it.
    int prompt_flush_count_ = 0;
    // The words Tab completes in the command line.
    std::unique_ptr<tarv_word_set> completion_words_;
    // A client message for the next tick (queue_pending_message).
    tarv_text_buffer pending_message_;
    int pending_message_length_ = 0;
    int pending_message_flag_ = 0;
    // The client area the layout was last made for.
    int last_width_ = -1;
    int last_height_ = -1;
};

// The one way the client's own commands and dialogs end the program.
void system_shutdown_handler(tarv_mw* mw);

