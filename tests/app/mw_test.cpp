/*
 * Tests the main window's core behaviour against a mocked view: the shutdown countdown driven by
 * OnTimer, close requests, termination signals, refocus, and whether a timer tick is needed at
 * all. A second group feeds raw game bytes through the session's demultiplexer and checks where
 * text and tags land. They check the display text, the window title, the status values and
 * repaints, the hint buttons and the panel layout. Each fixture builds its window over a NiceMock
 * view, so view calls a test does not expect pass silently. The core fixture resets the
 * configuration before the window exists and marks the window ready, since ticks do nothing until
 * then.
 */
#include "app/mw.h"

#include <csignal>
#include <cstring>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/startup.h"
#include "config/config.h"
#include "config/config_test_env.h"
#include "text/main_window.h"

namespace {

using fake_view = mock_mw_view;

// The same configuration directory and session log setting for every test,
// whichever tests ran before in this process.
struct fresh_configuration {
    // Runs before the window is built, because the fixture declares this member before the view
    // and the window.
    fresh_configuration()
    {
        config_test::reset();
        TConfig::instance().set_session_logging(1);
    }
    // Sets session logging back to 1 so a later test or fixture finds the same setting.
    ~fresh_configuration() { TConfig::instance().set_session_logging(1); }
};

struct MainWindowCore : testing::Test {
    fresh_configuration configuration;
    testing::NiceMock<fake_view> view;
    tarv_mw mw{&view};
    void SetUp() override { mw.set_ready(true); }
};

// The shutdown handler still arms the countdown at 10, but an unready window neither counts down
// nor destroys itself.
TEST_F(MainWindowCore, TickBeforeConstructionFinishedDoesNothing)
{
    mw.set_ready(false);
    system_shutdown_handler(&mw);
    EXPECT_CALL(view, destroy_window()).Times(0);
    for (int i = 0; i < 20; ++i) mw.OnTimer();
    EXPECT_EQ(mw.exit_countdown(), 10);
}

// After tick n the countdown reads 10 minus n, so tick 9 reaches 1 and destroys the window, and
// tick 10 forces the exit with status 0.
TEST_F(MainWindowCore, OrderlyExitOnNinthTickThenForcedExit)
{
    int tick = 0, destroyed_at = 0, forced_at = 0;
    ON_CALL(view, destroy_window()).WillByDefault([&] { destroyed_at = tick; });
    ON_CALL(view, force_exit(0)).WillByDefault([&](int) { forced_at = tick; });
    system_shutdown_handler(&mw);
    EXPECT_EQ(mw.exit_countdown(), 10);
    for (tick = 1; tick <= 10; ++tick) mw.OnTimer();
    EXPECT_EQ(destroyed_at, 9);
    EXPECT_EQ(forced_at, 10);
}

// The argument says whether the close may be refused. An unrefusable close returns true and leaves
// the countdown at 0. A refusable one returns false and arms the countdown at 10 so the orderly
// exit runs first.
TEST_F(MainWindowCore, CloseRequestWhileDisconnectedStartsTheShutdown)
{
    // A close that cannot be refused is let through at once.
    EXPECT_TRUE(mw.on_close_request(false));
    EXPECT_EQ(mw.exit_countdown(), 0);
    EXPECT_FALSE(mw.on_close_request(true));
    EXPECT_EQ(mw.exit_countdown(), 10);
    // During the countdown a close is refused again; at 1 it is let through.
    EXPECT_FALSE(mw.on_close_request(true));
    for (int i = 0; i < 9; ++i) mw.OnTimer();
    ASSERT_EQ(mw.exit_countdown(), 1);
    EXPECT_TRUE(mw.on_close_request(true));
}

// The signal only gets recorded; the next tick starts the countdown and counts it once, giving 9,
// as if the shutdown had begun directly.
TEST_F(MainWindowCore, TermSignalRunsTheOrderlyExit)
{
    tarv_install_shutdown_signals();
    std::raise(SIGTERM);
    mw.OnTimer();
    EXPECT_EQ(mw.exit_countdown(), 9);
}

TEST_F(MainWindowCore, EveryExitPathBringsBackTheNormalPaceAtOnce)
{
    // An idle window ticks slowly; the countdown must not wait for it.
    struct exit_path {
        const char* name;
        std::function<void(tarv_mw&)> start;
    };
    const exit_path paths[] = {
        {"//quit", [](tarv_mw& w) { w.process_command("//quit", false); }},
        {"quit button of the exit question", [](tarv_mw& w) { w.exit_dialog_choice(tarv_exit_dialog::pgm_exit, tarv_dialog_button::no); }},
        {"close button while disconnected", [](tarv_mw& w) { w.on_close_request(true); }},
        {"Save and Quit while disconnected", [](tarv_mw& w) { w.menu_file_save_and_quit(); }},
        {"termination signal", [](tarv_mw& w) { w.shutdown_signal_arrived(SIGTERM); }},
    };
    // Every path must wake the tick at once, checked before any OnTimer call, and after one tick
    // each must show a countdown of 9.
    for (const exit_path& path : paths) {
        // Each path starts from a window that is not ending.
        testing::NiceMock<fake_view> path_view;
        // A fresh view and window per path, so one path's countdown cannot carry into the next.
        tarv_mw window{&path_view};
        window.set_ready(true);
        EXPECT_CALL(path_view, wake_tick()).Times(testing::AtLeast(1));
        path.start(window);
        testing::Mock::VerifyAndClearExpectations(&path_view);
        window.OnTimer();
        EXPECT_EQ(window.exit_countdown(), 9) << path.name;
    }
}

// The refocus request is served on the first tick and cleared, so the second tick must not focus
// again.
TEST_F(MainWindowCore, RefocusPendingIsServedOnce)
{
    mw.request_refocus();
    EXPECT_CALL(view, focus_input()).Times(1);
    mw.OnTimer();
    mw.OnTimer();
}

}  // namespace

namespace {

// The hub wiring: received bytes reach the main display, tags reach the
// dispatcher, and the layout places the display.
struct MainWindowHub : testing::Test {
    testing::NiceMock<fake_view> view;
    tarv_mw mw{&view};
};

TEST_F(MainWindowHub, ReceivedTextAndTagsReachTheirTargets)
{
    // A doubled semicolon reaches the display as one literal semicolon, the colour codes do not
    // appear in the flat text, and the login tag both sets the title and moves the play state to
    // PLAYING.
    const char stream[] = "Hello;;there\x1b[32m green\x1b[0m\n;slogin;Aria\n;elogin;";
    EXPECT_CALL(view, set_title(testing::StrEq("Karthem - Player Aria")));
    // sizeof minus 1 keeps the terminating NUL out of the stream.
    mw.session().connection().demux().process_socket_data(stream, sizeof stream - 1, mw.session());
    EXPECT_EQ(flat_display_text(mw), "Hello;there green");
    EXPECT_EQ(mw.play_state(), PLAYING);
    // The changed flag is handed out once and cleared by taking it.
    EXPECT_TRUE(mw.take_display_changed());
    EXPECT_FALSE(mw.take_display_changed());
}

TEST_F(MainWindowHub, ControlBytesOfANameNeverReachTheTitle)
{
    std::vector<std::string> titles;
    ON_CALL(view, set_title).WillByDefault([&](const char* title) { titles.push_back(title); });
    // C0 controls, an escape sequence, DEL and a C1 control; a Latin-1 letter stays.
    const std::string stream = ";slogin;Bo\x1b[31mb\x07\t\x7f\x9b\xe9;elogin;";
    mw.session().connection().demux().process_socket_data(stream.data(), static_cast<int>(stream.size()), mw.session());
    ASSERT_FALSE(titles.empty());
    // ESC becomes '?' while the rest of its sequence stays as plain text; BEL, tab, DEL and 0x9B
    // each become '?', and 0xE9 passes unchanged.
    EXPECT_EQ(titles.back(), "Karthem - Player Bo?[31mb????\xe9");
    // The same title again is not set again.
    mw.session().connection().demux().process_socket_data(stream.data(), static_cast<int>(stream.size()), mw.session());
    // Feeding the same login again yields the same title, so set_title is not called a second
    // time.
    EXPECT_EQ(titles.size(), 1u);
}

TEST_F(MainWindowHub, LayoutUsesTheWindowsClientSize)
{
    ON_CALL(view, client_size).WillByDefault([](int* w, int* h) {
        *w = 700;
        *h = 500;
    });
    TConfig& c = TConfig::instance();
    c.setup_default_config(nullptr);
    c.set_current_layout(0);
    // Calls each setter through a member pointer with 0, switching off every panel that could take
    // space beside or below the display.
    for (auto off : {&TConfig::set_automap_display, &TConfig::set_direction_button_enable,
                     &TConfig::set_hint_button_enable, &TConfig::set_fkey_button_display, &TConfig::set_popup_display,
                     &TConfig::set_status_bar, &TConfig::set_hpbar_enable, &TConfig::set_exp_display,
                     &TConfig::set_enemy_hpbar_enable, &TConfig::set_channel_window_enable})
        (c.*off)(0);
    c.set_input_height(40);

    mw.layout_panels();
    // Nothing beside or below: the display fills the window above the
    // 40-pixel command line.
    EXPECT_EQ(mw.panels().main_display().x(), 0);
    EXPECT_EQ(mw.panels().main_display().y(), 0);
    EXPECT_EQ(mw.panels().main_display().width(), 700);
    // 500 window pixels minus the 40-pixel input line leave 460.
    EXPECT_EQ(mw.panels().main_display().height(), 460);
}

}  // namespace

namespace {

// Counts the paints a panel asks its toolkit window for.
struct refresh_counter : tarv_window_peer {
    int refreshes = 0;
    void peer_refresh() override { ++refreshes; }
    void peer_move_resize(int, int, int, int) override {}
    void peer_show(bool) override {}
    void peer_set_focus() override {}
};

TEST_F(MainWindowHub, StatusTagsRepaintTheBarsWheneverAValueChanged)
{
    TConfig::instance().setup_default_config(nullptr);
    refresh_counter peer;
    mw.panels().status_display().attach_peer(&peer);
    mw.panels().status_display().Show(false);
    struct step {
        const char* stream;
        bool repainted;
        // Expected values after each step; -1 means no enemy tag has arrived yet.
        int hp, mana, enemy_percent;
    };
    // Fields missing from a shorter shp tag keep their old values, so only a tag that changes a
    // value repaints. The enemy name from the first senemyhp tag survives a later tag that carries
    // only a percent.
    const step steps[] = {
        {";shp;80 100 20 40 5 10;ehp;", true, 80, 20, -1},
        {";shp;75 100;ehp;", true, 75, 20, -1},
        {";shp;75 100 20;ehp;", false, 75, 20, -1},
        {";senemyhp;60 a rat;eenemyhp;", true, 75, 20, 60},
        {";senemyhp;45;eenemyhp;", true, 75, 20, 45},
    };
    for (const step& s : steps) {
        peer.refreshes = 0;
        mw.session().connection().demux().process_socket_data(s.stream, static_cast<int>(std::strlen(s.stream)), mw.session());
        EXPECT_EQ(peer.refreshes > 0, s.repainted) << s.stream;
        EXPECT_EQ(mw.status_values().hp, s.hp) << s.stream;
        EXPECT_EQ(mw.status_values().mana, s.mana) << s.stream;
        EXPECT_EQ(mw.status_values().enemy_percent, s.enemy_percent) << s.stream;
    }
    EXPECT_EQ(mw.status_values().enemy_name, "a rat");
    // The bar was hidden at the start, so the status tags have shown it again.
    EXPECT_TRUE(mw.panels().status_display().IsShown());
    // The counter is a local, so the panel must drop it before the test returns.
    mw.panels().status_display().attach_peer(nullptr);
}

TEST_F(MainWindowHub, OnlyBlocksThatBringTextRepaintTheMainDisplay)
{
    refresh_counter peer;
    mw.panels().main_display().text.attach_peer(&peer);
    struct block {
        const char* stream;
        bool repainted;
    };
    // Tag-only blocks leave the main display alone; a text block repaints it, including a prompt
    // with no trailing newline.
    const block blocks[] = {
        {";shp;80 100 20 40 5 10;ehp;", false},
        {"You are hungry.\n", true},
        {";sxpp;250 900;expp;;shp;81;ehp;", false},
        {"a prompt> ", true},
        {";shp;82;ehp;", false},
    };
    for (const block& b : blocks) {
        peer.refreshes = 0;
        mw.session().connection().demux().process_socket_data(b.stream, static_cast<int>(std::strlen(b.stream)), mw.session());
        EXPECT_EQ(peer.refreshes > 0, b.repainted) << b.stream;
        // The paint the main loop gives between two blocks.
        mw.panels().main_display().text.paint();
    }
    mw.panels().main_display().text.attach_peer(nullptr);
}

TEST_F(MainWindowHub, HintTagsFillTheColumnAndADisconnectLeavesConnectAndQuit)
{
    // In each button tag the first line is the label and the second the command.
    const char stream[] = ";sb1;Look\nlook;eb1;;sb2;Score\nscore;eb2;";
    mw.session().connection().demux().process_socket_data(stream, sizeof stream - 1, mw.session());
    EXPECT_EQ(mw.panels().hint_buttons().at(0).label(), "Look");
    EXPECT_EQ(mw.panels().hint_buttons().at(0).command(), "look");
    EXPECT_EQ(mw.panels().hint_buttons().at(1).label(), "Score");

    mw.session().connection().disconnect_game("Connection closed by server.");
    const auto& first = mw.panels().hint_buttons().at(0);
    const auto& last = mw.panels().hint_buttons().at(mw.panels().hint_buttons().count() - 1);
    EXPECT_EQ(first.label(), "Connect");
    EXPECT_EQ(first.command(), "connect");
    EXPECT_EQ(last.label(), "Quit");
    EXPECT_EQ(last.command(), "quit");
    // Every button between the first and the last is left with an empty label.
    for (int i = 1; i + 1 < mw.panels().hint_buttons().count(); ++i) EXPECT_EQ(mw.panels().hint_buttons().at(i).label(), "") << i;
}

}  // namespace

namespace {

TEST_F(MainWindowCore, TickIsNeededOnlyWhileSomethingWaitsForIt)
{
    // The session log's timed flush of the client's text is something to
    // wait for too: this test is about the rest.
    mw.set_session_logging(false);
    // The first tick connects.
    EXPECT_TRUE(mw.tick_needed());
    TConfig::instance().set_game_host_override("127.0.0.1");
    TConfig::instance().set_game_port_override(1);  // nothing listens there
    // The first tick makes the connect attempt, which fails at once on that port.
    mw.OnTimer();
    ASSERT_TRUE(mw.session().connection().first_connect_done());
    // The client's own message can leave a prompt-like partial line; let
    // the flush take it.
    for (int i = 0; i < 3; ++i) mw.OnTimer();
    EXPECT_FALSE(mw.tick_needed());

    mw.queue_pending_message("hello\n");
    // A queued message needs ticks until it has been shown and the flush has taken any partial
    // line.
    EXPECT_TRUE(mw.tick_needed());
    mw.OnTimer();
    for (int i = 0; i < 3; ++i) mw.OnTimer();
    EXPECT_FALSE(mw.tick_needed());

    system_shutdown_handler(&mw);
    // A running shutdown countdown needs ticks again.
    EXPECT_TRUE(mw.tick_needed());
}

}  // namespace
