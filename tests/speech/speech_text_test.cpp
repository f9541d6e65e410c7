// What is said for a line: the spoken form of its text, the word lists, and
// the choice made for lines as the real displays complete them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/speech_text.h"
#include "text/ansi_display.h"
#include "text/text_test_util.h"

namespace {

TEST(SpokenText, SymbolRunsAndBlanksAreNotReadOut)
{
    struct spoken_case {
        const char* line;
        const char* said;
    };
    // Lines that are only symbols say nothing. Symbol runs around a word are dropped, while single
    // symbols inside text stay ("|", "--", "..." after a word). Blanks and tabs collapse to one
    // space and are trimmed. Control characters are dropped, and the one between two words leaves
    // a space, so "abc" and "def" become "abc def".
    const std::vector<spoken_case> cases = {
        {"You see a rat.", "You see a rat."},
        {"=-=-=-=-=-=-=-=-=-=-=-=", ""},
        {"+------------------+", ""},
        {"- - - - - Notices - - - - -", "Notices"},
        {"****** WARNING ******", "WARNING"},
        {"| Name: Bob         |", "| Name: Bob |"},
        {"HP: 100/200 -- low", "HP: 100/200 -- low"},
        {"Wait...", "Wait..."},
        {"...", ""},
        {"   lots   of \t space  ", "lots of space"},
        {"\x01\x02" "abc\x7f" "def", "abc def"},
        {"", ""},
        {"<40/40hp 20/20mn>", "<40/40hp 20/20mn>"},
        {"[Exits: north east]", "[Exits: north east]"},
    };
    for (const auto& c : cases) EXPECT_EQ(tarv_spoken_text(c.line), c.said) << c.line;
}

TEST(SpokenText, WordsMatchWholeWordsWithoutRegardToCase)
{
    // Each word is a whole-word phrase compared without regard to case. A phrase made of symbols
    // has no word edges to respect.
    const std::vector<std::string> words = {"tells you", "Ada", "!!"};
    struct match_case {
        const char* line;
        bool matches;
    };
    const std::vector<match_case> cases = {
        {"Bea TELLS YOU 'hello'", true},
        {"Bea tells your friend", false},
        {"Ada arrives.", true},
        {"Adam arrives.", false},
        {"Hi, ada!", true},
        {"Alarm!!", true},  // a symbol phrase matches anywhere
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tarv_speech_words_match(c.line, words), c.matches) << c.line;
    // An empty list and an empty phrase both match nothing.
    EXPECT_FALSE(tarv_speech_words_match("anything", {}));
    EXPECT_FALSE(tarv_speech_words_match("anything", {""}));
}

TEST(SpokenText, IgnoredPhrasesAreFoundInsideWordsToo)
{
    // Phrases are found as substrings without regard to case: "hp" inside "40hp" and inside "HP".
    // "auction:" needs its colon, and the line "h" is shorter than any phrase.
    const std::vector<std::string> phrases = {"hp", "auction:"};
    struct found_case {
        const char* line;
        bool found;
    };
    const std::vector<found_case> cases = {
        {"<40hp 20mn>", true},
        {"HP restored.", true},
        {"the chapel bell", false},
        {"[AUCTION:] a sword", true},
        {"auction a sword", false},
        {"h", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tarv_speech_phrases_found(c.line, phrases), c.found) << c.line;
    EXPECT_FALSE(tarv_speech_phrases_found("anything", {}));
    EXPECT_FALSE(tarv_speech_phrases_found("anything", {""}));
}

// The speech listener's decisions, heard from real displays. An earlier
// listener stands for the player's rules.
class Rules : public tarv_line_listener {
public:
    void line_completed(const tarv_completed_line& line) override
    {
        // Silent is checked after urgent, so a line carrying both markers ends up silent.
        if (line.text.find("RULE-URGENT") != std::string_view::npos) line.marks->speech = tarv_line_speech::urgent;
        if (line.text.find("RULE-SILENT") != std::string_view::npos) line.marks->speech = tarv_line_speech::silent;
    }
};

class Chooser : public tarv_line_listener {
public:
    void line_completed(const tarv_completed_line& line) override
    {
        // The choice's kind is none for a line not to be said. Urgent choices get a "!" in front,
        // so the expected lists show which lines were urgent.
        tarv_speech_choice choice = filter.choose(line, rules);
        if (choice.kind == tarv_speech_kind::none) return;
        said.push_back((choice.kind == tarv_speech_kind::urgent ? "!" : "") + choice.said());
    }
    tarv_speech_line_filter filter;
    tarv_speech_line_rules rules;
    std::vector<std::string> said;
};

class SpeechLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rules hold pointers to the fixture's own vectors, which live as long as the fixture.
        chooser.rules.urgent_words = &urgent;
        chooser.rules.ignored_words = &ignored;
        // The rules are added before the chooser, so their marks are on a line before the chooser
        // decides.
        feed.add(&rules);
        feed.add(&chooser);
        main.set_line_feed(&feed, tarv_line_place::main);
        // All three displays feed the same listeners, each tagged with its place and, for channel
        // and popup, a name.
        channel.set_line_feed(&feed, tarv_line_place::channel, "gossip");
        popup.set_line_feed(&feed, tarv_line_place::popup, "Score");
    }
    static void send(tarv_ansi_display& d, const std::string& bytes) { d.process_ansi_text(bytes.data(), bytes.size()); }

    std::vector<std::string> urgent{"tells you"};
    std::vector<std::string> ignored{"spam"};
    Rules rules;
    Chooser chooser;
    tarv_line_feed feed;
    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    tarv_ansi_display main{font.get(), 0, 0, 1000, 104};
    tarv_ansi_display channel{font.get(), 0, 0, 1000, 104};
    tarv_ansi_display popup{font.get(), 0, 0, 1000, 104};
};

TEST_F(SpeechLines, GameTextIsSaidWithoutColourCodesAndSeparators)
{
    send(main, "\x1b[1m\x1b[33mLantern Square\x1b[0m\n");
    send(main, "\x1b[32m==============================\x1b[0m\n");
    send(main, "Paper lanterns \x1b[31msway\x1b[0m.\n\n");
    send(main, "Buy spam now!\n");
    send(main, "Bea tells you 'hurry'\n");
    // The colour codes are stripped and the separator and the blank line say nothing. The "spam"
    // line is ignored. The tell is urgent.
    EXPECT_EQ(chooser.said, (std::vector<std::string>{"Lantern Square", "Paper lanterns sway.", "!Bea tells you 'hurry'"}));
}

TEST_F(SpeechLines, PromptsAreSaidWhenFlushedAndTheEchoNever)
{
    send(main, "\x1b[32m<40/40hp 20/20mn>\x1b[0m ");
    // A prompt without a line end is not said until the display flushes it.
    EXPECT_TRUE(chooser.said.empty());
    main.flush_partial_line();
    // Lines with the command origin, the echo of what was typed, are never said. The client's own
    // line is said. The origin is set back to game so later text counts as the game's.
    main.set_line_origin(tarv_line_origin::command);
    main.print_text("\n>look<\n");
    main.set_line_origin(tarv_line_origin::client);
    main.print_text("Scrollback cleared.\n");
    main.set_line_origin(tarv_line_origin::game);
    EXPECT_EQ(chooser.said, (std::vector<std::string>{"<40/40hp 20/20mn>", "Scrollback cleared."}));
}

TEST_F(SpeechLines, TheRulesMarksComeFirst)
{
    send(main, "RULE-SILENT tells you a secret\n");
    send(main, "RULE-URGENT buy spam\n");
    send(main, "RULE-URGENT =====\n");
    // The silent mark wins over the urgent word, and the urgent mark wins over the ignored word.
    // The urgent separator line is said as its text alone.
    EXPECT_EQ(chooser.said, (std::vector<std::string>{"!RULE-URGENT buy spam", "!RULE-URGENT"}));
}

TEST_F(SpeechLines, ChannelLinesAreSaidOnceWhereTheyWereFirstHeard)
{
    // A channel line and its copy in the main display, as the window sends them.
    auto both = [&](const std::string& bytes) {
        send(channel, bytes);
        // The flag is set only around the main display's copy and cleared after it, so the main
        // display's later lines count as its own.
        main.set_heard_elsewhere(true);
        send(main, bytes);
        main.set_heard_elsewhere(false);
    };
    // Without the channel window it is said as the main display shows it.
    both("[gossip] Bea: hi\n");
    chooser.rules.channel_window = true;
    // With it, with the channel's name first; the copy is never said, but
    // the same words as a line of the main display's own are news.
    both("[gossip] Bea: hello\n");
    send(main, "[gossip] Bea: hello\n");
    // A separator in the channel display says nothing either.
    send(channel, "-----------\n");
    EXPECT_EQ(chooser.said, (std::vector<std::string>{"[gossip] Bea: hi", "gossip: [gossip] Bea: hello",
                                                      "[gossip] Bea: hello"}));
}

TEST_F(SpeechLines, PopupTextOnlyWhenThePlayerAsks)
{
    // This line is sent while speak_popups is still false, so only the second popup line is said.
    send(popup, "Strength 18\n");
    chooser.rules.speak_popups = true;
    send(popup, "Dexterity 12\n");
    EXPECT_EQ(chooser.said, (std::vector<std::string>{"Dexterity 12"}));
}

}  // namespace
