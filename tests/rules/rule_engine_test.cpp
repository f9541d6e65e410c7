#include "rules/rule_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/ansi_display.h"
#include "rules/rules_test_util.h"
#include "text/text_test_util.h"

namespace {

// What the listener after the rules sees of each line.
struct later_listener : tarv_line_listener {
    struct heard {
        std::string text;
        tarv_line_marks marks;
    };
    void line_completed(const tarv_completed_line& line) override
    {
        lines.push_back({std::string(line.text), *line.marks});
    }
    // The texts one line's highlights cover, with their colours.
    std::vector<std::string> highlighted(std::size_t index) const
    {
        std::vector<std::string> out;
        const heard& h = lines.at(index);
        for (const auto& mark : h.marks.highlights)
            out.push_back(h.text.substr(mark.begin, mark.length) + ":" + std::to_string(mark.color_code) + "/" +
                          std::to_string(mark.attributes) + "/" + std::to_string(mark.background_code));
        return out;
    }
    std::vector<heard> lines;
};

// Sounds and tab copies, as the window would be asked for them.
struct outputs_record : tarv_rule_outputs {
    void play_sound(const std::string& name) override { sounds.push_back(name); }
    void copy_to_tab(const std::string& tab, const tarv_completed_line& line) override
    {
        copies.push_back(tab + ": " + std::string(line.text));
    }
    std::vector<std::string> sounds;
    std::vector<std::string> copies;
};

class RuleEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        feed.add(&engine);
        feed.add(&later);
        display.set_line_feed(&feed, tarv_line_place::main);
        engine.set_clock([this] { return now; });
    }
    void game(const std::string& bytes) { display.process_ansi_text(bytes.data(), bytes.size()); }

    outputs_record outputs;
    tarv_rule_engine engine{&outputs};
    later_listener later;
    tarv_line_feed feed;
    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    tarv_ansi_display display{font.get(), 0, 0, 1000, 104};
    std::int64_t now = 1000;
};

TEST_F(RuleEngine, MarksWhatTheRulesAskForTheNextListener)
{
    engine.set_rules({make_rule("rat", {"highlight bright-cyan"}), make_rule("Town crier", {"hide", "silence"}),
                      make_rule("re:^(\\w+) tells you", {"highlight line white-on-blue", "speak"})});
    game("A \x1b[33mrat\x1b[0m and another RAT.\nThe Town crier shouts.\nBob tells you 'a rat!'\nQuiet.\n");
    ASSERT_EQ(later.lines.size(), 4u);
    EXPECT_EQ(later.highlighted(0), (std::vector<std::string>{"rat:54/4/0", "RAT:54/4/0"}));
    EXPECT_FALSE(later.lines[0].marks.hidden);
    EXPECT_TRUE(later.lines[1].marks.hidden);
    EXPECT_EQ(later.lines[1].marks.speech, tarv_line_speech::silent);
    // Whole line from one rule, the word from the other; the higher rule last.
    EXPECT_EQ(later.highlighted(2), (std::vector<std::string>{"Bob tells you 'a rat!':55/0/52", "rat:54/4/0"}));
    EXPECT_EQ(later.lines[2].marks.speech, tarv_line_speech::urgent);
    EXPECT_TRUE(later.lines[3].marks.highlights.empty());
    EXPECT_EQ(later.lines[3].marks.speech, tarv_line_speech::normal);
}

TEST_F(RuleEngine, TheHigherRuleHasTheLastWord)
{
    engine.set_rules({make_rule("rat", {"highlight red", "silence"}), make_rule("cellar rat", {"highlight green", "speak"})});
    game("a cellar rat\n");
    ASSERT_EQ(later.lines.size(), 1u);
    // Drawn in order: green first, then red over it.
    EXPECT_EQ(later.highlighted(0), (std::vector<std::string>{"cellar rat:50/0/0", "rat:49/0/0"}));
    EXPECT_EQ(later.lines[0].marks.speech, tarv_line_speech::silent);
}

TEST_F(RuleEngine, TheClientsOwnLinesAreOnlyColoured)
{
    engine.set_rules({make_rule("rat", {"hide", "highlight red", "sound bell", "tab Rats", "speak"})});
    display.set_line_origin(tarv_line_origin::client);
    display.print_text("\nRule added: rat -> hide\n");
    display.set_line_origin(tarv_line_origin::command);
    display.print_text(">kill rat<\n");
    display.set_line_origin(tarv_line_origin::game);
    ASSERT_EQ(later.lines.size(), 3u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_FALSE(later.lines[i].marks.hidden) << later.lines[i].text;
        EXPECT_EQ(later.lines[i].marks.speech, tarv_line_speech::normal);
        EXPECT_EQ(later.lines[i].marks.highlights.size(), 1u);
    }
    EXPECT_TRUE(outputs.sounds.empty());
    EXPECT_TRUE(outputs.copies.empty());
    game("The rat bites.\n");
    EXPECT_TRUE(later.lines.back().marks.hidden);
    EXPECT_EQ(outputs.sounds, std::vector<std::string>{"bell"});
    EXPECT_EQ(outputs.copies, std::vector<std::string>{"Rats: The rat bites."});
}

TEST_F(RuleEngine, PopupLinesAreLeftAloneAndChannelLinesAreNotCopiedIntoTheirOwnTab)
{
    engine.set_rules({make_rule("rat", {"hide", "tab gossip", "tab Rats"})});
    display.set_line_feed(&feed, tarv_line_place::popup, "Score");
    game("Rats chased: 3 rat\n");
    ASSERT_EQ(later.lines.size(), 1u);
    EXPECT_FALSE(later.lines[0].marks.hidden);
    display.set_line_feed(&feed, tarv_line_place::channel, "gossip");
    game("[gossip] Ann: a rat!\n");
    EXPECT_TRUE(later.lines.back().marks.hidden);
    EXPECT_EQ(outputs.copies, std::vector<std::string>{"Rats: [gossip] Ann: a rat!"});
}

TEST_F(RuleEngine, OneTabGetsOneCopyAndOneSoundRingsOnceInAFlood)
{
    engine.set_rules({make_rule("rat", {"tab Rats", "sound bell"}), make_rule("bites", {"tab Rats", "sound bell"}),
                      make_rule("squeaks", {"sound click"})});
    game("The rat bites.\n");
    EXPECT_EQ(outputs.copies, std::vector<std::string>{"Rats: The rat bites."});
    EXPECT_EQ(outputs.sounds, std::vector<std::string>{"bell"});
    // A thousand lines in one block of the server's text.
    for (int i = 0; i < 1000; ++i) game("The rat squeaks.\n");
    EXPECT_EQ(outputs.sounds, (std::vector<std::string>{"bell", "click"}));
    now += tarv_rule_engine::sound_interval_ms;
    game("The rat squeaks.\n");
    EXPECT_EQ(outputs.sounds, (std::vector<std::string>{"bell", "click", "bell", "click"}));
}

TEST_F(RuleEngine, ChangesTakeEffectForTheNextLine)
{
    game("a rat\n");
    engine.set_rules({make_rule("rat", {"hide"})});
    game("a rat\n");
    tarv_rule off = make_rule("rat", {"hide"});
    off.enabled = false;
    engine.set_rules({off});
    game("a rat\n");
    ASSERT_EQ(later.lines.size(), 3u);
    EXPECT_FALSE(later.lines[0].marks.hidden);
    EXPECT_TRUE(later.lines[1].marks.hidden);
    EXPECT_FALSE(later.lines[2].marks.hidden);
}

TEST_F(RuleEngine, ALineFullOfMatchesCarriesABoundedNumberOfMarks)
{
    engine.set_rules({make_rule("re:a", {"highlight red"}), make_rule("re:a", {"highlight line blue"})});
    game(std::string(5000, 'a') + "\n");
    ASSERT_EQ(later.lines.size(), 1u);
    EXPECT_EQ(later.lines[0].marks.highlights.size(), tarv_rule_engine::max_highlights);
}

}  // namespace
