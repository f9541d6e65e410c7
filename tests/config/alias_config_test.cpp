// The aliases in the character's file: the last element, skipped whole by a
// client that does not know it, any byte of the player's words kept, and a
// damaged alias left out while the rest loads.
#include "config/char_config.h"

#include <gtest/gtest.h>

#include <string>

#include "config/xml.h"
#include "config_test_env.h"

namespace {

// The fixture's log_text holds what the reader reported, and the tests below search it for the
// messages about damaged entries.
class AliasConfigTest : public config_test::Fixture {};

// Reads text as a whole settings file: the first read_tag takes the root element, which sizes the
// tag buffer at 100 bytes. If no tag can be read, the record stays default. Either way normalize
// runs, so the checks see values as the client would use them.
tarv_char_config read_text(const std::string& text) {
    tarv_xml_memory_reader reader(text.data(), text.size());
    char tag[100];
    tarv_char_config record;
    if (reader.read_tag(tag, sizeof tag)) tarv_read_char_config(reader, record);
    record.normalize();
    return record;
}

// Gives the full file text of a record, the same text a save would produce.
std::string written(const tarv_char_config& record) {
    tarv_xml_string_writer w;
    tarv_write_char_config(w, record);
    return w.text();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the text just put in, so a replacement that contains `from` is
    // never replaced again. For example, "alias_list>" becomes "unheard_of>" once per place it
    // occurs.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A record with values that differ from the defaults (automap_size 30, one rule, separator "&&")
// and three aliases. Each alias tests a different kind of escaping: plain text, bytes outside
// ASCII with the file's own markup characters, and a name that already looks like a percent
// escape.
tarv_char_config with_aliases() {
    tarv_char_config r;
    r.name = "Ada";
    r.automap_size = 30;
    r.rule_list.push_back({"rat", 0, 1, {"hide"}});
    r.alias_list.aliases = {{"k", "kill $*"},
                            // Latin-1 words, a percent sign and the file's own brackets.
                            {"gr\xfc\xdf", "say Gr\xfc\xdf" "e, 100% <sure> & $1"},
                            {"%41", "say %41 is not A"}};
    r.alias_list.command_separator = "&&";
    return r;
}

// The expected tail shows the escaping rules. '&', '<' and '>' become entities. Bytes outside
// printable ASCII become %XX. A literal '%' becomes %25, so "%41" is stored as "%2541" and does
// not come back as "A".
TEST_F(AliasConfigTest, AliasesRoundTripAsTheLastElement) {
    const tarv_char_config r = with_aliases();
    const std::string text = written(r);
    EXPECT_TRUE(text.ends_with("  </rule_list>\n"
                               "  <alias_list>\n"
                               "    <command_separator>&amp;&amp;</command_separator>\n"
                               "    <alias>\n"
                               "      <name>k</name>\n"
                               "      <text>kill $*</text>\n"
                               "    </alias>\n"
                               "    <alias>\n"
                               "      <name>gr%FC%DF</name>\n"
                               "      <text>say Gr%FC%DFe, 100%25 &lt;sure&gt; &amp; $1</text>\n"
                               "    </alias>\n"
                               "    <alias>\n"
                               "      <name>%2541</name>\n"
                               "      <text>say %2541 is not A</text>\n"
                               "    </alias>\n"
                               "  </alias_list>\n"
                               "</single_config>\n"))
        << text;
    // Reading the text and writing it again must give the same aliases, the same rules and the
    // same text.
    const tarv_char_config back = read_text(text);
    EXPECT_EQ(back.alias_list, r.alias_list);
    EXPECT_EQ(back.rule_list, r.rule_list);
    EXPECT_EQ(written(back), text);

    // Switched off, the separator is kept as an empty value.
    tarv_char_config off = r;
    // An empty separator is written as an empty element. Reading it gives "" and not the ";;" used
    // when the element is absent, so switching it off survives a save.
    off.alias_list.command_separator.clear();
    EXPECT_NE(written(off).find("<command_separator></command_separator>"), std::string::npos);
    EXPECT_EQ(read_text(written(off)).alias_list.command_separator, "");
}

// reset_preferences puts automap_size back to 11 but leaves the alias list as it was.
TEST_F(AliasConfigTest, DefaultPreferencesKeepTheAliases) {
    tarv_char_config r = with_aliases();
    r.reset_preferences();
    EXPECT_EQ(r.alias_list, with_aliases().alias_list);
    EXPECT_EQ(r.automap_size, 11);
}

// With no aliases and the default separator, no alias_list element is written at all.
TEST_F(AliasConfigTest, NothingIsWrittenWithoutAliasesAndTheDefaultSeparator) {
    tarv_char_config r;
    r.name = "Bob";
    EXPECT_EQ(written(r).find("alias_list"), std::string::npos);
    // A file without the element gives no aliases and ";;".
    const tarv_char_config back = read_text(written(r));
    EXPECT_TRUE(back.alias_list.aliases.empty());
    EXPECT_EQ(back.alias_list.command_separator, ";;");
    // The separator alone is worth keeping.
    r.alias_list.command_separator = "|";
    EXPECT_NE(written(r).find("<command_separator>|</command_separator>"), std::string::npos);
}

// The element is renamed in both its opening and closing tags. An input_height is added after it,
// to show that reading goes on past the skipped element.
TEST_F(AliasConfigTest, AFileWithAliasesLoadsWhereAliasesAreUnknown) {
    // What a client without aliases does with the element: its reader skips
    // any child it does not know. Renaming the element stands in for that.
    std::string unknown = replace_all(written(with_aliases()), "alias_list>", "unheard_of>");
    // The element goes at the very end, after everything the renamed list would have held.
    unknown = replace_all(unknown, "</single_config>", "<input_height>50</input_height></single_config>");
    // The renamed list gives no aliases, but the settings before it (automap_size 30, the rule)
    // and the input_height after it are all read.
    const tarv_char_config back = read_text(unknown);
    EXPECT_TRUE(back.alias_list.aliases.empty());
    EXPECT_EQ(back.automap_size, 30);
    EXPECT_EQ(back.input_height, 50);
    EXPECT_EQ(back.rule_list.size(), 1u);
}

// Aliases are numbered in the log by their place among all alias elements, damaged ones included:
// bad, empty and long are 2, 3 and 4. An unknown child inside an alias and an unknown element
// between aliases are both skipped. The text may come before the name. A separator holding a
// control byte falls back to ";;" and this is logged.
TEST_F(AliasConfigTest, ADamagedAliasLeavesTheOthersAndWhatFollows) {
    const tarv_char_config r = read_text(
        "<single_config><alias_list>"
        "<command_separator>a\x02</command_separator>"
        "<alias><name>k</name><text>kill $*</text></alias>"
        // A control byte in the text.
        "<alias><name>bad</name><text>say \x01</text></alias>"
        // No text at all.
        "<alias><name>empty</name></alias>"
        // Longer than any text the client writes.
        "<alias><name>long</name><text>" + std::string(5000, 'x') + "</text></alias>"
        // A child from some later client.
        "<alias><name>l</name><future><x>1</x></future><text>look</text></alias>"
        "<something_else>1</something_else>"
        "<alias><text>score</text><name>sc</name></alias>"
        "</alias_list><input_height>60</input_height></single_config>");
    // Only k, l and sc are left, in file order.
    ASSERT_EQ(r.alias_list.aliases.size(), 3u);
    EXPECT_EQ(r.alias_list.aliases[0], (tarv_stored_alias{"k", "kill $*"}));
    EXPECT_EQ(r.alias_list.aliases[1], (tarv_stored_alias{"l", "look"}));
    EXPECT_EQ(r.alias_list.aliases[2], (tarv_stored_alias{"sc", "score"}));
    EXPECT_EQ(r.alias_list.command_separator, ";;");
    EXPECT_EQ(r.input_height, 60);
    const std::string log = config_test::log_text();
    EXPECT_NE(log.find("the command separator cannot be read; ';;' is used."), std::string::npos) << log;
    EXPECT_NE(log.find("alias 2 ('bad') is damaged and left out."), std::string::npos) << log;
    EXPECT_NE(log.find("alias 3 ('empty') is damaged and left out."), std::string::npos) << log;
    EXPECT_NE(log.find("alias 4 ('long') is damaged and left out."), std::string::npos) << log;
}

// max_aliases plus 3 aliases: the extras are dropped. The log check assumes max_aliases is 1000.
// The input_height after the list is still read.
TEST_F(AliasConfigTest, AliasesPastTheLimitAreLeftOut) {
    std::string text = "<single_config><alias_list>";
    for (int i = 0; i < tarv_alias_config::max_aliases + 3; ++i)
        text += "<alias><name>a" + std::to_string(i) + "</name><text>look</text></alias>";
    text += "</alias_list><input_height>70</input_height></single_config>";
    const tarv_char_config r = read_text(text);
    EXPECT_EQ(r.alias_list.aliases.size(), static_cast<std::size_t>(tarv_alias_config::max_aliases));
    EXPECT_EQ(r.input_height, 70);
    EXPECT_NE(config_test::log_text().find("more than 1000 aliases"), std::string::npos);
}

// Each text stops inside the alias list, with no closing tags. Reading must return, and a
// half-read alias (even "k" with its text begun) is not kept.
TEST_F(AliasConfigTest, ATruncatedAliasListEndsTheReadingWithoutAHang) {
    for (const char* cut : {"<single_config><alias_list><alias><name>k", "<single_config><alias_list><alias>",
                            "<single_config><alias_list><command_separator>;",
                            "<single_config><alias_list><alias><name>k</name><text>kill"}) {
        const tarv_char_config r = read_text(cut);
        EXPECT_TRUE(r.alias_list.aliases.empty()) << cut;
    }
}

}  // namespace
