// The main window's side of the channel window and the popup windows: the
// tags that feed them, and their part in disconnecting, saving and leaving.
#include <cstring>

#include "app/mw.h"
#include "config/config.h"
#include "support/debug_log.h"
#include "text/main_window.h"

void tarv_mw::attach_panel_hosting(tarv_panel_hosting* hosting)
{
    panels_->channel_window().attach_hosting(hosting);
    panels_->popup_manager().attach_hosting(hosting);
}

// ---- tags ----

tarv_ansi_display* tarv_mw::find_popup_display(const char* name)
{
    return panels_->popup_manager().find_popup_window(name);
}

void tarv_mw::popup_window_create(const char* data)
{
    panels_->popup_manager().create_window(data);
}

void tarv_mw::clear_channels()
{
    panels_->channel_window().clear_channels();
}

void tarv_mw::popup_quick_toggle(int number)
{
    panels_->popup_manager().toggle_popup_number(number);
}

void tarv_mw::focus_command_line()
{
    view_->focus_input();
    refocus_pending_ = 1;
}

// ---- leaving, saving, disconnecting ----

void tarv_mw::save_popup_geometry()
{
    panels_->popup_manager().save_popup_geometry();
}

void tarv_mw::close_all_popups()
{
    session_->restore_main_output();
    panels_->popup_manager().close_all_popups();
}
