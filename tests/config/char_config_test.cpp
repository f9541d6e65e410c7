/*
 * Tests for the character's settings file: the exact text a record writes, how each field comes
 * back, and how values read from a damaged, old or later file are brought into range. Every test
 * builds text or a record, reads it with read_record (root tag, then tarv_read_char_config, then
 * normalize) and compares fields or the text written again with tarv_write_char_config. Elements
 * this client does not know are kept with the known element they followed and written back in the
 * same place. Rules, popups, speech words and kept elements each have bounds. The fixture's
 * log_text shows what the reader reported.
 */
#include "config/char_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/xml.h"
#include "config_test_env.h"

namespace {

// Gives each test the reader's log through config_test::log_text.
class CharConfigTest : public config_test::Fixture {};

// The file of a default record named Bob with one popup entry, written out
// by hand from the table of keys, defaults and file order.
const char* const bob_file =
    "<single_config>\n"
    "  <name>Bob</name>\n"
    "  <font></font>\n"
    "  <font_size>8</font_size>\n"
    "  <button_font></button_font>\n"
    "  <button_font_size>6</button_font_size>\n"
    "  <keypad_walking>1</keypad_walking>\n"
    "  <url_hotlinking>1</url_hotlinking>\n"
    "  <compact_mode>0</compact_mode>\n"
    "  <local_echo>1</local_echo>\n"
    "  <cmd_separator>1</cmd_separator>\n"
    "  <cmd_pushthrough>0</cmd_pushthrough>\n"
    "  <hint_button_enable>1</hint_button_enable>\n"
    "  <direction_button_enable>0</direction_button_enable>\n"
    "  <fkey_button_display>0</fkey_button_display>\n"
    "  <button_tooltips>0</button_tooltips>\n"
    "  <status_bar>1</status_bar>\n"
    "  <sky_bar>1</sky_bar>\n"
    "  <exp_display>1</exp_display>\n"
    "  <hpbar_enable>1</hpbar_enable>\n"
    "  <hp_display>0</hp_display>\n"
    "  <enemy_hpbar_enable>1</enemy_hpbar_enable>\n"
    "  <enemy_hp_display>1</enemy_hp_display>\n"
    "  <group_status_display>1</group_status_display>\n"
    "  <group_status_inverted_bars>1</group_status_inverted_bars>\n"
    "  <popup_display>1</popup_display>\n"
    "  <locking_scrollback_enable>0</locking_scrollback_enable>\n"
    "  <mw_scrollbar_enable>1</mw_scrollbar_enable>\n"
    "  <current_layout>2</current_layout>\n"
    "  <current_theme>1</current_theme>\n"
    "  <current_background_theme>2</current_background_theme>\n"
    "  <font_colors_setting>0</font_colors_setting>\n"
    "  <theme_bg_setting>3</theme_bg_setting>\n"
    "  <automap_docked>1</automap_docked>\n"
    "  <automap_display>1</automap_display>\n"
    "  <automap_size>11</automap_size>\n"
    "  <input_height>48</input_height>\n"
    "  <channel_window_enable>0</channel_window_enable>\n"
    "  <channel_window_height>25</channel_window_height>\n"
    "  <channel_window_dupe>1</channel_window_dupe>\n"
    "  <colorflash_enable>1</colorflash_enable>\n"
    "  <split_scrollback>1</split_scrollback>\n"
    "  <popup_window_list>\n"
    "    <single_popup_window>\n"
    "      <name>map &amp; more</name>\n"
    "      <x>10</x>\n"
    "      <y>-5</y>\n"
    "      <width>300</width>\n"
    "      <height>200</height>\n"
    "    </single_popup_window>\n"
    "  </popup_window_list>\n"
    "  <speech>\n"
    "    <rate>0</rate>\n"
    "    <pitch>0</pitch>\n"
    "    <volume>0</volume>\n"
    "    <hp_alert>0</hp_alert>\n"
    "    <mana_alert>0</mana_alert>\n"
    "    <move_alert>0</move_alert>\n"
    "    <speak_popups>0</speak_popups>\n"
    "    <cancel_on_send>1</cancel_on_send>\n"
    "    <speak_prompt>1</speak_prompt>\n"
    "    <skip_after>30</skip_after>\n"
    "    <urgent_words>\n"
    "    </urgent_words>\n"
    "    <ignored_words>\n"
    "    </ignored_words>\n"
    "  </speech>\n"
    "</single_config>\n";

// The record bob_file describes. requested_width is set to 80 to prove it is never written:
// bob_file has no element for it.
tarv_char_config bob() {
    tarv_char_config record;
    record.name = "Bob";
    tarv_popup_geometry map;
    map.name = "map & more";
    map.x = 10;
    map.y = -5;
    map.requested_width = 80;  // memory only
    map.width = 300;
    map.height = 200;
    record.popup_window_list.push_back(map);
    return record;
}

// Reads the root tag and then the record, and normalizes it even when no tag was found, so each
// check sees values that are already in range.
tarv_char_config read_record(const std::string& text) {
    tarv_xml_memory_reader reader(text.data(), text.size());
    char tag[100];
    tarv_char_config record;
    if (reader.read_tag(tag, sizeof tag)) tarv_read_char_config(reader, record);
    record.normalize();
    return record;
}

// Compared byte for byte. This fixes the defaults, the order of keys, the two-space indent and the
// escaping of '&' in the popup name.
TEST_F(CharConfigTest, DefaultRecordWritesTheDocumentedFile) {
    tarv_xml_string_writer w;
    tarv_write_char_config(w, bob());
    EXPECT_EQ(w.text(), bob_file);
}

// Every field is moved off its default, so a field that was written but not read, or read into the
// wrong member, would show up when the read-back record is written again.
TEST_F(CharConfigTest, EveryFieldRoundTrips) {
    tarv_char_config r = bob();
    r.font = "Monospace Bold 11";
    r.font_size = 11;
    r.button_font = "Sans <odd> & co";
    r.button_font_size = 9;
    // Each switch flipped from its default, each number off its default.
    r.keypad_walking = 0, r.url_hotlinking = 0, r.compact_mode = 1, r.cmd_pushthrough = 1, r.local_echo = 0;
    r.cmd_separator = 0, r.button_tooltips = 1, r.direction_button_enable = 1, r.hint_button_enable = 0;
    r.fkey_button_display = 1, r.status_bar = 0, r.sky_bar = 0, r.exp_display = 0, r.hp_display = 1;
    r.hpbar_enable = 0, r.enemy_hp_display = 0, r.enemy_hpbar_enable = 0, r.popup_display = 0;
    r.mw_scrollbar_enable = 0, r.locking_scrollback_enable = 1, r.group_status_display = 2;
    r.group_status_inverted_bars = 0, r.current_layout = 1, r.current_theme = 80, r.current_background_theme = 90;
    r.font_colors_setting = 3, r.theme_bg_setting = 5, r.automap_docked = 0, r.automap_display = 0;
    r.automap_size = 400, r.input_height = 800, r.channel_window_enable = 1, r.channel_window_height = 80;
    r.channel_window_dupe = 0, r.colorflash_enable = 0;
    r.speech.urgent_words = {"tells you", "Bea & <Cat>"};
    r.speech.ignored_words = {"auction"};
    r.speech.rate = -40, r.speech.pitch = 20, r.speech.volume = 100, r.speech.voice = "M\xc4\x81ori 50% voice";
    r.speech.language = "en-GB", r.speech.hp_alert = 30, r.speech.mana_alert = 5, r.speech.move_alert = 100;
    r.speech.speak_popups = 1, r.speech.cancel_on_send = 0, r.speech.speak_prompt = 2, r.speech.skip_after = 90;
    tarv_popup_geometry second;
    second.name = "who";
    // A second popup whose geometry is left as constructed. Its x comes back as 48.
    r.popup_window_list.push_back(second);

    tarv_xml_string_writer w;
    tarv_write_char_config(w, r);
    tarv_char_config back = read_record(w.text());

    // Only font and button_font are taken from this copy. Setting requested_width to 0 records
    // that it is not stored.
    tarv_char_config expected = r;
    expected.popup_window_list[0].requested_width = 0;  // never stored
    tarv_xml_string_writer again;
    tarv_write_char_config(again, back);
    // Writing the read-back record gives the same text, which covers every field written. The
    // checks below pin the values most likely to be escaped or clamped.
    EXPECT_EQ(again.text(), w.text());
    EXPECT_EQ(back.font, expected.font);
    EXPECT_EQ(back.button_font, expected.button_font);
    ASSERT_EQ(back.popup_window_list.size(), 2u);
    EXPECT_EQ(back.popup_window_list[0].name, "map & more");
    EXPECT_EQ(back.popup_window_list[0].requested_width, 0);
    EXPECT_EQ(back.popup_window_list[1].name, "who");
    EXPECT_EQ(back.popup_window_list[1].x, 48);
    EXPECT_EQ(back.channel_window_height, 80);
    EXPECT_EQ(back.current_theme, 80);
    EXPECT_EQ(back.speech.urgent_words, r.speech.urgent_words);
    EXPECT_EQ(back.speech.language, "en-GB");
    EXPECT_EQ(back.speech.cancel_on_send, 0);
    // A voice's name as the speech service gives it (UTF-8) comes back whole.
    EXPECT_EQ(back.speech.voice, "M\xc4\x81ori 50% voice");
    EXPECT_EQ(back.speech.speak_prompt, 2);
    EXPECT_EQ(back.speech.skip_after, 90);
}

// Out-of-range speech values are clamped to the nearest bound (rate 500 becomes 100, pitch -500
// becomes -100, hp_alert -3 becomes 0). speak_popups 3 becomes 1, speak_prompt 7 becomes
// prompt_always, and skip_after 1 is raised to min_skip_after. Unknown children, at any depth, are
// skipped.
TEST_F(CharConfigTest, SpeechSettingsFromAFileAreBroughtIntoShape) {
    const std::string file = "<single_config><name>Bob</name><speech>"
                             "<rate>500</rate><pitch>-500</pitch><hp_alert>-3</hp_alert><speak_popups>3</speak_popups>"
                             "<speak_prompt>7</speak_prompt><skip_after>1</skip_after>"
                             "<voice>  my   'voice (caf%E9) </voice>"
                             "<urgent_words><word>  tells   you </word><word></word><word>tells you</word>"
                             "<other>x</other></urgent_words>"
                             "<ignored_words><word> </word></ignored_words>"
                             "<unknown><deep>1</deep></unknown></speech><sky_bar>0</sky_bar></single_config>";
    tarv_char_config back = read_record(file);
    EXPECT_EQ(back.speech.rate, 100);
    EXPECT_EQ(back.speech.pitch, -100);
    EXPECT_EQ(back.speech.hp_alert, 0);
    EXPECT_EQ(back.speech.speak_popups, 1);
    EXPECT_EQ(back.speech.speak_prompt, tarv_speech_config::prompt_always);
    EXPECT_EQ(back.speech.skip_after, tarv_speech_config::min_skip_after);
    // A voice's name keeps its blanks and quotes; a byte that is not UTF-8
    // is read as Latin-1.
    EXPECT_EQ(back.speech.voice, "my 'voice (caf\xc3\xa9)");
    // Inner blanks collapse, which makes the first and third words the same; only one is kept. The
    // empty word and the blank-only ignored word are dropped.
    EXPECT_EQ(back.speech.urgent_words, std::vector<std::string>{"tells you"});
    EXPECT_TRUE(back.speech.ignored_words.empty());
    // The element after the speech settings is read as usual.
    EXPECT_EQ(back.sky_bar, 0);

    // Over-long lists and words are cut.
    tarv_speech_config big;
    for (int i = 0; i < 150; ++i) big.urgent_words.push_back("word " + std::to_string(i));
    big.ignored_words.push_back(std::string(1000, 'x'));
    // Both the control byte and the trailing two-byte sequence are removed, which leaves "ab c".
    big.voice = "a\x01" "b c\xc2\x85";
    big.normalize();
    EXPECT_EQ(big.voice, "ab c");
    // Cut to size, never inside a character.
    big.voice = std::string(99, 'v') + "\xc4\x81";
    big.normalize();
    EXPECT_EQ(big.voice, std::string(99, 'v'));
    EXPECT_EQ(big.urgent_words.size(), static_cast<std::size_t>(tarv_speech_config::max_words));
    EXPECT_EQ(big.ignored_words[0].size(), static_cast<std::size_t>(tarv_speech_config::max_word_length));
}

// Each name is written with only printable ASCII and line breaks in the file: a tab, byte 0x7f and
// bytes above 0x7f are escaped. Each comes back exactly. The checks on automap_size and the popup
// show that the rest of the file after the name is still read.
TEST_F(CharConfigTest, NamesFromTheServerRoundTripThroughTheFile) {
    // The character's name comes from the "login" tag: any bytes at all.
    for (const char* name : {"Jos\xe9", "Tab\there", "50% off", "%41", "\x7f\xff"}) {
        SCOPED_TRACE(name);
        tarv_char_config r = bob();
        r.name = name;
        r.automap_size = 21;
        tarv_xml_string_writer w;
        tarv_write_char_config(w, r);
        for (unsigned char c : w.text()) EXPECT_TRUE(c == '\n' || (c >= 32 && c <= 126)) << int(c);
        const tarv_char_config back = read_record(w.text());
        EXPECT_EQ(back.name, name);
        EXPECT_EQ(back.automap_size, 21);
        EXPECT_EQ(back.popup_window_list.size(), 1u);
    }
}

// One row of the range table: an element to read, the int member it sets, and the value expected
// after normalize. The member pointer lets one loop check many fields.
struct range_case {
    const char* element;
    // An int member of tarv_char_config, read through r.*field.
    int tarv_char_config::*field;
    int expected;
};

TEST_F(CharConfigTest, ValuesAreBroughtIntoRange) {
    // A value outside its range falls back to one fixed value per key instead of being clamped.
    // For example, font_size 200, 1 or an overflowing number give 10, while 2 and 150 are kept.
    // The legacy keys are mapped to current_layout or font_colors_setting, but a current key in
    // the same file wins, and a legacy switch set to 0 does not override. Keys match on the first
    // word of the tag, in any case.
    const range_case cases[] = {
        {"<font_size>200</font_size>", &tarv_char_config::font_size, 10},
        {"<font_size>1</font_size>", &tarv_char_config::font_size, 10},
        {"<font_size>2</font_size>", &tarv_char_config::font_size, 2},
        {"<font_size>150</font_size>", &tarv_char_config::font_size, 150},
        {"<font_size>99999999999999999999</font_size>", &tarv_char_config::font_size, 10},
        {"<current_layout>-1</current_layout>", &tarv_char_config::current_layout, 0},
        {"<current_layout>7</current_layout>", &tarv_char_config::current_layout, 2},
        {"<automap_size>0</automap_size>", &tarv_char_config::automap_size, 11},
        {"<automap_size>401</automap_size>", &tarv_char_config::automap_size, 11},
        {"<automap_size>1</automap_size>", &tarv_char_config::automap_size, 1},
        {"<theme_bg_setting>9</theme_bg_setting>", &tarv_char_config::theme_bg_setting, 3},
        {"<theme_bg_setting>-1</theme_bg_setting>", &tarv_char_config::theme_bg_setting, 3},
        {"<theme_bg_setting>5</theme_bg_setting>", &tarv_char_config::theme_bg_setting, 5},
        {"<group_status_display>3</group_status_display>", &tarv_char_config::group_status_display, 0},
        {"<group_status_display>-1</group_status_display>", &tarv_char_config::group_status_display, 0},
        {"<font_colors_setting>4</font_colors_setting>", &tarv_char_config::font_colors_setting, 0},
        {"<font_colors_setting>3</font_colors_setting>", &tarv_char_config::font_colors_setting, 3},
        {"<input_height>23</input_height>", &tarv_char_config::input_height, 48},
        {"<input_height>801</input_height>", &tarv_char_config::input_height, 48},
        {"<input_height>24</input_height>", &tarv_char_config::input_height, 24},
        {"<channel_window_height>9</channel_window_height>", &tarv_char_config::channel_window_height, 25},
        {"<channel_window_height>81</channel_window_height>", &tarv_char_config::channel_window_height, 25},
        {"<channel_window_height>10</channel_window_height>", &tarv_char_config::channel_window_height, 10},
        {"<status_bar>3</status_bar>", &tarv_char_config::status_bar, 1},
        {"<status_bar>2</status_bar>", &tarv_char_config::status_bar, 0},
        {"<colorflash_enable>-2</colorflash_enable>", &tarv_char_config::colorflash_enable, 0},
        {"<current_theme>12345</current_theme>", &tarv_char_config::current_theme, 12345},
        {"<button_font_size>10</button_font_size>", &tarv_char_config::button_font_size, 10},
        // The larger button font is two points up: this must not overflow.
        {"<button_font_size>2147483647</button_font_size>", &tarv_char_config::button_font_size, 6},
        {"<button_font_size>0</button_font_size>", &tarv_char_config::button_font_size, 6},
        // Older clients' keys.
        {"<use_new_layout>5</use_new_layout>", &tarv_char_config::current_layout, 1},
        {"<use_new_layout>0</use_new_layout>", &tarv_char_config::current_layout, 0},
        {"<use_new_layout>1</use_new_layout><current_layout>0</current_layout>", &tarv_char_config::current_layout, 0},
        {"<bright_color_display>1</bright_color_display>", &tarv_char_config::font_colors_setting, 1},
        {"<zmud_color_display>1</zmud_color_display>", &tarv_char_config::font_colors_setting, 2},
        {"<gmud_color_display>7</gmud_color_display>", &tarv_char_config::font_colors_setting, 3},
        {"<gmud_color_display>0</gmud_color_display>", &tarv_char_config::font_colors_setting, 0},
        {"<font_colors_setting>2</font_colors_setting><bright_color_display>0</bright_color_display>",
         &tarv_char_config::font_colors_setting, 2},
        // Keys are matched by the tag's first word, whatever its case.
        {"<AUTOMAP_SIZE>20</AUTOMAP_SIZE>", &tarv_char_config::automap_size, 20},
        {"<automap_size extra=\"1\">21</automap_size>", &tarv_char_config::automap_size, 21},
        // Unknown children are skipped whole, nested ones included.
        {"<future><automap_size>99</automap_size></future><input_height>30</input_height>",
         &tarv_char_config::automap_size, 11},
        {"<future><automap_size>99</automap_size></future><input_height>30</input_height>",
         &tarv_char_config::input_height, 30},
        {"<font_size>abc</font_size><input_height>31</input_height>", &tarv_char_config::input_height, 31},
    };
    // Each element is read alone inside a root, so every other field keeps its default and only
    // the named field is checked.
    for (const auto& c : cases) {
        tarv_char_config r = read_record(std::string("<single_config>") + c.element + "</single_config>");
        EXPECT_EQ(r.*c.field, c.expected) << c.element;
    }
}

// Width and height are reset together to 0 when either one is out of range: a's width -3 and b's
// height 90000 each clear both. An x or y out of range becomes 48, and the other coordinate is
// kept.
TEST_F(CharConfigTest, CorruptPopupGeometryFallsBack) {
    tarv_char_config r = read_record(
        "<single_config><popup_window_list>"
        "<single_popup_window><name>a</name><x>-40000</x><y>100</y><width>-3</width><height>50</height>"
        "</single_popup_window>"
        "<single_popup_window><name>b</name><x>-20</x><y>99999</y><width>500</width><height>90000</height>"
        "</single_popup_window>"
        "</popup_window_list></single_config>");
    ASSERT_EQ(r.popup_window_list.size(), 2u);
    const auto& a = r.popup_window_list[0];
    const auto& b = r.popup_window_list[1];
    EXPECT_EQ(a.x, 48);
    EXPECT_EQ(a.y, 100);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.height, 0);
    EXPECT_EQ(b.x, -20);
    EXPECT_EQ(b.y, 48);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);
}

// A 150-character name read from the file keeps its first 99 characters.
TEST_F(CharConfigTest, PopupNameIsCutTo99Characters) {
    std::string name(150, 'p');
    tarv_char_config r = read_record("<single_config><popup_window_list><single_popup_window><name>" + name +
                                     "</name></single_popup_window></popup_window_list></single_config>");
    ASSERT_EQ(r.popup_window_list.size(), 1u);
    EXPECT_EQ(r.popup_window_list[0].name, std::string(99, 'p'));
}

// reset_preferences keeps the name, both fonts with their sizes, and the popups, and returns the
// other settings (here status_bar, automap_size and current_theme) to their defaults. Comparing
// the written texts covers every field that is stored.
TEST_F(CharConfigTest, ResetKeepsNameFontsAndPopups) {
    tarv_char_config r = bob();
    r.font = "F";
    r.font_size = 14;
    r.button_font = "B";
    r.button_font_size = 9;
    r.status_bar = 0;
    r.automap_size = 30;
    r.current_theme = 90;
    r.reset_preferences();
    tarv_char_config expected = bob();
    expected.font = "F";
    expected.font_size = 14;
    expected.button_font = "B";
    expected.button_font_size = 9;
    tarv_xml_string_writer a, b;
    tarv_write_char_config(a, r);
    tarv_write_char_config(b, expected);
    EXPECT_EQ(a.text(), b.text());
}

// A character's name and the file base it must map to.
struct name_case {
    const char* name;
    const char* base;
};

// The rules the cases show: path separators, control bytes and '%' are escaped, as is a '.' or '-'
// that starts the name, so no name can leave the folder, be hidden, or look like an option. Dots
// and dashes elsewhere are kept. Because '%' is escaped, "a%2Fb" cannot collide with "a/b". An
// empty name gives an empty base.
TEST_F(CharConfigTest, FileNamesStayInsideTheFolder) {
    const name_case cases[] = {
        {"Bob", "Bob"},
        {"Mary Ann-2", "Mary Ann-2"},
        {"Dot.In.Middle", "Dot.In.Middle"},
        {"../evil", "%2E.%2Fevil"},
        {"a/b", "a%2Fb"},
        {"a\\b", "a%5Cb"},
        {".hidden", "%2Ehidden"},
        {"..", "%2E."},
        {"x\ty\r", "x%09y%0D"},
        {"50%", "50%25"},
        {"a%2Fb", "a%252Fb"},  // differs from what "a/b" maps to
        {"\xe9t\xe9", "%E9t%E9"},
        {"-rf", "%2Drf"},  // never taken for an option
        {"a-b", "a-b"},
        {"", ""},
    };
    // Each base must be the same on every call and differ from any other name's base.
    for (const auto& c : cases) EXPECT_EQ(tarv_char_config_file_base(c.name), c.base) << c.name;
    // Earlier clients did not escape the '-'.
    EXPECT_EQ(tarv_char_config_legacy_file_base("-rf"), "-rf");
}

// A name exactly tarv_char_file_base_limit long is used as it is. A longer one, or one whose
// escapes make it longer, becomes its start, then "%~", then 32 characters. The base size minus
// the position of "%~" is 34. Five such names must all fit the limit, repeat on every call, hold
// no '/' and be distinct.
TEST_F(CharConfigTest, ANameTooLongForAFileNameGetsAShortenedOneOfItsOwn) {
    const std::string limit_long(tarv_char_file_base_limit, 'x');
    EXPECT_EQ(tarv_char_config_file_base(limit_long), limit_long);
    // One more, or escapes that make it longer: its start, "%~" and a digest.
    const std::string names[] = {limit_long + "x", limit_long + "y", std::string(100, '\xe9') + "a",
                                 std::string(100, '\xe9') + "b", std::string(5999, '/')};
    std::vector<std::string> bases;
    for (const std::string& name : names) {
        const std::string base = tarv_char_config_file_base(name);
        EXPECT_LE(base.size(), tarv_char_file_base_limit) << base;
        EXPECT_EQ(base.size() - base.find("%~"), 34u) << base;
        EXPECT_EQ(base, tarv_char_config_file_base(name));  // the same every time
        EXPECT_EQ(base.find('/'), std::string::npos);
        for (const std::string& other : bases) EXPECT_NE(base, other);
        bases.push_back(base);
    }
    // Cut between escapes, never inside one.
    EXPECT_EQ(bases[2].substr(0, bases[2].find("%~")).size() % 3, 0u) << bases[2];
    // The limit a log's name needs.
    EXPECT_LE(tarv_char_config_file_base(names[0], 100).size(), 100u);
}

}  // namespace

namespace {

// Builds a stored rule field by field, for use as an expected value.
tarv_stored_rule stored_rule(const char* pattern, int regex, int enabled, std::vector<std::string> actions) {
    tarv_stored_rule rule;
    rule.pattern = pattern;
    rule.regex = regex;
    rule.enabled = enabled;
    rule.actions = std::move(actions);
    return rule;
}

// Moves past each replacement so its own text is never scanned again.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// With no aliases, the rule list comes right after the speech settings and ends the file. Its
// pattern's '<', '>' and '&' are written as entities, and the rules read back equal, actions in
// order.
TEST_F(CharConfigTest, RulesRoundTripAfterEverythingElse) {
    tarv_char_config r = bob();
    r.rule_list.push_back(stored_rule("rat", 0, 1, {"highlight bright-cyan"}));
    r.rule_list.push_back(stored_rule("^<(\\w+)> & tells you$", 1, 0, {"sound bell", "tab Tells"}));
    tarv_xml_string_writer w;
    tarv_write_char_config(w, r);
    const std::string& text = w.text();
    EXPECT_NE(text.find("  </speech>\n"
                        "  <rule_list>\n"
                        "    <rule>\n"
                        "      <pattern>rat</pattern>\n"
                        "      <regex>0</regex>\n"
                        "      <enabled>1</enabled>\n"
                        "      <action>highlight bright-cyan</action>\n"
                        "    </rule>\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("  </rule_list>\n</single_config>\n")) << text;
    EXPECT_NE(text.find("<pattern>^&lt;(\\w+)&gt; &amp; tells you$</pattern>"), std::string::npos) << text;
    tarv_char_config back = read_record(text);
    EXPECT_EQ(back.rule_list, r.rule_list);
    EXPECT_EQ(back.popup_window_list.size(), 1u);
}

// Renaming the rule list makes this client treat it as an unknown element. The input_height after
// it and the settings before it are still read.
TEST_F(CharConfigTest, AFileWithRulesLoadsWhereRulesAreUnknown) {
    // What a client without rules does with the element: its reader skips
    // any child it does not know. Renaming the element stands in for that.
    tarv_char_config r = bob();
    r.automap_size = 30;
    r.rule_list.push_back(stored_rule("Town crier", 0, 1, {"hide"}));
    r.rule_list.push_back(stored_rule("a<b", 1, 1, {"highlight line red-on-blue"}));
    tarv_xml_string_writer w;
    tarv_write_char_config(w, r);
    std::string unknown = replace_all(w.text(), "rule_list>", "unheard_of>");
    unknown = replace_all(unknown, "</single_config>", "<input_height>50</input_height></single_config>");
    // The renamed list gives no rules, while automap_size, input_height and the popup all come
    // back.
    tarv_char_config back = read_record(unknown);
    EXPECT_TRUE(back.rule_list.empty());
    EXPECT_EQ(back.automap_size, 30);
    EXPECT_EQ(back.input_height, 50);
    EXPECT_EQ(back.popup_window_list.size(), 1u);
}

// After one read and write, every unknown element must stand where it stood, relative to the known
// ones, with attributes, entities, nesting and empty bodies as they were. A second save must give
// the same text again.
TEST_F(CharConfigTest, WhatALaterClientWroteIsWrittenBackWhereItStood) {
    // A file as a later client writes it: this client's elements, and some
    // it does not know at the start, between its own, nested, with
    // attributes and entities, empty, and at the end.
    tarv_char_config r = bob();
    r.rule_list.push_back(stored_rule("rat", 0, 1, {"hide"}));
    tarv_xml_string_writer w;
    tarv_write_char_config(w, r);
    std::string later = w.text();
    // Puts text after the first match of line. A failing ASSERT here returns only from the lambda,
    // so the test continues with the text unchanged.
    auto insert_after = [&](const std::string& line, const std::string& text) {
        const std::size_t at = later.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        later.insert(at + line.size(), text);
    };
    insert_after("<single_config>\n", "  <format_version>3</format_version>\n");
    insert_after("  <name>Bob</name>\n", "  <title>the &lt;Brave&gt; &amp; bold</title>\n");
    insert_after("  <automap_size>11</automap_size>\n",
                 "  <minimap_zoom>2</minimap_zoom>\n"
                 "  <macro_list>\n"
                 "    <macro kind=\"word\">\n"
                 "      <name>k</name>\n"
                 "      <expansion>kill $1; loot</expansion>\n"
                 "    </macro>\n"
                 "    <macro>\n"
                 "    </macro>\n"
                 "  </macro_list>\n");
    insert_after("  </speech>\n", "  <empty></empty>\n");
    insert_after("  </rule_list>\n",
                 "  <trigger_list>\n"
                 "    <trigger>\n"
                 "      <depth>\n"
                 "        <x>\n"
                 "          <y>1</y>\n"
                 "        </x>\n"
                 "      </depth>\n"
                 "    </trigger>\n"
                 "  </trigger_list>\n");
    // The rules and automap_size, which sit among the unknown elements, are read as usual.
    tarv_char_config back = read_record(later);
    EXPECT_EQ(back.rule_list, r.rule_list);
    EXPECT_EQ(back.automap_size, 11);
    tarv_xml_string_writer again;
    tarv_write_char_config(again, back);
    EXPECT_EQ(again.text(), later);
    // Saved once more by this client: still the same.
    tarv_xml_string_writer third;
    tarv_write_char_config(third, read_record(again.text()));
    EXPECT_EQ(third.text(), later);
}

// Each odd element is read, written, then read and written again. Both texts must agree, so that
// every later save repeats itself.
TEST_F(CharConfigTest, KeptElementsOfOddShapesAreWrittenAsTheyReadBack) {
    // Shapes a damaged or hand-edited file has: written back, each reads as
    // it was kept, and so the file stays the same at every later save.
    struct shape_case {
        std::string element;
        std::string written;
    } cases[] = {
        {"<name/>", "  <name/>\n"},  // no name element: "<name></name>" would be one
        {"<z///>", "  <z///>\n"},
        {"<a b=\"1 &amp; 2\"/>", "  <a b=\"1 &amp; 2\"/>\n"},
        {std::string("<v>\n\0x</v>", 10), "  <v>\n  </v>\n"},  // cut at the NUL: a line break only
        {"<w>a&lt;b\tc</w>", "  <w>a&lt;b\tc</w>\n"},
    };
    for (const auto& c : cases) {
        const tarv_char_config first = read_record("<single_config>" + c.element + "</single_config>");
        tarv_xml_string_writer w;
        tarv_write_char_config(w, first);
        // rfind with position 0 tests whether the text begins with the root line followed by the
        // element as written.
        EXPECT_EQ(w.text().rfind("<single_config>\n" + c.written, 0), 0u) << w.text().substr(0, 80);
        tarv_xml_string_writer again;
        tarv_write_char_config(again, read_record(w.text()));
        EXPECT_EQ(again.text(), w.text()) << c.written;
    }
}

// Three elements that are not kept: one nested deeper than max_kept_depth, one longer than
// unknown_text_limit, and one with a control byte in a tag. For each, the small element before and
// the one after are still kept, and input_height between them is read. The after field names the
// known element that a kept element followed; that is what places it on writing.
TEST_F(CharConfigTest, KeptElementsAreBoundedAndWhatFollowsThemIsRead) {
    std::string deep = "<deep>";
    for (int i = 0; i < tarv_xml_reader::max_kept_depth + 5; ++i) deep += "<d>";
    deep += "1";
    for (int i = 0; i < tarv_xml_reader::max_kept_depth + 5; ++i) deep += "</d>";
    deep += "</deep>";
    const std::string huge = "<huge>" + std::string(tarv_char_config::unknown_text_limit + 10, 'h') + "</huge>";
    const std::string damaged = "<damaged><a\x01>1</a\x01></damaged>";
    for (const std::string& kept_out : {deep, huge, damaged}) {
        const tarv_char_config r = read_record("<single_config><small>1</small>" + kept_out +
                                               "<input_height>70</input_height><after>2</after></single_config>");
        EXPECT_EQ(r.input_height, 70) << kept_out.substr(0, 20);
        ASSERT_EQ(r.unknown_elements.size(), 2u) << kept_out.substr(0, 20);
        EXPECT_EQ(r.unknown_elements[0].element.tag, "small");
        EXPECT_EQ(r.unknown_elements[1].element.tag, "after");
        EXPECT_EQ(r.unknown_elements[1].after, "input_height");
    }
    EXPECT_NE(config_test::log_text().find("element 'huge' is damaged or too large; left out."), std::string::npos);
    // A file of many large unknown elements holds the limit in all.
    std::string many = "<single_config>";
    for (int i = 0; i < 40; ++i) many += "<big" + std::to_string(i) + ">" + std::string(100000, 'b') + "</big>";
    many += "<input_height>71</input_height></single_config>";
    const tarv_char_config r = read_record(many);
    std::size_t kept = 0;
    for (const auto& e : r.unknown_elements) kept += e.element.value.size();
    EXPECT_LE(kept, tarv_char_config::unknown_text_limit);
    EXPECT_EQ(r.input_height, 71);
}

// A damaged rule is kept, not dropped. An unreadable pattern becomes empty but the rule keeps its
// regex and action. A regex that is not a number, or that is missing, gives 0, and enabled 7 or
// missing gives 1. Unknown children and elements are skipped. The log numbers rules from 1.
TEST_F(CharConfigTest, ADamagedRuleLeavesTheOthersAndWhatFollows) {
    tarv_char_config r = read_record(
        "<single_config><rule_list>"
        "<rule><pattern>rat</pattern><action>hide</action></rule>"
        // A control byte in the pattern: unreadable, the rest of it is kept.
        "<rule><pattern>ba\x01" "d</pattern><regex>1</regex><action>speak</action></rule>"
        // A child from some later client, and a number that is none.
        "<rule><pattern>crier</pattern><future><x>1</x></future><regex>x</regex><action>tab News</action></rule>"
        "<something_else>1</something_else>"
        "<rule><pattern>tells</pattern><enabled>7</enabled><action>sound bell</action></rule>"
        "</rule_list><input_height>60</input_height></single_config>");
    ASSERT_EQ(r.rule_list.size(), 4u);
    EXPECT_EQ(r.rule_list[0], stored_rule("rat", 0, 1, {"hide"}));
    EXPECT_EQ(r.rule_list[1], stored_rule("", 1, 1, {"speak"}));
    EXPECT_EQ(r.rule_list[2], stored_rule("crier", 0, 1, {"tab News"}));
    EXPECT_EQ(r.rule_list[3], stored_rule("tells", 0, 1, {"sound bell"}));
    EXPECT_EQ(r.input_height, 60);
    EXPECT_NE(config_test::log_text().find("rule 2 has an unreadable pattern"), std::string::npos);
}

// 2000 short rules are all read. 2000 rules with patterns of 9990 bytes hit a bound on the list's
// total size, so between 1000 and 2000 are kept. The log says the rest is left out, and
// input_height after the list is still read.
TEST_F(CharConfigTest, EveryRuleOfAPlayersBookIsReadAndAHostileFileIsBounded) {
    std::string text = "<single_config><rule_list>";
    for (int i = 0; i < 2000; ++i)
        text += "<rule><pattern>w" + std::to_string(i) + "</pattern><action>hide</action></rule>";
    text += "</rule_list><input_height>70</input_height></single_config>";
    tarv_char_config r = read_record(text);
    ASSERT_EQ(r.rule_list.size(), 2000u);
    EXPECT_EQ(r.rule_list.back().pattern, "w1999");
    EXPECT_EQ(r.input_height, 70);

    // Patterns of nearly 10,000 bytes, far more than anyone writes: the
    // reading stops at the bound, and what follows the list is still read.
    const std::string big(9990, 'x');
    text = "<single_config><rule_list>";
    for (int i = 0; i < 2000; ++i) text += "<rule><pattern>" + big + "</pattern><action>hide</action></rule>";
    text += "</rule_list><input_height>71</input_height></single_config>";
    r = read_record(text);
    EXPECT_LT(r.rule_list.size(), 2000u);
    EXPECT_GT(r.rule_list.size(), 1000u);
    EXPECT_EQ(r.input_height, 71);
    EXPECT_NE(config_test::log_text().find("the rest is left out"), std::string::npos);
}

// Each text ends inside the rule list with no closing tags. Reading must return, keeping at most
// the one rule begun.
TEST_F(CharConfigTest, ATruncatedRuleListEndsTheReadingWithoutAHang) {
    for (const char* cut : {"<single_config><rule_list><rule><pattern>rat", "<single_config><rule_list><rule>",
                            "<single_config><rule_list><rule><pattern>rat</pattern><action>hi"}) {
        tarv_char_config r = read_record(cut);
        EXPECT_LE(r.rule_list.size(), 1u) << cut;
    }
}

}  // namespace
