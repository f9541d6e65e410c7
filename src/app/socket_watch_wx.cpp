#include "app/socket_watch_wx.h"

#include <glib-unix.h>

namespace {
gboolean ready(gint, GIOCondition, gpointer self)
{
    // The callback may replace or remove this very source; GLib allows that.
    static_cast<tarv_socket_watch_wx*>(self)->fire();
    return G_SOURCE_CONTINUE;
}
}  // namespace

tarv_socket_watch_wx::tarv_socket_watch_wx(std::function<bool()> on_readable) : on_readable_(std::move(on_readable)) {}

void tarv_socket_watch_wx::fire()
{
    if (!on_readable_() || again_source_ || !source_) return;
    again_source_ = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer self) -> gboolean {
            auto* watch = static_cast<tarv_socket_watch_wx*>(self);
            watch->again_source_ = 0;
            watch->fire();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

tarv_socket_watch_wx::~tarv_socket_watch_wx()
{
    watch(-1);
}

void tarv_socket_watch_wx::watch(int descriptor)
{
    if (source_) g_source_remove(source_);
    source_ = 0;
    if (again_source_) g_source_remove(again_source_);
    again_source_ = 0;
    if (descriptor < 0) return;
    // Below the toolkit's redraw (and its input and timers), above its idle
    // work: reading never starves a paint.
    source_ = g_unix_fd_add_full(G_PRIORITY_DEFAULT_IDLE, descriptor,
                                 static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 ready, this, nullptr);
}
