/*
 * Exercises TConfig, which holds the per-character records and the system-wide settings, through
 * its public calls against a scratch config folder that the fixture provides. Each test builds
 * fresh TConfig objects and prepares or inspects files with the helpers from config_test_env.h. It
 * then checks getters, the exact saved text, the debug log and the calls a recording_view
 * received. A value is shown to survive a restart by saving it and loading it into a second
 * TConfig. Tests that change the global fonts, the glyph rasterizer or the file-size limit restore
 * them before they return.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/xml.h"
#include "config_test_env.h"
#include "draw/font.h"
#include "recording_view.h"

namespace {

using config_test::exists;
using config_test::log_text;
using config_test::read_file;
using config_test::recording_view;
using config_test::write_file;
using strings = std::vector<std::string>;

// The system file that load_system_config_file reads and save_system_config_file writes; most
// tests prepare or inspect it here.
std::string system_path() { return config_test::dir() + "/karthem.cfg"; }
// The argument is the file's base name on disk, which can differ from the character name it holds:
// the file for "-dash" is expected under "%2Ddash".
std::string char_path(const std::string& base) { return config_test::dir() + "/char_configs/" + base + ".cfg"; }

// The XML declaration a system file must start with; BadHeaderLoadsNothing shows that a file
// beginning with anything else yields none of its values.
const char* const header = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// Builds a minimal character document with no XML declaration, which get_or_load is still expected
// to accept. The children are spliced in verbatim, so callers pass whole indented lines that end
// in a newline.
std::string char_file(const std::string& name, const std::string& children = "") {
    return "<single_config>\n  <name>" + name + "</name>\n" + children + "</single_config>\n";
}

// Returns bare file names, not paths, so tests can compare a folder's contents against a literal
// list.
strings files_in(const std::string& folder) {
    strings names;
    // std::filesystem::directory_iterator throws on a missing folder, so a folder that was never
    // created reads as empty instead.
    if (!exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration order is unspecified; sorting makes the comparisons against literal
    // lists deterministic.
    std::sort(names.begin(), names.end());
    return names;
}

// "DFLT" and 28 lower-case hexadecimal digits.
bool is_default_uuid(const std::string& uuid) {
    // 32 characters is the 4-character prefix plus 28 digits. Used to recognise a generated
    // identity without knowing its random part.
    if (uuid.size() != 32 || uuid.compare(0, 4, "DFLT") != 0) return false;
    // Starts after the prefix. Upper-case 'A'..'F' fail, because only digits and 'a'..'f' pass.
    for (std::size_t i = 4; i < uuid.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(uuid[i])) && (uuid[i] < 'a' || uuid[i] > 'f')) return false;
    return true;
}

// Gives every TEST_F below the shared setup of config_test::Fixture, which supplies dir(),
// home_dir() and log_text().
class ConfigTest : public config_test::Fixture {};

// ---------------------------------------------------------------- start and login

TEST_F(ConfigTest, FirstStartGivesANamelessDefaultAndADefaultUuid) {
    // Nothing has been written to the folder, so every value below is a built-in default: status
    // bar 1, layout 2, font size 8, audio and voting reminders on, and a generated identity.
    TConfig cfg;
    cfg.load_system_config_file();
    ASSERT_NE(cfg.current(), nullptr);
    EXPECT_EQ(std::string(cfg.name()), "");
    EXPECT_EQ(cfg.status_bar(), 1);
    EXPECT_EQ(cfg.current_layout(), 2);
    EXPECT_EQ(cfg.font_size(), 8);
    EXPECT_EQ(cfg.GetSystemAudio(), 1);
    EXPECT_EQ(cfg.voting_reminders(), 1);
    EXPECT_TRUE(is_default_uuid(cfg.uuid())) << cfg.uuid();
    EXPECT_FALSE(exists(system_path()));  // loading never writes
    // The failed open is logged with the full path, but the load still goes on to create a record.
    EXPECT_NE(log_text().find("Unable to load system config - cannot open config file '" + system_path() + "'."),
              std::string::npos);

    // The first login names the nameless record instead of making another.
    tarv_char_config* blank = cfg.current();
    cfg.switch_character_config("Bob");
    // Pointer equality proves the record was renamed in place and not replaced by a copy.
    EXPECT_EQ(cfg.current(), blank);
    EXPECT_EQ(std::string(cfg.name()), "Bob");
    EXPECT_EQ(cfg.records().size(), 1u);
}

// Switching to a character with no record creates one. It takes default values for the layout
// switches, but copies the font and button font of the record in use, so the text does not change
// face on login.
TEST_F(ConfigTest, ASecondCharacterGetsDefaultSwitchesButTheFontsInUse) {
    TConfig cfg;
    cfg.load_system_config_file();
    cfg.switch_character_config("Bob");
    cfg.set_font_from("Mono 12", 12);
    cfg.set_button_font_from("Sans 9", 9);
    cfg.set_status_bar(0);
    cfg.set_automap_size(20);
    // Bob had status bar 0 and map size 20; Alice is expected to get the defaults 1 and 11 while
    // inheriting Bob's two fonts and sizes.
    cfg.switch_character_config("Alice");
    EXPECT_EQ(std::string(cfg.name()), "Alice");
    EXPECT_EQ(cfg.records().size(), 2u);
    EXPECT_EQ(cfg.status_bar(), 1);
    EXPECT_EQ(cfg.automap_size(), 11);
    EXPECT_EQ(std::string(cfg.font()), "Mono 12");
    EXPECT_EQ(cfg.font_size(), 12);
    EXPECT_EQ(std::string(cfg.button_font()), "Sans 9");
    EXPECT_EQ(cfg.button_font_size(), 9);
    // Back to Bob: his own record, unchanged.
    cfg.switch_character_config("Bob");
    // Switching back does not reset Bob: his record kept its own values while Alice was current.
    EXPECT_EQ(cfg.status_bar(), 0);
    EXPECT_EQ(cfg.automap_size(), 20);
}

// Checks both the calls a switch makes on the view and their order: the change notice first, then
// parsing of the new record's font string.
TEST_F(ConfigTest, SwitchingTellsTheWindowAndAppliesFonts) {
    recording_view view;
    TConfig cfg;
    cfg.set_view(&view);
    cfg.setup_default_config(nullptr);
    // Assigned directly on the record, so the expected "parse" call shows the switch reads the
    // font from the record it copies.
    cfg.current()->font = "face:Mono";
    // Discards the calls made during setup, so the comparison below sees only what the switch
    // caused.
    view.take();
    cfg.switch_character_config("Bob");
    EXPECT_EQ(view.take(), (strings{"config_changed", "parse face:Mono"}));
}

// The first TConfig lives in its own block, so the load below starts from disk alone and not from
// objects still in memory.
TEST_F(ConfigTest, SavedSettingsComeBackAtTheNextStart) {
    {
        TConfig cfg;
        cfg.load_system_config_file();
        cfg.switch_character_config("Bob");
        cfg.set_input_height(60);
        cfg.set_current_theme(40);
        cfg.SetSystemAudio(0);
        // Only x, width and height are set; y keeps its default, and the reload below is expected
        // to give it back as 48.
        tarv_popup_geometry who;
        who.name = "who";
        who.x = 5;
        who.width = 320;
        who.height = 240;
        cfg.set_popup_geometry(who);
        // A single system save also writes the current character's file, as the check on
        // char_path("Bob") right after shows.
        ASSERT_TRUE(cfg.save_system_config_file());
    }
    EXPECT_TRUE(exists(char_path("Bob")));
    TConfig cfg;
    cfg.load_system_config_file();
    EXPECT_EQ(std::string(cfg.name()), "Bob");
    EXPECT_EQ(cfg.input_height(), 60);
    EXPECT_EQ(cfg.current_theme(), 40);
    EXPECT_EQ(cfg.GetSystemAudio(), 0);
    tarv_popup_geometry who = cfg.get_popup_geometry("who");
    EXPECT_EQ(who.x, 5);
    EXPECT_EQ(who.y, 48);
    EXPECT_EQ(who.width, 320);
    EXPECT_EQ(who.height, 240);
}

// Feeds a system file holding every known key, plus one unknown nested element and vote slots 15
// and 16. This shows which keys are read, that slot 16 is beyond the last one read, and that
// entities such as &amp; are decoded on load.
TEST_F(ConfigTest, SystemFileRoundTripsEveryValue) {
    const std::string original = std::string(header) +
                                 "<system_config_list>\n"
                                 "  <uuid>0123456789abcdef0123456789abcdef</uuid>\n"
                                 "  <uuid_create_time>1700000000</uuid_create_time>\n"
                                 "  <bootloader_version>7</bootloader_version>\n"
                                 "  <autoupdate_executable1_state>1</autoupdate_executable1_state>\n"
                                 "  <system_audio_enable>0</system_audio_enable>\n"
                                 "  <speech_enable>0</speech_enable>\n"
                                 "  <last_voting_time>1700000100</last_voting_time>\n"
                                 "  <last_voting_reminder_time>1700000200</last_voting_reminder_time>\n"
                                 "  <voting_reminders>0</voting_reminders>\n"
                                 "  <auto_reconnect>0</auto_reconnect>\n"
                                 "  <dead_link_seconds>7</dead_link_seconds>\n"
                                 "  <vote_menu0_name>Top &amp; Best</vote_menu0_name>\n"
                                 "  <vote_menu0_url>http://vote.example/a?b=1&amp;c=2</vote_menu0_url>\n"
                                 "  <vote_menu15_name>Last</vote_menu15_name>\n"
                                 "  <vote_menu16_name>Beyond</vote_menu16_name>\n"
                                 "  <something_new><nested>1</nested></something_new>\n"
                                 "  <curr_config>Zed</curr_config>\n"
                                 "  <single_config>\n"
                                 "    <name>Zed</name>\n"
                                 "    <automap_size>33</automap_size>\n"
                                 "  </single_config>\n"
                                 "</system_config_list>\n";
    // The embedded single_config for Zed, together with curr_config, makes Zed current, with a map
    // size of 33.
    write_file(system_path(), original);
    TConfig cfg;
    cfg.load_system_config_file();
    EXPECT_EQ(std::string(cfg.uuid()), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(cfg.uuid_create_time(), 1700000000);
    EXPECT_EQ(cfg.GetSystemAudio(), 0);
    EXPECT_EQ(cfg.speech_enable(), 0);
    EXPECT_EQ(cfg.last_voting_time(), 1700000100);
    EXPECT_EQ(cfg.last_voting_reminder_time(), 1700000200);
    EXPECT_EQ(cfg.voting_reminders(), 0);
    EXPECT_EQ(cfg.auto_reconnect(), 0);
    EXPECT_EQ(cfg.dead_link_seconds(), 7);
    EXPECT_EQ(std::string(cfg.vote_menu_name(0)), "Top & Best");
    EXPECT_EQ(std::string(cfg.vote_menu_url(0)), "http://vote.example/a?b=1&c=2");
    EXPECT_EQ(std::string(cfg.vote_menu_name(15)), "Last");
    // Slot 15 has a name but no url element; its url reads back as empty.
    EXPECT_EQ(std::string(cfg.vote_menu_url(15)), "");
    // Slot 16 is beyond the highest index read, so its name is dropped.
    EXPECT_EQ(std::string(cfg.vote_menu_name(16)), "");
    EXPECT_EQ(std::string(cfg.name()), "Zed");
    EXPECT_EQ(cfg.automap_size(), 33);

    // The expected text below fixes the saved layout. Keys come in a fixed order, not the file's
    // order. The unknown element and the two update-related keys are not written back, and neither
    // is the embedded record. Only named vote slots appear, each followed by its url, even when
    // that url is empty. A blank line ends the file.
    ASSERT_TRUE(cfg.save_system_config_file());
    const std::string expected = std::string(header) +
                                 "<system_config_list>\n"
                                 "  <uuid>0123456789abcdef0123456789abcdef</uuid>\n"
                                 "  <uuid_create_time>1700000000</uuid_create_time>\n"
                                 "  <curr_config>Zed</curr_config>\n"
                                 "  <system_audio_enable>0</system_audio_enable>\n"
                                 "  <speech_enable>0</speech_enable>\n"
                                 "  <last_voting_time>1700000100</last_voting_time>\n"
                                 "  <last_voting_reminder_time>1700000200</last_voting_reminder_time>\n"
                                 "  <voting_reminders>0</voting_reminders>\n"
                                 "  <auto_reconnect>0</auto_reconnect>\n"
                                 "  <dead_link_seconds>7</dead_link_seconds>\n"
                                 "  <vote_menu0_name>Top &amp; Best</vote_menu0_name>\n"
                                 "  <vote_menu0_url>http://vote.example/a?b=1&amp;c=2</vote_menu0_url>\n"
                                 "  <vote_menu15_name>Last</vote_menu15_name>\n"
                                 "  <vote_menu15_url></vote_menu15_url>\n"
                                 "</system_config_list>\n"
                                 "\n";
    // An exact comparison, so any change to key order, indentation or the trailing blank line must
    // be matched here.
    EXPECT_EQ(read_file(system_path()), expected);
    // The record from inside the system file now has a file of its own.
    TConfig again;
    // This TConfig never loaded the system file, so finding 33 proves the save wrote Zed's record
    // to char_configs/Zed.cfg.
    EXPECT_EQ(again.get_or_load("Zed")->automap_size, 33);
}

// curr_config comes before uuid here, so element order in the file does not matter. The uuid "u1"
// is kept even though it is not in the generated format.
TEST_F(ConfigTest, SystemFileNamesTheCurrentCharacter) {
    write_file(system_path(), std::string(header) + "<system_config_list><curr_config>Bob</curr_config>"
                                                    "<uuid>u1</uuid></system_config_list>\n");
    // Bob's own settings come from his character file, not from the system file.
    write_file(char_path("Bob"), char_file("Bob", "  <sky_bar>0</sky_bar>\n"));
    TConfig cfg;
    cfg.load_system_config_file();
    EXPECT_EQ(std::string(cfg.name()), "Bob");
    EXPECT_EQ(cfg.sky_bar(), 0);
    EXPECT_EQ(std::string(cfg.uuid()), "u1");
}

// curr_config names a character with no file; the load still ends with a current record, the
// nameless default.
TEST_F(ConfigTest, MissingCharacterFileFallsBackToTheDefault) {
    write_file(system_path(), std::string(header) + "<system_config_list><curr_config>Gone</curr_config>"
                                                    "</system_config_list>\n");
    TConfig cfg;
    cfg.load_system_config_file();
    ASSERT_NE(cfg.current(), nullptr);
    EXPECT_EQ(std::string(cfg.name()), "");
}

// Both values in the file would change the defaults, so seeing the defaults proves the whole file
// was ignored, while a record still exists.
TEST_F(ConfigTest, BadHeaderLoadsNothing) {
    write_file(system_path(), "hello\n<system_config_list><uuid>fromfile</uuid>"
                              "<system_audio_enable>0</system_audio_enable></system_config_list>\n");
    TConfig cfg;
    cfg.load_system_config_file();
    EXPECT_TRUE(is_default_uuid(cfg.uuid()));
    EXPECT_EQ(cfg.GetSystemAudio(), 1);
    ASSERT_NE(cfg.current(), nullptr);
    EXPECT_NE(log_text().find("Warning in load_system_config_file() - bad XML header, bailing.\n"), std::string::npos);
}

// load_system_config is the free start-up entry point. It is expected to delete two leftover files
// in the config folder and leave the shared TConfig::instance() with a current record.
TEST_F(ConfigTest, StartUpRemovesTheStaleFiles) {
    write_file(config_test::dir() + "/sound_version.cfg", "1");
    write_file(config_test::dir() + "/bootname.txt", "x");
    load_system_config();
    EXPECT_FALSE(exists(config_test::dir() + "/sound_version.cfg"));
    EXPECT_FALSE(exists(config_test::dir() + "/bootname.txt"));
    EXPECT_NE(TConfig::instance().current(), nullptr);
}

// ---------------------------------------------------------------- character files

TEST_F(ConfigTest, OldStyleFileMovesIntoTheFolder) {
    // A character file directly in the config folder, outside char_configs, is still found by
    // name.
    const std::string old_path = config_test::dir() + "/Bob.cfg";
    write_file(old_path, char_file("Bob", "  <automap_size>15</automap_size>\n"));
    TConfig cfg;
    tarv_char_config* bob = cfg.get_or_load("Bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->automap_size, 15);
    // After loading, the old file is gone and the char_configs copy exists; a second TConfig then
    // finds the record at the new place with the same map size.
    EXPECT_FALSE(exists(old_path));
    ASSERT_TRUE(exists(char_path("Bob")));
    TConfig fresh;
    ASSERT_NE(fresh.get_or_load("Bob"), nullptr);
    EXPECT_EQ(fresh.get_or_load("Bob")->automap_size, 15);
}

// With a plain file where the char_configs folder belongs, the move cannot happen. The record must
// still load and the old file must keep its exact content.
TEST_F(ConfigTest, OldStyleFileStaysWhenItCannotBeMoved) {
    const std::string old_path = config_test::dir() + "/Bob.cfg";
    const std::string content = char_file("Bob", "  <automap_size>15</automap_size>\n");
    write_file(old_path, content);
    write_file(config_test::dir() + "/char_configs", "a file where the folder should be");
    TConfig cfg;
    ASSERT_NE(cfg.get_or_load("Bob"), nullptr);
    EXPECT_EQ(read_file(old_path), content);
}

// The system file's base name is also a valid character name. Its file in the top folder must
// never be taken for an old-style character file, even when its content names that character.
TEST_F(ConfigTest, ACharacterNamedLikeTheSystemFileNeverTouchesIt) {
    // Even a system file that reads like a character file stays put.
    const std::string system = char_file("karthem");
    write_file(system_path(), system);
    TConfig cfg;
    // get_or_load refuses the name here, so the file is neither read as a record nor moved.
    EXPECT_EQ(cfg.get_or_load("karthem"), nullptr);
    EXPECT_EQ(read_file(system_path()), system);
    cfg.setup_default_config(nullptr);
    cfg.switch_character_config("karthem");
    // Saving a record with this name goes to char_configs, leaving the system file byte for byte
    // as it was.
    ASSERT_TRUE(cfg.save_char_config(*cfg.current()));
    EXPECT_TRUE(exists(char_path("karthem")));
    EXPECT_EQ(read_file(system_path()), system);
}

// A file is accepted only when its name element matches the name asked for; a mismatch or a
// missing name is logged, and nothing is added to the records.
TEST_F(ConfigTest, WrongOrMissingNameInAFileIsDropped) {
    write_file(char_path("Bob"), char_file("Alice"));
    write_file(char_path("Eve"), "<single_config><automap_size>3</automap_size></single_config>\n");
    TConfig cfg;
    EXPECT_EQ(cfg.get_or_load("Bob"), nullptr);
    EXPECT_EQ(cfg.get_or_load("Eve"), nullptr);
    EXPECT_TRUE(cfg.records().empty());
    std::string log = log_text();
    EXPECT_NE(log.find("Error in TConfig::load_xml_single_system_config(), got bad name 'Alice' for loaded config "
                       "'Bob'.\n"),
              std::string::npos);
    EXPECT_NE(log.find("Error in TConfig::load_xml_single_system_config(), missing name for loaded config.  "
                       "Ignoring.\n"),
              std::string::npos);
}

// Each name gets its own map size (12, 13, …), so a wrong file picked on reload shows up as a
// wrong number.
TEST_F(ConfigTest, UnsafeNamesStayInsideTheFolderAndLoadBack) {
    // Names too long for a file name among them, and one a tool would take for an option.
    const strings names = {"../../escape", "/etc/passwd", "..",  ".", "a\\b", "tab\there", "50%", "a%2Fb", "a/b", "-rf",
                           std::string(300, 'n'),         std::string(300, 'n') + "2", std::string(5999, '\xe9')};
    {
        // The block makes the later TConfig read back only what was saved to disk.
        TConfig cfg;
        cfg.setup_default_config(nullptr);
        int size = 12;
        for (const auto& name : names) {
            cfg.switch_character_config(name);
            cfg.set_automap_size(size++);
        }
        ASSERT_TRUE(cfg.save_system_config_file());
    }
    // Everything written sits in the two expected places.
    EXPECT_EQ(files_in(config_test::dir()), (strings{"char_configs", "karthem.cfg"}));
    EXPECT_EQ(files_in(config_test::home_dir()), (strings{".Karthem", "debug_log.txt"}));
    // One file per name: the two 300-character names that differ only by a final "2" must not
    // collapse onto the same file.
    EXPECT_EQ(files_in(config_test::dir() + "/char_configs").size(), names.size());
    TConfig fresh;
    int size = 12;
    for (const auto& name : names) {
        // A tab comes back too: the file holds it as %09.
        tarv_char_config* record = fresh.get_or_load(name);
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->automap_size, size++) << name;
    }
}

// A file stored under the name's plain form, "-dash.cfg", is still found for "-dash". It is then
// renamed to the encoded form "%2Ddash.cfg", where a fresh TConfig finds it next time.
TEST_F(ConfigTest, AFileUnderTheNameEarlierClientsGaveItIsFoundAndMoved) {
    const std::string legacy = config_test::dir() + "/char_configs/-dash.cfg";
    write_file(legacy, char_file("-dash", "  <automap_size>17</automap_size>\n"));
    TConfig cfg;
    tarv_char_config* record = cfg.get_or_load("-dash");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->automap_size, 17);
    EXPECT_FALSE(exists(legacy));
    EXPECT_TRUE(exists(char_path("%2Ddash")));
    TConfig fresh;
    ASSERT_NE(fresh.get_or_load("-dash"), nullptr);
    EXPECT_EQ(fresh.get_or_load("-dash")->automap_size, 17);
}

// Files named ".cfg" exist both inside char_configs and in the top folder, yet an empty name must
// return null without reading either.
TEST_F(ConfigTest, EmptyNameNeverReadsAFile) {
    write_file(char_path(""), char_file(""));
    write_file(config_test::dir() + "/.cfg", char_file(""));
    TConfig cfg;
    EXPECT_EQ(cfg.get_or_load(""), nullptr);
}

// ---------------------------------------------------------------- records

TEST_F(ConfigTest, CreateNewConfigWithoutAnOldRecord) {
    // Passing no record to copy from is logged as an error, but a record is still made with the
    // default values, e.g. status bar 1.
    TConfig cfg;
    tarv_char_config* made = cfg.create_new_config("Bob", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "Bob");
    EXPECT_EQ(made->status_bar, 1);
    EXPECT_NE(log_text().find("Error in TConfig::create_new_config(), NULL old config?  Creating new.\n"),
              std::string::npos);
}

// add() with an existing name reuses the stored object and returns the same pointer. The scalar
// values are replaced by the new ones.
TEST_F(ConfigTest, AddingASameNamedRecordReplacesItAndKeepsItsPopups) {
    TConfig cfg;
    tarv_char_config first;
    first.name = "Bob";
    first.popup_window_list.push_back({"old"});
    tarv_char_config* stored = cfg.add(first);
    tarv_char_config second;
    second.name = "Bob";
    second.automap_size = 30;
    second.popup_window_list.push_back({"new"});
    EXPECT_EQ(cfg.add(second), stored);
    EXPECT_EQ(cfg.records().size(), 1u);
    EXPECT_EQ(stored->automap_size, 30);
    // The popup lists are merged, not replaced: the incoming entry "new" comes first, and the
    // stored "old" follows.
    ASSERT_EQ(stored->popup_window_list.size(), 2u);
    EXPECT_EQ(stored->popup_window_list[0].name, "new");
    EXPECT_EQ(stored->popup_window_list[1].name, "old");
}

// A reset restores the layout values to their defaults (status bar 1, theme 1, channel window
// height 25). It keeps the name, the font with its size and the popup geometry.
TEST_F(ConfigTest, ResetToDefaultsKeepsNameFontsAndPopups) {
    recording_view view;
    TConfig cfg;
    cfg.set_view(&view);
    cfg.setup_default_config(nullptr);
    cfg.switch_character_config("Bob");
    cfg.set_font_from("Mono 12", 12);
    cfg.set_popup_geometry({"who", 1, 2});
    cfg.set_status_bar(0);
    cfg.set_current_theme(90);
    cfg.set_channel_window_height(70);
    view.take();
    cfg.reset_char_config_to_defaults();
    EXPECT_EQ(cfg.status_bar(), 1);
    EXPECT_EQ(cfg.current_theme(), 1);
    EXPECT_EQ(cfg.channel_window_height(), 25);
    EXPECT_EQ(std::string(cfg.name()), "Bob");
    EXPECT_EQ(std::string(cfg.font()), "Mono 12");
    EXPECT_EQ(cfg.font_size(), 12);
    EXPECT_EQ(cfg.get_popup_geometry("who").x, 1);
    // After the reset the view is told of the change and reparses the kept font, just as it does
    // on a switch.
    EXPECT_EQ(view.take(), (strings{"config_changed", "parse Mono 12"}));
}

// Covers reading and writing popup geometry with and without a current record, the default entry,
// insertion order and in-place update.
TEST_F(ConfigTest, PopupGeometry) {
    TConfig cfg;
    EXPECT_EQ(cfg.get_popup_geometry("x").x, 48);  // no record: a fresh entry
    cfg.set_popup_geometry({"x", 1, 1});           // and nothing stored
    cfg.setup_default_config(nullptr);
    EXPECT_TRUE(cfg.current()->popup_window_list.empty());

    // An unknown name gives a new entry with that name at 48,48 and zero size; reading does not
    // add it to the list.
    tarv_popup_geometry fresh = cfg.get_popup_geometry("who");
    EXPECT_EQ(fresh.name, "who");
    EXPECT_EQ(fresh.x, 48);
    EXPECT_EQ(fresh.y, 48);
    EXPECT_EQ(fresh.width, 0);
    EXPECT_EQ(fresh.height, 0);

    cfg.set_popup_geometry({"a", 1, 2});
    cfg.set_popup_geometry({"b", 3, 4});
    tarv_popup_geometry a = cfg.get_popup_geometry("a");
    a.requested_width = 80;
    a.width = 640;
    // Writing back an existing name updates it in place: the list stays at two entries, and the
    // new width and requested width read back while y keeps its value of 2.
    cfg.set_popup_geometry(a);
    const auto& list = cfg.current()->popup_window_list;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "b");  // new entries go in front
    EXPECT_EQ(list[1].name, "a");
    EXPECT_EQ(cfg.get_popup_geometry("a").requested_width, 80);
    EXPECT_EQ(cfg.get_popup_geometry("a").width, 640);
    EXPECT_EQ(cfg.get_popup_geometry("a").y, 2);
}

// ---------------------------------------------------------------- setters

struct setter_case {
    // A label printed with a failing expectation, so a reader can tell which case broke.
    const char* what;
    // The setter call under test, run once on a fresh default record.
    std::function<void(TConfig&)> set;
    // Reads the value back. The cases pass TConfig getter member pointers, which std::function
    // calls on the const object.
    std::function<int(const TConfig&)> get;
    // The value the getter must return after the set.
    int stored;
    // The exact sequence of calls the view must receive. Empty means the setter must not touch the
    // view, as when the value already matched.
    strings calls;
};

// Shows, per setter, what is stored and which view calls follow. An unchanged value sends nothing,
// except for keypad walking. Some setters only mark the status dirty, and some call nothing.
TEST_F(ConfigTest, SettersStoreAndTellTheWindow) {
    // The tail that setters changing the window's layout are expected to end with.
    const strings relayout = {"relayout", "status_dirty"};
    // Builds a case's call list as its own head followed by the shared tail; head is taken by
    // value so the literal can be extended.
    auto with = [](strings head, const strings& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const setter_case cases[] = {
        {"status_bar off", [](TConfig& c) { c.set_status_bar(0); }, &TConfig::status_bar, 0,
         with({"check 14 off", "hide status_bar"}, relayout)},
        {"status_bar unchanged", [](TConfig& c) { c.set_status_bar(1); }, &TConfig::status_bar, 1, {}},
        {"sky_bar off", [](TConfig& c) { c.set_sky_bar(0); }, &TConfig::sky_bar, 0,
         with({"check 15 off", "hide sky_bar"}, relayout)},
        {"hpbar off", [](TConfig& c) { c.set_hpbar_enable(0); }, &TConfig::hpbar_enable, 0,
         with({"check 16 off", "bars hp=0 exp=1 enemy=1"}, relayout)},
        {"exp off", [](TConfig& c) { c.set_exp_display(0); }, &TConfig::exp_display, 0,
         with({"check 17 off", "bars hp=1 exp=0 enemy=1"}, relayout)},
        {"enemy off", [](TConfig& c) { c.set_enemy_hpbar_enable(0); }, &TConfig::enemy_hpbar_enable, 0,
         with({"check 18 off", "bars hp=1 exp=1 enemy=0"}, relayout)},
        {"direction on", [](TConfig& c) { c.set_direction_button_enable(1); }, &TConfig::direction_button_enable, 1,
         with({"check 12 on"}, relayout)},
        {"hint off", [](TConfig& c) { c.set_hint_button_enable(0); }, &TConfig::hint_button_enable, 0,
         with({"check 11 off"}, relayout)},
        {"fkey on", [](TConfig& c) { c.set_fkey_button_display(1); }, &TConfig::fkey_button_display, 1,
         with({"check 13 on"}, relayout)},
        {"popup off", [](TConfig& c) { c.set_popup_display(0); }, &TConfig::popup_display, 0,
         with({"check 10 off"}, relayout)},
        {"popup unchanged", [](TConfig& c) { c.set_popup_display(1); }, &TConfig::popup_display, 1, {}},
        {"scrollbar off", [](TConfig& c) { c.set_mw_scrollbar_enable(0); }, &TConfig::mw_scrollbar_enable, 0,
         {"check 30 off", "hide main_scrollbar", "repaint"}},
        {"group off", [](TConfig& c) { c.set_group_status_display(0); }, &TConfig::group_status_display, 0,
         with({"check 19 on", "hide group_display"}, relayout)},
        {"group horizontal", [](TConfig& c) { c.set_group_status_display(2); }, &TConfig::group_status_display, 2,
         with({"check 20 on"}, relayout)},
        {"layout embedded", [](TConfig& c) { c.set_current_layout(0); }, &TConfig::current_layout, 0,
         {"check 7 on", "apply_layout_mode", "status_dirty"}},
        {"layout unchanged", [](TConfig& c) { c.set_current_layout(2); }, &TConfig::current_layout, 2, {}},
        {"button theme brown", [](TConfig& c) { c.set_current_theme(40); }, &TConfig::current_theme, 40,
         {"check 46 on", "theme", "status_dirty"}},
        {"button theme unknown", [](TConfig& c) { c.set_current_theme(7); }, &TConfig::current_theme, 7,
         {"theme", "status_dirty"}},
        {"background grey", [](TConfig& c) { c.set_current_background_theme(90); },
         &TConfig::current_background_theme, 90, {"check 44 on", "theme forced", "status_dirty"}},
        {"style bubbles", [](TConfig& c) { c.set_theme_bg_setting(4); }, &TConfig::theme_bg_setting, 4,
         {"check 59 on", "theme forced", "status_dirty"}},
        {"style maze3", [](TConfig& c) { c.set_theme_bg_setting(5); }, &TConfig::theme_bg_setting, 5,
         {"check 58 on", "theme forced", "status_dirty"}},
        {"channel window on", [](TConfig& c) { c.set_channel_window_enable(1); }, &TConfig::channel_window_enable, 1,
         with({"show channel_window"}, relayout)},
        {"keypad unchanged still ticks", [](TConfig& c) { c.set_keypad_walking(1); }, &TConfig::keypad_walking, 1,
         {"check 29 on"}},
        {"url off", [](TConfig& c) { c.set_url_hotlinking(0); }, &TConfig::url_hotlinking, 0, {"check 32 off"}},
        {"pushthrough on", [](TConfig& c) { c.set_cmd_pushthrough(1); }, &TConfig::cmd_pushthrough, 1,
         {"check 26 on"}},
        {"echo off", [](TConfig& c) { c.set_local_echo(0); }, &TConfig::local_echo, 0, {"check 28 off"}},
        {"locking on", [](TConfig& c) { c.set_locking_scrollback_enable(1); }, &TConfig::locking_scrollback_enable,
         1, {"check 31 on"}},
        {"split off", [](TConfig& c) { c.set_split_scrollback(0); }, &TConfig::split_scrollback, 0,
         {"check 120 off"}},
        {"bar invert off", [](TConfig& c) { c.set_group_status_inverted_bars(0); },
         &TConfig::group_status_inverted_bars, 0, {"check 22 off"}},
        {"compact on", [](TConfig& c) { c.set_compact_mode(1); }, &TConfig::compact_mode, 1,
         {"check 33 on", "refresh_main_display"}},
        {"separator off", [](TConfig& c) { c.set_cmd_separator(0); }, &TConfig::cmd_separator, 0,
         {"check 27 off", "status_dirty"}},
        {"colorflash off", [](TConfig& c) { c.set_colorflash_enable(0); }, &TConfig::colorflash_enable, 0,
         {"check 25 off", "status_dirty"}},
        {"font colours", [](TConfig& c) { c.set_font_colors_setting(2); }, &TConfig::font_colors_setting, 2,
         {"status_dirty"}},
        {"undocked", [](TConfig& c) { c.set_automap_docked(0); }, &TConfig::automap_docked, 0, {"status_dirty"}},
        {"map hidden", [](TConfig& c) { c.set_automap_display(0); }, &TConfig::automap_display, 0, {"status_dirty"}},
        {"no dupe", [](TConfig& c) { c.set_channel_window_dupe(0); }, &TConfig::channel_window_dupe, 0,
         {"status_dirty"}},
        {"map size", [](TConfig& c) { c.set_automap_size(15); }, &TConfig::automap_size, 15, {}},
        {"input height", [](TConfig& c) { c.set_input_height(60); }, &TConfig::input_height, 60, {}},
        {"channel height", [](TConfig& c) { c.set_channel_window_height(30); }, &TConfig::channel_window_height, 30,
         {}},
        {"tooltips", [](TConfig& c) { c.set_button_tooltips(1); }, &TConfig::button_tooltips, 1, {}},
    };
    // A new view and TConfig per case keep one case's calls and values out of the next.
    for (const auto& c : cases) {
        recording_view view;
        TConfig cfg;
        cfg.setup_default_config(nullptr);
        // The view is attached after setup_default_config, so only the setter's own calls are
        // recorded.
        cfg.set_view(&view);
        c.set(cfg);
        EXPECT_EQ(c.get(cfg), c.stored) << c.what;
        EXPECT_EQ(view.calls, c.calls) << c.what;
    }
}

// With no current record, every integer getter must read 0, and setters must neither store, call
// the view nor create a record.
TEST_F(ConfigTest, WithoutACurrentRecordGettersGiveZeroAndSettersDoNothing) {
    recording_view view;
    TConfig cfg;
    cfg.set_view(&view);
// The getter reads 0, so each key is set to 1, which differs from what it reads. The key must
// still read 0 afterwards.
#define TRY_KEY(key)                          \
    cfg.set_##key(cfg.key() == 1 ? 0 : 1);    \
    EXPECT_EQ(cfg.key(), 0) << #key;
    // Applies the macro to every integer key the config lists, so a newly added key is covered
    // without editing this test.
    TARV_CONFIG_INT_KEYS(TRY_KEY)
#undef TRY_KEY
    cfg.set_font_from("x", 3);
    cfg.set_popup_geometry({"p"});
    EXPECT_EQ(std::string(cfg.font()), "");
    EXPECT_EQ(std::string(cfg.name()), "");
    EXPECT_TRUE(view.calls.empty());
    EXPECT_TRUE(cfg.records().empty());
}

// With no view attached, setters still store. Turning audio back on succeeds, since no audio start
// is tried that could fail.
TEST_F(ConfigTest, SettersWithoutAViewOnlyStore) {
    TConfig cfg;
    cfg.setup_default_config(nullptr);
    cfg.set_status_bar(0);
    cfg.set_current_layout(1);
    cfg.SetSystemAudio(0);
    cfg.SetSystemAudio(1);
    EXPECT_EQ(cfg.status_bar(), 0);
    EXPECT_EQ(cfg.current_layout(), 1);
    EXPECT_EQ(cfg.GetSystemAudio(), 1);
}

// Setting audio on while it is already on makes no calls. Turning it off marks the status dirty,
// stops audio and unticks item 34.
TEST_F(ConfigTest, SystemAudio) {
    recording_view view;
    TConfig cfg;
    cfg.set_view(&view);
    cfg.SetSystemAudio(1);
    EXPECT_TRUE(view.take().empty());

    cfg.SetSystemAudio(0);
    EXPECT_EQ(cfg.GetSystemAudio(), 0);
    EXPECT_EQ(view.take(), (strings{"status_dirty", "stop_audio", "check 34 off"}));

    // When starting audio fails, the setter falls back to the off path. The value stays 0, the
    // calls repeat the off sequence after the failed start, and the failure is logged.
    view.audio_starts = false;
    cfg.SetSystemAudio(1);
    EXPECT_EQ(cfg.GetSystemAudio(), 0);
    EXPECT_EQ(view.take(), (strings{"status_dirty", "start_audio", "status_dirty", "stop_audio", "check 34 off"}));
    EXPECT_NE(log_text().find("TConfig::SetSystemAudio() - unable to start audio.  Disabling.\n"), std::string::npos);

    view.audio_starts = true;
    cfg.SetSystemAudio(1);
    EXPECT_EQ(cfg.GetSystemAudio(), 1);
    EXPECT_EQ(view.take(), (strings{"status_dirty", "start_audio", "check 34 on"}));
}

// speech_enable reads as -1 until the file holds exactly 0 or 1, and only such a chosen value is
// written back; 7 and "on" count as not chosen.
TEST_F(ConfigTest, SpeechSettingIsKeptOnlyOnceChosen) {
    struct speech_case {
        const char* element;  // in the system file; empty for none
        int loaded;
        const char* written;  // nullptr: not written back
    };
    const speech_case cases[] = {
        {"", -1, nullptr},
        {"<speech_enable>1</speech_enable>", 1, "<speech_enable>1</speech_enable>"},
        {"<speech_enable>0</speech_enable>", 0, "<speech_enable>0</speech_enable>"},
        {"<speech_enable>7</speech_enable>", -1, nullptr},
        {"<speech_enable>on</speech_enable>", -1, nullptr},
    };
    for (const auto& c : cases) {
        // Each case rewrites the whole system file, so no earlier case's value carries over.
        write_file(system_path(), std::string(header) + "<system_config_list>" + c.element + "</system_config_list>\n");
        TConfig cfg;
        cfg.load_system_config_file();
        EXPECT_EQ(cfg.speech_enable(), c.loaded) << c.element;
        ASSERT_TRUE(cfg.save_system_config_file());
        const std::string saved = read_file(system_path());
        EXPECT_EQ(saved.find("speech_enable") != std::string::npos, c.written != nullptr) << c.element;
        if (c.written) {
            EXPECT_NE(saved.find(c.written), std::string::npos) << saved;
        }
    }
    recording_view view;
    TConfig cfg;
    cfg.set_view(&view);
    // Works without a character record, and any non-zero value is stored as 1 before item 125 is
    // ticked.
    cfg.set_speech_enable(5);
    EXPECT_EQ(cfg.speech_enable(), 1);
    EXPECT_EQ(view.take(), (strings{"check 125 on"}));
}

// ---------------------------------------------------------------- fonts

TEST_F(ConfigTest, ApplyFontFollowsTheCurrentRecord) {
    // Resets the global fonts to their starting state, where the text font is 8 points.
    tarv_create_fonts();
    recording_view view;
    TConfig cfg;
    cfg.set_view(&view);

    cfg.apply_font();  // no record: nothing changes
    EXPECT_EQ(text_font->GetPointSize(), 8);
    EXPECT_NE(log_text().find("Error in TConfig::apply_font(), null current_char_cfg.\n"), std::string::npos);

    cfg.setup_default_config(nullptr);
    // The main font goes to text_font; the button font's face goes to small_font and panel_font.
    // panel_font takes the main size (12) and small_font the button size (10).
    cfg.set_font_from("face:Mono", 12);
    cfg.set_button_font_from("face:Sans", 10);
    cfg.apply_font();
    // apply_font also records the main size as the default font size.
    EXPECT_EQ(cfg.default_font_size(), 12);
    EXPECT_EQ(text_font->desc().face_name, "Mono");
    EXPECT_EQ(text_font->desc().weight, 92);
    EXPECT_EQ(text_font->GetPointSize(), 12);
    EXPECT_EQ(small_font->desc().face_name, "Sans");
    EXPECT_EQ(small_font->GetPointSize(), 10);
    EXPECT_EQ(panel_font->desc().face_name, "Sans");
    EXPECT_EQ(panel_font->GetPointSize(), 12);

    // A description the toolkit cannot parse changes only the sizes.
    cfg.set_font_from("garbled", 9);
    cfg.set_button_font_from("", 7);
    cfg.apply_font();
    EXPECT_EQ(text_font->desc().face_name, "Mono");
    EXPECT_EQ(text_font->GetPointSize(), 9);
    EXPECT_EQ(small_font->GetPointSize(), 7);
    EXPECT_EQ(panel_font->GetPointSize(), 9);
    // Restores the global fonts so later tests start from the default state.
    tarv_create_fonts();
}

namespace {

// Draws glyphs as the fallback does and describes fonts the way the
// recording view reads them back.
struct describing_rasterizer : tarv_glyph_rasterizer {
    // Captures the rasterizer in use before this object is installed, so drawing can be delegated
    // to it and it can be put back afterwards.
    tarv_glyph_rasterizer* glyphs = tarv_get_glyph_rasterizer();
    void render_glyphs(const tarv_font_desc& desc, tarv_glyph_table& table) override {
        if (glyphs) glyphs->render_glyphs(desc, table);
    }
    // Produces "face:<name> <size>", with "Fixed" for an empty face name, so the tests can see
    // which font a record's description came from.
    std::string describe(const tarv_font_desc& desc) override {
        return "face:" + (desc.face_name.empty() ? std::string("Fixed") : desc.face_name) + " " +
               std::to_string(desc.point_size);
    }
};

}  // namespace

// A new record's font strings are produced by the installed rasterizer's describe, here the
// default faces at 8 and 6 points.
TEST_F(ConfigTest, NewRecordsDescribeTheFontsInUse) {
    tarv_create_fonts();
    describing_rasterizer rasterizer;
    tarv_set_glyph_rasterizer(&rasterizer);
    TConfig cfg;
    cfg.load_system_config_file();  // first start: a default record
    EXPECT_EQ(std::string(cfg.font()), "face:Fixed 8");
    EXPECT_EQ(std::string(cfg.button_font()), "face:Fixed 6");

    // A character logging in later copies the fonts in use, and the file
    // says which they are.
    cfg.switch_character_config("Ann");
    cfg.switch_character_config("Bob");
    EXPECT_EQ(std::string(cfg.font()), "face:Fixed 8");
    // Bob's saved file must name the font as described, so the next start can parse it back.
    cfg.save_system_config_file();
    EXPECT_NE(read_file(config_test::dir() + "/char_configs/Bob.cfg").find("<font>face:Fixed 8</font>"), std::string::npos)
        << read_file(config_test::dir() + "/char_configs/Bob.cfg");

    // A chosen font is kept as chosen.
    cfg.set_font_from("face:Mono 12", 12);
    cfg.switch_character_config("Cid");
    EXPECT_EQ(std::string(cfg.font()), "face:Mono 12");
    // Puts the earlier rasterizer and fonts back, since both are process-wide.
    tarv_set_glyph_rasterizer(rasterizer.glyphs);
    tarv_create_fonts();
}

// ---------------------------------------------------------------- identity

TEST_F(ConfigTest, UuidFromTheServerIsStampedAndSavedAtOnce) {
    // set_uuid takes the identity from the server, stamps its creation time and both voting times
    // with the current time, and writes the system file at once, without an explicit save.
    TConfig cfg;
    cfg.load_system_config_file();
    // The stamps are seconds; reading the clock before and after brackets the moment they were
    // taken.
    int before = static_cast<int>(std::time(nullptr));
    cfg.set_uuid("abc123");
    int after = static_cast<int>(std::time(nullptr));
    EXPECT_EQ(std::string(cfg.uuid()), "abc123");
    for (int stamp : {cfg.uuid_create_time(), cfg.last_voting_time(), cfg.last_voting_reminder_time()}) {
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
    }
    EXPECT_NE(read_file(system_path()).find("<uuid>abc123</uuid>"), std::string::npos);
}

// A refused uuid leaves the identity as it was and saves nothing, so the system file still does
// not exist.
TEST_F(ConfigTest, UnusableUuidFromTheServer) {
    TConfig cfg;
    cfg.load_system_config_file();
    const std::string original = cfg.uuid();

    cfg.set_uuid("bad\nuuid");  // would break the file and the identification line
    EXPECT_EQ(std::string(cfg.uuid()), original);
    EXPECT_FALSE(exists(system_path()));

    // An empty uuid is logged and replaced by a newly generated identity, distinct from the one
    // loaded.
    cfg.set_uuid("");
    EXPECT_TRUE(is_default_uuid(cfg.uuid()));
    EXPECT_NE(std::string(cfg.uuid()), original);
    EXPECT_NE(log_text().find("Error in set_uuid(), null string?\n"), std::string::npos);
}

// Leading and trailing spaces, tabs, CRs and LFs are trimmed. A value still holding a line break,
// a control byte or a space is refused and the old identity stays. A value of blanks only is
// treated as empty.
TEST_F(ConfigTest, UuidLosesTheBlanksAndLineEndsAroundIt) {
    struct uuid_case {
        const char* data;
        const char* kept;  // nullptr: refused, the identity stays
    };
    // A generated-format identity with a trailing line feed must come back exactly without it.
    const std::string id = "DFLT0123456789abcdef0123456789ab";
    const std::string with_line_feed = id + "\n";
    const uuid_case cases[] = {
        {with_line_feed.c_str(), id.c_str()},
        {"abc123 \r\n", "abc123"},
        {" \tabc123\t", "abc123"},
        {"bad\nuuid\n", nullptr},
        {"bad\x01id", nullptr},
        {"bad id", nullptr},
    };
    for (const uuid_case& c : cases) {
        TConfig cfg;
        cfg.load_system_config_file();
        const std::string before = cfg.uuid();
        cfg.set_uuid(c.data);
        EXPECT_EQ(std::string(cfg.uuid()), c.kept ? std::string(c.kept) : before) << c.data;
    }
    TConfig cfg;
    cfg.load_system_config_file();
    cfg.set_uuid(" \r\n");
    EXPECT_TRUE(is_default_uuid(cfg.uuid()));
}

// A 40-digit uuid is cut to its first 33 characters. Since set_uuid saves at once, the reload
// finds the cut value, and it is not cut again.
TEST_F(ConfigTest, LongUuidIsCutOnceAndKeptAcrossARestart) {
    {
        TConfig cfg;
        cfg.load_system_config_file();
        cfg.set_uuid("0123456789012345678901234567890123456789");
        EXPECT_EQ(std::string(cfg.uuid()), "012345678901234567890123456789012");
    }
    TConfig cfg;
    cfg.load_system_config_file();
    EXPECT_EQ(std::string(cfg.uuid()), "012345678901234567890123456789012");
}

// ---------------------------------------------------------------- addresses

TEST_F(ConfigTest, AddressesDefaultFileAndOverride) {
    {
        // A file without address keys gives the built-in hosts and port 3102. Saving does not
        // write those defaults.
        TConfig cfg;
        cfg.load_system_config_file();
        EXPECT_EQ(std::string(cfg.game_host()), "game.karthem.net");
        EXPECT_EQ(cfg.game_port(), 3102);
        EXPECT_EQ(std::string(cfg.web_site_host()), "www.karthem.net");
        EXPECT_EQ(std::string(cfg.help_server_host()), "help.karthem.net");
        EXPECT_EQ(std::string(cfg.soundpack_host()), "www.karthem.net");
        ASSERT_TRUE(cfg.save_system_config_file());
        std::string saved = read_file(system_path());
        for (const char* key : {"game_host", "game_port", "web_site_host", "help_server_host", "soundpack_host"})
            EXPECT_EQ(saved.find(key), std::string::npos) << key;
    }
    // Values from the file replace the defaults; the sound pack host may carry a port after a
    // colon.
    write_file(system_path(), std::string(header) +
                                  "<system_config_list>\n"
                                  "  <game_host>test.example.org</game_host>\n"
                                  "  <game_port>4000</game_port>\n"
                                  "  <web_site_host>web.example.org</web_site_host>\n"
                                  "  <help_server_host>help.example.org</help_server_host>\n"
                                  "  <soundpack_host>sounds.example.org:8080</soundpack_host>\n"
                                  "</system_config_list>\n");
    {
        TConfig cfg;
        cfg.load_system_config_file();
        EXPECT_EQ(std::string(cfg.game_host()), "test.example.org");
        EXPECT_EQ(cfg.game_port(), 4000);
        EXPECT_EQ(std::string(cfg.web_site_host()), "web.example.org");
        EXPECT_EQ(std::string(cfg.help_server_host()), "help.example.org");
        EXPECT_EQ(std::string(cfg.soundpack_host()), "sounds.example.org:8080");
        // The override setters return true on acceptance and take effect at once.
        EXPECT_TRUE(cfg.set_soundpack_host_override("127.0.0.1:8123"));
        EXPECT_EQ(std::string(cfg.soundpack_host()), "127.0.0.1:8123");
        EXPECT_TRUE(cfg.set_game_host_override("127.0.0.1"));
        EXPECT_TRUE(cfg.set_game_port_override(5555));
        EXPECT_EQ(std::string(cfg.game_host()), "127.0.0.1");
        EXPECT_EQ(cfg.game_port(), 5555);
        // The overrides are not saved, so the next load gets the file's values again.
        ASSERT_TRUE(cfg.save_system_config_file());
    }
    TConfig cfg;
    cfg.load_system_config_file();
    EXPECT_EQ(std::string(cfg.game_host()), "test.example.org");  // the override was for one run
    EXPECT_EQ(cfg.game_port(), 4000);
    EXPECT_EQ(std::string(cfg.soundpack_host()), "sounds.example.org:8080");
}

// Bad file values are logged and the defaults kept. The cases are a host with a space, a port
// above 65535, a host with a slash and a sound pack port of 99999.
TEST_F(ConfigTest, BadAddressesAreIgnored) {
    write_file(system_path(), std::string(header) +
                                  "<system_config_list>\n"
                                  "  <game_host>evil host</game_host>\n"
                                  "  <game_port>70000</game_port>\n"
                                  "  <web_site_host>x/y</web_site_host>\n"
                                  "  <soundpack_host>sounds.example.org:99999</soundpack_host>\n"
                                  "</system_config_list>\n");
    TConfig cfg;
    cfg.load_system_config_file();
    EXPECT_EQ(std::string(cfg.game_host()), "game.karthem.net");
    EXPECT_EQ(cfg.game_port(), 3102);
    EXPECT_EQ(std::string(cfg.web_site_host()), "www.karthem.net");
    // Overrides are refused, returning false, for line breaks, an empty or null host, and ports 0
    // or 65536, with the current values left in place.
    EXPECT_FALSE(cfg.set_game_host_override("a\r\nb"));
    EXPECT_FALSE(cfg.set_game_host_override(""));
    EXPECT_FALSE(cfg.set_game_host_override(nullptr));
    EXPECT_FALSE(cfg.set_game_port_override(0));
    EXPECT_FALSE(cfg.set_game_port_override(65536));
    EXPECT_EQ(std::string(cfg.game_host()), "game.karthem.net");
    EXPECT_EQ(cfg.game_port(), 3102);
    EXPECT_EQ(std::string(cfg.soundpack_host()), "www.karthem.net");
    // The sound pack host needs a non-empty name and, when a colon is present, a non-zero
    // all-digit port; a second colon is refused.
    for (const char* bad : {"h:", "h:0", ":80", "h:8x", "a b:80", "h:1:2"})
        EXPECT_FALSE(cfg.set_soundpack_host_override(bad)) << bad;
    EXPECT_EQ(std::string(cfg.soundpack_host()), "www.karthem.net");
    std::string log = log_text();
    EXPECT_NE(log.find("bad soundpack_host 'sounds.example.org:99999' ignored"), std::string::npos);
    EXPECT_NE(log.find("bad game_host 'evil host' ignored"), std::string::npos);
    EXPECT_NE(log.find("bad game_port 70000 ignored"), std::string::npos);
}

// The game host alone also accepts IPv6 literals, bare or in brackets. A bad hex digit, an
// unclosed bracket, nine groups, a bracketed name or trailing text are refused.
TEST_F(ConfigTest, GameHostMayBeAnIpv6Address) {
    for (const char* host : {"::1", "[::1]", "2001:db8::7"}) {
        TConfig cfg;
        EXPECT_TRUE(cfg.set_game_host_override(host)) << host;
        EXPECT_STREQ(cfg.game_host(), host);
    }
    TConfig cfg;
    for (const char* bad : {"::g", "[::1", "1:2:3:4:5:6:7:8:9", "[game.example]", "::1 x"})
        EXPECT_FALSE(cfg.set_game_host_override(bad)) << bad;
    // The other hosts stay names: the sound pack's host carries a port after a colon.
    EXPECT_FALSE(TConfig::valid_host_name("::1"));
    // From the file, the bracketed IPv6 game host is kept, while "::1" as the web site host is
    // ignored in favour of the default.
    write_file(system_path(), std::string(header) +
                                  "<system_config_list>\n"
                                  "  <game_host>[2001:db8::7]</game_host>\n"
                                  "  <web_site_host>::1</web_site_host>\n"
                                  "</system_config_list>\n");
    TConfig loaded;
    loaded.load_system_config_file();
    EXPECT_STREQ(loaded.game_host(), "[2001:db8::7]");
    EXPECT_STREQ(loaded.web_site_host(), "www.karthem.net");
}

// Reconnecting by itself is on unless the file says otherwise; the dead-link
// time is written only when set, and out-of-range values are ignored.
TEST_F(ConfigTest, ReconnectSettings) {
    {
        // Defaults are auto_reconnect 1 and 45 seconds. auto_reconnect is always written, while
        // the default dead-link time is not.
        TConfig cfg;
        cfg.load_system_config_file();
        EXPECT_EQ(cfg.auto_reconnect(), 1);
        EXPECT_EQ(cfg.dead_link_seconds(), 45);
        ASSERT_TRUE(cfg.save_system_config_file());
        const std::string saved = read_file(system_path());
        EXPECT_NE(saved.find("<auto_reconnect>1</auto_reconnect>"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("dead_link_seconds"), std::string::npos) << saved;
    }
    struct reconnect_case {
        const char* file_values;
        int auto_reconnect;
        int dead_link_seconds;
        const char* warning;
    };
    // Any non-zero auto_reconnect, e.g. 7, reads as 1. dead_link_seconds is accepted from 1 to
    // 600; 0, 601 and -5 are logged and give 45.
    const reconnect_case cases[] = {
        {"<auto_reconnect>0</auto_reconnect><dead_link_seconds>3</dead_link_seconds>", 0, 3, nullptr},
        {"<auto_reconnect>7</auto_reconnect><dead_link_seconds>600</dead_link_seconds>", 1, 600, nullptr},
        {"<dead_link_seconds>0</dead_link_seconds>", 1, 45, "bad dead_link_seconds 0 ignored"},
        {"<dead_link_seconds>601</dead_link_seconds>", 1, 45, "bad dead_link_seconds 601 ignored"},
        {"<dead_link_seconds>-5</dead_link_seconds>", 1, 45, "bad dead_link_seconds -5 ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file_values);
        write_file(system_path(), std::string(header) + "<system_config_list>\n" + c.file_values +
                                      "\n</system_config_list>\n");
        // Only log text written after this point counts, so a warning from an earlier case cannot
        // satisfy this one.
        const std::size_t log_before = log_text().size();
        TConfig cfg;
        cfg.load_system_config_file();
        EXPECT_EQ(cfg.auto_reconnect(), c.auto_reconnect);
        EXPECT_EQ(cfg.dead_link_seconds(), c.dead_link_seconds);
        if (c.warning) {
            EXPECT_NE(log_text().find(c.warning, log_before), std::string::npos);
        }
        // Saving and reloading must give the same pair, so a rejected value is not written back in
        // place of the default.
        ASSERT_TRUE(cfg.save_system_config_file());
        TConfig again;
        again.load_system_config_file();
        EXPECT_EQ(again.auto_reconnect(), c.auto_reconnect);
        EXPECT_EQ(again.dead_link_seconds(), c.dead_link_seconds);
    }
}

// ---------------------------------------------------------------- main window

TEST_F(ConfigTest, MainWindowPlaceIsKeptOnceRecorded) {
    {
        // Before any position is recorded, the geometry is all zero and no main_window keys are
        // saved.
        TConfig cfg;
        cfg.load_system_config_file();
        EXPECT_EQ(cfg.main_window(), tarv_window_geometry{});
        ASSERT_TRUE(cfg.save_system_config_file());
        EXPECT_EQ(read_file(system_path()).find("main_window"), std::string::npos);  // nothing recorded yet
        // Left of the primary screen is a place too.
        cfg.set_main_window({-1200, 35, 1100, 700, true});
        ASSERT_TRUE(cfg.save_system_config_file());
    }
    const std::string saved = read_file(system_path());
    // The five keys are written together in this order, with the maximized flag saved as 1.
    EXPECT_NE(saved.find("  <main_window_x>-1200</main_window_x>\n"
                         "  <main_window_y>35</main_window_y>\n"
                         "  <main_window_width>1100</main_window_width>\n"
                         "  <main_window_height>700</main_window_height>\n"
                         "  <main_window_maximized>1</main_window_maximized>\n"),
              std::string::npos)
        << saved;
    TConfig cfg;
    cfg.load_system_config_file();
    EXPECT_EQ(cfg.main_window(), (tarv_window_geometry{-1200, 35, 1100, 700, true}));
}

// ---------------------------------------------------------------- session logs

TEST_F(ConfigTest, SessionLogSettings) {
    // Each case gives the children of the system list, the expected logging flag, format and days
    // kept, and an optional warning.
    struct settings_case {
        const char* what;
        std::string list;  // the system_config_list's children
        int logging;
        const char* format;
        int keep_days;
        const char* warning;
    } cases[] = {
        {"an older file", "  <uuid>u1</uuid>\n", 0, "html", 0, nullptr},
        {"every key", "  <session_logging>1</session_logging>\n  <session_log_format>TXT</session_log_format>\n"
                      "  <session_log_keep_days>30</session_log_keep_days>\n", 1, "txt", 30, nullptr},
        {"switched off", "  <session_logging>0</session_logging>\n", 0, "html", 0, nullptr},
        {"a bad format", "  <session_logging>3</session_logging>\n  <session_log_format>pdf</session_log_format>\n",
         1, "html", 0, "bad session_log_format 'pdf' ignored"},
        {"days below zero", "  <session_log_keep_days>-3</session_log_keep_days>\n", 0, "html", 0,
         "bad session_log_keep_days -3 ignored"},
        {"days beyond reason", "  <session_log_keep_days>99999</session_log_keep_days>\n", 0, "html", 0,
         "bad session_log_keep_days 99999 ignored"},
    };
    // Missing keys give logging 0, format "html" and 0 days. "TXT" is lower-cased to "txt", and
    // logging 3 reads as 1. An unknown format, negative days or 99999 days are logged and ignored.
    for (const auto& c : cases) {
        write_file(system_path(), std::string(header) + "<system_config_list>\n" + c.list + "</system_config_list>\n");
        TConfig cfg;
        cfg.load_system_config_file();
        EXPECT_EQ(cfg.session_logging(), c.logging) << c.what;
        EXPECT_STREQ(cfg.session_log_format(), c.format) << c.what;
        EXPECT_EQ(cfg.session_log_keep_days(), c.keep_days) << c.what;
        if (c.warning) {
            EXPECT_NE(log_text().find(c.warning), std::string::npos) << c.what;
        }
        // What was read comes back at the next start.
        ASSERT_TRUE(cfg.save_system_config_file());
        TConfig again;
        again.load_system_config_file();
        EXPECT_EQ(again.session_logging(), c.logging) << c.what;
        EXPECT_STREQ(again.session_log_format(), c.format) << c.what;
        EXPECT_EQ(again.session_log_keep_days(), c.keep_days) << c.what;
    }
}

// With no system file at all, session logging starts on and is written as 1. Switching it off
// unticks item 127 and survives the next start.
TEST_F(ConfigTest, ANewInstallationLogsSessionsUntilSwitchedOff) {
    recording_view view;
    TConfig cfg;
    cfg.set_view(&view);
    cfg.load_system_config_file();
    EXPECT_EQ(cfg.session_logging(), 1);
    ASSERT_TRUE(cfg.save_system_config_file());
    EXPECT_NE(read_file(system_path()).find("  <session_logging>1</session_logging>\n"), std::string::npos);
    view.take();
    cfg.set_session_logging(0);
    EXPECT_EQ(view.take(), (strings{"check 127 off"}));
    ASSERT_TRUE(cfg.save_system_config_file());
    TConfig again;
    again.load_system_config_file();
    EXPECT_EQ(again.session_logging(), 0);
}

// ---------------------------------------------------------------- failed saves

// Writes beyond a small size fail, as on a full disk.
class file_size_limit {
public:
    // Lowers the soft RLIMIT_FSIZE so that writes past the given size fail. SIGXFSZ is ignored
    // first, so an oversized write returns an error instead of ending the process.
    explicit file_size_limit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        struct rlimit small = old_;
        // Only the soft limit changes; the hard limit stays, so the destructor can raise it back.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    // Restores the old limit; SIGXFSZ stays ignored after this object is gone.
    ~file_size_limit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    // Value-initialized; getrlimit fills it in the constructor.
    struct rlimit old_ {};
};

// Loads 16 vote names of 200 characters each, about 3200 bytes, so the next save cannot fit under
// a 1024-byte limit.
TEST_F(ConfigTest, FailedSaveKeepsTheOldSystemFile) {
    // Settings whose file is far larger than the limit below.
    const std::string long_name(200, 'v');
    std::string big = std::string(header) + "<system_config_list>";
    for (int i = 0; i < 16; ++i)
        big += "<vote_menu" + std::to_string(i) + "_name>" + long_name + "</vote_menu" + std::to_string(i) + "_name>";
    big += "</system_config_list>\n";
    write_file(system_path(), big);
    TConfig cfg;
    cfg.load_system_config_file();
    // The file on disk is replaced with small content that the failed save must not disturb.
    const std::string old_content = std::string(header) + "<system_config_list><uuid>old</uuid></system_config_list>\n";
    write_file(system_path(), old_content);
    bool saved;
    {
        file_size_limit limit(1024);
        saved = cfg.save_system_config_file();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(read_file(system_path()), old_content);
    // The folder must hold only the system file afterwards: a failed save leaves no partial or
    // extra file.
    EXPECT_EQ(files_in(config_test::dir()), (strings{"karthem.cfg"}));
    EXPECT_NE(log_text().find("Error in TConfig::save_system_config_file(), unable to write to system config file '" +
                              system_path() + "'.\n"),
              std::string::npos)
        << log_text();
    // Once there is room again, the save goes through.
    EXPECT_TRUE(cfg.save_system_config_file());
    EXPECT_NE(read_file(system_path()).find(long_name), std::string::npos);
}

// A record with 40 named popups has a file larger than 1024 bytes; the failed save must keep Bob's
// earlier file and leave no other file beside it.
TEST_F(ConfigTest, FailedSaveKeepsTheOldCharacterFile) {
    TConfig cfg;
    cfg.setup_default_config(nullptr);
    cfg.switch_character_config("Bob");
    ASSERT_TRUE(cfg.save_char_config(*cfg.current()));
    const std::string old_content = read_file(char_path("Bob"));
    for (int i = 0; i < 40; ++i) cfg.set_popup_geometry({"popup window number " + std::to_string(i)});
    bool saved;
    {
        file_size_limit limit(1024);
        saved = cfg.save_char_config(*cfg.current());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(read_file(char_path("Bob")), old_content);
    EXPECT_EQ(files_in(config_test::dir() + "/char_configs"), (strings{"Bob.cfg"}));
}

// ---------------------------------------------------------------- damaged files

const std::string full_system_file = std::string(header) +
                                     "<system_config_list>\n"
                                     "  <uuid>abcdefabcdefabcdefabcdefabcdefab</uuid>\n"
                                     "  <uuid_create_time>5</uuid_create_time>\n"
                                     "  <curr_config>Bob</curr_config>\n"
                                     "  <system_audio_enable>0</system_audio_enable>\n"
                                     "  <vote_menu0_name>V</vote_menu0_name>\n"
                                     "  <vote_menu0_url>U</vote_menu0_url>\n"
                                     "  <single_config>\n"
                                     "    <name>Bob</name>\n"
                                     "    <font_size>12</font_size>\n"
                                     "    <popup_window_list>\n"
                                     "      <single_popup_window><name>who</name><x>3</x></single_popup_window>\n"
                                     "    </popup_window_list>\n"
                                     "    <automap_size>77</automap_size>\n"
                                     "  </single_config>\n"
                                     "</system_config_list>\n";

// Truncates the full system file at every length from 0 to its end. Each load must still yield a
// record and a non-empty uuid, and each value must appear once its closing tag is within the cut.
TEST_F(ConfigTest, SystemFileCutAnywhereLoadsWhatItCan) {
    const std::string& full = full_system_file;
    // Each offset adds the length of the closing tag: 7 for "</uuid>", 22 for
    // "</system_audio_enable>", 15 for "</automap_size>".
    const std::size_t uuid_end = full.find("</uuid>") + 7;
    const std::size_t audio_end = full.find("</system_audio_enable>") + 22;
    const std::size_t map_end = full.find("</automap_size>") + 15;
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        write_file(system_path(), full.substr(0, cut));
        TConfig cfg;
        cfg.load_system_config_file();
        ASSERT_NE(cfg.current(), nullptr) << cut;
        ASSERT_NE(std::string(cfg.uuid()), "") << cut;
        if (cut >= uuid_end) {
            EXPECT_EQ(std::string(cfg.uuid()), "abcdefabcdefabcdefabcdefabcdefab") << cut;
        }
        if (cut >= audio_end) {
            EXPECT_EQ(cfg.GetSystemAudio(), 0) << cut;
        }
        if (cut >= map_end) {
            // The record inside the file is read up to where the file ends.
            ASSERT_NE(cfg.get_or_load("Bob"), nullptr) << cut;
            EXPECT_EQ(cfg.get_or_load("Bob")->automap_size, 77) << cut;
            EXPECT_EQ(cfg.get_or_load("Bob")->font_size, 12) << cut;
        }
    }
}

// Truncates a character file at every length. Below the end of the name element, only that
// get_or_load returns is required.
TEST_F(ConfigTest, CharacterFileCutAnywhereLoadsWhatItCan) {
    const std::string full = char_file("Bob",
                                       "  <font_size>12</font_size>\n"
                                       "  <popup_window_list>\n"
                                       "    <single_popup_window><name>who</name><x>3</x></single_popup_window>\n"
                                       "  </popup_window_list>\n"
                                       "  <automap_size>77</automap_size>\n");
    // For example, a cut just past "</font_size>", 12 characters after its start, must give font
    // size 12 but no popup yet.
    const std::size_t name_end = full.find("</name>") + 7;
    const std::size_t font_end = full.find("</font_size>") + 12;
    const std::size_t popup_end = full.find("</single_popup_window>") + 22;
    const std::size_t map_end = full.find("</automap_size>") + 15;
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        write_file(char_path("Bob"), full.substr(0, cut));
        TConfig cfg;
        tarv_char_config* bob = cfg.get_or_load("Bob");
        if (cut < name_end) continue;
        ASSERT_NE(bob, nullptr) << cut;
        if (cut >= font_end) {
            EXPECT_EQ(bob->font_size, 12) << cut;
        }
        if (cut >= popup_end) {
            ASSERT_EQ(bob->popup_window_list.size(), 1u) << cut;
            EXPECT_EQ(bob->popup_window_list[0].x, 3) << cut;
        }
        if (cut >= map_end) {
            EXPECT_EQ(bob->automap_size, 77) << cut;
        }
    }
}

// 300 rounds of a fixed pseudo-random sequence, so any failure repeats exactly. Round r makes 1 +
// r % 8 edits; odd rounds overwrite a byte, even rounds insert one.
TEST_F(ConfigTest, BinaryBytesNeverBreakALoad) {
    const std::string& full = full_system_file;
    unsigned seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string damaged = full;
        for (int i = 0; i < 1 + round % 8; ++i) {
            // Linear congruential steps; the shifts use the higher bits, which vary more than the
            // low ones.
            seed = seed * 1103515245u + 12345u;
            // Taken modulo the current size, which grows with each insertion, so the position is
            // always inside the string.
            std::size_t at = (seed >> 8) % damaged.size();
            seed = seed * 1103515245u + 12345u;
            char byte = static_cast<char>(seed >> 16);
            if (round % 2)
                damaged[at] = byte;
            else
                damaged.insert(at, 1, byte);
        }
        write_file(system_path(), damaged);
        TConfig cfg;
        cfg.load_system_config_file();
        ASSERT_NE(cfg.current(), nullptr) << round;
        EXPECT_NE(std::string(cfg.uuid()), "") << round;
    }
}

// 200000 unclosed elements inside an unknown key must neither stop the load from returning nor
// hide the uuid read before them.
TEST_F(ConfigTest, DeepNestingAndHugeValues) {
    std::string deep = std::string(header) + "<system_config_list>\n  <uuid>before</uuid>\n  <unknown>";
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    deep += "\n</system_config_list>\n";
    write_file(system_path(), deep);
    {
        TConfig cfg;
        cfg.load_system_config_file();
        EXPECT_EQ(std::string(cfg.uuid()), "before");
        ASSERT_NE(cfg.current(), nullptr);
    }

    std::string nested_value = char_file("Bob", "  <font_size>");
    // 10000 '<' characters are inserted inside an unfinished font_size element; only that the call
    // returns is checked.
    nested_value.insert(nested_value.find("</single_config>"), std::string(10000, '<') + "b>");
    write_file(char_path("Bob"), nested_value);
    {
        TConfig cfg;
        cfg.get_or_load("Bob");  // whatever it makes of it, it returns
    }

    // A 1 MiB font string is kept only as its first 9999 characters. An input height too large for
    // an int gives 48, and the map size after both is still read.
    std::string huge = char_file("Bob", "  <font>" + std::string(1 << 20, 'f') +
                                            "</font>\n  <input_height>99999999999999999999999</input_height>\n"
                                            "  <automap_size>12</automap_size>\n");
    write_file(char_path("Bob"), huge);
    TConfig cfg;
    tarv_char_config* bob = cfg.get_or_load("Bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->font, std::string(9999, 'f'));
    EXPECT_EQ(bob->input_height, 48);
    EXPECT_EQ(bob->automap_size, 12);
}

}  // namespace
