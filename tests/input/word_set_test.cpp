// The word set behind Tab completion: which lines feed it, the order of its
// words, the window of recent lines and its bound.
#include "input/word_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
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

// Slots looked at by one Tab (taking in what waits, then the lookup).
std::uint64_t probes_of_a_tab(tarv_word_set& set, std::string_view prefix, words* found = nullptr)
{
    const std::uint64_t before = set.probes();
    words got = set.candidates(prefix);
    if (found) *found = std::move(got);
    return set.probes() - before;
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

// Words the server chose so that all of them land in one slot of a table
// hashed by the public FNV-1a (its low 14 bits, the slot of a table of
// 16384): a prefix of letters, then three letters found for it.
words words_for_one_public_slot(std::size_t count)
{
    constexpr std::uint32_t prime = 16777619u, mask = 0x3fff, target = 0x1234;
    std::uint32_t inverse = prime;  // the prime's inverse modulo 2^32, by Newton's steps
    for (int i = 0; i < 5; ++i) inverse *= 2 - prime * inverse;
    const std::uint32_t wanted = (target * inverse) & mask;
    words out;
    for (std::uint32_t n = 0; out.size() < count; ++n) {
        std::string prefix = "q";
        for (std::uint32_t v = n, i = 0; i < 4; ++i, v /= 26) prefix += static_cast<char>('a' + v % 26);
        std::uint32_t h = 2166136261u;
        for (char c : prefix) h = (h ^ static_cast<unsigned char>(c)) * prime;
        for (char c1 = 'a'; c1 <= 'z' && out.size() < count; ++c1)
            for (char c2 = 'a'; c2 <= 'z' && out.size() < count; ++c2) {
                const std::uint32_t before_last = ((h ^ static_cast<unsigned char>(c1)) * prime ^
                                                   static_cast<unsigned char>(c2)) * prime;
                const std::uint32_t c3 = (before_last ^ wanted) & mask;
                if (c3 >= 'a' && c3 <= 'z') out.push_back(prefix + c1 + c2 + static_cast<char>(c3));
            }
    }
    return out;
}

TEST(WordSet, WordsChosenForOneSlotOfAPublicHashCostATabNoMore)
{
    // The crafted words do share a slot under the public hash.
    const words crafted = words_for_one_public_slot(4000);
    for (const std::string& word : {crafted.front(), crafted.back()}) {
        std::uint32_t h = 2166136261u;
        for (char c : word) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        ASSERT_EQ(h & 0x3fff, 0x1234u) << word;
    }
    // A Tab after ordinary words, and after as many chosen ones: each word
    // costs a slot or two to take in, whatever the server chose.
    tarv_word_set ordinary, attacked;
    for (std::size_t i = 0; i < crafted.size(); i += 8) {
        std::string plain, chosen;
        for (std::size_t k = i; k < i + 8 && k < crafted.size(); ++k) {
            plain += "w" + std::to_string(k * 7919) + "x ";
            chosen += crafted[k] + " ";
        }
        feed(ordinary, plain);
        feed(attacked, chosen);
    }
    const std::uint64_t usual = probes_of_a_tab(ordinary, "w1");
    words found;
    const std::uint64_t crafted_cost = probes_of_a_tab(attacked, "q", &found);
    EXPECT_LE(usual, 4 * crafted.size());
    EXPECT_LE(crafted_cost, 4 * crafted.size()) << "against " << usual << " for ordinary words";
    EXPECT_FALSE(found.empty());
    for (const std::string& word : found) EXPECT_EQ(word[0], 'q') << word;
    // A Tab with nothing new to take in looks at no slot.
    EXPECT_EQ(probes_of_a_tab(attacked, "qab"), 0u);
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
