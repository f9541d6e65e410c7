/*
 * Checks the rule book end to end through the //rule command, the rules dialog and the character
 * file it saves. Each test reaches the book through the fixture's run helper, which hands the text
 * after //rule to tarv_run_rule_command and returns the reply the player would see. After a
 * command, the test compares that reply, the book's rules, the engine's rules and the bytes saved
 * for the character. Several tests place rule lists in the process-wide TConfig directly and call
 * load, so the book starts from a given file state. They then check that rules the book cannot use
 * stay in the file, both in number and in order.
 */
#include "rules/rule_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "config/config_test_env.h"
#include "rules/rule_command.h"
#include "rules/rule_engine.h"
#include "rules/rules_dialog.h"

namespace {

// A character of its own for each test: the configuration is the process's.
class RuleBook : public config_test::Fixture {
protected:
    // Runs the shared fixture's setup first, then gives this test a character of its own and loads
    // that character's rules into the book, so every test starts from an empty rule list.
    void SetUp() override
    {
        config_test::Fixture::SetUp();
        // The counter lives for the whole process, so the names run Hero1, Hero2, and so on; no
        // test reads a file an earlier test wrote, although TConfig is the same instance
        // throughout.
        static int serial = 0;
        name = "Hero" + std::to_string(++serial);
        TConfig::instance().set_view(nullptr);
        TConfig::instance().switch_character_config(name);
        // The returned report is ignored here; a new character has nothing to report.
        book.load();
    }
    std::string file() const { return config_test::dir() + "/char_configs/" + name + ".cfg"; }
    // Passes only the text after //rule; the reply begins with a newline, as every expected answer
    // below shows.
    std::string run(const char* argument) { return tarv_run_rule_command(book, argument); }

    std::string name;
    // Given a null outputs object, so sounds, tab copies and messages have nowhere to go; these
    // tests only look at the rules the engine holds.
    tarv_rule_engine engine{nullptr};
    // Declared after engine, so engine is built first and already exists when the book is bound to
    // it.
    tarv_rule_book book{engine};
};

// The numbers shift as rules move. After the five adds the order is rat, Town crier, tells, HP,
// speak. "up 3" gives rat, tells, crier. "down 1" then gives tells, rat, crier. That is why
// "remove 5" takes speak and "on 3" names Town crier.
TEST_F(RuleBook, CommandsEditTheRulesAndSaveTheCharacterAtOnce)
{
    EXPECT_EQ(run("list"), "\nThere are no rules yet; //rule alone shows how to make one.\n");
    EXPECT_EQ(run("add highlight bright-cyan rat"), "\nRule added:\n  1. rat  ->  highlight bright-cyan\n");
    // Runs of blanks around and inside the arguments are dropped, leaving the pattern "Town
    // crier".
    EXPECT_EQ(run("add hide   Town crier  "), "\nRule added:\n  2. Town crier  ->  hide\n");
    TConfig::instance().set_channel_window_enable(0);
    // The command word is accepted in capitals. Because the channel window was switched off just
    // before, the reply adds where the tab will appear.
    EXPECT_EQ(run("ADD tab Tells re:^(\\w+) tells you"),
              "\nRule added:\n  3. re:^(\\w+) tells you  ->  tab Tells"
              "\n(Its tab is in the channel window: Preferences / Tabbed Channel Window shows it.)\n");
    // The blank after "re:" is not part of the expression: the rule lists as re:HP: \d+.
    EXPECT_EQ(run("add highlight line white-on-red re: HP: \\d+"),
              "\nRule added:\n  4. re:HP: \\d+  ->  highlight line white-on-red\n");
    EXPECT_EQ(run("add sound click speak"), "\nRule added:\n  5. speak  ->  sound click\n");
    EXPECT_EQ(run("off 2"), "\nRule 2 is off:\n  2. Town crier  ->  hide  (off)\n");
    EXPECT_EQ(run("up 3"), "\nRule 3 is now rule 2:\n  2. re:^(\\w+) tells you  ->  tab Tells\n");
    EXPECT_EQ(run("down 1"), "\nRule 1 is now rule 2:\n  2. rat  ->  highlight bright-cyan\n");
    EXPECT_EQ(run("remove 5"), "\nRule 5 removed: speak  ->  sound click\n");
    EXPECT_EQ(run("on 3"), "\nRule 3 is on:\n  3. Town crier  ->  hide\n");
    EXPECT_EQ(run("list"),
              "\nRules (4):"
              "\n  1. re:^(\\w+) tells you  ->  tab Tells"
              "\n  2. rat  ->  highlight bright-cyan"
              "\n  3. Town crier  ->  hide"
              "\n  4. re:HP: \\d+  ->  highlight line white-on-red\n");
    // Saved with the character, in the order shown.
    const std::string saved = config_test::read_file(file());
    // The file keeps an expression without its "re:" prefix; the regex flag is stored in a field
    // of its own.
    const auto first = saved.find("<pattern>^(\\w+) tells you</pattern>");
    const auto second = saved.find("<pattern>rat</pattern>");
    EXPECT_NE(first, std::string::npos) << saved;
    EXPECT_LT(first, second) << saved;
    EXPECT_NE(saved.find("<action>highlight line white-on-red</action>"), std::string::npos) << saved;
    // And the engine has them.
    EXPECT_EQ(engine.rules(), book.rules());
}

// Every refused command must leave both the book and the file exactly as they were. The file is
// read once after the single valid add, and then compared byte for byte after all the cases.
TEST_F(RuleBook, WhatIsRefusedChangesNothing)
{
    run("add hide rat");
    const std::string saved = config_test::read_file(file());
    // Pairs each argument with its whole expected reply, so a change in wording fails the test.
    const struct {
        const char* argument;
        const char* answer;
    } cases[] = {
        {"add highlight red re:(a+", "\nNo rule added: the regular expression is refused: missing ): (a+.\n"},
        {"add hide", "\na rule needs a pattern after its action, as in //rule add hide Town crier. //rule alone "
                     "shows how rules are made.\n"},
        {"add hide re:", "\na rule needs a pattern after its action, as in //rule add hide Town crier. //rule alone "
                         "shows how rules are made.\n"},
        {"add highlight pink rat", "\n'pink' is no colour: red, green, yellow, blue, magenta, cyan or white, as in "
                                   "bright-cyan or white-on-blue. //rule alone shows how rules are made.\n"},
        {"add glow rat", "\n'glow' is no action: highlight, hide, sound, tab, speak or silence. //rule alone shows "
                         "how rules are made.\n"},
        {"add sound ../x rat", "\n'../x' cannot name a sound of the sound pack. //rule alone shows how rules are "
                               "made.\n"},
        {"remove 2", "\nNothing changed: there is no rule 2 (the rules are numbered 1 to 1).\n"},
        {"remove 0", "\nNothing changed: there is no rule 0 (the rules are numbered 1 to 1).\n"},
        {"remove", "\nwhich rule? Give its number from //rule list. //rule alone shows how rules are made.\n"},
        {"off x", "\n'x' is not a rule number. //rule alone shows how rules are made.\n"},
        {"on 1 2", "\n'1 2' is not a rule number. //rule alone shows how rules are made.\n"},
        {"up 1", "\nNothing changed: rule 1 is the first already.\n"},
        {"down 1", "\nNothing changed: rule 1 is the last already.\n"},
        {"down 99999999", "\n'99999999' is not a rule number. //rule alone shows how rules are made.\n"},
        {"frobnicate", "\n'frobnicate' is not a //rule command. //rule alone shows how rules are made.\n"},
        {"hidden yes", "\n'yes' is neither on nor off. //rule alone shows how rules are made.\n"},
        {"hidden on", "\nThere are no hidden lines to show here.\n"},
    };
    // The argument is streamed into the failure message so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(run(c.argument), c.answer) << c.argument;
    EXPECT_EQ(book.count(), 1);
    EXPECT_EQ(config_test::read_file(file()), saved);
}

// The text after the action is taken literally. Only the single blank after "re:" is dropped; a
// trailing blank stays part of the expression. A leading backslash makes "re:" part of a plain
// pattern.
TEST_F(RuleBook, WhatIsTypedIsKeptAsTyped)
{
    // The blank at the end is the expression's: "you " and not "your".
    EXPECT_EQ(run("add hide re:you "), "\nRule added:\n  1. re:you   ->  hide\n");
    EXPECT_EQ(run("add highlight red \\re:member"), "\nRule added:\n  2. \\re:member  ->  highlight red\n");
    ASSERT_EQ(book.count(), 2);
    EXPECT_EQ(book.rules()[0].pattern, "you ");
    EXPECT_FALSE(book.rules()[1].regex);
    EXPECT_EQ(book.rules()[1].pattern, "re:member");
    // The trailing blank survives into the saved file as well.
    EXPECT_NE(config_test::read_file(file()).find("<pattern>you </pattern>"), std::string::npos);
    // As the next start reads them.
    book.load();
    EXPECT_EQ(book.rules()[0].pattern, "you ");
    EXPECT_EQ(book.rules()[1].pattern, "re:member");
    EXPECT_EQ(run("list"), "\nRules (2):\n  1. re:you   ->  hide\n  2. \\re:member  ->  highlight red\n");
}

// Fifty expressions are put into the record directly and loaded in one go. A fifty-first costly
// one is then refused, while a plain word still goes in. Switching rule 1 off leaves room for one
// more expression, after which switching rule 1 back on is refused.
TEST_F(RuleBook, RegularExpressionsTooCostlyTogetherAreRefused)
{
    // 400 steps each: fifty of them are all RE2 may be given. Read from
    // the file at once (each edit prepares the whole set again, which for
    // these takes seconds).
    const std::string costly = "add hide re:(?:a|b){394}";
    // Ten digits, twenty-six capitals and fourteen small letters make exactly fifty tags. Each
    // pattern gets a different last character, so the fifty expressions are all distinct.
    const std::string tags = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    std::vector<tarv_stored_rule> fifty(tags.size());
    for (std::size_t i = 0; i < fifty.size(); ++i) {
        fifty[i].pattern = std::string("(?:a|b){394}x") + tags[i];
        fifty[i].regex = 1;
        fifty[i].actions = {"hide"};
    }
    TConfig::instance().set_rule_list(fifty);
    // An empty report means all fifty were taken as usable.
    ASSERT_EQ(book.load(), "");
    ASSERT_EQ(book.count(), 50);
    // Appending "yz" makes a pattern none of the fifty has, so the refusal comes from cost and not
    // from a duplicate.
    const std::string refused = run((costly + "yz").c_str());
    EXPECT_NE(refused.find("No rule added: your regular expressions together would be too costly to match in time"),
              std::string::npos)
        << refused;
    EXPECT_EQ(book.count(), 50);
    // Plain words cost little and are still taken; switched off, an
    // expression makes room, and switching it on again is refused.
    EXPECT_NE(run("add hide rat").find("Rule added"), std::string::npos);
    run("off 1");
    EXPECT_NE(run((costly + "y").c_str()).find("Rule added"), std::string::npos);
    EXPECT_NE(run("on 1").find("Nothing changed: your regular expressions together would be too costly"),
              std::string::npos);
}

// An empty argument, "help" and blanks alone all give the same help text, and that text must name
// each command form and where the dialog is.
TEST_F(RuleBook, AloneOrWithHelpItExplainsItself)
{
    const std::string help = run("");
    EXPECT_EQ(run("help"), help);
    EXPECT_EQ(run("  "), help);
    for (const char* part : {"//rule add highlight COLOUR PATTERN", "//rule add hide PATTERN",
                             "//rule add sound NAME PATTERN", "//rule add tab NAME PATTERN", "//rule add speak",
                             "//rule add silence", "//rule list", "//rule remove N", "//rule off N", "//rule up N",
                             "//rule hidden on", "//rule hidden off", "re:", "Preferences / Rules..."})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

// The rules of a character file in the order the file keeps them.
std::vector<std::string> saved_patterns(const std::string& path)
{
    // Collects the raw text between each "<pattern>" and the next "</pattern>", in file order.
    // Character entities are not decoded. If a closing tag is missing, find returns npos and
    // substr takes the rest of the text.
    std::vector<std::string> out;
    const std::string text = config_test::read_file(path);
    for (std::size_t at = text.find("<pattern>"); at != std::string::npos; at = text.find("<pattern>", at + 1)) {
        // Nine is the length of "<pattern>", so from points just past the opening tag.
        const std::size_t from = at + 9;
        out.push_back(text.substr(from, text.find("</pattern>", from) - from));
    }
    return out;
}

// Rule 2 has a broken expression and rule 3 an unknown action, so the book holds only rat and
// tells. The two damaged rules stay in the file, and the load report names each of them.
TEST_F(RuleBook, ADamagedRuleIsKeptInItsPlaceAndTheRestWork)
{
    config_test::write_file(config_test::dir() + "/char_configs/Dora.cfg",
                            "<single_config><name>Dora</name><rule_list>"
                            "<rule><pattern>rat</pattern><regex>0</regex><enabled>1</enabled>"
                            "<action>highlight red</action></rule>"
                            "<rule><pattern>(a+</pattern><regex>1</regex><action>hide</action></rule>"
                            "<rule><pattern>crier</pattern><action>explode</action></rule>"
                            "<rule><pattern>tells</pattern><enabled>0</enabled><action>tab Tells</action></rule>"
                            "</rule_list></single_config>");
    TConfig::instance().switch_character_config("Dora");
    const std::string told = book.load();
    ASSERT_EQ(book.count(), 2);
    EXPECT_EQ(book.rules()[0].pattern, "rat");
    EXPECT_EQ(book.rules()[1].pattern, "tells");
    EXPECT_FALSE(book.rules()[1].enabled);
    EXPECT_EQ(told,
              "\nYour character file holds 4 rules; 2 are in use. The 2 others are kept in the file as they are, "
              "unused:\n  rule 2 (the regular expression is refused: missing ): (a+)\n  rule 3 ('explode' is no "
              "action: highlight, hide, sound, tab, speak or silence)\n");
    EXPECT_NE(config_test::log_text().find("rule 3 of 'Dora' cannot be used and is kept as it is: 'explode'"),
              std::string::npos);
    // Edits keep them where they were; the listing says they are there.
    run("remove 1");
    run("add hide bakery");
    run("up 2");
    EXPECT_EQ(saved_patterns(config_test::dir() + "/char_configs/Dora.cfg"),
              (std::vector<std::string>{"(a+", "crier", "bakery", "tells"}));
    EXPECT_NE(config_test::read_file(config_test::dir() + "/char_configs/Dora.cfg").find("<action>explode</action>"),
              std::string::npos);
    EXPECT_EQ(run("list"), "\nRules (2):\n  1. bakery  ->  hide\n  2. tells  ->  tab Tells  (off)\n(2 more in the "
                           "character file, kept unused.)\n");
    // Told once: loading the character again says nothing new.
    TConfig::instance().switch_character_config(name);
    EXPECT_EQ(book.load(), "");
    EXPECT_EQ(book.count(), 0);
    TConfig::instance().switch_character_config("Dora");
    EXPECT_EQ(book.load(), "");
    EXPECT_EQ(book.count(), 2);
}

// Of 2,000 plain rules only the first 500 are used; the other 1,500 must still be saved.
TEST_F(RuleBook, RulesPastWhatTheClientHoldsAreKeptForTheFile)
{
    std::vector<tarv_stored_rule> many(2000);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i].pattern = "w" + std::to_string(i);
        many[i].actions = {"hide"};
    }
    TConfig::instance().set_rule_list(many);
    EXPECT_EQ(book.load(), "\nYour character file holds 2000 rules; 500 are in use. The 1500 others are kept in the "
                           "file as they are, unused:\n  1500 rules past the 500 that Tessel holds\n");
    ASSERT_EQ(book.count(), tarv_rule_book::max_rules);
    EXPECT_EQ(book.rules().back().pattern, "w499");
    EXPECT_EQ(run("add hide one more"), "\nNo rule added: there are 500 rules already.\n");
    // An edit writes all 2,000 back, the new one among those in use.
    run("remove 500");
    run("add hide one more");
    const std::vector<std::string> saved = saved_patterns(file());
    ASSERT_EQ(saved.size(), 2000u);
    EXPECT_EQ(saved[498], "w498");
    EXPECT_EQ(saved[499], "one more");
    EXPECT_EQ(saved[500], "w500");
    EXPECT_EQ(saved[1999], "w1999");
}

// Rule 3, written as the character entity &#233;, loads but cannot be used, so the rules in use
// are w0, w1 and w3 to w500. After rule 1 is removed and rat is added, a fresh TConfig reads back
// 2,000 rules. It also finds the aliases and both unknown elements, each kept at its position in
// the file.
TEST_F(RuleBook, AFullCharacterFileComesBackWholeAfterAnEdit)
{
    // 2,000 rules, one with a Latin-1 letter (kept unused: the game's text
    // never shows it), what a later client wrote among them, and aliases.
    std::string text = "<single_config><name>Zed</name><rule_list>";
    for (int i = 0; i < 2000; ++i)
        text += "<rule><pattern>" + (i == 2 ? std::string("caf&#233;") : "w" + std::to_string(i)) +
                "</pattern><regex>0</regex><enabled>1</enabled><action>hide</action></rule>";
    text += "</rule_list><future_thing><depth>3</depth></future_thing>"
            "<alias_list><command_separator>;</command_separator>"
            "<alias><name>gg</name><text>get gold</text></alias></alias_list>"
            "<later_end>kept</later_end></single_config>";
    const std::string path = config_test::dir() + "/char_configs/Zed.cfg";
    config_test::write_file(path, text);
    TConfig::instance().switch_character_config("Zed");
    const std::string told = book.load();
    EXPECT_NE(told.find("2000 rules; 500 are in use"), std::string::npos) << told;
    EXPECT_NE(told.find("rule 3 (the pattern holds characters"), std::string::npos) << told;
    ASSERT_EQ(run("remove 1").find("\nRule 1 removed"), 0u);
    ASSERT_EQ(run("add hide rat").find("\nRule added"), 0u);

    // A separate TConfig parses the saved file from scratch, so these checks see what is on disk
    // and not what is in memory.
    TConfig fresh;
    const tarv_char_config* record = fresh.get_or_load("Zed");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->rule_list.size(), 2000u);
    EXPECT_EQ(record->rule_list[0].pattern, "w1");
    // The entity comes back decoded as the single byte 0xE9.
    EXPECT_EQ(record->rule_list[1].pattern, "caf\xe9");
    EXPECT_EQ(record->rule_list[499].pattern, "w500");
    EXPECT_EQ(record->rule_list[500].pattern, "rat");
    EXPECT_EQ(record->rule_list[1999].pattern, "w1999");
    ASSERT_EQ(record->alias_list.aliases.size(), 1u);
    EXPECT_EQ(record->alias_list.aliases[0].text, "get gold");
    ASSERT_EQ(record->unknown_elements.size(), 2u);
    // An unknown element records the element it followed, which is how future_thing is written
    // back after rule_list.
    EXPECT_EQ(record->unknown_elements[0].after, "rule_list");
    EXPECT_EQ(record->unknown_elements[0].element.tag, "future_thing");
    EXPECT_EQ(record->unknown_elements[1].element.value, "kept");
    // In their places: the kept element after the rules, the aliases after it.
    const std::string saved = config_test::read_file(path);
    EXPECT_LT(saved.find("</rule_list>"), saved.find("<future_thing>"));
    EXPECT_LT(saved.find("</future_thing>"), saved.find("<alias_list>"));
    EXPECT_LT(saved.find("</alias_list>"), saved.find("<later_end>"));
}

// A pattern holding the Latin-1 byte 0xE9 is placed in memory without going through a file. It is
// not used, leaving one rule in the book. After an edit, the file must read back with three rules,
// that byte unchanged, and no log complaint about an unreadable pattern.
TEST_F(RuleBook, ARuleWithLatin1LettersHeldInMemoryIsWrittenSoThatItReadsBack)
{
    std::vector<tarv_stored_rule> rules(2);
    rules[0].pattern = "S\xe9verine";
    rules[0].actions = {"hide"};
    rules[1].pattern = "rat";
    rules[1].actions = {"hide"};
    TConfig::instance().set_rule_list(rules);
    book.load();
    ASSERT_EQ(book.count(), 1);
    run("add hide bat");
    TConfig fresh;
    const tarv_char_config* record = fresh.get_or_load(name);
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->rule_list.size(), 3u);
    EXPECT_EQ(record->rule_list[0].pattern, "S\xe9verine");
    EXPECT_EQ(config_test::log_text().find("unreadable pattern"), std::string::npos);
}

// With the default record the name is empty, so an add has no file to go to. Once a named
// character is loaded, the rule is still in the book, and the next edit saves it into that
// character's file.
TEST_F(RuleBook, RulesMadeBeforeLoginBelongToTheFirstCharacter)
{
    TConfig::instance().setup_default_config(nullptr);
    ASSERT_STREQ(TConfig::instance().name(), "");
    book.load();
    run("add hide Town crier");
    // Nothing to save yet: the record has no name.
    TConfig::instance().switch_character_config(name + "x");
    book.load();
    EXPECT_EQ(book.count(), 1);
    run("add hide rat");
    EXPECT_NE(config_test::read_file(config_test::dir() + "/char_configs/" + name + "x.cfg").find("Town crier"),
              std::string::npos);
}

TEST_F(RuleBook, AFullBookTakesNoMore)
{
    // Exactly max_rules entries, so the book is full without any rules left over.
    std::vector<tarv_stored_rule> full(tarv_rule_book::max_rules);
    for (int i = 0; i < tarv_rule_book::max_rules; ++i) {
        full[static_cast<std::size_t>(i)].pattern = "w" + std::to_string(i);
        full[static_cast<std::size_t>(i)].actions = {"hide"};
    }
    TConfig::instance().set_rule_list(full);
    book.load();
    ASSERT_EQ(book.count(), tarv_rule_book::max_rules);
    EXPECT_EQ(run("add hide one more"), "\nNo rule added: there are 500 rules already.\n");
}

// The dialog works on the same book as the command: rows use the command's listing format, and
// every dialog edit is visible to //rule list.
TEST_F(RuleBook, TheDialogEditsTheSameRules)
{
    run("add hide rat");
    run("add speak crier");
    tarv_rules_dialog dialog(book);
    EXPECT_EQ(dialog.rows(), (std::vector<std::string>{"1. rat  ->  hide", "2. crier  ->  speak"}));
    EXPECT_EQ(dialog.selected(), 0);
    EXPECT_FALSE(dialog.can_move_up());
    EXPECT_TRUE(dialog.can_move_down());

    tarv_rule_form form = dialog.new_form();
    form.pattern = "(a+";
    form.regex = true;
    form.hide = true;
    // The form is checked before anything is added: an invalid expression is refused, and so is a
    // rule with no action.
    EXPECT_EQ(dialog.add(form), "the regular expression is refused: missing ): (a+");
    form.pattern = "tells you";
    form.regex = false;
    EXPECT_EQ(dialog.add(form), "");
    form.hide = false;
    EXPECT_EQ(dialog.add(form), "the rule does nothing: give it an action");
    // Selection moves to the row just added, the third one.
    EXPECT_EQ(dialog.selected(), 2);

    // Edit: every field comes back as it was saved.
    dialog.select(2);
    // Every field of the form is changed in one edit. The row shows them in a fixed order, and
    // reading the form back must give the same rule.
    form = dialog.selected_form();
    form.highlight = true;
    form.colour = 3;  // blue
    form.brightness = tarv_rule_form::dim;
    form.background = 7;  // white
    form.whole_line = true;
    form.sound = true;
    form.sound_name = "combat/hit";
    form.tab = true;
    form.tab_name = "Tells";
    form.speech = tarv_rule_form::never_speak;
    form.enabled = false;
    EXPECT_EQ(dialog.save_edit(form), "");
    EXPECT_EQ(dialog.rows()[2],
              "3. tells you  ->  highlight line dim-blue-on-white, hide, sound combat/hit, tab Tells, silence  (off)");
    tarv_rule_form again = dialog.selected_form();
    EXPECT_EQ(again.to_rule(), form.to_rule());
    form.tab_name = "two words";
    // A tab name with a blank is refused; a rejected edit returns its reason and not an empty
    // string.
    EXPECT_EQ(dialog.save_edit(form), "a tab's name is one word of at most 39 characters");

    EXPECT_EQ(dialog.move_selected(-1), "");
    EXPECT_EQ(dialog.selected(), 1);
    // The second listed rule must begin right after the header and first row, so the dialog's move
    // is what the command lists too.
    EXPECT_EQ(run("list").find("\n  2. tells you"), std::string("\nRules (3):\n  1. rat  ->  hide").size());
    // Removing a middle row keeps the same index, which now selects the next rule. Removing the
    // last row selects the one before it, and removing the only row leaves -1.
    EXPECT_EQ(dialog.remove_selected(), "");
    EXPECT_EQ(dialog.selected(), 1);
    EXPECT_EQ(dialog.rows(), (std::vector<std::string>{"1. rat  ->  hide", "2. crier  ->  speak"}));
    EXPECT_EQ(dialog.remove_selected(), "");
    EXPECT_EQ(dialog.selected(), 0);
    EXPECT_EQ(dialog.remove_selected(), "");
    EXPECT_EQ(dialog.selected(), -1);
    EXPECT_FALSE(dialog.can_edit());
    EXPECT_EQ(dialog.remove_selected(), "no rule is selected");
    // With the list empty, the saved file has no rule_list element at all.
    EXPECT_EQ(config_test::read_file(file()).find("<rule_list>"), std::string::npos);
}

}  // namespace
