// The //alias command and the book behind it: what the player is told, what
// is refused and why, and what the character's file keeps.
#include <string>

#include <gtest/gtest.h>

#include "aliases/alias_book.h"
#include "aliases/alias_command.h"
#include "config/config.h"
#include "config/config_test_env.h"

namespace {

// Each test gets a fresh config and a character of its own, so the character file that saved()
// reads holds only what this test wrote.
struct AliasBook : testing::Test {
    tarv_alias_book book;
    std::string character;

    void SetUp() override
    {
        config_test::reset();
        // The counter outlives each test, so the names run Ivy1, Ivy2 and so on, and no two tests
        // share a character.
        static int serial = 0;
        character = "Ivy" + std::to_string(++serial);
        TConfig::instance().set_view(nullptr);
        // The switch must come before load, because load reads the aliases of whichever record is
        // current.
        TConfig::instance().switch_character_config(character);
        book.load();
    }
    // Only the words after //alias are passed, and the reply string is exactly what the player
    // would be shown.
    std::string run(const std::string& argument) { return tarv_run_alias_command(book, argument); }
    std::string saved() const
    {
        // The file is read straight from disk, so the checks see what was really written rather
        // than what the book holds in memory.
        return config_test::read_file(config_test::dir() + "/char_configs/" + character + ".cfg");
    }
};

TEST_F(AliasBook, AddListRemoveAsThePlayerSeesThem)
{
    EXPECT_EQ(run("list"), "\nThere are no aliases yet; //alias alone shows how to make one."
                           "\nCommands on one line are split at ;; (//alias separator off: never).\n");
    EXPECT_EQ(run("add ta tell Ada $*"), "\nAlias added: ta  ->  tell Ada $*\n");
    // The keyword may be in any case, and blanks around the text are dropped: "kill  " is kept as
    // "kill".
    EXPECT_EQ(run("ADD k   kill  "), "\nAlias added: k  ->  kill\n");
    // Names match without regard to case, so K replaces k, keeps the new spelling, and is reported
    // as changed rather than added.
    EXPECT_EQ(run("add K kill $1"), "\nAlias changed: K  ->  kill $1\n");
    EXPECT_EQ(run("add sf01 cast heal"), "\nAlias added: sf01  ->  cast heal\n");
    // The list is numbered from 1 in name order, and the separator line closes it as it did when
    // the list was empty.
    EXPECT_EQ(run("list"), "\nAliases (3):"
                           "\n  1. K  ->  kill $1"
                           "\n  2. sf01  ->  cast heal"
                           "\n  3. ta  ->  tell Ada $*"
                           "\nCommands on one line are split at ;; (//alias separator off: never).\n");
    // The removal finds K from k and reports the stored spelling and text.
    EXPECT_EQ(run("remove k"), "\nAlias removed: K  ->  kill $1\n");
    // Removing a second time is not an error; the reply only says that there is no such alias.
    EXPECT_EQ(run("remove k"), "\nNothing removed: there is no alias 'k'.\n");
    EXPECT_EQ(book.count(), 2);
    // Kept with the character at once, as the file's last element.
    const std::string file = saved();
    // The separator is written before the aliases, the removed K is gone, and names and texts are
    // kept as typed.
    const std::string element = "  <alias_list>\n    <command_separator>;;</command_separator>\n"
                                "    <alias>\n      <name>sf01</name>\n      <text>cast heal</text>\n    </alias>\n"
                                "    <alias>\n      <name>ta</name>\n      <text>tell Ada $*</text>\n    </alias>\n"
                                "  </alias_list>\n</single_config>\n";
    // Without this guard, a file shorter than the element would make the start position wrap
    // around and substr would throw.
    ASSERT_GE(file.size(), element.size());
    EXPECT_EQ(file.substr(file.size() - element.size()), element) << file;
}

TEST_F(AliasBook, WhatIsRefusedAndWhy)
{
    // One alias exists beforehand, so the end of the test can show that no refusal touched it.
    ASSERT_EQ(book.add("k", "kill"), "");
    const struct {
        const char* argument;
        const char* reply;
    } rows[] = {
        {"add", "\nwhich alias? //alias add NAME TEXT, as in //alias add k kill $*. //alias alone shows how aliases "
                "are made.\n"},
        {"add k", "\nNo alias added: an alias needs a text, as in //alias add k kill $*.\n"},
        {"add k    ", "\nNo alias added: an alias needs a text, as in //alias add k kill $*.\n"},
        {"add //quit say bye", "\nNo alias added: a name cannot begin with //: those are the client's own commands.\n"},
        {"add \\k kill", "\nNo alias added: a name cannot begin with \\: a line that does is sent as typed.\n"},
        {"add a;;b look", "\nNo alias added: a name cannot hold the command separator ;;.\n"},
        {"add k say \x01", "\nNo alias added: a text cannot hold control characters.\n"},
        {"remove", "\nwhich alias? Give its name from //alias list. //alias alone shows how aliases are made.\n"},
        {"remove k rat", "\n'k rat' is not one alias name. //alias alone shows how aliases are made.\n"},
        {"frobnicate", "\n'frobnicate' is not an //alias command. //alias alone shows how aliases are made.\n"},
        {"separator x", "\nThe separator stays ;;: a separator is made of marks such as ;; or | or &&, not letters, "
                        "digits or blanks.\n"},
        {"separator ;", "\nThe separator stays ;;: a single ; is sent as it is: players write it in speech.\n"},
        {"separator |||||||||", "\nThe separator stays ;;: a separator has at most 8 characters.\n"},
    };
    // The argument is streamed into the failure message, so a failing row names itself.
    for (const auto& r : rows) EXPECT_EQ(run(r.argument), r.reply) << r.argument;
    // book.add returns the bare reason; the command reply wraps it, as "add k" becomes "No alias
    // added: an alias needs a text, ...".
    EXPECT_EQ(book.add(std::string(65, 'n'), "x"), "a name has at most 64 characters");
    // 4999 characters is the longest text allowed, so 5000 is one too many.
    EXPECT_EQ(book.add("n", std::string(5000, 'x')), "a text has at most 4999 characters");
    EXPECT_EQ(book.add("n\x85m", "x"), "a name is one word, without blanks or control characters");
    // Nothing refused was kept.
    ASSERT_EQ(book.count(), 1);
    EXPECT_EQ(book.aliases()[0], (tarv_alias{"k", "kill"}));
    EXPECT_EQ(book.separator(), ";;");
}

TEST_F(AliasBook, TheSeparatorCanChangeOrGoOff)
{
    // A text may hold the separator, and it is split only when the alias is used.
    ASSERT_EQ(book.add("two", "look;;score"), "");
    EXPECT_EQ(run("separator"), "\nCommands on one line are split at ;; (//alias separator off: never).\n");
    EXPECT_EQ(run("separator &&"), "\nCommands on one line are split at && (//alias separator off: never).\n");
    // Under && the line becomes "look" and the alias two, whose own "look;;score" is no longer
    // split, so there are 2 commands.
    EXPECT_EQ(book.expand("look&&two").commands.size(), 2u);
    // OFF is accepted in capitals, like the other keywords.
    EXPECT_EQ(run("separator OFF"), "\nCommands on one line are not split (//alias separator ;; splits them at ;;).\n");
    EXPECT_EQ(book.expand("look;;score").commands.size(), 1u);
    // Off is kept as an empty separator element rather than by leaving the element out.
    EXPECT_NE(saved().find("<command_separator></command_separator>"), std::string::npos) << saved();
    // A name holding the separator keeps it from being chosen.
    ASSERT_EQ(book.add("a|b", "look"), "");
    EXPECT_EQ(book.set_separator("|"), "the alias a|b holds it in its name");

    // The next load gets it back, off included.
    tarv_alias_book again;
    again.load();
    EXPECT_EQ(again.separator(), "");
    EXPECT_EQ(again.count(), 2);
}

TEST_F(AliasBook, DamagedAliasesAreLoggedAndTheRestLoads)
{
    tarv_alias_config stored;
    // "abc" is made of letters, which a separator may not hold, so loading falls back to ;;.
    stored.command_separator = "abc";
    // Rows 2 to 5 each break one rule: a blank in the name, an empty name, an empty text, and K,
    // which repeats k in another case.
    stored.aliases = {{"k", "kill"},
                      {"bad name", "look"},
                      {"", "look"},
                      {"l", ""},
                      {"K", "kill twice"},
                      {"ta", "tell Ada $*"}};
    // The damaged list is written into the record directly, past the checks that add would make.
    TConfig::instance().current()->alias_list = stored;
    book.load();
    ASSERT_EQ(book.count(), 2);
    EXPECT_EQ(book.aliases()[0], (tarv_alias{"k", "kill"}));
    EXPECT_EQ(book.aliases()[1], (tarv_alias{"ta", "tell Ada $*"}));
    EXPECT_EQ(book.separator(), ";;");
    const std::string log = config_test::log_text();
    for (const char* expected :
         {"the command separator of '%s' is refused (a separator is made of marks",
          "alias 2 of '%s' is damaged and left out: a name is one word, without blanks or control characters.",
          "alias 3 of '%s' is damaged and left out: an alias needs a name",
          "alias 4 of '%s' is damaged and left out: an alias needs a text",
          "alias 5 of '%s' is damaged and left out: a second alias of that name."}) {
        char line[300];
        // Each expected fragment holds a %s for the character's name, which is filled in before
        // the log is searched for it.
        std::snprintf(line, sizeof line, expected, character.c_str());
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

TEST_F(AliasBook, TheHelpShowsTheSeparatorInUse)
{
    const std::string help = run("");
    // An empty argument and help give the same text.
    EXPECT_EQ(help, run("help"));
    EXPECT_NE(help.find("\n//alias add NAME TEXT     a line whose first word is NAME sends TEXT instead"),
              std::string::npos);
    EXPECT_NE(help.find("//alias add kl kill $1;;loot $1"), std::string::npos);
    EXPECT_NE(help.find("\nA line that starts with \\ is sent as typed, past every alias: \\k rat sends k rat."),
              std::string::npos);
    // The help's example is built from the separator in use, so changing to && changes the
    // example.
    ASSERT_EQ(book.set_separator("&&"), "");
    EXPECT_NE(run("").find("//alias add kl kill $1&&loot $1"), std::string::npos);
    EXPECT_NE(run("").find("Commands on one line are split at && (//alias separator off: never)."),
              std::string::npos);
}

TEST_F(AliasBook, AThousandAliasesAndNoMore)
{
    // A record without a name is not written at each change.
    TConfig& c = TConfig::instance();
    // A new, nameless record is made current, so the thousand adds below are not each written to a
    // file.
    c.set_current(c.add(c.make_default_record("")));
    book.load();
    for (int i = 0; i < tarv_alias_config::max_aliases; ++i)
        ASSERT_EQ(book.add("a" + std::to_string(i), "say " + std::to_string(i)), "");
    // The cap is max_aliases, 1000, and the reply gives that number.
    EXPECT_EQ(book.add("one_more", "look"), "there are 1000 aliases already");
    // Changing one that is there is still fine.
    EXPECT_EQ(book.add("a7", "say seven"), "");
    // Replacing an alias at the cap works, and the lookup ignores case: "A7 twice" finds a7, and
    // the extra word follows its text.
    EXPECT_EQ(book.expand("A7 twice").commands.at(0).text, "say seven twice");
}

}  // namespace
