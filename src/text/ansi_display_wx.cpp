#include "text/ansi_display_wx.h"

#include <glib.h>

#include "text/clipboard_wx.h"

wxBEGIN_EVENT_TABLE(tarv_ansi_scrollbar_wx, wxScrollBar)
    EVT_SCROLL(tarv_ansi_scrollbar_wx::on_scroll)
wxEND_EVENT_TABLE()

tarv_ansi_scrollbar_wx::tarv_ansi_scrollbar_wx(wxWindow* parent, tarv_ansi_display_host* host)
    : wxScrollBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL, wxDefaultValidator,
                  "scrollBar"),
      host_(host)
{
}

void tarv_ansi_scrollbar_wx::on_scroll(wxScrollEvent& event)
{
    if (host_) host_->scrolled();
}

tarv_ansi_display_host::tarv_ansi_display_host(wxWindow* parent, tarv_ansi_display* display, bool owns_display)
    : tarv_panel_host(parent, display, owns_display), display_(display)
{
    tarv_install_wx_clipboard();
    if (!display_) return;
    text_host_ = new tarv_panel_host(this, &display_->text, false);
    scroll_bar_ = new tarv_ansi_scrollbar_wx(this, this);
    display_->scrollbar.peer = this;
    // Lay the children out now that they exist.
    display_->rebuild();
}

tarv_ansi_display_host::~tarv_ansi_display_host()
{
    drop_waiting_scrollbar();
    if (display_) display_->scrollbar.peer = nullptr;
}

void tarv_ansi_display_host::peer_core_destroyed()
{
    display_ = nullptr;
    tarv_panel_host::peer_core_destroyed();
}

void tarv_ansi_display_host::scrolled()
{
    // The player moved the thumb: that position stands, not one waiting.
    drop_waiting_scrollbar();
    if (display_) display_->on_scrollbar_event();
}

void tarv_ansi_display_host::scrollbar_set(int position, int thumb, int range, int page)
{
    drop_waiting_scrollbar();
    if (scroll_bar_) scroll_bar_->SetScrollbar(position, thumb, range, page, true);
}

void tarv_ansi_display_host::scrollbar_follow_text(int position, int thumb, int range, int page)
{
    waiting_ = {position, thumb, range, page};
    if (waiting_source_) return;
    // At the socket's priority, below the toolkit's redraw: the paint the
    // text asked for goes first, and a flood of text cannot hold it back.
    waiting_source_ = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer self) -> gboolean {
            static_cast<tarv_ansi_display_host*>(self)->apply_waiting_scrollbar();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void tarv_ansi_display_host::apply_waiting_scrollbar()
{
    waiting_source_ = 0;
    if (scroll_bar_) scroll_bar_->SetScrollbar(waiting_.position, waiting_.thumb, waiting_.range, waiting_.page, true);
}

void tarv_ansi_display_host::drop_waiting_scrollbar()
{
    if (waiting_source_) g_source_remove(waiting_source_);
    waiting_source_ = 0;
}

int tarv_ansi_display_host::scrollbar_thumb_position() const
{
    if (waiting_source_) return waiting_.position;
    return scroll_bar_ ? scroll_bar_->GetThumbPosition() : 0;
}

// GTK complains on the terminal about a scrollbar laid out below its
// minimum size; one that does not fit stays hidden until it does.
void tarv_ansi_display_host::scrollbar_place(int x, int y, int width, int height)
{
    if (!scroll_bar_) return;
    const wxSize least = scroll_bar_->GetBestSize();
    scrollbar_fits_ = width >= least.x && height >= least.y;
    if (scrollbar_fits_) scroll_bar_->SetSize(x, y, width, height);
    scroll_bar_->Show(scrollbar_wanted_ && scrollbar_fits_);
}

void tarv_ansi_display_host::scrollbar_show(bool shown)
{
    scrollbar_wanted_ = shown;
    if (scroll_bar_) scroll_bar_->Show(shown && scrollbar_fits_);
}

int tarv_ansi_display_host::scrollbar_natural_width() const
{
    int w = scroll_bar_ ? scroll_bar_->GetBestSize().GetWidth() : 0;
    return w > 0 ? w : 16;
}
