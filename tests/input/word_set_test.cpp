// The word set behind Tab completion: which lines feed it, the order of its
// words, the window of recent lines and its bound.
#include "input/word_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using words = std::vector<std::string>;

void feed(tarv_word_set& set, const std::string& text, tarv_line_origin origin = tarv_line_origin::game,
          tarv_line_place place = tarv_line_place::main, bool hidden = false)
{
    tarv_line_marks marks;
    marks.hidden = hidden;
    tarv_completed_line line;
    line.text = text;
    line.origin = origin;
    line.place = place;
    line.marks = &marks;
    set.line_completed(line);
}

TEST(WordSet, WordsBeginningWithThePrefixNewestFirstWithoutRegardToCase)
{
    tarv_word_set set;
    feed(set, "The Lamplighter lights a lantern.");
    feed(set, "lamp, lamb; LANTERN!");
    EXPECT_EQ(set.candidates("la"), (words{"LANTERN", "lamb", "lamp", "Lamplighter"}));
    EXPECT_EQ(set.candidates("LAMP"), (words{"Lamplighter"}));  // never the prefix itself
    EXPECT_EQ(set.candidates("lamplighter"), words{});
    EXPECT_EQ(set.candidates("x"), words{});
    EXPECT_EQ(set.candidates(""), words{});
    EXPECT_EQ(set.candidates("la", 2), (words{"LANTERN", "lamb"}));
}

TEST(WordSet, OnlyWordsOfThreeOrMoreThatStartWithALetter)
{
    tarv_word_set set;
    const std::string too_long(32, 'q');
    feed(set, "an ox and 3rd 100 gold_coins x2y r2d2 _hidden " + too_long + " " + std::string(31, 'w') +
                  " caf\xe9 na.ve");
    EXPECT_EQ(set.candidates("a"), (words{"and"}));
    EXPECT_EQ(set.candidates("o"), words{});
    EXPECT_EQ(set.candidates("g"), (words{"gold_coins"}));
    EXPECT_EQ(set.candidates("r"), (words{"r2d2"}));
    EXPECT_EQ(set.candidates("x"), (words{"x2y"}));
    EXPECT_EQ(set.candidates("q"), words{});
    EXPECT_EQ(set.candidates("w"), (words{std::string(31, 'w')}));
    EXPECT_EQ(set.candidates("c"), (words{"caf"}));
    EXPECT_EQ(set.candidates("n"), words{});
    EXPECT_EQ(set.candidates("_"), words{});
}

TEST(WordSet, TheMainDisplaysGameTextAndThePlayersCommandsFeedIt)
{
    tarv_word_set set;
    feed(set, "gamely", tarv_line_origin::game);
    feed(set, "gambit", tarv_line_origin::command);
    feed(set, "gazette", tarv_line_origin::client);
    feed(set, "gathering", tarv_line_origin::game, tarv_line_place::channel);
    feed(set, "gargoyle", tarv_line_origin::game, tarv_line_place::popup);
    feed(set, "garnish", tarv_line_origin::game, tarv_line_place::main, true);
    set.add_command("gossip galoshes");
    EXPECT_EQ(set.candidates("ga"), (words{"galoshes", "gambit", "gamely"}));
    EXPECT_EQ(set.candidates("go"), (words{"gossip"}));
}

TEST(WordSet, WordsNotSeenInTheRecentLinesAreOfferedNoMore)
{
    tarv_word_set set;
    feed(set, "Pudding the cat");
    for (std::uint32_t i = 0; i < tarv_word_set::line_window; ++i) feed(set, "the");
    EXPECT_EQ(set.candidates("pud"), (words{"Pudding"}));
    feed(set, "the");
    EXPECT_EQ(set.candidates("pud"), words{});
    feed(set, "pudding again");
    EXPECT_EQ(set.candidates("pud"), (words{"pudding"}));
}

TEST(WordSet, AFloodOfNewWordsKeepsItBoundedAndTheNewestFound)
{
    tarv_word_set set;
    feed(set, "zebra");
    std::string line;
    for (int i = 0; i < 100000; ++i) {
        line = "word" + std::to_string(i);
        feed(set, line);
        ASSERT_LE(set.size(), tarv_word_set::max_words);
    }
    EXPECT_EQ(set.candidates("word99999"), words{});
    EXPECT_EQ(set.candidates("word9999")[0], "word99999");
    EXPECT_EQ(set.candidates("word9998").size(), 10u);
    // A word seen again stays through every clear-out.
    for (int i = 0; i < 100000; ++i) {
        feed(set, "fresh" + std::to_string(i) + " zebra");
        if (i % 1000 == 0) {
            ASSERT_EQ(set.candidates("zeb"), (words{"zebra"})) << i;
        }
    }
}

TEST(WordSet, TheCaseFollowsWhatWasTyped)
{
    struct case_row {
        const char* typed;
        const char* word;
        const char* completed;
    } rows[] = {
        {"la", "Lamplighter", "lamplighter"}, {"La", "Lamplighter", "Lamplighter"}, {"LA", "Lamplighter", "LAMPLIGHTER"},
        {"L", "LAMPLIGHTER", "LAMPLIGHTER"},  {"mc", "McDonald", "mcdonald"},      {"Mc", "McDonald", "McDonald"},
        {"MC", "McDonald", "MCDONALD"},       {"lA", "lantern", "lAntern"},        {"r2", "R2D2", "r2d2"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(tarv_completion_case(row.typed, row.word), row.completed) << row.typed << " " << row.word;
}

}  // namespace
