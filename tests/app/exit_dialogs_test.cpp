// Which question each way out asks, and what each answer sends, against a
// real connection to a loopback TLS server.
#include <chrono>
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

// NiceMock ignores view calls a test sets no expectation for, so only the exit dialogs are
// checked.
struct ExitDialogs : testing::Test {
    NiceMock<mock_mw_view> view;
    tarv_mw mw{&view};

    // TLS must start for the loopback connections; local echo is turned off so the displayed text
    // stays free of echoes unless a test turns it back on.
    void SetUp() override
    {
        ASSERT_EQ(tarv_ssl_startup(), 1);
        TConfig::instance().setup_default_config(nullptr);
        TConfig::instance().set_local_echo(0);
    }

    void connect(held_server& server) { connect_to(mw, server.l.port()); }
};

// Without a connection, closing ends at once even in the playing state: no dialog is shown and the
// exit countdown is 10.
TEST_F(ExitDialogs, DisconnectedCloseEndsAtOnceWithoutAQuestion)
{
    EXPECT_CALL(view, show_exit_dialog).Times(0);
    mw.set_play_state(PLAYING);
    mw.verify_program_exit();
    EXPECT_EQ(mw.exit_countdown(), 10);
}

// Each wait_for expectation is cumulative: Cancel re-sends "quit -check", OK adds an empty line
// and two "recall" and "quit -f" pairs, and only No starts the exit countdown.
TEST_F(ExitDialogs, CloseWhilePlayingAsksTheServerAndThePlayer)
{
    held_server server;
    ASSERT_NO_FATAL_FAILURE(connect(server));
    mw.set_play_state(PLAYING);
    EXPECT_CALL(view, show_exit_dialog(tarv_exit_dialog::pgm_exit));
    mw.verify_program_exit();
    EXPECT_EQ(server.wait_for("quit -check\n"), "quit -check\n");
    EXPECT_EQ(mw.exit_countdown(), 0);

    mw.exit_dialog_choice(tarv_exit_dialog::pgm_exit, tarv_dialog_button::cancel);
    EXPECT_EQ(server.wait_for("quit -check\n"), "quit -check\n");
    mw.exit_dialog_choice(tarv_exit_dialog::pgm_exit, tarv_dialog_button::ok);
    EXPECT_EQ(server.wait_for("quit -check\n\nrecall\nquit -f\nrecall\nquit -f\n"),
              "quit -check\n\nrecall\nquit -f\nrecall\nquit -f\n");
    EXPECT_EQ(mw.exit_countdown(), 0);  // logging off does not end the program
    mw.exit_dialog_choice(tarv_exit_dialog::pgm_exit, tarv_dialog_button::no);
    EXPECT_EQ(mw.exit_countdown(), 10);
}

// One connection serves every row; the state alone picks which dialog each action shows.
TEST_F(ExitDialogs, EachWayOutAsksItsOwnQuestion)
{
    held_server server;
    ASSERT_NO_FATAL_FAILURE(connect(server));
    struct row {
        int state;
        void (tarv_mw::*action)();
        tarv_exit_dialog expected;
    };
    const row rows[] = {
        {CREATING_CHARACTER, &tarv_mw::verify_program_exit, tarv_exit_dialog::newbie_quit},
        {CREATING_CHARACTER, &tarv_mw::menu_file_save_and_quit, tarv_exit_dialog::newbie_quit},
        {PLAYING, &tarv_mw::menu_file_save_and_quit, tarv_exit_dialog::save_quit},
        {CREATING_CHARACTER, &tarv_mw::verify_disconnect, tarv_exit_dialog::newbie_disconnect},
        {PLAYING, &tarv_mw::verify_disconnect, tarv_exit_dialog::disconnect},
        {LOGGED_OFF, &tarv_mw::verify_disconnect, tarv_exit_dialog::disconnect},
    };
    for (const row& r : rows) {
        mw.set_play_state(r.state);
        EXPECT_CALL(view, show_exit_dialog(r.expected)).Times(1);
        (mw.*r.action)();
        // Checking and clearing after each row keeps one row's expectation from being met by
        // another row's call.
        testing::Mock::VerifyAndClearExpectations(&view);
    }
    // Connected but neither creating nor playing: save and quit just ends.
    mw.set_play_state(NOT_PLAYING);
    // Connected but neither creating nor playing, save and quit shows no dialog and the exit
    // countdown starts at 10.
    EXPECT_CALL(view, show_exit_dialog).Times(0);
    mw.menu_file_save_and_quit();
    EXPECT_EQ(mw.exit_countdown(), 10);
}

// With local echo on, the logoff sends two recall and quit pairs, but of those only "quit" is
// echoed on screen.
TEST_F(ExitDialogs, DisconnectLogoffEchoesOnlyTheLastQuit)
{
    held_server server;
    ASSERT_NO_FATAL_FAILURE(connect(server));
    TConfig::instance().set_local_echo(1);
    const std::string before = flat_display_text(mw);
    mw.exit_dialog_choice(tarv_exit_dialog::disconnect, tarv_dialog_button::ok);
    EXPECT_EQ(server.wait_for("\nrecall\nquit\nrecall\nquit\n"), "\nrecall\nquit\nrecall\nquit\n");
    const std::string echoed = flat_display_text(mw).substr(before.size());
    EXPECT_EQ(echoed.find("recall"), std::string::npos);
    EXPECT_NE(echoed.find("quit"), std::string::npos);
}

// A fresh server for each dialog, since each choice drops the connection; the disconnect button is
// No in one dialog and OK in the other.
TEST_F(ExitDialogs, DisconnectButtonsDropTheConnection)
{
    for (auto dialog : {tarv_exit_dialog::disconnect, tarv_exit_dialog::newbie_disconnect}) {
        held_server server;
        ASSERT_NO_FATAL_FAILURE(connect(server));
        // "&Disconnect" is the negative button of the one and the affirmative
        // button of the other.
        mw.exit_dialog_choice(dialog, dialog == tarv_exit_dialog::disconnect ? tarv_dialog_button::no
                                                                             : tarv_dialog_button::ok);
        EXPECT_FALSE(mw.session().connection().is_connected());
        EXPECT_NE(flat_display_text(mw).find("Disconnecting."), std::string::npos) << mw.display_text();
    }
}

}  // namespace
