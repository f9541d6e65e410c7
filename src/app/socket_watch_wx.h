// Watches one descriptor from the toolkit's main loop and calls back when it
// has data to read (or has hung up). The callback runs below drawing in
// priority: under a flood the window is still drawn once a frame and input
// still comes first, while on a quiet link the data is read at once. A
// callback that left data waiting (true) is called again at the same
// priority, whether or not the descriptor shows it (decrypted data may wait
// inside the TLS layer).
#pragma once

#include <functional>

class tarv_socket_watch_wx {
public:
    explicit tarv_socket_watch_wx(std::function<bool()> on_readable);
    ~tarv_socket_watch_wx();
    tarv_socket_watch_wx(const tarv_socket_watch_wx&) = delete;
    tarv_socket_watch_wx& operator=(const tarv_socket_watch_wx&) = delete;

    // Watches descriptor instead of the one before; -1 watches nothing.
    void watch(int descriptor);
    // The main loop found the descriptor ready, or data was left waiting.
    void fire();

private:
    std::function<bool()> on_readable_;
    unsigned source_ = 0;
    unsigned again_source_ = 0;
};
