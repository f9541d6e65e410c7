// The main window while its connection comes and goes, against a real
// loopback TLS server: the status bar says where the connection stands, to
// the eye and to a screen reader, and the attempts of a reconnect sequence
// leave the game text and the view as the player had them.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/mw.h"
#include "config/config.h"
#include "net/tcp_socket.h"
#include "text/main_window.h"

namespace {

using testing::NiceMock;

// The configuration is read before the window is made, as at start-up.
struct default_configuration {
    default_configuration() { TConfig::instance().setup_default_config(nullptr); }
};

struct ReconnectWiring : testing::Test {
    default_configuration configuration;
    NiceMock<mock_mw_view> view;
    tarv_mw mw{&view};
    std::int64_t now = 1000000;

    void SetUp() override
    {
        ASSERT_EQ(tarv_ssl_startup(), 1);
        mw.session().connection().set_clock([this] { return now; });
        mw.session().connection().set_reconnect_random([] { return 0.5; });
        mw.layout_panels();
    }
    void tick_until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            mw.session().connection().socket_handler();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The countdown runs out and its attempt (at a port nobody listens on
    // any more) fails.
    void failed_attempt()
    {
        now = mw.session().connection().reconnect_schedule().due_ms();
        mw.session().connection().socket_handler();
        tick_until([&] { return !mw.session().connection().connecting(); });
    }
    std::string bar() const { return mw.panels().status_bar().accessible_text(); }
};

TEST_F(ReconnectWiring, AttemptsLeaveTheViewWhereThePlayerPutItWhileTheStatusBarCounts)
{
    EXPECT_EQ(bar(), "Offline.");
    EXPECT_TRUE(mw.panels().status_bar().IsShown());
    EXPECT_TRUE(mw.panels().status_bar().connection_text_drawn());
    std::string where;
    {
        held_server server;
        ASSERT_NO_FATAL_FAILURE(connect_to(mw, server.l.port()));
        where = "127.0.0.1, port " + std::to_string(server.l.port());
        EXPECT_EQ(bar(), "Connected to " + where + ".");
        const char login[] = ";slogin;Aria\n;elogin;";
        mw.session().connection().demux().process_socket_data(login, static_cast<int>(std::strlen(login)), mw.session());
        ASSERT_EQ(mw.play_state(), PLAYING);
        // In play the bar shows its own items; the reader still hears the state.
        EXPECT_FALSE(mw.panels().status_bar().connection_text_drawn());
        EXPECT_EQ(bar(), "Connected to " + where + ".");
        for (int i = 0; i < 300; ++i)
            mw.main_print_text(("A line of the game, number " + std::to_string(i) + "\n").c_str());
        mw.main_refresh();
    }
    // The server has gone: the loss is told once, with the countdown.
    tick_until([&] { return mw.session().connection().reconnect_waiting(); });
    ASSERT_TRUE(mw.session().connection().reconnect_waiting());
    EXPECT_EQ(bar(), "Reconnecting in 2 s (attempt 1) - Enter to try now.");
    EXPECT_TRUE(mw.panels().status_bar().IsShown());
    EXPECT_TRUE(mw.panels().status_bar().connection_text_drawn());

    // The player reads back; the attempts fail and the countdown grows.
    mw.freeze_scrolling(tarv_display_ref::main);
    mw.page_up(tarv_display_ref::main);
    ASSERT_FALSE(mw.panels().main_display().is_following());
    const int position = mw.panels().main_display().scroll_position();
    ASSERT_LT(position, mw.panels().main_display().text.current_line());
    const std::string text = mw.display_text();
    failed_attempt();
    failed_attempt();
    EXPECT_EQ(mw.panels().main_display().scroll_position(), position);
    EXPECT_FALSE(mw.panels().main_display().is_following());
    EXPECT_EQ(mw.display_text(), text);
    EXPECT_EQ(bar(), "Reconnecting in 8 s (attempt 3) - Enter to try now. Scrolling is locked.");
    now += 4000;
    mw.session().connection().socket_handler();
    EXPECT_EQ(bar(), "Reconnecting in 4 s (attempt 3) - Enter to try now. Scrolling is locked.");
    mw.process_command("//disconnect", false);
    EXPECT_EQ(bar(), "Offline. Scrolling is locked.");
}

}  // namespace
