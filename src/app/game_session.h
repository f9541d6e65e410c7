// The game session: the connection to the server, the stream it reads (text
// to the displays, tags to their dispatcher), the play state, the numbers
// the server reports and the pacing of its logins. It prints into the
// panels and asks the rest of the window for the little else it needs
// through tarv_game_session_host.
#pragma once

#include <initializer_list>
#include <string>

#include "app/login_pacer.h"
#include "connection/game_connection.h"
#include "connection/status_values.h"
#include "connection/stream_demux.h"
#include "support/play_state.h"
#include "text/line_listener.h"

class tarv_ansi_display;
class tarv_panel_set;
class tarv_tag_host;

// What the session asks of the window around it.
class tarv_game_session_host {
public:
    virtual ~tarv_game_session_host() = default;
    // The command line's history follows the connection (0: it ended).
    virtual void history_set_selected(int set) = 0;
    // The server hides or shows what the player types next.
    virtual void set_password_mode(bool hidden) = 0;
    virtual void ring_bell() = 0;
    virtual void show_title(const char* title) = 0;
    virtual void relayout() = 0;
    // The automap's visibility for the play state and the settings.
    virtual void update_automap_visibility() = 0;
    virtual bool watch_socket(int descriptor) = 0;
};

class tarv_game_session : public tarv_connection_host, public tarv_demux_sink {
public:
    // tags: the dispatcher of the tags the stream carries.
    tarv_game_session(tarv_game_session_host& host, tarv_tag_host& tags);
    tarv_game_session(const tarv_game_session&) = delete;
    tarv_game_session& operator=(const tarv_game_session&) = delete;

    // The panels the session prints into; before any text arrives.
    void attach_panels(tarv_panel_set& panels);

    tarv_game_connection& connection() { return connection_; }
    const tarv_game_connection& connection() const { return connection_; }
    tarv_status_values& status_values() { return status_values_; }
    // Paces the character switches of the server's login tags.
    tarv_login_pacer& login_pacer() { return login_pacer_; }
    const tarv_login_pacer& login_pacer() const { return login_pacer_; }

    // The settings the server is told of changed; sent by the tick while
    // a character plays.
    void mark_status_dirty() { status_dirty_ = true; }
    // Whether they changed since last asked.
    bool take_status_dirty();
    void send_status_if_dirty();
    // False when a tick would find nothing for the connection to do.
    bool tick_needed() const;

    // Where plain text goes: the main display, or a popup's display
    // between the server's tags.
    tarv_ansi_display* output_target() const { return output_display_; }
    void set_output_target(tarv_ansi_display* display) { output_display_ = display; }
    // Plain text goes to the channel window ("chdiv" until "chudiv").
    bool channel_divert() const { return channel_divert_ != 0; }
    void set_channel_divert(const char* channel);
    void clear_channel_divert();
    // Text still going to a popup must not outlive its display: back to the
    // main display before the popups close.
    void restore_main_output();

    // The main display's text changed (the end-to-end test seam).
    void note_display_changed() { display_changed_ = true; }
    bool take_display_changed();
    void print_as(tarv_line_origin origin, const char* text);
    // A client message of these lines, shown at once.
    void print_client_lines(std::initializer_list<const char*> lines);

    // The connection's state on the status bar (connection_status.h says it).
    void show_connection_status();

    // tarv_connection_host
    void main_print_text(const char* text) override;
    void main_echo_text(const char* text);
    void main_ansi_code(int parameter) override;
    void main_reset_color() override;
    void main_scroll_to_end() override;
    void main_refresh() override;
    void select_history_set(int set) override;
    int play_state() const override { return play_state_; }
    void set_play_state(int state) override;
    void set_title(const char* title) override;
    void clear_hint_buttons() override;
    void reset_panels_after_disconnect() override;
    void show_disconnected_buttons() override;
    void close_popup_windows() override;
    void relayout_main_window() override { host_.relayout(); }
    const char* game_host() override;
    int game_port() override;
    const char* client_identity() override;
    bool auto_reconnect() override;
    int dead_link_ms() override;
    bool watch_socket(int descriptor) override { return host_.watch_socket(descriptor); }

    // tarv_demux_sink
    void demux_block_begin() override;
    void demux_text(const char* text, int length) override;
    void demux_password_mode(bool hidden) override;
    void demux_bell() override;
    void demux_tag(const char* name, const char* data, int length) override;
    void demux_block_end() override;

private:
    tarv_game_session_host& host_;
    tarv_tag_host& tags_;
    tarv_panel_set* panels_ = nullptr;
    tarv_status_values status_values_;
    int play_state_ = NOT_PLAYING;
    bool status_dirty_ = false;
    tarv_login_pacer login_pacer_;
    tarv_ansi_display* output_display_ = nullptr;
    int channel_divert_ = 0;
    bool display_changed_ = false;
    // The window's title as last set.
    std::string title_;
    // Last: its destructor closes the socket and may still ask the host.
    tarv_game_connection connection_;
};
