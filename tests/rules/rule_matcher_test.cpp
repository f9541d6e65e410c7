#include "rules/rule_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/log_capture.h"

namespace {

tarv_rule rule_for(const std::string& pattern, bool regex)
{
    tarv_rule rule;
    rule.pattern = pattern;
    rule.regex = regex;
    // A highlight: the matcher finds where it is, not only whether.
    rule.actions.push_back({tarv_rule_action_kind::highlight, {}, false, {}});
    return rule;
}

// What one pattern marks in one line: "" when it is not found, else the
// texts it covers joined by "|".
std::string marked(const std::string& pattern, bool regex, const std::string& line)
{
    tarv_rule_matcher matcher;
    matcher.compile({rule_for(pattern, regex)});
    std::vector<int> hits;
    matcher.match(line, &hits);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    matcher.find_all(0, &ranges, 100);
    std::string out;
    for (const auto& [begin, length] : ranges) out += (out.empty() ? "" : "|") + line.substr(begin, length);
    // What the single expression finds the set has found too.
    if (!out.empty()) {
        EXPECT_FALSE(hits.empty()) << pattern << " in " << line;
    }
    return hits.empty() ? "" : out.empty() ? "(empty)" : out;
}

struct pattern_case {
    const char* pattern;
    bool regex;
    const char* line;
    const char* expected;
};

TEST(RuleMatcher, PatternsFindWhatThePlayerMeans)
{
    const pattern_case cases[] = {
        // Plain words: whole words, any case, anywhere.
        {"rat", false, "A cellar rat sniffs around.", "rat"},
        {"rat", false, "RAT! Rat? rat.", "RAT|Rat|rat"},
        {"rat", false, "The pirate rattles a crate.", ""},
        {"rat", false, "rats everywhere", ""},
        {"rat", false, "(rat)", "rat"},
        {"rat", false, "the rat's tail", "rat"},
        {"rat", false, "rat2 and _rat", ""},
        {"Town crier", false, "The town   crier rings his bell.", "town   crier"},
        {"Town crier", false, "The town\tcrier rings.", "town\tcrier"},
        {"Town crier", false, "Towncrier", ""},
        {"  Town crier  ", false, "Town crier: hear ye", "Town crier"},
        // Punctuation belongs to the pattern and is matched as it is.
        {"tells you:", false, "Bob tells you: hi", "tells you:"},
        {"a.b", false, "axb a.b", "a.b"},
        {"(hp)", false, "low (hp) now", "(hp)"},
        {"50%", false, "at 50% health", "50%"},
        {"+1", false, "a +1 sword", "+1"},
        // Regular expressions: RE2's syntax, case as written.
        {"^(\\w+) tells you", true, "Bob tells you 'hi'", "Bob tells you"},
        {"^(\\w+) tells you", true, "Then Bob tells you", ""},
        {"tells you$", true, "Ann tells you", "tells you"},
        {"tells you$", true, "Ann tells you something", ""},
        {"(gold|silver) coins?", true, "3 gold coins and 1 silver coin", "gold coins|silver coin"},
        {"Rat", true, "a rat", ""},
        {"(?i)rat", true, "a RAT", "RAT"},
        {"\\d+ hp", true, "You have 12 hp and 3 hp.", "12 hp|3 hp"},
        {"x*", true, "abc", "(empty)"},
        // Latin-1's letters are letters: no whole word ends or begins next
        // to one (the client's own lines and the echo hold them).
        {"Ren", false, "Ren\xe9" "e waves.", ""},
        {"Ren", false, "\xc9Ren waves.", ""},
        {"Ren", false, "Ren, Ren. (Ren)", "Ren|Ren|Ren"},
        {"Ren\xe9" "e", false, "Ren\xe9" "e waves.", "Ren\xe9" "e"},
        {"caf\xe9", false, "a caf\xe9s", ""},
        // Blanks at the end of an expression are the expression's.
        {"you ", true, "your sword", ""},
        {"you ", true, "you see", "you "},
        {"  you", true, "you see", ""},
        {"  you", true, "thank  you", "  you"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.line);
        EXPECT_EQ(marked(c.pattern, c.regex, c.line), c.expected);
    }
}

TEST(RuleMatcher, ARunOfBlanksAnywhereInTheLineIsOneBlankToThePattern)
{
    // The line is searched for runs of blanks several bytes at a time: the
    // run falls at every place of those bytes, and a single blank is left
    // alone (a pattern of two words is not found across "big.rat").
    for (std::size_t at = 0; at < 20; ++at) {
        for (const char* blanks : {"  ", "\t", " \t ", " "}) {
            const std::string words = std::string("big") + blanks + "rat";
            const std::string line = std::string(at, '.') + words + std::string(at % 7, '.');
            EXPECT_EQ(marked("big rat", false, line), words) << '"' << line << '"';
            EXPECT_EQ(marked("big rat", false, std::string(at, '.') + "big.rat"), "") << at;
        }
    }
}

TEST(RuleMatcher, NestedRepetitionOverALongLineIsAnsweredNotBacktracked)
{
    // Catastrophic for a backtracking engine; linear here (rules_bench
    // times it: microseconds).
    const std::string line(6000, 'a');
    EXPECT_TRUE(marked("(a+)+$", true, line) == line);
    EXPECT_EQ(marked("(a+)+b", true, line), "");
}

TEST(RuleMatcher, PatternsRe2RefusesComeWithItsReason)
{
    const struct {
        const char* pattern;
        const char* reason;
    } cases[] = {
        {"(a+", "missing )"},
        {"a)", "unexpected )"},
        {"[z-a]", "invalid character class range: z-a"},
        {"a{2000}", "invalid repetition size: {2000}"},
        {"(?<name)x", "invalid perl operator"},
        {"\\", "trailing \\"},
        // Back-references cannot be matched in linear time.
        {"(a)\\1", "invalid escape sequence"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string error;
        EXPECT_FALSE(tarv_rule_pattern_ok(c.pattern, true, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // As plain text the same characters are just characters.
    for (const char* plain : {"(a+", "a)", "[z-a]", "\\", "(a)\\1"}) {
        std::string error;
        EXPECT_TRUE(tarv_rule_pattern_ok(plain, false, &error)) << plain << ": " << error;
    }
}

TEST(RuleMatcher, OneSetFindsEveryRuleInOrderAndSkipsTheOnesSwitchedOff)
{
    std::vector<tarv_rule> rules = {rule_for("rat", false), rule_for("tells you", false), rule_for("^A", true),
                                    rule_for("cellar", false)};
    rules[3].enabled = false;
    tarv_rule_matcher matcher;
    matcher.compile(rules);
    std::vector<int> hits;
    matcher.match("A rat tells you from the cellar", &hits);
    EXPECT_EQ(hits, (std::vector<int>{0, 1, 2}));
    matcher.match("nothing here", &hits);
    EXPECT_TRUE(hits.empty());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    matcher.match("the cellar", &hits);
    matcher.find_all(3, &ranges, 10);
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(ranges.empty());
}

TEST(RuleMatcher, AnExpressionTheScannerRefusesLeavesTheOthersTheirOwnRules)
{
    // The scanner refuses a start anchor inside a pattern; RE2 takes it.
    // The expressions after it must still be told as their own rules.
    const std::vector<tarv_rule> rules = {rule_for("x^y", true), rule_for("fo+", true), rule_for("ba+r", true),
                                          rule_for("rat", false)};
    tarv_rule_matcher matcher;
    matcher.compile(rules);
    std::vector<int> hits;
    matcher.match("foo and a rat", &hits);
    EXPECT_EQ(hits, (std::vector<int>{1, 3}));
    matcher.match("baaar", &hits);
    EXPECT_EQ(hits, std::vector<int>{2});
}

TEST(RuleMatcher, AStoredPatternRe2RefusesIsLeftOutAndLogged)
{
    LogCapture log(1);
    tarv_rule_matcher matcher;
    matcher.compile({rule_for("(a+", true), rule_for("rat", false)});
    std::vector<int> hits;
    matcher.match("a rat (a+", &hits);
    EXPECT_EQ(hits, std::vector<int>{1});
    EXPECT_TRUE(log.contains("rule 1 left out: missing )"));
}

TEST(RuleMatcher, WordsFoundEverywhereByManyRulesStopTheScanAndSaySo)
{
    // "a", "a a", "a a a"...: on a line of "a a a ..." each is found at
    // nearly every word, some 1.4 million places in all.
    std::vector<tarv_rule> rules;
    std::string words = "a";
    for (int i = 0; i < 500; ++i, words += " a") rules.push_back(rule_for(words, false));
    tarv_rule_matcher matcher;
    matcher.compile(rules);
    std::string line;
    while (line.size() < 6000) line += "a ";
    std::vector<int> hits;
    matcher.match(line, &hits);
    EXPECT_GE(matcher.cut_short(), 0);
    EXPECT_FALSE(hits.empty());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    matcher.find_all(0, &ranges, 256);
    EXPECT_EQ(ranges.size(), 256u);
    // A line of the game is found whole again.
    matcher.match("a a a", &hits);
    EXPECT_EQ(matcher.cut_short(), -1);
    EXPECT_EQ(hits, (std::vector<int>{0, 1, 2}));
}

TEST(RuleMatcher, FindAllStopsAtTheLimit)
{
    tarv_rule_matcher matcher;
    matcher.compile({rule_for("a", true)});
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    const std::string line(5999, 'a');
    std::vector<int> hits;
    matcher.match(line, &hits);
    matcher.find_all(0, &ranges, 256);
    EXPECT_EQ(ranges.size(), 256u);
    EXPECT_EQ(ranges.back(), (std::pair<std::uint32_t, std::uint32_t>{255, 1}));
}

}  // namespace
