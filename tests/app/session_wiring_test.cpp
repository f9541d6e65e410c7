// The main window and its session log: what the displays print reaches the
// file, the login, the disconnect and the exit move it along, "//log" and the
// menus switch it, and File / Open Log Folder starts the file manager.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "common/log_capture.h"
#include "config/config.h"
#include "draw/font.h"
#include "session/session_log.h"
#include "text/main_window.h"

using testing::HasSubstr;
using testing::Not;

namespace {

namespace fs = std::filesystem;

// This is the first member, so the process-wide fonts exist before the window built in SetUp
// measures them.
struct default_fonts {
    default_fonts() { tarv_create_fonts(); }
};

// Builds today's local date in the YYYY-MM-DD form used in log file names. The 16-byte buffer
// holds the 10 characters and the terminator.
std::string today()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

struct SessionWiring : testing::Test {
    default_fonts fonts;
    TempDir dir;
    testing::NiceMock<mock_mw_view> view;
    TConfig& c = TConfig::instance();
    std::unique_ptr<tarv_mw> owner;
    std::string logs = dir / "logs";

    // The host override and port 1 keep every connection attempt away from any real server.
    // Logging is switched on before the window is built.
    void SetUp() override
    {
        c.setup_default_config(nullptr);
        c.set_game_host_override("127.0.0.1");
        c.set_game_port_override(1);  // nothing listens there
        c.set_session_logging(1);
        owner = std::make_unique<tarv_mw>(&view);
        mw().session_log().set_folder(logs);
        mw().session_log().set_server("127.0.0.1", 1);
        mw().set_ready(true);
        mw().layout_panels();
    }
    // The preferences test turns off the process-wide logging setting. It is set back to 1 here so
    // later tests start with logging on.
    void TearDown() override
    {
        owner.reset();
        c.set_session_logging(1);
    }
    tarv_mw& mw() { return *owner; }
    // Feeds text through the session's demux_text rather than the socket path used for logins.
    void game_text(const std::string& text) { mw().session().demux_text(text.data(), static_cast<int>(text.size())); }
    // Log files are named BASE-DATE.html inside logs, so log_file("Bob") reads "Bob-" + today() +
    // ".html".
    std::string log_file(const std::string& base) { return read_file(logs + "/" + base + "-" + today() + ".html"); }
    std::string shown() const { return flat_display_text(*owner); }
};

TEST_F(SessionWiring, GameAndClientTextReachTheCharactersFileAndTheServersBeforeLogin)
{
    game_text("By what name are you known? ");
    // The prompt has no newline. Flushing it writes it to the server's log before the switch to
    // Bob.
    mw().panels().main_display().flush_partial_line();
    // From here on the text goes to Bob's file, which is why "known?" is absent from it.
    mw().switch_character_config("Bob");
    game_text("\x1b[32mWelcome, Bob.\n");
    mw().process_command("//echo a client line", false);
    // The client line is still waiting for a tick, so closing is what writes it.
    EXPECT_TRUE(mw().tick_needed());
    ASSERT_TRUE(mw().on_close_request(false));  // the exit writes what waits

    EXPECT_THAT(log_file("127.0.0.1"), HasSubstr("By what name are you known? "));
    const std::string bob = log_file("Bob");
    EXPECT_THAT(bob, HasSubstr("<span class=\"green\">Welcome, Bob.\n</span>"));
    // "//echo" prints in the colour the game left; the last line comes with the exit.
    EXPECT_THAT(bob, HasSubstr("<span class=\"client\"><span class=\"green\">a client line</span></span></pre>"));
    EXPECT_THAT(bob, Not(HasSubstr("known?")));
}

TEST_F(SessionWiring, ADisconnectWritesAtOnceAndTheNextSessionStartsAFreshHeading)
{
    mw().switch_character_config("Bob");
    game_text("in the game\n");
    // The disconnect writes what is pending at once, without a tick.
    mw().disconnect_game("Disconnecting.");
    // Written at the disconnect, before any tick.
    EXPECT_THAT(log_file("Bob"), HasSubstr("in the game"));
    mw().session_log().flush();
    EXPECT_THAT(log_file("Bob"), HasSubstr("Disconnecting."));
    // A second switch to the same character starts a new session in the same file, so the file
    // ends with two headings.
    mw().switch_character_config("Bob");
    game_text("back again\n");
    mw().session_log().flush();
    const std::string bob = log_file("Bob");
    EXPECT_THAT(bob, HasSubstr("back again"));
    std::size_t headings = 0;
    for (std::size_t at = bob.find("<h3>"); at != std::string::npos; at = bob.find("<h3>", at + 1)) ++headings;
    EXPECT_EQ(headings, 2u);
}

TEST_F(SessionWiring, AFloodOfLoginsSwitchesAtAPaceToTheNewestName)
{
    std::int64_t now = 1000;
    mw().login_pacer().set_clock([&] { return now; });
    std::string flood;
    // 2000 logins arrive, each followed by one line of text.
    for (int i = 0; i < 2000; ++i) flood += ";slogin;Flood" + std::to_string(i) + ";elogin;line " + std::to_string(i) + "\n";
    mw().session().connection().demux().process_socket_data(flood.data(), static_cast<int>(flood.size()), mw().session());
    // The first is switched to at once; the others wait, the newest in front.
    EXPECT_STREQ(c.name(), "Flood0");
    EXPECT_TRUE(mw().tick_needed());
    // One millisecond short of the interval, the waiting switch must not happen yet.
    now += tarv_login_pacer::min_interval_ms - 1;
    mw().OnTimer();
    EXPECT_STREQ(c.name(), "Flood0");
    now += 1;
    // At exactly min_interval_ms the pacer switches straight to the newest name, skipping Flood1
    // to Flood1998.
    mw().OnTimer();
    EXPECT_STREQ(c.name(), "Flood1999");
    EXPECT_FALSE(mw().login_pacer().waiting());
    game_text("after the flood\n");
    mw().session_log().flush();
    // One character record and one log for each switch made.
    int records = 0;
    for (const auto& record : c.records()) records += record->name.rfind("Flood", 0) == 0;
    // Only Flood0 and Flood1999 were switched to, so there are two records and two logs.
    EXPECT_EQ(records, 2);
    int flood_logs = 0;
    for (const auto& entry : fs::directory_iterator(logs))
        flood_logs += entry.path().filename().string().rfind("Flood", 0) == 0;
    EXPECT_EQ(flood_logs, 2);
    // Until the paced switch happened, every line went to Flood0's log, including the last one.
    EXPECT_THAT(log_file("Flood0"), HasSubstr("line 1999\n"));
    EXPECT_THAT(log_file("Flood1999"), HasSubstr("after the flood"));
    // A second login as the character in play is no switch, but a new session.
    now += tarv_login_pacer::min_interval_ms;
    mw().switch_character_config("Flood1999");
    EXPECT_STREQ(c.name(), "Flood1999");
    // However slowly they come, one connection switches to ten characters
    // at most; the next connection may switch again.
    mw().select_history_set(0);
    // Twelve slow switches are tried. Late0 to Late9 make ten switches, so Late10 and Late11 are
    // refused and Late9 stays current.
    for (int i = 0; i < 12; ++i) {
        now += tarv_login_pacer::min_interval_ms;
        mw().switch_character_config(("Late" + std::to_string(i)).c_str());
    }
    EXPECT_STREQ(c.name(), "Late9");
    mw().select_history_set(0);
    now += tarv_login_pacer::min_interval_ms;
    mw().switch_character_config("Next");
    EXPECT_STREQ(c.name(), "Next");
}

TEST_F(SessionWiring, LogCommandSaysWhereAndSwitchesForTheSession)
{
    mw().process_command("//log", false);
    EXPECT_THAT(shown(), HasSubstr("Session logging is on. Today's log: " + logs + "/127.0.0.1-" + today() + ".html"));
    mw().process_command("//log off", false);
    EXPECT_THAT(shown(), HasSubstr("Session logging is off; //log on switches it on for this session."));
    EXPECT_FALSE(mw().session_log().logging());
    // Text sent while logging is off for the session is never written.
    game_text("private\n");
    mw().process_command("//log on", false);
    EXPECT_TRUE(mw().session_log().logging());
    game_text("public\n");
    // An unknown argument only prints the usage and leaves logging on.
    mw().process_command("//log sideways", false);
    EXPECT_THAT(shown(), HasSubstr("Use //log to see where today's session log is, //log on or //log off to switch it."));
    mw().session_log().flush();
    const std::string log = log_file("127.0.0.1");
    EXPECT_THAT(log, HasSubstr("public"));
    EXPECT_THAT(log, Not(HasSubstr("private")));
    // The setting stays as it was.
    EXPECT_EQ(c.session_logging(), 1);
}

TEST_F(SessionWiring, ThePreferencesItemSwitchesTheSettingAndTheLog)
{
    mw().menus().build_menus();
    EXPECT_TRUE(mw().menus().menu_ticks().checked(MENU_SESSION_LOGGING));
    ASSERT_TRUE(mw().menus().menu_command(MENU_SESSION_LOGGING));
    // Unlike //log off, the menu item changes the stored setting as well as the live log.
    EXPECT_EQ(c.session_logging(), 0);
    EXPECT_FALSE(mw().menus().menu_ticks().checked(MENU_SESSION_LOGGING));
    EXPECT_FALSE(mw().session_log().logging());
    game_text("not logged\n");
    ASSERT_TRUE(mw().menus().menu_command(MENU_SESSION_LOGGING));
    EXPECT_EQ(c.session_logging(), 1);
    EXPECT_TRUE(mw().session_log().logging());
    game_text("logged\n");
    mw().session_log().flush();
    EXPECT_THAT(log_file("127.0.0.1"), HasSubstr("logged"));
    EXPECT_THAT(log_file("127.0.0.1"), Not(HasSubstr("not logged")));
}

TEST_F(SessionWiring, AFolderThatCannotBeWrittenIsSaidOnceInTheGameText)
{
    LogCapture capture;
    // A plain file stands at the folder's path, so creating the folder fails.
    std::ofstream(dir / "file") << "x";
    mw().session_log().set_folder(dir / "file");
    game_text("one\n");
    mw().session_log().flush();
    game_text("two\n");
    mw().session_log().flush();
    mw().OnTimer();
    // Two more timer ticks must not repeat the message.
    mw().OnTimer();
    const std::string text = mw().panels().main_display().render_list_text();
    const std::string message = "Session logging stopped: unable to create the folder";
    ASSERT_THAT(text, HasSubstr(message));
    EXPECT_EQ(text.find(message), text.rfind(message));
    EXPECT_THAT(text, HasSubstr("The game goes on; //log on tries again."));
    // The failure is also logged exactly once as a warning.
    EXPECT_EQ(capture.count("Warning in tarv_session_log::flush()"), 1);
}

TEST_F(SessionWiring, OpenLogFolderStartsTheFileManagerOnTheFolderWithoutAShell)
{
    // A stand-in for the file manager that records its arguments.
    const std::string bin = dir / "bin";
    fs::create_directories(bin);
    const std::string record = dir / "args.txt";
    // The script records how many arguments it got and each one in brackets. It writes to a .tmp
    // file and then renames it, so the polling loop never reads a half-written record.
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \""
                                     << record << ".tmp\" && mv \"" << record << ".tmp\" \"" << record << "\"\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    // The script's folder goes first in PATH, so a lookup by name finds it before any real file
    // manager.
    setenv("PATH", (bin + ":" + saved).c_str(), 1);

    // A folder name with the characters a shell would act on.
    const std::string folder = dir / "logs $(touch x); y";
    mw().session_log().set_folder(folder);
    ASSERT_TRUE(mw().menus().menu_command(MENU_OPEN_LOG_FOLDER));
    std::string got;
    // Polls for up to 2000 × 5 ms, about 10 s.
    for (int i = 0; i < 2000 && got.empty(); ++i) {
        if (fs::exists(record)) got = read_file(record);
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    setenv("PATH", saved.c_str(), 1);
    // One argument holding the whole name shows that no shell split it or ran the $( ) inside it.
    EXPECT_EQ(got, "1\n[" + folder + "]\n");
    // The folder is created before the file manager is started.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(dir / "x"));

    // Without a file manager the folder is named in the game text.
    setenv("PATH", (dir / "empty").c_str(), 1);
    ASSERT_TRUE(mw().menus().menu_command(MENU_OPEN_LOG_FOLDER));
    setenv("PATH", saved.c_str(), 1);
    EXPECT_THAT(shown(), HasSubstr("Unable to start the file manager; the session logs are in " + folder));
}

}  // namespace
