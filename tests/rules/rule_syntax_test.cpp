// A regular expression means to the scanner what it means to RE2: each
// pattern is compared with RE2 itself over lines chosen to tell apart the
// places where the two syntaxes differ.
#include "rules/rule_syntax.h"

#include <gtest/gtest.h>

#include <re2/re2.h>

#include <string>
#include <vector>

#include "rules/rule_matcher.h"

namespace {

// Gives the reference answer: RE2 itself, and PartialMatch finds the pattern anywhere in the line
// rather than requiring it to cover the whole line. A pattern RE2 cannot compile fails the test
// here but is still matched.
bool re2_finds(const std::string& pattern, const std::string& line)
{
    RE2::Options options;
    // Latin-1 makes each byte one character. Under RE2's default UTF-8 a lone byte such as 0xE9 in
    // the lines below would not be the character that "\xe9" in a pattern names.
    options.set_encoding(RE2::Options::EncodingLatin1);
    RE2 re(pattern, options);
    EXPECT_TRUE(re.ok()) << pattern;
    return RE2::PartialMatch(line, re);
}

// Each line targets a point where the two syntaxes could differ: the empty line, vertical tab and
// form feed for the blank classes, bytes above 0x7F, braces RE2 reads literally such as "{,3}",
// bare metacharacters, upper and lower k and s, and underscores and hyphens for word boundaries.
const std::vector<std::string>& lines()
{
    static const std::vector<std::string> all = {
        "",
        "a",
        "The Rat bites.",
        "x\ty z",
        "line\x0bwith vertical tab",
        "form\x0c" "feed",
        "caf\xe9 CAF\xc9 \xff \xd7 \xf7",
        "{,3} a{,3} aaa a{2}",
        "[x] (y) {z} ^$ \\ . * + ?",
        "--> hello <--",
        "k K s S",
        "a_b a-b 42 _",
        "dark old stone bridge",
        "Bob tells you 'hi'",
    };
    return all;
}

TEST(RuleSyntax, TheScannerFindsWhatRe2Finds)
{
    const struct {
        const char* pattern;
        // When true, tarv_rule_scan_expression must accept the pattern and write its own form into
        // expression. When false, the matcher must keep the rule as one slow rule instead.
        bool scanned;  // false: left to RE2
    } cases[] = {
        {"rat", true},
        {"(?i)rat", true},
        {"(?i)caf\\xe9", true},
        {"(?i)[\\xe0-\\xea]", true},
        {"(?i)[^a-z]", true},
        {"\\s", true},
        {"\\S+with", true},
        {"line\\svertical", true},
        {"[\\s]", true},
        {"\\v", true},
        {"[[:space:]]", true},
        {"[[:^alpha:]]", true},
        {"[[:word:]]+", true},
        {"\\bb", true},
        {"\\Bat", true},
        {"^The", true},
        {"\\.$", true},
        {"\\Adark", true},
        {"bridge\\z", true},
        {"a{,3}", true},
        {"a{2}", true},
        {"a{2,}", true},
        {"a{0}b", true},
        {"^*The", true},
        {"(?:\\b)+z", true},
        {"x{0,}y", true},
        {"\\Q{,3}\\E", true},
        {"\\Q.*\\E", true},
        {"[]x]", true},
        {"[^]x]", true},
        {"[a-]", true},
        {"[\\d-z]", true},
        {"\\x{e9}", true},
        {"\\x41", true},
        {"\\101", true},
        {"\\0", true},
        {"[\\t]", true},
        {"(?s).", true},
        {".", true},
        {"(?i)K", true},
        {"(?i:t)he", true},
        {"a(?i)B|x", true},
        {"(?U)a+?", true},
        {"(?P<who>\\w+) tells", true},
        {"(a|)", true},
        {"()", true},
        {"x*", true},
        {"(?i)\\bdark\\w* (?:\\w+ ){0,3}bridge\\b", true},
        {"\\C", true},
        // Left to RE2: what the scanner cannot be told the same way.
        {"\\pL", false},
        {"\\p{Greek}", false},
        {"(?m)^a$", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        std::string expression;
        // The scanner's translation is printed on failure, so a mismatch shows what the scanner
        // made of the pattern.
        EXPECT_EQ(tarv_rule_scan_expression(c.pattern, &expression), c.scanned) << expression;
        tarv_rule rule;
        rule.pattern = c.pattern;
        rule.regex = true;
        rule.actions.push_back({tarv_rule_action_kind::hide, {}, false, {}});
        tarv_rule_matcher matcher;
        matcher.compile({rule});
        // ASSERT stops the case if compile kept nothing, since every line would then report no
        // hits and the comparison below would be meaningless.
        ASSERT_FALSE(matcher.empty());
        EXPECT_EQ(matcher.slow_rules(), c.scanned ? 0 : 1);
        std::vector<int> hits;
        for (const std::string& line : lines()) {
            matcher.match(line, &hits);
            // A hit from the matcher must agree with RE2 on every line. For example "\\bb" must
            // find the b in "a-b" but not the one in "a_b", because an underscore is a word
            // character.
            EXPECT_EQ(!hits.empty(), re2_finds(c.pattern, line)) << "in '" << line << "' as " << expression;
        }
    }
}

}  // namespace
