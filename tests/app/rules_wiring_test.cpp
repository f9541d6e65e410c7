// The player's rules in the main window: the first listener of the line
// feed, heard through the real displays, the sound engine's test device and
// the channel window; the //rule command and the Rules menu item.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/mw.h"
#include "audio/audio_engine.h"
#include "common/fake_audio_device.h"
#include "config/config.h"
#include "config/config_test_env.h"
#include "rules/rules.h"
#include "text/main_window.h"
#include "text/palette.h"

namespace {

// Listens after the rules, as speech and the session log do.
struct later_listener : tarv_line_listener {
    void line_completed(const tarv_completed_line& line) override
    {
        heard.push_back({std::string(line.text), line.place, *line.marks});
    }
    struct line_heard {
        std::string text;
        tarv_line_place place;
        tarv_line_marks marks;
    };
    const line_heard* find(const std::string& text) const
    {
        for (const auto& h : heard)
            if (h.text == text) return &h;
        return nullptr;
    }
    std::vector<line_heard> heard;
};

struct RulesInTheWindow : testing::Test {
    testing::NiceMock<mock_mw_view> view;
    std::unique_ptr<tarv_mw> mw;
    later_listener later;

    void SetUp() override
    {
        config_test::reset();
        TConfig& c = TConfig::instance();
        c.set_view(nullptr);
        static int serial = 0;
        c.set_current(c.add(c.make_default_record("Wren" + std::to_string(++serial))));
        c.set_local_echo(0);
        c.set_channel_window_enable(0);
        c.set_channel_window_dupe(1);
        tarv_select_palette(0);
        mw = std::make_unique<tarv_mw>(&view);
        mw->line_feed.add(&later);
    }
    void TearDown() override
    {
        mw->line_feed.remove(&later);
        mw.reset();
    }
    void receive(const std::string& bytes)
    {
        mw->connection.demux().process_socket_data(bytes.data(), static_cast<int>(bytes.size()), *mw);
    }
    std::string shown() const
    {
        std::string text = mw->display_text();
        std::erase(text, '\n');
        return text;
    }
};

TEST_F(RulesInTheWindow, TheCommandMakesRulesWhoseMarksTheNextListenerSees)
{
    mw->process_command("//rule add highlight bright-cyan rat", true);
    mw->process_command("//rule add hide Town crier", true);
    EXPECT_NE(shown().find("Rule added:  2. Town crier  ->  hide"), std::string::npos) << shown();
    // The client's own message about the rule is coloured, never hidden.
    ASSERT_NE(later.find("  2. Town crier  ->  hide"), nullptr);
    EXPECT_FALSE(later.find("  2. Town crier  ->  hide")->marks.hidden);

    receive("A cellar \x1b[33mrat\x1b[0m sniffs.\nThe Town crier shouts: fresh bread!\nQuiet.\n");
    const auto* rat = later.find("A cellar rat sniffs.");
    ASSERT_NE(rat, nullptr);
    ASSERT_EQ(rat->marks.highlights.size(), 1u);
    EXPECT_EQ(rat->marks.highlights[0].begin, 9u);
    EXPECT_EQ(rat->marks.highlights[0].length, 3u);
    EXPECT_EQ(rat->marks.highlights[0].color_code, 54);
    EXPECT_EQ(rat->marks.highlights[0].attributes, 4);
    const auto* crier = later.find("The Town crier shouts: fresh bread!");
    ASSERT_NE(crier, nullptr);
    EXPECT_TRUE(crier->marks.hidden);
    EXPECT_FALSE(later.find("Quiet.")->marks.hidden);
    // The player sees no crier, but nothing the server sent is lost: the
    // line is in the scrollback.
    EXPECT_EQ(shown().find("shouts"), std::string::npos);
    EXPECT_NE(mw->main_display->render_list_text().find("The Town crier shouts: fresh bread!\n"), std::string::npos);

    mw->process_command("//rule off 2", true);
    receive("The Town crier shouts again.\n");
    EXPECT_FALSE(later.find("The Town crier shouts again.")->marks.hidden);
    mw->process_command("//rule list", true);
    EXPECT_NE(shown().find("Rules (2):  1. rat  ->  highlight bright-cyan  2. Town crier  ->  hide  (off)"),
              std::string::npos)
        << shown();
}

TEST_F(RulesInTheWindow, ChannelLinesAreRuledAndPopupLinesAreNot)
{
    mw->process_command("//rule add hide rat", true);
    receive(";schdiv;gossip;echdiv;[gossip] Ann: a rat!\n;tchudiv;");
    receive(";swindow_create;Score\nScore\n20 5\n\n\n;ewindow_create;;sdivert;Score;edivert;rat count: 3\n;tundivert;");
    const auto* channel = later.find("[gossip] Ann: a rat!");
    ASSERT_NE(channel, nullptr);
    // Heard once from the channel and once from the main display (dupe on).
    int hidden = 0;
    for (const auto& h : later.heard)
        if (h.text == "[gossip] Ann: a rat!") hidden += h.marks.hidden;
    EXPECT_EQ(hidden, 2);
    const auto* popup = later.find("rat count: 3");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->place, tarv_line_place::popup);
    EXPECT_FALSE(popup->marks.hidden);
}

TEST_F(RulesInTheWindow, ATabRuleCopiesTheLineInItsColoursToItsTab)
{
    mw->process_command("//rule add tab Tells re:^\\w+ tells you", true);
    receive("\x1b[1m\x1b[32mBob tells you\x1b[0m 'hi'\nBob says hello.\n");
    channel_tab* tells = mw->channel_window->find_channel("Tells");
    ASSERT_NE(tells, nullptr);
    display_cells tab(tells->display->text);
    EXPECT_NE(tab.text.find("Bob tells you 'hi'"), std::string::npos) << tab.text;
    EXPECT_EQ(tab.text.find("Bob says hello."), std::string::npos) << tab.text;
    EXPECT_EQ(tab.color_of("Bob tells"), 0x55ff55u);  // bright green
    EXPECT_EQ(tab.color_of(" 'hi'"), 0xa0a0a0u);
    EXPECT_TRUE(tells->tab->unread || mw->channel_window->selected_channel() == tells);
    // The copy is heard nowhere: the line was heard where it arrived.
    int heard = 0;
    for (const auto& h : later.heard) heard += h.text == "Bob tells you 'hi'";
    EXPECT_EQ(heard, 1);
    // A second tell goes under the first, in the same tab.
    receive("Ann tells you 'yo'\n");
    EXPECT_EQ(mw->channel_window->channel_count(), 1);
    EXPECT_NE(display_cells(tells->display->text).text.find("Bob tells you 'hi'Ann tells you 'yo'"), std::string::npos);
}

TEST_F(RulesInTheWindow, ASoundRulePlaysThroughTheSoundEngine)
{
    FakeAudioDevice device;
    TConfig::instance().SetSystemAudio(1);
    mw->open_audio_at_start();
    ASSERT_TRUE(tarv_audio_enabled());
    mw->process_command("//rule add sound bump re:bumps? into", true);
    short left = 0, right = 0;
    receive("You bump into a wall.\n");
    mix_frame(&left, &right);
    EXPECT_EQ(left, 74);  // the first frame of the wall bump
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
    receive(";slogin;Quill;elogin;");
    EXPECT_EQ(mw->rules().book().count(), 0);
    receive("a rat\n");
    EXPECT_FALSE(later.find("a rat")->marks.hidden);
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
    EXPECT_CALL(view, show_rules_dialog(testing::Ref(mw->rules().book())));
    EXPECT_TRUE(mw->menu_command(MENU_RULES));
}

}  // namespace
