/*
 * Tests the text forms of rules, each driven by a table that pairs an input with its expected
 * value or error. Colour words and action commands are parsed into structures and printed back in
 * a canonical form. Patterns take an optional "re:" prefix and backslash escapes, and they are
 * listed and read back as the same rule. tarv_check_rule refuses unusable rules with a reason.
 * Stored rules convert to and from rules. Errors are checked with find, so only the quoted part of
 * each message must appear.
 */
#include "rules/rule.h"

#include <gtest/gtest.h>

#include <string>

#include "config/char_config.h"
#include "rules/rules_test_util.h"
#include "text/ansi_display.h"

namespace {

// The codes follow from the table: red 49, green 50, yellow 51, blue 52, magenta 53, cyan 54,
// white 55. "purple" reads as 53 and prints as "magenta". A background of 0 means none. Black is
// refused both as a colour and after "-on-".
TEST(RuleText, ColourWords)
{
    const struct {
        const char* word;
        int code, attributes, background;  // code 0: refused
        const char* canonical;
    } cases[] = {
        {"red", 49, 0, 0, "red"},
        {"Bright-Cyan", 54, ATTR_BRIGHT, 0, "bright-cyan"},
        {"dim-green", 50, ATTR_DIM, 0, "dim-green"},
        {"purple", 53, 0, 0, "magenta"},
        {"white-on-blue", 55, 0, 52, "white-on-blue"},
        {"bright-yellow-on-red", 51, ATTR_BRIGHT, 49, "bright-yellow-on-red"},
        {"black", 0, 0, 0, nullptr},
        {"bright-", 0, 0, 0, nullptr},
        {"cyan-on-", 0, 0, 0, nullptr},
        {"cyan-on-black", 0, 0, 0, nullptr},
        {"bright-bright-red", 0, 0, 0, nullptr},
        {"", 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        tarv_rule_colour colour;
        // ASSERT stops the case when acceptance differs, so the fields of a colour that should not
        // exist are never compared.
        ASSERT_EQ(tarv_parse_rule_colour(c.word, &colour), c.code != 0);
        if (!c.code) continue;
        EXPECT_EQ(colour.code, c.code);
        EXPECT_EQ(colour.attributes, c.attributes);
        EXPECT_EQ(colour.background, c.background);
        // Printing gives the canonical spelling: lower case and aliases resolved, so "Bright-Cyan"
        // comes back as "bright-cyan".
        EXPECT_EQ(tarv_rule_colour_text(colour), c.canonical);
    }
}

// Keywords are read in any case and outer blanks are dropped. Sound names that climb with ".." or
// start at "/" are refused. A tab name may hold 39 characters, so the 40-character one fails.
TEST(RuleText, ActionsReadAsTheyAreWritten)
{
    const struct {
        const char* text;
        const char* canonical;  // nullptr: refused, and error holds this
        const char* error;
    } cases[] = {
        {"highlight bright-cyan", "highlight bright-cyan", nullptr},
        {"HIGHLIGHT line red-on-white", "highlight line red-on-white", nullptr},
        {"  hide  ", "hide", nullptr},
        {"sound combat/hit", "sound combat/hit", nullptr},
        {"sound click", "sound click", nullptr},
        {"tab Tells", "tab Tells", nullptr},
        {"speak", "speak", nullptr},
        {"silence", "silence", nullptr},
        {"highlight", nullptr, "highlight needs a colour"},
        {"highlight line", nullptr, "highlight needs a colour"},
        {"highlight pink", nullptr, "'pink' is no colour"},
        {"sound", nullptr, "sound needs the name of a sound"},
        {"sound ../../etc/passwd", nullptr, "cannot name a sound"},
        {"sound /tmp/x", nullptr, "cannot name a sound"},
        {"tab", nullptr, "tab needs the name of a tab"},
        {"tab 0123456789012345678901234567890123456789", nullptr, "at most 39 characters"},
        {"hide now", nullptr, "'now' after hide is not understood"},
        {"explode", nullptr, "'explode' is no action"},
        {"", nullptr, "no action given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        tarv_rule_action action;
        std::string error;
        const bool ok = tarv_parse_rule_action(c.text, &action, &error);
        // The parse's own error is streamed, so a wrong acceptance shows its reason.
        ASSERT_EQ(ok, c.canonical != nullptr) << error;
        if (ok)
            EXPECT_EQ(tarv_rule_action_text(action), c.canonical);
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The limits traced by the cases are these: 1000 characters pass and 1001 fail. "a.{990}b" costs
// RE2 1986 steps against a budget of 500, while "a.{240}b" fits. A Latin-1 byte or a newline in
// the pattern is refused.
TEST(RuleText, RulesThatCannotBeKeptSayWhy)
{
    const struct {
        tarv_rule rule;
        const char* error;  // nullptr: kept
    } cases[] = {
        {make_rule("rat", {"hide", "sound bell", "highlight red"}), nullptr},
        {make_rule("   ", {"hide"}), "the pattern is empty"},
        {make_rule("rat", {}), "the rule does nothing"},
        {make_rule("re:(a+", {"hide"}), "the regular expression is refused: missing )"},
        {make_rule("caf\xe9", {"hide"}), "characters the game's text never shows"},
        {make_rule("a\nb", {"hide"}), "characters the game's text never shows"},
        {make_rule(std::string(1001, 'a').c_str(), {"hide"}), "longer than 1000 characters"},
        {make_rule("rat", {"hide", "hide"}), "two hide actions"},
        {make_rule("rat", {"speak", "silence"}), "cannot both speak"},
        // What RE2 would need too long for on a long line the server sends.
        {make_rule("re:a.{990}b", {"hide"}), "too costly to match in time: RE2 makes 1986 steps of it, 500 at most"},
        {make_rule("re:(?:a|b){1000}x", {"hide"}), "too costly to match in time"},
        {make_rule("re:xyz.{0,30}xyz", {"hide"}), nullptr},
        {make_rule("re:a.{240}b", {"hide"}), nullptr},
        {make_rule(std::string(1000, 'a').c_str(), {"hide"}), nullptr},
    };
    for (const auto& c : cases) {
        // Only 20 characters are traced, because two of the patterns are a thousand characters
        // long.
        SCOPED_TRACE(c.rule.pattern.substr(0, 20));
        std::string error;
        EXPECT_EQ(tarv_check_rule(c.rule, &error), c.error == nullptr);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    // A name the command refuses is refused from the dialog's fields too.
    tarv_rule odd = make_rule("rat", {"hide"});
    // The tab action is built field by field, bypassing tarv_parse_rule_action. This shows that
    // tarv_check_rule applies the name rule itself, and that it accepts a null error pointer.
    odd.actions.push_back({tarv_rule_action_kind::tab, {}, false, "two words"});
    EXPECT_FALSE(tarv_check_rule(odd, nullptr));
    // Colour code 48 lies just below the 49 to 55 range that ColourWords accepts.
    odd.actions.back() = {tarv_rule_action_kind::highlight, {48, 0, 0}, false, {}};
    EXPECT_FALSE(tarv_check_rule(odd, nullptr));
}

// Plain words lose their outer blanks but keep inner runs. A case-blind "re:" marks an expression
// whose leading blanks are dropped and trailing blanks kept. A leading backslash makes a following
// "re:" or backslash literal. "\\o/" and a lone backslash stay as written.
TEST(RuleText, PatternsReadAsTheyAreWritten)
{
    const struct {
        const char* written;
        const char* pattern;
        bool regex;
        const char* listed;
    } cases[] = {
        {"rat", "rat", false, "rat"},
        {"  Town   crier  ", "Town   crier", false, "Town   crier"},
        {"re:^\\w+ tells", "^\\w+ tells", true, "re:^\\w+ tells"},
        {"RE:  you ", "you ", true, "re:you "},
        {"re:you\t", "you\t", true, "re:you\t"},
        {"\\re:member", "re:member", false, "\\re:member"},
        {"\\RE: x", "RE: x", false, "\\RE: x"},
        {"\\\\re:x", "\\re:x", false, "\\\\re:x"},
        {"\\o/", "\\o/", false, "\\o/"},
        {"\\", "\\", false, "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        tarv_rule rule;
        tarv_parse_rule_pattern(c.written, &rule);
        EXPECT_EQ(rule.pattern, c.pattern);
        EXPECT_EQ(rule.regex, c.regex);
        // Listing writes "re:" in lower case and escapes with a backslash only where reading the
        // bare pattern would change it, e.g. "re:member" lists as "\\re:member".
        EXPECT_EQ(tarv_rule_pattern_text(rule), c.listed);
        // What is listed reads back as the same rule.
        tarv_rule again;
        // The listed text is parsed again; it must give the same pattern and flag.
        tarv_parse_rule_pattern(tarv_rule_pattern_text(rule), &again);
        EXPECT_EQ(again.pattern, rule.pattern);
        EXPECT_EQ(again.regex, rule.regex);
    }
}

TEST(RuleText, StoredFormRoundTripsAndRefusesWhatIsDamaged)
{
    tarv_rule rule = make_rule("re:^\\w+ tells you", {"tab Tells", "sound bell", "highlight line bright-white"});
    rule.enabled = false;
    tarv_stored_rule stored = tarv_rule_to_stored(rule);
    EXPECT_EQ(stored.actions, (std::vector<std::string>{"tab Tells", "sound bell", "highlight line bright-white"}));
    tarv_rule back;
    // A null error pointer is accepted on success.
    ASSERT_TRUE(tarv_rule_from_stored(stored, &back, nullptr));
    // The comparison covers the whole rule, including enabled being false.
    EXPECT_EQ(back, rule);

    // An expression keeps its blanks; plain words lose those at the ends.
    for (const char* pattern : {"re:you ", "  you see  "}) {
        tarv_rule blanks = make_rule(pattern, {"hide"});
        ASSERT_TRUE(tarv_rule_from_stored(tarv_rule_to_stored(blanks), &back, nullptr)) << pattern;
        // make_rule reads the "re:" prefix, so blanks.regex tells which case this is. "re:you "
        // keeps its trailing blank, while "  you see  " is trimmed.
        EXPECT_EQ(back.pattern, blanks.regex ? "you " : "you see");
    }

    std::string error;
    stored.actions.push_back("explode");
    EXPECT_FALSE(tarv_rule_from_stored(stored, &back, &error));
    EXPECT_NE(error.find("'explode' is no action"), std::string::npos);
    stored.actions.pop_back();
    // The stored form still marks an expression, so the unclosed parenthesis is parsed by RE2 and
    // refused.
    stored.pattern = "(unclosed";
    EXPECT_FALSE(tarv_rule_from_stored(stored, &back, &error));
    EXPECT_NE(error.find("missing )"), std::string::npos);
}

}  // namespace
