// What typed lines become: a table of lines against a small set of aliases,
// and the bounds that keep a loop or a runaway alias from sending anything.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aliases/alias_expand.h"
#include "aliases/alias_set.h"

namespace {

tarv_alias_set fixture_aliases()
{
    tarv_alias_set set;
    set.put({"k", "kill"});
    set.put({"ta", "tell Ada $*"});
    set.put({"g", "give $1 to $2"});
    set.put({"price", "say that costs 5$"});
    set.put({"cheap", "say $$1 is $1"});
    set.put({"odd", "say $0 $x $"});
    set.put({"q", "say $1"});
    // Latin-1: "grüß" and "Grüße".
    set.put({"gr\xfc\xdf", "say Gr\xfc\xdf" "e $*"});
    set.put({"nothing", "$1"});
    set.put({"two", "look;;score"});
    set.put({"kl", "kill $1;;loot $1"});
    set.put({"trail", "look;;"});
    set.put({"lit", "\\k $1;;k $1"});
    set.put({"sf01", "cast heal"});
    set.put({"outer", "inner $*"});
    set.put({"inner", "say $*"});
    return set;
}

struct expansion_row {
    const char* line;
    std::vector<tarv_expanded_command> commands;
};

std::string describe(const std::vector<tarv_expanded_command>& commands)
{
    std::string text;
    for (const auto& c : commands) text += std::string(c.as_typed ? "[as typed]" : "") + "<" + c.text + "> ";
    return text;
}

TEST(AliasExpansion, TableOfLines)
{
    const tarv_alias_set set = fixture_aliases();
    const expansion_row rows[] = {
        // No alias: the line as typed, blanks and all; an empty line too.
        {"look", {{"look"}}},
        {"", {{""}}},
        {"  say  hi  ", {{"  say  hi  "}}},
        {"kill rat", {{"kill rat"}}},
        // Words a text does not take go after it.
        {"k rat", {{"kill rat"}}},
        {"k", {{"kill"}}},
        {"K Rat", {{"kill Rat"}}},
        // $* is all that follows the name, as typed.
        {"ta hello there, friend", {{"tell Ada hello there, friend"}}},
        {"ta   two  blanks", {{"tell Ada two  blanks"}}},
        {"ta", {{"tell Ada"}}},
        // Missing words become nothing.
        {"g sword", {{"give sword to"}}},
        {"g", {{"give  to"}}},
        {"g sword Bea extra", {{"give sword to Bea"}}},
        // A $ at the end, $$, and a $ before anything else stay dollars.
        {"price", {{"say that costs 5$"}}},
        {"cheap bread", {{"say $1 is bread"}}},
        {"odd one", {{"say $0 $x $ one"}}},
        // Quotes do not group words.
        {"q \"hello there\"", {{"say \"hello"}}},
        // Latin-1 names in any case, Latin-1 words.
        {"GR\xdc\xdf Bj\xf6rn", {{"say Gr\xfc\xdf" "e Bj\xf6rn"}}},
        // An alias that makes nothing sends nothing.
        {"nothing", {}},
        // The separator, typed and inside an alias.
        {"look;;score", {{"look"}, {"score"}}},
        {"look ;; score", {{"look"}, {"score"}}},
        {"look;;;;score;;", {{"look"}, {"score"}}},
        {";;", {}},
        {"two", {{"look"}, {"score"}}},
        {"two rat", {{"look"}, {"score rat"}}},
        {"trail rat", {{"look rat"}}},
        {"kl rat", {{"kill rat"}, {"loot rat"}}},
        {"k rat;;ta bye", {{"kill rat"}, {"tell Ada bye"}}},
        // A single ; is sent as it is.
        {"say hi; bye", {{"say hi; bye"}}},
        {"say wait;;k rat", {{"say wait"}, {"kill rat"}}},
        // A backslash: as typed, past aliases and the separator.
        {"\\k rat", {{"k rat", true}}},
        {"\\look;;score", {{"look;;score", true}}},
        {"\\", {{"", true}}},
        {"look;;\\k rat", {{"look"}, {"k rat", true}}},
        {"lit rat", {{"k rat", true}, {"kill rat"}}},
        // The client's own commands are never aliased nor split.
        {"//alias add two look;;score", {{"//alias add two look;;score"}}},
        {"k rat;;//clear", {{"kill rat"}, {"//clear"}}},
        // Function keys' commands.
        {"sf01", {{"cast heal"}}},
        {"f01", {{"f01"}}},
        // One alias through another.
        {"outer hi there", {{"say hi there"}}},
    };
    for (const auto& row : rows) {
        const tarv_alias_expansion e = tarv_expand_aliases(set, row.line, ";;");
        EXPECT_EQ(e.problem, "") << row.line;
        EXPECT_EQ(describe(e.commands), describe(row.commands)) << row.line;
    }
}

TEST(AliasExpansion, TheSeparatorIsTheSettingOrNothing)
{
    const tarv_alias_set set = fixture_aliases();
    struct row {
        const char* separator;
        const char* line;
        std::vector<tarv_expanded_command> commands;
    } rows[] = {
        {"", "look;;score", {{"look;;score"}}},
        {"", "two", {{"look;;score"}}},
        {"&&", "look;;score&&k rat", {{"look;;score"}, {"kill rat"}}},
        {"|", "a | b", {{"a"}, {"b"}}},
    };
    for (const auto& r : rows) {
        const tarv_alias_expansion e = tarv_expand_aliases(set, r.line, r.separator);
        EXPECT_EQ(e.problem, "") << r.line;
        EXPECT_EQ(describe(e.commands), describe(r.commands)) << r.separator << " " << r.line;
    }
}

TEST(AliasExpansion, ALoopSendsNothingAndSaysWhere)
{
    tarv_alias_set set;
    set.put({"ping", "say ping;;pong"});
    set.put({"pong", "say pong;;ping"});
    set.put({"look", "look;;score"});
    const struct {
        const char* line;
        const char* problem;
    } rows[] = {
        {"ping", "Alias loop: ping -> pong -> ping. Nothing was sent."},
        {"say first;;pong", "Alias loop: pong -> ping -> pong. Nothing was sent."},
        {"look", "Alias loop: look -> look. Nothing was sent."},
    };
    for (const auto& r : rows) {
        const tarv_alias_expansion e = tarv_expand_aliases(set, r.line, ";;");
        EXPECT_EQ(e.problem, r.problem);
        EXPECT_TRUE(e.commands.empty()) << describe(e.commands);
    }
    // The backslash sends the command itself.
    set.put({"look", "\\look;;score"});
    EXPECT_EQ(describe(tarv_expand_aliases(set, "look", ";;").commands), "[as typed]<look> <score> ");
}

TEST(AliasExpansion, TenAliasesDeepAndNoDeeper)
{
    tarv_alias_set set;
    // a1 -> a2 -> ... -> a11 -> "say deep"
    for (int i = 1; i <= 11; ++i)
        set.put({"a" + std::to_string(i), i == 11 ? "say deep" : "a" + std::to_string(i + 1)});
    EXPECT_EQ(describe(tarv_expand_aliases(set, "a2", ";;").commands), "<say deep> ");
    const tarv_alias_expansion e = tarv_expand_aliases(set, "a1", ";;");
    EXPECT_TRUE(e.commands.empty());
    EXPECT_EQ(e.problem,
              "Aliases nested more than 10 deep: a1 -> a2 -> a3 -> a4 -> a5 -> a6 -> a7 -> a8 -> a9 -> a10 -> a11. "
              "Nothing was sent.");
}

TEST(AliasExpansion, ExpansionsOutOfBoundsSendNothing)
{
    tarv_alias_set set;
    // Eleven times ten commands, and aliases used two hundred times over
    // that make nothing at all.
    std::string ten = "say x";
    for (int i = 1; i < 10; ++i) ten += ";;say x";
    set.put({"y", ten});
    set.put({"z", "y;;y;;y;;y;;y;;y;;y;;y;;y;;y;;y"});
    set.put({"hush", "$1"});
    std::string hushes = "hush";
    for (int i = 1; i < 200; ++i) hushes += ";;hush";
    set.put({"quiet", hushes});
    set.put({"thrice", "say $*;;say $*;;say $*"});
    set.put({"ta", "tell Ada $*"});
    const std::string long_words(4000, 'w');
    const struct {
        std::string line;
        const char* problem;
    } rows[] = {
        {"y", ""},
        {"z", "One line would send more than 100 commands. Nothing was sent."},
        {"quiet", "One line used aliases more than 100 times. Nothing was sent."},
        {"thrice " + long_words, "One line would send more than 10000 characters at once. Nothing was sent."},
        {"ta " + std::string(4990, 'w'), ""},
        {"ta " + std::string(4991, 'w'), "Alias ta makes a command longer than 4999 characters. Nothing was sent."},
    };
    for (const auto& r : rows) {
        const tarv_alias_expansion e = tarv_expand_aliases(set, r.line, ";;");
        EXPECT_EQ(e.problem, r.problem) << r.line.substr(0, 20);
        EXPECT_EQ(e.commands.empty(), *r.problem != 0) << r.line.substr(0, 20);
    }
    EXPECT_EQ(tarv_expand_aliases(set, "y", ";;").commands.size(), 10u);
    EXPECT_EQ(tarv_expand_aliases(set, "ta " + std::string(4990, 'w'), ";;").commands.at(0).text.size(), 4999u);
}

TEST(AliasExpansion, SixThousandCharacterLines)
{
    tarv_alias_set set;
    set.put({"k", "kill"});
    set.put({"ta", "tell Ada $*"});
    // No alias: the line goes whole (the command line cuts what it hands on).
    const std::string line(6000, 'a');
    const tarv_alias_expansion plain = tarv_expand_aliases(set, line, ";;");
    ASSERT_EQ(plain.commands.size(), 1u);
    EXPECT_EQ(plain.commands[0].text, line);
    // 6000 characters of separators and short commands.
    std::string many;
    while (many.size() < 6000) many += "say hi;;";
    const tarv_alias_expansion split = tarv_expand_aliases(set, many, ";;");
    EXPECT_EQ(split.problem, "One line would send more than 100 commands. Nothing was sent.");
    // An alias's words of 6000 characters make a command too long to send.
    EXPECT_EQ(tarv_expand_aliases(set, "ta " + line, ";;").problem,
              "Alias ta makes a command longer than 4999 characters. Nothing was sent.");
    // The name of an alias as long as the line is no name at all.
    set.put({std::string(64, 'n'), "say long name"});
    EXPECT_EQ(describe(tarv_expand_aliases(set, std::string(64, 'N') + " x", ";;").commands), "<say long name x> ");
    EXPECT_EQ(tarv_expand_aliases(set, std::string(65, 'n'), ";;").commands.at(0).text, std::string(65, 'n'));
}

TEST(AliasExpansion, SubstitutionStopsAtItsLimit)
{
    std::string out;
    bool used = false;
    // Two thousand $* of 4000 characters would be eight million.
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "$*";
    EXPECT_FALSE(tarv_alias_substitute(text, std::string(4000, 'w'), &out, &used));
    EXPECT_LE(out.size(), 4999u + 4000u);
    EXPECT_TRUE(tarv_alias_substitute("say $2 $1", "a b", &out, &used));
    EXPECT_EQ(out, "say b a");
    EXPECT_TRUE(used);
    EXPECT_TRUE(tarv_alias_substitute("say $$1 $0", "a b", &out, &used));
    EXPECT_EQ(out, "say $1 $0");
    EXPECT_FALSE(used);
}

}  // namespace
