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
        std::string whole;
    };
    void line_completed(const tarv_completed_line& line) override
    {
        lines.push_back({std::string(line.text), *line.marks, std::string(line.whole.empty() ? line.text : line.whole)});
    }
    // The texts one line's highlights cover (counted in the whole line),
    // with their colours.
    std::vector<std::string> highlighted(std::size_t index) const
    {
        std::vector<std::string> out;
        const heard& h = lines.at(index);
        for (const auto& mark : h.marks.highlights)
            out.push_back(h.whole.substr(mark.begin, mark.length) + ":" + std::to_string(mark.color_code) + "/" +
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
    void tell_player(const std::string& text) override { told.push_back(text); }
    std::vector<std::string> sounds;
    std::vector<std::string> copies;
    std::vector<std::string> told;
};

// What the player sees: every character shown, with the colour drawn and
// the style stored for it.
struct display_cells {
    std::string text;
    std::vector<std::uint32_t> colors;
    std::vector<tarv_run_style> styles;

    explicit display_cells(const tarv_textctrl& t)
    {
        for (int line = 0; line < t.line_count(); ++line) {
            for (const tarv_line_piece& piece : t.line_pieces(line)) colors.insert(colors.end(), piece.text.size(), piece.color);
            std::string chars;
            std::vector<tarv_run_style> line_styles;
            t.line_cells(line, chars, nullptr, &line_styles);
            text += chars;
            styles.insert(styles.end(), line_styles.begin(), line_styles.end());
        }
    }
    std::size_t at(const std::string& what) const
    {
        const std::size_t found = text.find(what);
        EXPECT_NE(found, std::string::npos) << "'" << what << "' not shown in: " << text;
        return found == std::string::npos ? 0 : found;
    }
    std::uint32_t color_of(const std::string& what) const { return colors.at(at(what)); }
    tarv_run_style style_of(const std::string& what) const { return styles.at(at(what)); }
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
    // The window's displays, each with its place, all heard by the rules.
    tarv_ansi_display popup{font.get(), 0, 0, 1000, 104};
    tarv_ansi_display gossip{font.get(), 0, 0, 1000, 104};
    popup.set_line_feed(&feed, tarv_line_place::popup, "Score");
    gossip.set_line_feed(&feed, tarv_line_place::channel, "gossip");
    engine.set_rules({make_rule("rat", {"hide", "tab gossip", "tab Rats"})});
    popup.process_ansi_text("Rats chased: 3 rat\n", 19);
    gossip.process_ansi_text("[gossip] Ann: a rat!\n", 21);
    game("A rat squeaks.\n");
    ASSERT_EQ(later.lines.size(), 3u);
    EXPECT_FALSE(later.lines[0].marks.hidden);
    EXPECT_TRUE(later.lines[1].marks.hidden);
    EXPECT_TRUE(later.lines[2].marks.hidden);
    EXPECT_EQ(popup.dump_lines(), (std::vector<std::string>{"Rats chased: 3 rat", ""}));
    EXPECT_EQ(gossip.dump_lines(), (std::vector<std::string>{""}));
    EXPECT_EQ(outputs.copies, (std::vector<std::string>{"Rats: [gossip] Ann: a rat!", "gossip: A rat squeaks.",
                                                        "Rats: A rat squeaks."}));
}

TEST_F(RuleEngine, APromptWaitingInOneDisplayLeavesTheOthersLinesTheirCopies)
{
    tarv_ansi_display gossip{font.get(), 0, 0, 1000, 104};
    gossip.set_line_feed(&feed, tarv_line_place::channel, "gossip");
    engine.set_rules({make_rule("rat", {"tab Rats", "sound squeak"})});
    game("Ann: a rat");
    display.flush_partial_line();
    // Meanwhile a channel line the same rule finds.
    now += tarv_rule_engine::sound_interval_ms;
    gossip.process_ansi_text("[gossip] Ann: a rat!\n", 21);
    now += tarv_rule_engine::sound_interval_ms;
    game(" ran off\n");
    // The prompt was copied and sounded once, the channel line too; the
    // completed line was the prompt's.
    EXPECT_EQ(outputs.copies, (std::vector<std::string>{"Rats: Ann: a rat", "Rats: [gossip] Ann: a rat!"}));
    EXPECT_EQ(outputs.sounds, (std::vector<std::string>{"squeak", "squeak"}));
    // A new line finds it again.
    game("Another rat.\n");
    EXPECT_EQ(outputs.copies.back(), "Rats: Another rat.");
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

TEST_F(RuleEngine, ALineShownAgainElsewhereIsMarkedAgainWithoutSoundsOrCopies)
{
    engine.set_rules({make_rule("rat", {"hide", "highlight red", "tab Rats", "sound bell"})});
    game("[gossip] Ann: a rat!\n");
    ASSERT_EQ(outputs.copies.size(), 1u);
    ASSERT_EQ(outputs.sounds.size(), 1u);
    // The same line in a display of its own, as "(all)" shows it.
    tarv_line_feed marks_feed;
    marks_feed.add(&engine.marker());
    marks_feed.add(&later);
    tarv_ansi_display all{font.get(), 0, 0, 1000, 104};
    all.set_line_feed(&marks_feed, tarv_line_place::channel, "(all)");
    now += tarv_rule_engine::sound_interval_ms;
    all.process_ansi_text("[gossip] Ann: a rat!\nquiet\n", 27);
    EXPECT_EQ(all.dump_lines(), (std::vector<std::string>{"quiet", ""}));
    ASSERT_EQ(later.lines.size(), 3u);
    EXPECT_EQ(later.highlighted(1), std::vector<std::string>{"rat:49/0/0"});
    EXPECT_EQ(outputs.copies.size(), 1u);
    EXPECT_EQ(outputs.sounds.size(), 1u);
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

TEST_F(RuleEngine, TheRoomForMarksGoesToTheHigherRulesFirst)
{
    // The top rule colours the whole line; a lower one every number of a
    // line of 300 numbers, more than a line can carry.
    engine.set_rules({make_rule("re:^HP", {"highlight line white-on-blue"}), make_rule("re:\\d+", {"highlight red"})});
    std::string numbers = "HP";
    for (int i = 0; i < 300; ++i) numbers += " " + std::to_string(i);
    game(numbers + "\n");
    ASSERT_EQ(later.lines.size(), 1u);
    const auto& marks = later.lines[0].marks.highlights;
    ASSERT_EQ(marks.size(), tarv_rule_engine::max_highlights);
    // Drawn last, over the numbers: the higher rule has the last word...
    EXPECT_EQ(later.highlighted(0).back(), numbers + ":55/0/52");
    // ...and the lower one the room that is left, from the left.
    EXPECT_EQ(later.highlighted(0).front(), "0:49/0/0");
    EXPECT_EQ(later.highlighted(0)[254], "254:49/0/0");
    // The player sees the line in the top rule's colours, the first
    // number and the last alike.
    const display_cells shown(display.text);
    EXPECT_EQ(shown.style_of("0 1 2"), shown.style_of("298 299"));
    EXPECT_EQ(tarv_style::background_code(shown.style_of("0 1 2")), 52);
}

TEST_F(RuleEngine, ALineBegunBeforeAClearIsMarkedWhereItIsNow)
{
    engine.set_rules({make_rule("the secret word", {"hide"}), make_rule("secret", {"highlight red"})});
    game("A\nthe secret ");
    display.clear_display();
    game("word\nthe next line\n");
    // The line is heard whole; what is hidden is what the store holds of it.
    ASSERT_EQ(later.lines.size(), 3u);
    later.lines.erase(later.lines.begin());
    EXPECT_EQ(later.lines[0].text, "the secret word");
    EXPECT_TRUE(later.lines[0].marks.hidden);
    EXPECT_EQ(display.render_list_text(), "word\nthe next line\n");
    EXPECT_EQ(display.dump_lines(), (std::vector<std::string>{"the next line", ""}));
    display.set_show_hidden(true);
    EXPECT_EQ(display.dump_lines(), (std::vector<std::string>{"word", "the next line", ""}));
    // The highlight fell before the clear: nothing after it is coloured.
    const display_cells shown(display.text);
    EXPECT_EQ(shown.color_of("word"), shown.color_of("the next"));
}

TEST_F(RuleEngine, ALineCutByANetworkPauseIsMatchedWhole)
{
    engine.set_rules({make_rule("secret word", {"highlight bright-red"}), make_rule("re:^the secret word$", {"hide"}),
                      make_rule("re:^the secret $", {"highlight blue", "tab Prompts"})});
    game("the \x1b[32msecret ");
    // Nothing followed for a while: the window hands the prompt on.
    display.flush_partial_line();
    ASSERT_EQ(later.lines.size(), 1u);
    EXPECT_EQ(later.lines[0].text, "the secret ");
    EXPECT_FALSE(later.lines[0].marks.hidden);
    EXPECT_EQ(outputs.copies, std::vector<std::string>{"Prompts: the secret "});
    game("word\n");
    // The others hear what came after the prompt; the rules match the line.
    ASSERT_EQ(later.lines.size(), 2u);
    EXPECT_EQ(later.lines[1].text, "word");
    EXPECT_TRUE(later.lines[1].marks.hidden);
    EXPECT_EQ(later.highlighted(1), std::vector<std::string>{"secret word:49/4/0"});
    display.set_show_hidden(true);
    EXPECT_EQ(display.dump_lines(), (std::vector<std::string>{"the secret word", ""}));
    const display_cells shown(display.text);
    EXPECT_EQ(shown.color_of("secret word"), 0xff5555u);
    // The prompt's own rule copied it once.
    EXPECT_EQ(outputs.copies, std::vector<std::string>{"Prompts: the secret "});
}

TEST_F(RuleEngine, TheEchoOfACommandTypedAtAPromptIsALineOfItsOwn)
{
    engine.set_rules({make_rule("re:^HP 20> kill rat$", {"hide"}), make_rule("rat", {"highlight red"})});
    game("HP 20> ");
    display.flush_partial_line();
    display.set_line_origin(tarv_line_origin::command);
    display.print_text("kill rat\n");
    display.set_line_origin(tarv_line_origin::game);
    ASSERT_EQ(later.lines.size(), 2u);
    EXPECT_EQ(later.lines[1].text, "kill rat");
    EXPECT_FALSE(later.lines[1].marks.hidden);
    EXPECT_EQ(later.highlighted(1), std::vector<std::string>{"rat:49/0/0"});
}

TEST_F(RuleEngine, AChannelLineHeardFirstInItsTabDoesNotContinueThePromptBeforeIt)
{
    engine.set_rules({make_rule("rat", {"tab Rats", "highlight red"})});
    game("HP 20> ");
    display.flush_partial_line();
    // The window's copy of a line its channel tab heard first.
    display.set_heard_elsewhere(true);
    game("[gossip] Ann: a rat!\n");
    display.set_heard_elsewhere(false);
    game("A rat squeaks.\n");
    EXPECT_EQ(outputs.copies, std::vector<std::string>{"Rats: A rat squeaks."});
    ASSERT_EQ(later.lines.size(), 3u);
    EXPECT_EQ(later.lines[1].whole, "[gossip] Ann: a rat!");
    EXPECT_EQ(later.highlighted(1), std::vector<std::string>{"rat:49/0/0"});
}

TEST_F(RuleEngine, ARuleTooSlowForOneLineIsCutShortAndThePlayerToldOnce)
{
    // A clock that moves 15 ms each time it is read: RE2's work on a line
    // stops after the limit.
    std::int64_t clock_ns = 0;
    engine.set_match_clock([&] { return clock_ns += 15'000'000; });
    engine.set_rules({make_rule("re:r(a)t", {"highlight red"}), make_rule("re:b(a)t", {"highlight green"}),
                      make_rule("re:c(a)t", {"highlight blue"}), make_rule("re:d(o)g", {"highlight cyan"})});
    game("rat bat cat dog\n");
    game("rat bat cat dog\n");
    ASSERT_EQ(later.lines.size(), 2u);
    // The first rules have their marks, the rest of the line is left.
    EXPECT_EQ(later.highlighted(0), (std::vector<std::string>{"bat:50/0/0", "rat:49/0/0"}));
    ASSERT_EQ(outputs.told.size(), 1u);
    EXPECT_EQ(outputs.told[0], "\nRule 3 (re:c(a)t) was cut short: the rules took more than 25 ms on one line, which "
                               "lacks the marks of this rule and the ones after it.\n");
}

}  // namespace
