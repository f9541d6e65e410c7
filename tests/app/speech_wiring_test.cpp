// Speech in the window: the menu item, the key and "//speech" reach it, and
// a speech service that cannot be reached costs one message and nothing else.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/app_test_util.h"
#include "app/mw.h"
#include "app/mw_speech.h"
#include "config/config.h"
#include "panels/channel_window.h"
#include "panels/popup_manager.h"
#include "speech/speech.h"
#include "text/main_window.h"
#include "text/text_test_util.h"

namespace {

// Counts overlapping matches as well, because each search restarts one character after the
// previous hit: "aaa" with "aa" gives 2.
int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every test starts with the window ready and the saved speech choice at 0. TConfig::instance() is
// shared by the whole process, so a value left by an earlier test would otherwise change what the
// checks on speech_enable see.
struct SpeechWiring : testing::Test {
    void SetUp() override
    {
        // No service answers here: switching on ends in the failure path.
        setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/tessel-test/speechd.sock", 1);
        mw.set_ready(true);
        // Tests compare speech_enable against 0 and 1 afterwards, so it must start from a known
        // value.
        TConfig::instance().set_speech_enable(0);
    }
    void TearDown() override
    {
        // Removes the address again so later tests in the same process do not inherit it.
        unsetenv("SPEECHD_ADDRESS");
    }
    // A window that has no speech object yet counts as not speaking, rather than being
    // dereferenced.
    bool speaking() const { return mw.speech() && mw.speech()->is_on(); }
    // Ticks until the failure has been reported (at most five seconds), and
    // once more for the queued message.
    void tick_until_off()
    {
        // Each pass drives the window's timer and then sleeps 10 ms, so real time passes between
        // ticks while the connection attempt fails. The loop stops as soon as speech reports off.
        for (int i = 0; i < 500 && speaking(); ++i) {
            mw.OnTimer();
            usleep(10000);
        }
        mw.OnTimer();
    }

    // NiceMock lets the window call the view freely without gmock warnings about calls no test
    // expects.
    testing::NiceMock<mock_mw_view> view;
    // Declared after view, so view is built first and destroyed last, and mw never holds a pointer
    // to a destroyed view.
    tarv_mw mw{&view};
};

// Switching on takes effect at once (on, ticked, saved). Only the ticks that follow find the
// service missing and switch back off.
TEST_F(SpeechWiring, TheMenuItemSwitchesAndAnUnreachableServiceSaysSoOnce)
{
    // ASSERT, because every later check depends on the menu command having been handled.
    ASSERT_TRUE(mw.menus().menu_command(MENU_SPEECH));
    EXPECT_TRUE(speaking());
    EXPECT_TRUE(mw.menus().menu_ticks().checked(MENU_SPEECH));
    EXPECT_EQ(TConfig::instance().speech_enable(), 1);
    tick_until_off();
    EXPECT_FALSE(speaking());
    EXPECT_FALSE(mw.menus().menu_ticks().checked(MENU_SPEECH));
    const std::string text = mw.display_text();
    // Exactly one message, although tick_until_off may have run hundreds of ticks, so the failure
    // must be reported only once.
    EXPECT_EQ(count(text, "Speech is off: the speech service could not be reached"), 1) << text;
    // The player's choice stays: the service may be there next time.
    EXPECT_EQ(TConfig::instance().speech_enable(), 1);
    // The game goes on: commands and keys work.
    mw.process_command("//echo still here", false);
    // The review key is pressed while speech is off. The test only requires that the window keeps
    // working and the echoed text still appears.
    mw.speech_key(tarv_speech_key::recent, 1);
    EXPECT_NE(mw.display_text().find("still here"), std::string::npos);
}

// Two presses of the toggle key go from off to on and back, and the saved choice ends at 0. The
// launch option then switches speech on without touching the saved value.
TEST_F(SpeechWiring, AltSSwitchesAndTheLaunchDecides)
{
    mw.speech_key(tarv_speech_key::toggle, 0);
    EXPECT_TRUE(speaking());
    mw.speech_key(tarv_speech_key::toggle, 0);
    EXPECT_FALSE(speaking());
    EXPECT_EQ(TConfig::instance().speech_enable(), 0);
    // "--speech" is for this run only.
    mw.start_speech_at_launch(true, false);
    EXPECT_TRUE(speaking());
    EXPECT_TRUE(mw.menus().menu_ticks().checked(MENU_SPEECH));
    // Still 0: starting at launch ticks the menu but leaves the saved choice as it was.
    EXPECT_EQ(TConfig::instance().speech_enable(), 0);
}

TEST_F(SpeechWiring, TheSpeechCommandAnswersInTheGameText)
{
    // A fresh character record is added and made current, so its urgent word list starts empty.
    // The previous record is restored at the end because the configuration is shared across tests.
    TConfig& c = TConfig::instance();
    tarv_char_config* before = c.current();
    tarv_char_config record;
    record.name = "Speaker";
    c.set_current(c.add(record));
    // The words after "add" are kept as a single entry of two words, as the check on urgent_words
    // confirms.
    mw.process_command("//speech urgent add tells you", false);
    // The bare command prints the current speech settings, including the urgent words and whether
    // speech is on.
    mw.process_command("//speech", false);
    // The test display is narrow: compare without the blanks wrapping moves.
    std::string text;
    // Dropping spaces and newlines turns "Urgent: tells you", wrapped or not, into
    // "Urgent:tellsyou".
    for (char ch : mw.display_text())
        if (ch != ' ' && ch != '\n') text += ch;
    EXPECT_NE(text.find("Urgent:tellsyou"), std::string::npos) << text;
    EXPECT_NE(text.find("Speechisoff."), std::string::npos) << text;
    EXPECT_EQ(c.current()->speech.urgent_words, std::vector<std::string>{"tells you"});
    c.set_current(before);
}

TEST_F(SpeechWiring, TheReviewKeysReadLinesAsTheyCameNotTheRowsTheNarrowWindowWrapsThemInto)
{
    // The host reads the window's text the way the speech review keys do. It counts lines as they
    // were printed, not the rows the display wraps them into.
    tarv_mw_speech_host host(mw);
    // 23 letters, 30 dots and another sentence make a line far wider than the display. At 200 px
    // with 7 px characters, a row holds about 28 characters.
    const std::string long_line = "A long line of the game" + std::string(30, '.') +
                                  " that the narrow test display wraps onto several rows at last.";
    // A window under thirty characters wide.
    const std::unique_ptr<tarv_font> font = make_test_font(7, 12);
    mw.panels().main_display().set_display_font(font.get());
    mw.panels().main_display().set_geometry(0, 0, 200, 300);
    // The last piece has no newline and still counts as the newest line, trailing blank included.
    mw.panels().main_display().print_text(("short one\n" + long_line + "\nshort two\n<40hp> ").c_str());
    tarv_textctrl& text = mw.panels().main_display().text;
    mw.panels().main_display().refresh_display();
    // If nothing wrapped, the display's rows would equal the review lines, so having more than one
    // extra row shows that the long line was split.
    ASSERT_GT(text.line_count(), host.review_line_count() + 1) << "the line was not wrapped";
    struct back_case {
        int from_newest;  // 1: the newest
        std::string line;
    };
    // from_newest 1 maps to review_line(count - 1), the newest line. The long line comes back
    // whole, although it fills several rows on screen.
    const back_case cases[] = {{1, "<40hp> "}, {2, "short two"}, {3, long_line}, {4, "short one"}};
    const int count = host.review_line_count();
    for (const auto& c : cases) EXPECT_EQ(host.review_line(count - c.from_newest), c.line) << c.from_newest;
    // Indexes past either end yield an empty string rather than failing.
    EXPECT_EQ(host.review_line(count), "");
    EXPECT_EQ(host.review_line(-1), "");
    // The display keeps only a raw pointer to the font, which the unique_ptr frees when the test
    // returns, while the display lives on in the fixture until later.
    mw.panels().main_display().set_display_font(nullptr);
}

TEST_F(SpeechWiring, TheNewKeysReadTheOpenPopupShownLastAndTheSelectedChannelTab)
{
    tarv_mw_speech_host host(mw);
    std::string name;
    std::vector<std::string> lines;
    // Before any popup exists there is nothing to read, and the call reports false.
    EXPECT_FALSE(host.open_popup(&name, &lines));
    for (const char* data : {"Score\nScore Sheet\n30 4\n\n\n", "Journal\nJournal\n30 4\n\n\n"})
        mw.panels().popup_manager().create_window(data);
    mw.panels().popup_manager().find_popup_window("Score")->print_text("Ada, level 1\nHealth 40/40\n");
    // Longer than the popup is wide: wrapped on the screen, one line here.
    const std::string entry = "12:00 Ada entered the world" + std::string(20, '.') + " and the lanterns were lit at last.";
    mw.panels().popup_manager().find_popup_window("Journal")->print_text((entry + "\n").c_str());
    tarv_popup_window* score = mw.panels().popup_manager().find_button("Score")->window();
    tarv_popup_window* journal = mw.panels().popup_manager().find_button("Journal")->window();
    struct popup_case {
        std::function<void()> step;
        const char* name;  // null: none open
        std::string first_line;
    };
    // The steps run in order and each one builds on the visibility left by the last. The open
    // popup reported is the one shown most recently that is still open, so hiding Score falls back
    // to Journal.
    const std::vector<popup_case> cases = {
        {[&] { journal->show(true); }, "Journal", entry},
        {[&] { score->show(true); }, "Score", "Ada, level 1"},
        {[&] { score->show(false); }, "Journal", entry},
        {[&] { journal->show(false); }, nullptr, ""},
    };
    for (const auto& c : cases) {
        c.step();
        // ASSERT, so that name and lines are never compared when the call did not report the
        // expected result.
        ASSERT_EQ(host.open_popup(&name, &lines), c.name != nullptr);
        if (!c.name) continue;
        EXPECT_EQ(name, c.name);
        ASSERT_FALSE(lines.empty());
        // The first line is the whole entry even though the popup wraps it on screen.
        EXPECT_EQ(lines.front(), c.first_line) << c.name;
    }

    // The channel tab shown, while the channel window is.
    TConfig& config = TConfig::instance();
    tarv_char_config* before = config.current();
    tarv_char_config record;
    record.name = "Listener";
    config.set_current(config.add(record));
    mw.panels().channel_window().set_divert_channel("gossip");
    // 17 is the length of "[gossip] Bea: hi\n", newline included. While the divert is set, the
    // line goes to the gossip channel.
    mw.panels().channel_window().display_socket_data("[gossip] Bea: hi\n", 17);
    mw.panels().channel_window().clear_divert_channel();
    mw.panels().channel_window().select_channel("gossip");
    // With the channel window switched off, the selected tab is not reported, even though one is
    // selected.
    config.set_channel_window_enable(0);
    EXPECT_EQ(host.channel_tab_name(), "");
    config.set_channel_window_enable(1);
    EXPECT_EQ(host.channel_tab_name(), "gossip");
    const std::vector<std::string> tab = host.channel_lines();
    ASSERT_FALSE(tab.empty());
    // The newest line is last, and its trailing newline is gone.
    EXPECT_EQ(tab.back(), "[gossip] Bea: hi");

    // Alt+Left and Alt+Right pick the tab, round the ends ("(all)" first,
    // then the channels by name).
    mw.panels().channel_window().set_divert_channel("trade");
    // "[trade] Tam: oil\n" is also 17 bytes. Adding trade gives the tab order (all), gossip,
    // trade.
    mw.panels().channel_window().display_socket_data("[trade] Tam: oil\n", 17);
    mw.panels().channel_window().clear_divert_channel();
    struct step_case {
        int step;
        const char* selected;
    };
    // From gossip: +1 goes to trade, +1 wraps to (all), +1 goes to gossip; then -1 goes to (all)
    // and -1 wraps back to trade.
    const step_case steps[] = {{1, "trade"}, {1, "(all)"}, {1, "gossip"}, {-1, "(all)"}, {-1, "trade"}};
    for (const auto& s : steps) {
        ASSERT_TRUE(host.select_channel_tab(s.step));
        EXPECT_EQ(host.channel_tab_name(), s.selected) << s.step;
    }
    EXPECT_EQ(host.channel_lines().back(), "[trade] Tam: oil");
    config.set_channel_window_enable(0);
    // With the channel window off, stepping the tab is refused.
    EXPECT_FALSE(host.select_channel_tab(1));
    // Restores the character that was current before, because the configuration outlives the test.
    config.set_current(before);
}

}  // namespace
