#include "app/game_session.h"

#include <cstddef>

#include "app/panel_set.h"
#include "automap/automap_display.h"
#include "config/config.h"
#include "connection/client_status.h"
#include "connection/tag_dispatch.h"
#include "panels/channel_window.h"
#include "panels/group_display.h"
#include "panels/popup_manager.h"
#include "panels/status_display.h"
#include "text/main_window.h"

tarv_game_session::tarv_game_session(tarv_game_session_host& host, tarv_tag_host& tags)
    : host_(host), tags_(tags), connection_(*this, *this)
{
    // The tick runs above the window's drawing: it reads no longer than the
    // socket watch does, so that a flood is taken in between drawings and
    // the window draws at least every few ticks however much arrives.
    connection_.set_read_budget_ms(tarv_game_connection::event_read_budget_ms);
}

void tarv_game_session::attach_panels(tarv_panel_set& panels)
{
    panels_ = &panels;
    output_display_ = &panels_->main_display();
    connection_.status().set_listener([this] { show_connection_status(); });
    show_connection_status();
}

bool tarv_game_session::take_status_dirty()
{
    const bool dirty = status_dirty_;
    status_dirty_ = false;
    return dirty;
}

void tarv_game_session::send_status_if_dirty()
{
    if (play_state_ == PLAYING && take_status_dirty())
        connection_.send_client_status(tarv_client_status_from_config(TConfig::instance()));
}

bool tarv_game_session::tick_needed() const
{
    // The slow tick must not run past the end of a reconnect countdown.
    return !connection_.first_connect_done() || connection_.connection_seen() || connection_.busy() ||
           connection_.reconnect_due_within(1000) || (play_state_ == PLAYING && status_dirty_) ||
           login_pacer_.waiting();
}

bool tarv_game_session::take_display_changed()
{
    bool changed = display_changed_;
    display_changed_ = false;
    return changed;
}

// tarv_connection_host

void tarv_game_session::main_print_text(const char* text)
{
    print_as(tarv_line_origin::client, text);
}

void tarv_game_session::main_echo_text(const char* text)
{
    print_as(tarv_line_origin::command, text);
}

void tarv_game_session::print_as(tarv_line_origin origin, const char* text)
{
    panels_->main_display().set_line_origin(origin);
    panels_->main_display().print_text(text);
    panels_->main_display().set_line_origin(tarv_line_origin::game);
    display_changed_ = true;
}

void tarv_game_session::print_client_lines(std::initializer_list<const char*> lines)
{
    connection_.begin_client_message();
    for (const char* line : lines) main_print_text(line);
    main_refresh();
}

void tarv_game_session::main_ansi_code(int parameter)
{
    panels_->main_display().process_ansi_code(parameter);
}

void tarv_game_session::main_reset_color()
{
    panels_->main_display().reset_color();
}

void tarv_game_session::main_scroll_to_end()
{
    panels_->main_display().unfreeze_scrolling();
    panels_->main_display().scroll_to_end();
}

void tarv_game_session::main_refresh()
{
    panels_->main_display().refresh_display();
}

void tarv_game_session::select_history_set(int set)
{
    host_.history_set_selected(set);
    // The history follows the connection: 0 is its end.
    if (set == 0) login_pacer_.connection_ended();
}

void tarv_game_session::set_play_state(int state)
{
    play_state_ = state;
    show_connection_status();
}

void tarv_game_session::show_connection_status()
{
    const tarv_connection_status& status = connection_.status();
    tarv_color color = color_light_grey;
    if (status.state() == tarv_link_state::connected)
        color = color_green;
    else if (status.state() != tarv_link_state::offline)
        color = color_yellow;
    const bool playing = play_state_ == PLAYING;
    panels_->status_bar().set_connection_text(status.text(), color, !playing);
    // While no character plays, the bar is where the connection's state shows.
    if (!playing) panels_->status_bar().Show(TConfig::instance().status_bar() != 0);
}

void tarv_game_session::reset_panels_after_disconnect()
{
    host_.update_automap_visibility();
    panels_->fkey_manager().set_active(false);
    panels_->status_bar().reset_values();
    show_connection_status();
    panels_->status_display().reset_values();
    panels_->group_display().clear_group();
}

void tarv_game_session::show_disconnected_buttons()
{
    status_values_.directions_enabled = 0;
    panels_->direction_buttons().disable_all();
    panels_->hint_buttons().clear_all();
    panels_->hint_buttons().set_connect_quit();
    panels_->automap_display().reset_automap();
}

void tarv_game_session::clear_hint_buttons()
{
    panels_->hint_buttons().clear_all();
}

void tarv_game_session::set_title(const char* title)
{
    // The title may hold a name from the server: its control bytes (C0, DEL
    // and C1 in Latin-1) are no part of a window title.
    std::string shown = title ? title : "";
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || (byte >= 127 && byte < 160)) c = '?';
    }
    if (shown == title_) return;
    title_ = shown;
    host_.show_title(shown.c_str());
}

const char* tarv_game_session::game_host()
{
    return TConfig::instance().game_host();
}

int tarv_game_session::game_port()
{
    return TConfig::instance().game_port();
}

const char* tarv_game_session::client_identity()
{
    return TConfig::instance().uuid();
}

bool tarv_game_session::auto_reconnect()
{
    return TConfig::instance().auto_reconnect() != 0;
}

int tarv_game_session::dead_link_ms()
{
    return TConfig::instance().dead_link_seconds() * 1000;
}

void tarv_game_session::restore_main_output()
{
    if (output_display_ != &panels_->main_display()) {
        if (output_display_ && output_display_->updates_suspended()) output_display_->resume_updates();
        output_display_ = &panels_->main_display();
    }
}

void tarv_game_session::close_popup_windows()
{
    restore_main_output();
    panels_->popup_manager().close_all_popups();
    // A diversion left open by the old connection would hide the next
    // connection's text in the channel window.
    if (channel_divert_) {
        panels_->channel_window().clear_divert_channel();
        channel_divert_ = 0;
    }
}

void tarv_game_session::set_channel_divert(const char* channel)
{
    panels_->channel_window().set_divert_channel(channel);
    channel_divert_ = 1;
}

void tarv_game_session::clear_channel_divert()
{
    panels_->channel_window().clear_divert_channel();
    channel_divert_ = 0;
}

// tarv_demux_sink

void tarv_game_session::demux_block_begin()
{
    panels_->channel_window().begin_block();
}

void tarv_game_session::demux_text(const char* text, int length)
{
    if (channel_divert_) {
        panels_->channel_window().display_socket_data(text, length);
        const TConfig& c = TConfig::instance();
        if (!c.channel_window_enable() || c.channel_window_dupe()) {
            // The channel's display heard these lines first.
            panels_->main_display().set_heard_elsewhere(true);
            panels_->main_display().process_ansi_text(text, static_cast<std::size_t>(length));
            panels_->main_display().set_heard_elsewhere(false);
        }
    } else {
        output_display_->process_ansi_text(text, static_cast<std::size_t>(length));
    }
    display_changed_ = true;
}

void tarv_game_session::demux_password_mode(bool hidden)
{
    host_.set_password_mode(hidden);
}

void tarv_game_session::demux_bell()
{
    host_.ring_bell();
}

void tarv_game_session::demux_tag(const char* name, const char* data, int length)
{
    process_tagged_data(tags_, name, data, length);
    display_changed_ = true;
}

void tarv_game_session::demux_block_end()
{
    // The displays heard of their new text from their models and asked for
    // one paint each: a block of tags alone leaves the text as it was.
    panels_->channel_window().end_block();
}
