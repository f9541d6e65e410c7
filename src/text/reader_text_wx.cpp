/*
 * Connects tarv_reader_text to the window's accessible object. The accessible side gets a getter
 * for the reader's text. Each reader_pending queues a single sync on the window's event queue. A
 * sync that leaves a growing last line unsaid arms a one-shot timer, which syncs again with
 * flush_partial. Removals, insertions and announcements are passed on as owned strings.
 */
#include "text/reader_text_wx.h"

#include <string>

#include <wx/window.h>

#include "draw/accessible_wx.h"

tarv_reader_bridge_wx::tarv_reader_bridge_wx(wxWindow* window, tarv_ansi_display& display,
                                             tarv_reader_text::options options)
    : window_(window), reader_(display, *this, std::move(options))
{
    tarv_accessible_follow_text(window_, [this] { return reader_.text(); });
    partial_timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { sync(true); });
}

tarv_reader_bridge_wx::~tarv_reader_bridge_wx()
{
    *alive_ = false;
    partial_timer_.Stop();
    tarv_accessible_follow_text(window_, nullptr);
}

void tarv_reader_bridge_wx::reader_pending()
{
    // Notices that arrive before the queued call runs add nothing; sync() clears the flag, so the
    // next change queues again.
    if (sync_due_) return;
    sync_due_ = true;
    // After the rest of the block: one insertion and the block's lines.
    std::weak_ptr<bool> alive = alive_;
    window_->CallAfter([this, alive] {
        if (alive.expired() || !*alive.lock()) return;
        sync(false);
    });
}

void tarv_reader_bridge_wx::sync(bool flush_partial)
{
    sync_due_ = false;
    if (reader_.sync(flush_partial))
        partial_timer_.StartOnce(partial_line_ms);
    else
        partial_timer_.Stop();
}

void tarv_reader_bridge_wx::reader_removed(std::size_t offset, std::string_view text)
{
    tarv_accessible_text_removed(window_, offset, std::string(text));
}

void tarv_reader_bridge_wx::reader_inserted(std::size_t offset, std::string_view text)
{
    tarv_accessible_text_inserted(window_, offset, std::string(text));
}

void tarv_reader_bridge_wx::reader_announce(std::string_view text)
{
    tarv_accessible_announce(window_, std::string(text));
}
