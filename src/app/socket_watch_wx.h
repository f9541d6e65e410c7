// Watches one descriptor from the toolkit's main loop and calls back when it
// has data to read (or has hung up). The callback runs below drawing in
// priority: under a flood the window is still drawn once a frame and input
// still comes first, while on a quiet link the data is read at once.
#pragma once

#include <functional>

class tarv_socket_watch_wx {
public:
    explicit tarv_socket_watch_wx(std::function<void()> on_readable);
    ~tarv_socket_watch_wx();
    tarv_socket_watch_wx(const tarv_socket_watch_wx&) = delete;
    tarv_socket_watch_wx& operator=(const tarv_socket_watch_wx&) = delete;

    // Watches descriptor instead of the one before; -1 watches nothing.
    void watch(int descriptor);
    // The main loop found the descriptor ready.
    void fire() { on_readable_(); }

private:
    std::function<void()> on_readable_;
    unsigned source_ = 0;
};
