// The main window's wiring of the channel window and the popups: received
// tags and text reach the right display, the Popups menu follows the
// popups, and disconnecting, saving and leaving record and close them.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/mw.h"
#include "common/log_capture.h"
#include "config/config.h"
#include "config/config_test_env.h"
#include "net/tcp_socket.h"
#include "text/main_window.h"

namespace {

using testing::NiceMock;

// Each line is followed by "|", so "Level 2||" is the line "Level 2" and then the empty line that
// follows its newline.
std::string lines_of(const tarv_ansi_display& display)
{
    std::string out;
    for (const auto& line : display.dump_lines()) out += line + "|";
    return out;
}

// The NiceMock view lets the main window make any view calls without failing the test.
struct PopupsAndChannels : testing::Test {
    NiceMock<mock_mw_view> view;
    tarv_mw mw{&view};

    void SetUp() override
    {
        config_test::reset();
        // The SSL layer must start, returning 1, before the main window's connections are used.
        ASSERT_EQ(tarv_ssl_startup(), 1);
        TConfig& c = TConfig::instance();
        // Every test runs as the character "Rosa" with no saved popups, the channel window
        // disabled and duplication on; individual tests change these as they need.
        c.set_current(c.add(c.make_default_record("Rosa")));
        c.current()->popup_window_list.clear();
        c.set_local_echo(0);
        c.set_channel_window_enable(0);
        c.set_channel_window_dupe(1);
    }

    // Feeds bytes straight into the session's demultiplexer as if they had come from the socket,
    // so tags are handled before receive returns.
    void receive(const std::string& bytes)
    {
        mw.session().connection().demux().process_socket_data(bytes.data(), static_cast<int>(bytes.size()), mw.session());
    }
    // tag("divert", "Score") gives ";sdivert;Score;edivert;".
    static std::string tag(const std::string& name, const std::string& data)
    {
        return ";s" + name + ";" + data + ";e" + name + ";";
    }
    // bare("undivert") gives ";tundivert;".
    static std::string bare(const std::string& name) { return ";t" + name + ";"; }

    // Looks a popup up by its button name and returns the core window behind that button.
    tarv_popup_window& popup(const char* name)
    {
        tarv_popup_button* b = mw.panels().popup_manager().find_button(name);
        EXPECT_NE(b, nullptr) << name;
        return *b->window();
    }

    // Connects the main window to the test server's listening port.
    void connect(held_server& server) { connect_to(mw, server.l.port()); }
};

TEST_F(PopupsAndChannels, DivertReplacesAndAppendAddsInTheNamedPopup)
{
    receive(tag("window_create", "Score\nScore Sheet\n40 6\n\n\n") +
            tag("window_create", "Journal\nJournal\n40 6\n\n\n") + "before\n");
    // Score is diverted twice and Journal appended twice: a divert replaces what the popup held,
    // an append adds to it.
    receive(tag("divert", "Score") + "old sheet\n" + bare("undivert") + tag("divert", "Score") + "Level 2\n" +
            bare("undivert") + "between\n" + tag("append", "Journal") + "entry one\n" + bare("unappend") +
            tag("append", "Journal") + "entry two\n" + bare("unappend") + "after\n");
    EXPECT_EQ(lines_of(popup("Score").display), "Level 2||");
    EXPECT_EQ(lines_of(popup("Journal").display), "entry one|entry two||");
    // The main display's lines break where the shared fonts decide.
    const std::string main = flat_display_text(mw);
    // Only the undiverted text reaches the main display, and none of the popup text does.
    EXPECT_NE(main.find("beforebetweenafter"), std::string::npos) << main;
    EXPECT_EQ(main.find("Level 2"), std::string::npos);
    EXPECT_EQ(main.find("entry"), std::string::npos);
    // After each undivert or unappend, output goes back to the main display, and the popup's
    // updates are not left suspended.
    EXPECT_EQ(mw.session().output_target(), &mw.panels().main_display());
    EXPECT_EQ(popup("Score").display.updates_suspended(), 0);

    // A divert to an undefined popup prints a notice in the main display, and the diverted text
    // lands right after it.
    receive(tag("divert", "Nothing") + "stray\n");
    EXPECT_NE(flat_display_text(mw).find("Sorry, no popup window by that name has been defined.stray"),
              std::string::npos);
}

TEST_F(PopupsAndChannels, ChannelTextGoesToItsTabAndToTheMainDisplayAsConfigured)
{
    struct row {
        int enable, dupe;
        bool in_main;
    };
    // Only enable 1 with dupe 0 keeps channel text out of the main display; every other pairing
    // copies it there.
    const row rows[] = {{0, 0, true}, {0, 1, true}, {1, 1, true}, {1, 0, false}};
    int n = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "enable " << r.enable << " dupe " << r.dupe);
        TConfig::instance().set_channel_window_enable(r.enable);
        TConfig::instance().set_channel_window_dupe(r.dupe);
        // Each row's line carries its own number, so text left over from an earlier row cannot
        // satisfy this row's checks.
        const std::string line = "gossip line " + std::to_string(++n);
        receive(tag("chdiv", "gossip") + line + "\n" + bare("chudiv") + "game text " + std::to_string(n) + "\n");
        // Whatever the settings, channel text reaches both its own tab and the "(all)" tab.
        EXPECT_NE(lines_of(*mw.panels().channel_window().find_channel("gossip")->display).find(line), std::string::npos);
        EXPECT_NE(lines_of(*mw.panels().channel_window().find_channel("(all)")->display).find(line), std::string::npos);
        const std::string main = flat_display_text(mw);
        EXPECT_EQ(main.find(line) != std::string::npos, r.in_main) << main;
        // Text outside the channel tags always goes to the main display and never to the channel's
        // tab.
        EXPECT_NE(main.find("game text " + std::to_string(n)), std::string::npos);
        EXPECT_EQ(lines_of(*mw.panels().channel_window().find_channel("gossip")->display).find("game text"),
                  std::string::npos);
    }
    // "//chanclear" empties the window; the scrollback item clears both.
    mw.process_command("//chanclear", false);
    // After "//chanclear" the window holds no channels.
    EXPECT_EQ(mw.panels().channel_window().channel_count(), 0);
}

TEST_F(PopupsAndChannels, TheChannelWindowShowsWhilePlayingAndEnabled)
{
    mw.layout_panels();
    // Before login, with the window disabled, layout leaves it hidden.
    EXPECT_FALSE(mw.panels().channel_window().shown);
    receive(tag("login", "Rosa"));
    TConfig::instance().set_channel_window_enable(1);
    mw.layout_panels();
    EXPECT_TRUE(mw.panels().channel_window().shown);
    // 984 x 728 with the bars and the command line: a quarter of what is above the status display.
    EXPECT_EQ(mw.panels().channel_window().y, 0);
    EXPECT_GT(mw.panels().channel_window().height, 50);
    // The channel window sits at the top and the main display starts right below it.
    EXPECT_EQ(mw.panels().main_display().y(), mw.panels().channel_window().height);
    // The menu item is handled, returns true, hides the window and clears its tick, and the main
    // display moves back to the top.
    EXPECT_TRUE(mw.menus().menu_command(MENU_CHANNEL_WINDOW));
    EXPECT_FALSE(mw.panels().channel_window().shown);
    EXPECT_FALSE(mw.menus().menu_ticks().checked(MENU_CHANNEL_WINDOW));
    EXPECT_EQ(mw.panels().main_display().y(), 0);
}

TEST_F(PopupsAndChannels, ButtonsQuickKeysAndMenuItemsTellTheServer)
{
    held_server server;
    ASSERT_NO_FATAL_FAILURE(connect(server));
    // The fourth field of the definition is the popup's command, "score", which is sent after the
    // open line.
    receive(tag("window_create", "Score\nScore Sheet\n40 6\nscore\n\n"));
    // The first popup defined takes the first popup menu id.
    EXPECT_EQ(mw.menus().popup_menu_label(MENU_POPUP_FIRST), "Score");
    mw.set_play_state(PLAYING);
    // Quick toggle 1 opens the first popup; wait_for returns what the server has received, so the
    // whole exchange so far is compared.
    mw.popup_quick_toggle(1);
    EXPECT_EQ(server.wait_for("tslwindow open Score\nscore\n"), "tslwindow open Score\nscore\n");
    EXPECT_TRUE(popup("Score").is_shown());
    EXPECT_TRUE(mw.menus().menu_ticks().checked(MENU_POPUP_FIRST));
    // The menu item toggles the open popup closed, which sends the close line.
    EXPECT_TRUE(mw.menus().menu_command(MENU_POPUP_FIRST));
    EXPECT_EQ(server.wait_for("tslwindow open Score\nscore\ntslwindow close Score\n"),
              "tslwindow open Score\nscore\ntslwindow close Score\n");
    EXPECT_FALSE(popup("Score").is_shown());
    EXPECT_FALSE(mw.menus().menu_ticks().checked(MENU_POPUP_FIRST));
    // "Not Connected" is never chosen; an id without a popup does nothing.
    EXPECT_FALSE(mw.menus().menu_command(MENU_POPUPS_NOT_CONNECTED));
    // MENU_POPUP_FIRST + 5 has no popup behind it here, so the command is not handled.
    EXPECT_FALSE(mw.menus().menu_command(MENU_POPUP_FIRST + 5));
}

TEST_F(PopupsAndChannels, OpeningAPopupSendsItsCommandEvenWhenEmpty)
{
    held_server server;
    ASSERT_NO_FATAL_FAILURE(connect(server));
    receive(tag("window_create", "Journal\nJournal\n40 6\n\n\n"));
    mw.set_play_state(PLAYING);
    mw.popup_quick_toggle(1);
    EXPECT_EQ(server.wait_for("tslwindow open Journal\n\n"), "tslwindow open Journal\n\n");
}

TEST_F(PopupsAndChannels, APreferenceCommandFlashesThePopupButtonsInTheRow)
{
    // Who's definition has "menuonly" in its fifth field, and it does not flash with the buttons
    // in the row.
    receive(tag("window_create", "Score\nScore Sheet\n40 6\n\n\n") +
            tag("window_create", "Who\nWho\n20 6\n\nmenuonly\n") + tag("config", "popup_buttons flash"));
    EXPECT_TRUE(mw.panels().popup_manager().find_button("Score")->flash_active());
    EXPECT_FALSE(mw.panels().popup_manager().find_button("Who")->flash_active());
    // Two hundred ticks of 20 ms, four seconds in all, and the flash on the Score button has
    // stopped.
    for (int tick = 0; tick < 200; ++tick) run_animations(20);
    EXPECT_FALSE(mw.panels().popup_manager().find_button("Score")->flash_active());
}

TEST_F(PopupsAndChannels, TheSeventeenthPopupHasNoMenuItem)
{
    // LogCapture(2) collects what is logged at level 2 while it lives.
    LogCapture log(2);
    for (int i = 1; i <= 17; ++i) receive(tag("window_create", "P" + std::to_string(i) + "\nT\n10 2\n\n\n"));
    // The menu holds sixteen popups at most: the seventeenth logs one warning and gets no item,
    // yet its button still exists, and the last slot holds P16.
    EXPECT_EQ(mw.menus().popup_menu_count(), 16);
    EXPECT_EQ(log.count("tarv_mw::add_popup_menu_item : too many popup windows!"), 1);
    EXPECT_NE(mw.panels().popup_manager().find_button("P17"), nullptr);
    EXPECT_EQ(mw.menus().popup_menu_label(MENU_POPUP_LAST), "P16");
}

TEST_F(PopupsAndChannels, DisconnectingClosesThePopupsAndEndsTheirDiversions)
{
    held_server server;
    ASSERT_NO_FATAL_FAILURE(connect(server));
    receive(tag("login", "Rosa") + tag("window_create", "Score\nScore Sheet\n40 6\n\n\n"));
    popup("Score").move(321, 123);
    // The connection drops in the middle of a refill and of a channel message.
    receive(tag("divert", "Score") + "half a sheet\n" + tag("chdiv", "gossip") + "half a line");
    // Disconnecting removes every button and menu item, records Score's geometry, sends output
    // back to the main display and ends the channel diversion, even mid-divert.
    mw.disconnect_game("Connection closed by server.");
    EXPECT_EQ(mw.panels().popup_manager().first_button(), nullptr);
    EXPECT_EQ(mw.menus().popup_menu_count(), 0);
    EXPECT_EQ(TConfig::instance().get_popup_geometry("Score").x, 321);
    EXPECT_EQ(mw.session().output_target(), &mw.panels().main_display());
    EXPECT_FALSE(mw.session().channel_divert());
    // What the next connection sends lands in the main display.
    receive("next connection\n");
    EXPECT_NE(flat_display_text(mw).find("next connection"), std::string::npos);
}

TEST_F(PopupsAndChannels, GeometrySurvivesARestart)
{
    receive(tag("window_create", "Score\nScore Sheet\n40 6\n\n\n"));
    popup("Score").move(400, 250);
    popup("Score").set_client_size(333, 99);
    // The save timer records the geometry and writes the files.
    mw.on_save_timer();
    // A separate TConfig reads the character files from disk, so the checks below see what the
    // save wrote, not what the singleton holds in memory.
    TConfig fresh;
    const tarv_char_config* saved = fresh.get_or_load("Rosa");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->popup_window_list.size(), 1u);
    EXPECT_EQ(saved->popup_window_list[0].name, "Score");
    EXPECT_EQ(saved->popup_window_list[0].x, 400);
    EXPECT_EQ(saved->popup_window_list[0].width, 333);

    // A new run reads the record and defines the popup again.
    mw.panels().popup_manager().close_all_popups();
    // The saved record is copied under a new name and made current, so the next definition of
    // Score takes its geometry from what was loaded.
    tarv_char_config restarted = *saved;
    restarted.name = "Rosa again";
    TConfig::instance().set_current(TConfig::instance().add(restarted));
    receive(tag("window_create", "Score\nScore Sheet\n40 6\n\n\n"));
    int x = 0, y = 0, w = 0, h = 0;
    popup("Score").position(&x, &y);
    popup("Score").client_size(&w, &h);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 250);
    EXPECT_EQ(w, 333);
    EXPECT_EQ(h, 99);
}

TEST_F(PopupsAndChannels, ALongNameIsOnePopupThatDivertsFind)
{
    // A 450-character name, defined twice.
    const std::string name(450, 'n');
    const std::string definition = tag("window_create", name + "\nLong\n40 6\n\n\n");
    receive(definition + definition);
    // The second definition of the same name makes no second popup, so the menu has one item.
    EXPECT_EQ(mw.menus().popup_menu_count(), 1);
    receive(tag("divert", name) + "filled\n" + bare("undivert"));
    // A divert naming the full 450 characters finds that popup, and no "Sorry" notice appears.
    EXPECT_EQ(lines_of(popup(name.c_str()).display), "filled||");
    EXPECT_EQ(flat_display_text(mw).find("Sorry, no popup window"), std::string::npos);
}

TEST_F(PopupsAndChannels, OddNamesKeepEveryPopupsGeometryInTheCharacterFile)
{
    // A tab, a Latin-1 letter, XML's own characters, and a plain name after them.
    const char* const names[] = {"Zap\tCtrl+J", "Caf\xe9", "<b>&x>", "Score"};
    // The popups are moved to x = 100, 110, 120 and 130, all at y = 200.
    int x = 100;
    for (const char* name : names) {
        receive(tag("window_create", std::string(name) + "\nT\n40 6\n\n\n"));
        popup(name).move(x, 200);
        x += 10;
    }
    mw.on_save_timer();

    TConfig fresh;
    const tarv_char_config* saved = fresh.get_or_load("Rosa");
    ASSERT_NE(saved, nullptr);
    // All four names survive the save and load, each with its own entry in the record.
    ASSERT_EQ(saved->popup_window_list.size(), 4u);
    mw.panels().popup_manager().close_all_popups();
    tarv_char_config restarted = *saved;
    restarted.name = "Rosa again";
    TConfig::instance().set_current(TConfig::instance().add(restarted));
    x = 100;
    // Each popup defined again under the reloaded record returns to its own x, so no two names
    // were merged or lost.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        receive(tag("window_create", std::string(name) + "\nT\n40 6\n\n\n"));
        int px = 0, py = 0;
        popup(name).position(&px, &py);
        EXPECT_EQ(px, x);
        EXPECT_EQ(py, 200);
        x += 10;
    }
}

TEST_F(PopupsAndChannels, TheOrderlyExitRecordsAndClosesThePopups)
{
    // The main window is marked ready before the shutdown handler runs; the nine timer ticks then
    // take the exit through to the point where the popups are closed and the file is written.
    mw.set_ready(true);
    receive(tag("window_create", "Score\nScore Sheet\n40 6\n\n\n"));
    popup("Score").move(77, 66);
    system_shutdown_handler(&mw);
    for (int i = 0; i < 9; ++i) mw.OnTimer();
    EXPECT_EQ(mw.panels().popup_manager().first_button(), nullptr);
    TConfig fresh;
    const tarv_char_config* saved = fresh.get_or_load("Rosa");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->popup_window_list.size(), 1u);
    EXPECT_EQ(saved->popup_window_list[0].x, 77);
}

}  // namespace
