// Shared fixtures of the main window tests: a mock toolkit view and a
// loopback TLS server that holds one client.
#pragma once

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "../net/loopback.h"
#include "app/mw.h"
#include "config/config.h"
#include "text/textctrl.h"

class mock_mw_view : public tarv_mw_view {
public:
    mock_mw_view()
    {
        ON_CALL(*this, client_size).WillByDefault([](int* w, int* h) {
            *w = 984;
            *h = 728;
        });
    }
    MOCK_METHOD(void, focus_input, (), (override));
    MOCK_METHOD(void, destroy_window, (), (override));
    MOCK_METHOD(void, force_exit, (int), (override));
    MOCK_METHOD(void, set_title, (const char*), (override));
    MOCK_METHOD(void, ring_bell, (), (override));
    MOCK_METHOD(void, client_size, (int*, int*), (const, override));
    MOCK_METHOD(void, show_exit_dialog, (tarv_exit_dialog), (override));
    MOCK_METHOD(void, rebuild_background, (), (override));
    MOCK_METHOD(void, wake_tick, (), (override));
    MOCK_METHOD(void, show_rules_dialog, (tarv_rule_book&), (override));
    MOCK_METHOD(void, show_aliases_dialog, (tarv_alias_book&), (override));
};

// Accepts one TLS client, records what it sends and keeps it until the
// test ends.
struct held_server {
    loopback::tls_server_context ctx;
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::string bytes;
    loopback::listener l{[this](int fd) {
        SSL* ssl = ctx.accept(fd);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        char buffer[4096];
        while (!done) {
            int n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : 0;
            if (n > 0) {
                std::lock_guard<std::mutex> lock(mutex);
                bytes.append(buffer, static_cast<std::size_t>(n));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        if (ssl) SSL_free(ssl);
        close(fd);
    }};
    ~held_server() { done = true; }

    // What arrived after the identification line.
    std::string received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::size_t end = bytes.find('\n');
        return end == std::string::npos ? std::string() : bytes.substr(end + 1);
    }
    // Waits a while for `expected` to have arrived; returns what did.
    std::string wait_for(const std::string& expected)
    {
        for (int i = 0; i < 400 && received() != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return received();
    }
};

// What waits in the outgoing buffer.
inline std::string outgoing(const tarv_mw& mw)
{
    const auto& buffer = mw.session().connection().outgoing();
    return std::string(buffer.data(), static_cast<std::size_t>(buffer.length()));
}

// Connects to the server the way the first tick does (or "connect" after
// it), ticks until the connect is done, and lets the identification line
// leave, so only what the test sends remains.
inline void connect_to(tarv_mw& mw, int port)
{
    ASSERT_TRUE(TConfig::instance().set_game_host_override("127.0.0.1"));
    ASSERT_TRUE(TConfig::instance().set_game_port_override(port));
    if (mw.session().connection().first_connect_done())
        mw.session().connection().socket_connect(0);
    else
        mw.session().connection().socket_handler();
    for (int i = 0; i < 400 && (mw.session().connection().connecting() || !outgoing(mw).empty()); ++i) {
        mw.session().connection().socket_handler();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(mw.session().connection().is_connected()) << mw.display_text();
    ASSERT_EQ(outgoing(mw), "");
}

// The main display's text without its wrap points: the shared fonts other
// tests resize decide where lines break.
inline std::string flat_display_text(const tarv_mw& mw)
{
    std::string text = mw.display_text();
    std::erase(text, '\n');
    return text;
}

// Every character the display holds, in order, with the colour stored for it.
struct display_cells {
    std::string text;
    std::vector<std::uint32_t> colors;

    explicit display_cells(const tarv_textctrl& t)
    {
        for (int line = 0; line < t.line_count(); ++line)
            for (const tarv_line_piece& piece : t.line_pieces(line)) {
                text += piece.text;
                colors.insert(colors.end(), piece.text.size(), piece.color);
            }
    }
    // Colour of the first character of the first `what` found after `from`.
    std::uint32_t color_of(const std::string& what, std::size_t from = 0) const
    {
        std::size_t at = text.find(what, from);
        EXPECT_NE(at, std::string::npos) << "'" << what << "' not shown in: " << text;
        return at == std::string::npos ? 0 : colors[at];
    }
};
