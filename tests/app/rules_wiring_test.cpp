// The player's rules in the main window: the first listener of the line
// feed, heard through the real displays, the sound engine's test device and
// the channel window; the //rule command, the Rules menu item and the
// switch that shows hidden lines again.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/mw.h"
#include "audio/audio_engine.h"
#include "common/fake_audio_device.h"
#include "common/log_capture.h"
#include "config/config.h"
#include "config/config_test_env.h"
#include "rules/rules.h"
#include "app/menus.h"
#include "common/log_capture.h"
#include "session/session_log.h"
#include "speech/speech_text.h"
#include "panels/channel_window.h"
#include "text/find_bar.h"
#include "text/main_window.h"
#include "text/palette.h"

namespace {

// Listens after the rules, as speech and the session log do.
struct later_listener : tarv_line_listener {
    // Records a copy of each completed line. The marks are dereferenced and copied by value, so
    // later changes to the line's marks do not alter what was recorded, and marks must be non-null
    // whenever this listener is called.
    void line_completed(const tarv_completed_line& line) override
    {
        heard.push_back({std::string(line.text), line.place, *line.marks, line.first_hearing});
    }
    // One record per hearing. A line heard in two places, such as a channel and the main display
    // with dupe on, gives two records with the same text.
    struct line_heard {
        std::string text;
        tarv_line_place place;
        tarv_line_marks marks;
        bool first_hearing;
    };
    // Returns the first record whose text matches exactly, or nullptr. Later records with the same
    // text are skipped, so a test that cares about every hearing walks heard instead. The pointer
    // points into heard and is only good until the next line is recorded.
    const line_heard* find(const std::string& text) const
    {
        for (const auto& h : heard)
            if (h.text == text) return &h;
        return nullptr;
    }
    std::vector<line_heard> heard;
};

// Decides what is said, as speech does, from the window's own settings.
struct speech_listener : tarv_line_listener {
    // The speech rules are built afresh for each line from the current channel_window_enable
    // value, so a test that changes the setting between receives gets the choice for that setting.
    // A line whose choice kind is none adds nothing to said.
    void line_completed(const tarv_completed_line& line) override
    {
        tarv_speech_line_rules rules;
        rules.channel_window = TConfig::instance().channel_window_enable() != 0;
        const tarv_speech_choice choice = filter.choose(line, rules);
        if (choice.kind != tarv_speech_kind::none) said.push_back(choice.said());
    }
    tarv_speech_line_filter filter;
    std::vector<std::string> said;
};

// Each search restarts one character past the last hit, so overlapping matches count: "aa" in
// "aaa" gives 2. An empty part matches at every position up to the end, so "abc" gives 4.
int occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct RulesInTheWindow : testing::Test {
    testing::NiceMock<mock_mw_view> view;
    std::unique_ptr<tarv_mw> mw;
    later_listener later;

    // TConfig is process-wide, so it is reset. A record with a new name (Wren1, Wren2, ...) is
    // then made current, so no test starts with a character that an earlier test gave rules to.
    void SetUp() override
    {
        config_test::reset();
        TConfig& c = TConfig::instance();
        c.set_view(nullptr);
        static int serial = 0;
        c.set_current(c.add(c.make_default_record("Wren" + std::to_string(++serial))));
        // These are the baseline settings: local echo off, the channel window off and dupe on.
        // ADivertedChannelLineIsCopiedLoggedAndSpokenOnce overrides them per case, and the two
        // hearings counted in ChannelLinesAreRuledAndPopupLinesAreNot depend on dupe being on.
        c.set_local_echo(0);
        c.set_channel_window_enable(0);
        c.set_channel_window_dupe(1);
        // Palette 0 is selected before the window is made, so the colour values the tests compare
        // come from one fixed palette.
        tarv_select_palette(0);
        mw = std::make_unique<tarv_mw>(&view);
        // The listener is added after the window is built, so it is placed behind the listeners
        // the window set up for itself.
        mw->line_feed().add(&later);
    }
    // later is declared after mw, so it would be destroyed first. Removing it and resetting mw
    // here means the window never holds a pointer to a destroyed listener.
    void TearDown() override
    {
        mw->line_feed().remove(&later);
        mw.reset();
    }
    // The bytes go through the connection's demux exactly as socket data would, so escape codes
    // and markers such as ;schdiv; take the same path as game text.
    void receive(const std::string& bytes)
    {
        mw->session().connection().demux().process_socket_data(bytes.data(), static_cast<int>(bytes.size()), mw->session());
    }
    // Newlines are removed, so the expected strings run lines together, as in "A cellar rat
    // sniffs.Quiet.".
    std::string shown() const
    {
        std::string text = mw->display_text();
        std::erase(text, '\n');
        return text;
    }
};

TEST_F(RulesInTheWindow, TheCommandMakesRulesWhoseMarksTheNextListenerSees)
{
    // Rules are numbered in the order they are added, so the crier rule becomes number 2.
    mw->process_command("//rule add highlight bright-cyan rat", true);
    mw->process_command("//rule add hide Town crier", true);
    EXPECT_NE(shown().find("Rule added:  2. Town crier  ->  hide"), std::string::npos) << shown();
    // The client's own message about the rule is coloured, never hidden.
    ASSERT_NE(later.find("  2. Town crier  ->  hide"), nullptr);
    EXPECT_FALSE(later.find("  2. Town crier  ->  hide")->marks.hidden);

    // The server colours "rat" itself with escape codes. The rule must still find the word in the
    // text once those codes are stripped.
    receive("A cellar \x1b[33mrat\x1b[0m sniffs.\nThe Town crier shouts: fresh bread!\nQuiet.\n");
    const auto* rat = later.find("A cellar rat sniffs.");
    ASSERT_NE(rat, nullptr);
    ASSERT_EQ(rat->marks.highlights.size(), 1u);
    // Positions count in the stripped text. "A cellar " is 9 characters, so the highlight begins
    // at 9 and covers the 3 characters of "rat", even though the escape bytes come before it in
    // the raw data.
    EXPECT_EQ(rat->marks.highlights[0].begin, 9u);
    EXPECT_EQ(rat->marks.highlights[0].length, 3u);
    EXPECT_EQ(rat->marks.highlights[0].color_code, 54);
    EXPECT_EQ(rat->marks.highlights[0].attributes, 4);
    const auto* crier = later.find("The Town crier shouts: fresh bread!");
    ASSERT_NE(crier, nullptr);
    EXPECT_TRUE(crier->marks.hidden);
    // Only lines that match the pattern are hidden.
    EXPECT_FALSE(later.find("Quiet.")->marks.hidden);
    // The player sees the rat in the rule's colour and no crier...
    const display_cells main(mw->panels().main_display().text);
    EXPECT_NE(main.text.find("A cellar rat sniffs.Quiet."), std::string::npos) << main.text;
    EXPECT_EQ(main.color_of("A cellar"), 0xa0a0a0u);
    EXPECT_EQ(main.color_of("rat sniffs"), 0x40ffffu);
    // " sniffs" has the same colour as "A cellar", which shows the highlight covers only the three
    // marked characters.
    EXPECT_EQ(main.color_of(" sniffs"), 0xa0a0a0u);
    // A hidden line is not drawn at all.
    EXPECT_EQ(main.text.find("shouts"), std::string::npos);
    // ...but nothing the server sent is lost: the line is in the scrollback.
    EXPECT_NE(mw->panels().main_display().render_list_text().find("The Town crier shouts: fresh bread!\n"), std::string::npos);

    // Turning the rule off keeps it in the book, where //rule list marks it "(off)", but stops it
    // applying to new lines.
    mw->process_command("//rule off 2", true);
    receive("The Town crier shouts again.\n");
    EXPECT_FALSE(later.find("The Town crier shouts again.")->marks.hidden);
    EXPECT_NE(shown().find("The Town crier shouts again."), std::string::npos);
    mw->process_command("//rule list", true);
    EXPECT_NE(shown().find("Rules (2):  1. rat  ->  highlight bright-cyan  2. Town crier  ->  hide  (off)"),
              std::string::npos)
        << shown();
}

TEST_F(RulesInTheWindow, HiddenLinesComeBackInEveryRuledDisplayTheLogfileAndTheSearchWhenAsked)
{
    TempDir dir;
    // Each call saves the logfile again, so the result reflects whether hidden lines are shown at
    // that moment.
    auto saved = [&] {
        mw->save_logfile_to(dir / "log.txt", false);
        return read_file(dir / "log.txt");
    };
    // A missing tab yields "no tab NAME" instead of a null dereference. A search for the expected
    // line then simply fails.
    auto tab_text = [&](const char* name) {
        channel_tab* tab = mw->panels().channel_window().find_channel(name);
        return tab ? display_cells(tab->display->text).text : std::string("no tab ") + name;
    };
    const std::string bell = "The Town crier rings his bell.", gossip = "[gossip] Town crier: lost cat";
    mw->process_command("//rule add hide Town crier", true);
    // The bell line goes to the main display. The gossip line arrives inside the channel markers,
    // so it goes to a gossip tab and, with dupe on, a copy goes to the main display.
    receive(bell + "\nQuiet.\n;schdiv;gossip;echdiv;" + gossip + "\n;tchudiv;");
    mw->open_find();
    for (char c : std::string("BELL")) mw->find_char(c);

    const tarv_menu_entry* item = tarv_find_menu_entry(MENU_SHOW_HIDDEN);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, tarv_menu_kind::check);
    EXPECT_STREQ(item->label, "Show H&idden Lines");
    EXPECT_FALSE(mw->menus().menu_ticks().checked(MENU_SHOW_HIDDEN));
    EXPECT_EQ(shown().find(bell), std::string::npos);
    EXPECT_EQ(shown().find(gossip), std::string::npos);  // its copy in the main display, too
    EXPECT_EQ(tab_text("gossip").find(gossip), std::string::npos);
    // "(all)" shows what its channel shows, though nobody hears it there.
    EXPECT_EQ(tab_text("(all)").find(gossip), std::string::npos);
    // "bell" occurs only in the hidden line, so while lines are hidden the search counts nothing.
    EXPECT_EQ(mw->panels().find_bar().status_text(), "no matches");
    EXPECT_EQ(saved().find("Town crier:"), std::string::npos);
    // Only the hidden lines are left out of the log; the neighbouring line is still saved.
    EXPECT_NE(saved().find("Quiet.\n"), std::string::npos);

    // The menu item flips the setting, and the call reports that the command was handled.
    EXPECT_TRUE(mw->menus().menu_command(MENU_SHOW_HIDDEN));
    EXPECT_TRUE(mw->menus().menu_ticks().checked(MENU_SHOW_HIDDEN));
    EXPECT_NE(shown().find(bell + "Quiet."), std::string::npos) << shown();
    EXPECT_NE(shown().find(gossip), std::string::npos);
    EXPECT_NE(tab_text("gossip").find(gossip), std::string::npos);
    EXPECT_NE(tab_text("(all)").find(gossip), std::string::npos);
    // The search is run again when the lines come back. The gossip line holds no "bell", so there
    // is exactly one match.
    EXPECT_EQ(mw->panels().find_bar().status_text(), "1 of 1");
    EXPECT_NE(saved().find(bell + "\nQuiet.\n"), std::string::npos);
    // A tab made while they are shown shows them as well.
    receive(";schdiv;auction;echdiv;[auction] Town crier: a bell for sale\n;tchudiv;");
    EXPECT_NE(tab_text("auction").find("[auction] Town crier: a bell for sale"), std::string::npos);

    // The command switches the same thing and says which it is.
    mw->process_command("//rule hidden off", true);
    EXPECT_NE(shown().find("Lines your rules hide are left out (//rule hidden on shows them)."), std::string::npos);
    EXPECT_FALSE(mw->menus().menu_ticks().checked(MENU_SHOW_HIDDEN));
    EXPECT_EQ(shown().find(bell), std::string::npos);
    EXPECT_EQ(tab_text("auction").find("a bell for sale"), std::string::npos);
    EXPECT_EQ(mw->panels().find_bar().status_text(), "no matches");
    // With no argument the command only reports the current state. The same message therefore
    // appears twice in a row in the joined text.
    mw->process_command("//rule hidden", true);
    EXPECT_NE(shown().find("left out (//rule hidden on shows them).Lines your rules hide are left out"),
              std::string::npos);
    // The argument is matched without regard to case.
    mw->process_command("//rule hidden ON", true);
    EXPECT_TRUE(mw->show_hidden_lines());
    EXPECT_TRUE(mw->menus().menu_ticks().checked(MENU_SHOW_HIDDEN));
    EXPECT_NE(shown().find("Lines your rules hide are shown (//rule hidden off leaves them out)."), std::string::npos);
    EXPECT_NE(shown().find(bell), std::string::npos);
    // An argument that is neither on nor off leaves the setting as it was.
    mw->process_command("//rule hidden maybe", true);
    EXPECT_NE(shown().find("'maybe' is neither on nor off. //rule alone shows how rules are made."), std::string::npos);
    EXPECT_TRUE(mw->show_hidden_lines());
}

TEST_F(RulesInTheWindow, ChannelLinesAreRuledAndPopupLinesAreNot)
{
    mw->process_command("//rule add hide rat", true);
    receive(";schdiv;gossip;echdiv;[gossip] Ann: a rat!\n;tchudiv;");
    // The window_create block makes a popup called Score, and the diverted line lands in it. It
    // contains "rat" but must stay unmarked.
    receive(";swindow_create;Score\nScore\n20 5\n\n\n;ewindow_create;;sdivert;Score;edivert;rat count: 3\n;tundivert;");
    const auto* channel = later.find("[gossip] Ann: a rat!");
    ASSERT_NE(channel, nullptr);
    // Heard once from the channel and once from the main display (dupe on),
    // marked in both, first heard in the channel.
    int hidden = 0, first = 0;
    // Counts over every hearing, because find returns only the first.
    for (const auto& h : later.heard)
        if (h.text == "[gossip] Ann: a rat!") {
            hidden += h.marks.hidden;
            first += h.first_hearing;
            EXPECT_EQ(h.first_hearing, h.place == tarv_line_place::channel);
        }
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(first, 1);
    const auto* popup = later.find("rat count: 3");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->place, tarv_line_place::popup);
    EXPECT_FALSE(popup->marks.hidden);
}

// The "re:" prefix makes the pattern a regular expression. The C++ "\\w" becomes \w in the
// command.
TEST_F(RulesInTheWindow, ATabRuleCopiesTheLineInItsColoursToItsTab)
{
    mw->process_command("//rule add tab Tells re:^\\w+ tells you", true);
    // The escape codes colour only "Bob tells you". The copy in the tab must keep those colours
    // per character.
    receive("\x1b[1m\x1b[32mBob tells you\x1b[0m 'hi'\nBob says hello.\n");
    channel_tab* tells = mw->panels().channel_window().find_channel("Tells");
    ASSERT_NE(tells, nullptr);
    display_cells tab(tells->display->text);
    EXPECT_NE(tab.text.find("Bob tells you 'hi'"), std::string::npos) << tab.text;
    EXPECT_EQ(tab.text.find("Bob says hello."), std::string::npos) << tab.text;
    EXPECT_EQ(tab.color_of("Bob tells"), 0x55ff55u);  // bright green
    EXPECT_EQ(tab.color_of(" 'hi'"), 0xa0a0a0u);
    // A new tab either becomes the selected one or is flagged unread.
    EXPECT_TRUE(tells->tab->unread || mw->panels().channel_window().selected_channel() == tells);
    // The copy is heard nowhere: the line was heard where it arrived.
    int heard = 0;
    for (const auto& h : later.heard) heard += h.text == "Bob tells you 'hi'";
    EXPECT_EQ(heard, 1);
    // A second tell goes under the first, in the same tab.
    receive("Ann tells you 'yo'\n");
    // The second match reuses the existing Tells tab instead of making a new one.
    EXPECT_EQ(mw->panels().channel_window().channel_count(), 1);
    EXPECT_NE(display_cells(tells->display->text).text.find("Bob tells you 'hi'Ann tells you 'yo'"), std::string::npos);
}

TEST_F(RulesInTheWindow, ADivertedChannelLineIsCopiedLoggedAndSpokenOnce)
{
    // The channel window shown with the copy in the main display, shown
    // without it, and not shown (the main display shows the line).
    struct window_case {
        // enable and dupe are written to the two channel window settings. spoken is the only
        // string speech may say; it carries the channel prefix only when the window is on.
        int enable;
        int dupe;
        const char* spoken;
    } cases[] = {
        {1, 1, "gossip: [gossip] Ann: hello"},
        {1, 0, "gossip: [gossip] Ann: hello"},
        {0, 1, "[gossip] Ann: hello"},
    };
    TempDir dir;
    speech_listener speech;
    mw->line_feed().add(&speech);
    mw->session_log().set_folder(dir / "logs");
    // A server name and port are set, as the session log expects.
    mw->session_log().set_server("game.example.net", 3102);
    mw->session_log().set_logging_setting(true);
    mw->process_command("//rule add tab Friends Ann", true);
    for (const auto& c : cases) {
        // Failures are labelled 11, 10 or 1, after the two settings.
        SCOPED_TRACE(c.enable * 10 + c.dupe);
        TConfig::instance().set_channel_window_enable(c.enable);
        TConfig::instance().set_channel_window_dupe(c.dupe);
        // Each case logs under its own character, Wren11, Wren10 or Wren1. The log file read below
        // therefore holds only this case's line.
        const std::string character = "Wren" + std::to_string(c.enable * 10 + c.dupe);
        mw->session_log().set_character(character);
        speech.said.clear();
        receive(";schdiv;gossip;echdiv;[gossip] Ann: hello\n;tchudiv;");

        channel_tab* friends = mw->panels().channel_window().find_channel("Friends");
        ASSERT_NE(friends, nullptr);
        // Exactly one copy reaches the Friends tab. Clearing it lets the next case count from
        // zero.
        EXPECT_EQ(occurrences(display_cells(friends->display->text).text, "[gossip] Ann: hello"), 1);
        friends->display->clear_display();
        // The log is flushed before it is read, so it holds this case's line.
        mw->session_log().flush();
        EXPECT_EQ(occurrences(read_file(mw->session_log().current_path()), "[gossip] Ann: hello"), 1)
            << mw->session_log().current_path();
        EXPECT_EQ(speech.said, std::vector<std::string>{c.spoken});
    }
    mw->line_feed().remove(&speech);
}

TEST_F(RulesInTheWindow, ASoundRulePlaysThroughTheSoundEngine)
{
    FakeAudioDevice device;
    TConfig::instance().SetSystemAudio(1);
    mw->open_audio_at_start();
    ASSERT_TRUE(tarv_audio_enabled());
    // "bumps?" matches both "bump into" and "bumps into".
    mw->process_command("//rule add sound bump re:bumps? into", true);
    short left = 0, right = 0;
    receive("You bump into a wall.\n");
    mix_frame(&left, &right);
    EXPECT_EQ(left, 74);  // the first frame of the wall bump
    // After this many frames the bump has finished, so the next frame is silent.
    for (int i = 0; i < 700; ++i) mix_frame(&left, &right);
    mix_frame(&left, &right);
    EXPECT_EQ(left, 0);
    // Sound off: silence, whatever the rules say.
    TConfig::instance().SetSystemAudio(0);
    receive("You bump into a door.\n");
    mix_frame(&left, &right);
    EXPECT_EQ(left, 0);
}

TEST_F(RulesInTheWindow, EachCharacterHasItsOwnRules)
{
    mw->process_command("//rule add hide rat", true);
    const std::string first = TConfig::instance().name();
    // The login switches to a new character whose rule book starts empty.
    receive(";slogin;Quill;elogin;");
    EXPECT_EQ(mw->rules().book().count(), 0);
    receive("a rat\n");
    EXPECT_FALSE(later.find("a rat")->marks.hidden);
    // Switching back brings the first character's rule back.
    TConfig::instance().switch_character_config(first);
    EXPECT_EQ(mw->rules().book().count(), 1);
}

TEST_F(RulesInTheWindow, ListedAmongTheCommandsAndOnThePreferencesMenu)
{
    mw->process_command("//commands", true);
    EXPECT_NE(shown().find("//rule                   - highlight, hide, sound or route lines (//rule: how)"),
              std::string::npos);
    mw->process_command("//rule", true);
    EXPECT_NE(shown().find("//rule add highlight COLOUR PATTERN"), std::string::npos);
    const tarv_menu_entry* item = tarv_find_menu_entry(MENU_RULES);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->label, "&Rules\u2026");
    // testing::Ref requires the dialog to receive the window's own book, not a copy of it.
    EXPECT_CALL(view, show_rules_dialog(testing::Ref(mw->rules().book())));
    EXPECT_TRUE(mw->menus().menu_command(MENU_RULES));
}

}  // namespace
