// The tagged data dispatcher against a recording host with real text
// displays, and the status values it parses the small payloads into.
#include "connection/tag_dispatch.h"
#include "common/log_capture.h"
#include "../text/text_test_util.h"
#include "text/ansi_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Prefix of the warning the dispatcher logs for a tag name it cannot route. The tests add the name
// and "'.\n" to match one whole message, and searching for the prefix alone at 799 proves that no
// such warning came for any name.
const char* const no_handler = "Warning in tarv_mw::process_tagged_data(), no handler for tag '";

// Renders a flag as "1" or "0", so a recorded call such as "BARS:101" reads as hp, exp and enemy
// flags in that order.
std::string b(bool v) { return v ? "1" : "0"; }

// Writes down every call in order. The panel hooks record too, unless
// `defaults` asks for the built-in placeholders.
struct tag_host : tarv_tag_host {
    // Every host call, in the order the dispatcher made it. The tests compare the whole vector, so
    // an extra, missing or reordered call fails.
    strings calls;
    // Returned by play_state. The tests show login sets it to 2, the newcreate event to 1 and
    // logoff to 3.
    int state = 0;
    // Returned by tag_settings. The tests rely on a default-constructed value having sound,
    // colorflash, the experience display and the hp and enemy bars off, so the enemy flag is
    // cleared on ncombat and sound is dropped.
    tarv_tag_settings settings;
    // Settings that become current when switch_character_config runs.
    tarv_tag_settings settings_after_switch;
    // Only when this is true does switch_character_config copy settings_after_switch over
    // settings. The login test uses it to show that the bars are set from the configuration
    // switched to: BARS:101 matches settings_after_switch, not the starting settings.
    bool switch_changes_settings = false;
    // The values the dispatcher parses payloads into. They are handed out by reference, so a test
    // can seed them before a tag and read them afterwards.
    tarv_status_values values;
    // Reported by ping_stopwatch_ms. A tspong event takes it as one ping sample, so 123 here gives
    // a ping_average of 123 after the first pong.
    std::int64_t stopwatch_ms = 0;
    // When true, each panel hook below forwards to the tarv_tag_host version instead of recording.
    // This lets the test at 787 see the base placeholders log "no handler yet".
    bool defaults = false;

    // Declared before the two displays because members are built in declaration order. The font
    // must exist before main and popup take its pointer.
    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    // The display returned by main_text_display and the starting output target. Undivert and
    // unappend send output back here.
    tarv_ansi_display main{font.get(), 0, 0, 1000, 104, "main"};
    // Named "news", the only name find_popup_display resolves. Divert and append to it move the
    // output here.
    tarv_ansi_display popup{font.get(), 0, 0, 1000, 104, "news"};
    // The current output target. The dispatcher moves it through set_output_target on divert and
    // append and back on their closing tags, and the tests read it directly.
    tarv_ansi_display* output = &main;

    void rec(const std::string& s) { calls.push_back(s); }

    int play_state() const override { return state; }
    // Records as well as stores, so the login test can check where entering play falls among the
    // other calls.
    void set_play_state(int s) override
    {
        state = s;
        rec("PLAY:" + std::to_string(s));
    }
    void set_title(const char* t) override { rec(std::string("TITLE:") + t); }
    void select_history_set(int set) override { rec("HISTORY:" + std::to_string(set)); }
    void mark_status_dirty() override { rec("STATUS_DIRTY"); }
    void relayout() override { rec("RELAYOUT"); }
    void show_panel(tarv_config_panel p, bool shown) override
    {
        // Names only the status bar and sky bar panels; any other panel is recorded as "other".
        rec(std::string("PANEL:") + (p == tarv_config_panel::status_bar ? "status_bar" : p == tarv_config_panel::sky_bar ? "sky_bar" : "other") +
            ":" + b(shown));
    }
    void set_status_display_bars(bool hp, bool exp, bool enemy) override
    {
        rec("BARS:" + b(hp) + b(exp) + b(enemy));
    }
    // Returns a copy. The login case shows the dispatcher reads it after switch_character_config,
    // because the bars come from the switched settings.
    tarv_tag_settings tag_settings() const override { return settings; }
    void switch_character_config(const char* name) override
    {
        rec(std::string("CONFIG:") + name);
        // The assignment happens inside the switch, so any settings read before it are the old
        // ones.
        if (switch_changes_settings) settings = settings_after_switch;
    }
    void clear_password_mode() override { rec("CLEAR_PASSWORD"); }
    void set_uuid(const char* text) override { rec(std::string("UUID:") + text); }
    std::int64_t ping_stopwatch_ms() const override { return stopwatch_ms; }
    tarv_status_values& status_values() override { return values; }
    void redraw_status_display() override { rec("REDRAW_DISPLAY"); }
    void redraw_status_bar() override { rec("REDRAW_BAR"); }
    void show_status_display(bool shown) override { rec("SHOW_DISPLAY:" + b(shown)); }
    void clear_status_display_enemy_flag() override { rec("ENEMY_FLAG_OFF"); }
    void directions_changed() override { rec("DIRS"); }
    tarv_ansi_display& main_text_display() override { return main; }
    tarv_ansi_display* output_target() const override { return output; }
    void set_output_target(tarv_ansi_display* d) override { output = d; }
    // Null for any name but "news". A null here is what sends divert and append to the sorry
    // message in the main display.
    tarv_ansi_display* find_popup_display(const char* name) override
    {
        return std::string(name) == "news" ? &popup : nullptr;
    }

    void update_automap_visibility() override { rec("AUTOMAP_VISIBILITY"); }
    void set_fkey_buttons_active(bool on) override { rec("FKEYS:" + b(on)); }
    void automap_data(const char* d, int n) override
    {
        // Each hook checks defaults first so one host type serves both the recording tests and the
        // placeholder test.
        if (defaults) return tarv_tag_host::automap_data(d, n);
        // Records the length passed by tag(), which is the payload's size. For example, "3 4 xyz"
        // records "|7".
        rec(std::string("MAP:") + d + "|" + std::to_string(n));
    }
    bool automap_walkfail(const char* d) override
    {
        if (defaults) return tarv_tag_host::automap_walkfail(d);
        rec(std::string("WALKFAIL:") + d);
        // Returns true only for "shake". The routing cases show that a true return is followed by
        // wall_bump_sound, recorded as "BUMP".
        return std::string(d) == "shake";
    }
    void wall_bump_sound() override { rec("BUMP"); }
    void automap_area_name(const char* d) override
    {
        if (defaults) return tarv_tag_host::automap_area_name(d);
        rec(std::string("AREA:") + d);
    }
    void automap_combat(bool on) override
    {
        if (defaults) return tarv_tag_host::automap_combat(on);
        rec("COMBAT:" + b(on));
    }
    void group_data(const char* d) override
    {
        if (defaults) return tarv_tag_host::group_data(d);
        rec(std::string("GROUP:") + d);
    }
    void sound_request(const char* d) override
    {
        if (defaults) return tarv_tag_host::sound_request(d);
        rec(std::string("SOUND:") + d);
    }
    void clear_hint_buttons() override
    {
        if (defaults) return tarv_tag_host::clear_hint_buttons();
        rec("CLEAR_HINTS");
    }
    void popup_window_create(const char* d) override
    {
        if (defaults) return tarv_tag_host::popup_window_create(d);
        rec(std::string("WINDOW:") + d);
    }
    void set_channel_divert(const char* c) override
    {
        if (defaults) return tarv_tag_host::set_channel_divert(c);
        rec(std::string("CHDIV:") + c);
    }
    void clear_channel_divert() override
    {
        if (defaults) return tarv_tag_host::clear_channel_divert();
        rec("CHUDIV");
    }
    void preference_command(const char* d) override
    {
        if (defaults) return tarv_tag_host::preference_command(d);
        rec(std::string("PREF:") + d);
    }
    void sky_state(const char* d) override
    {
        if (defaults) return tarv_tag_host::sky_state(d);
        rec(std::string("SKY:") + d);
    }
    void fkey_button_tag(const char* name, const char* d) override
    {
        if (defaults) return tarv_tag_host::fkey_button_tag(name, d);
        rec(std::string("FKEY:") + name + "|" + d);
    }
    void hint_button_tag(const char* name, const char* d) override
    {
        if (defaults) return tarv_tag_host::hint_button_tag(name, d);
        rec(std::string("HINT:") + name + "|" + d);
    }

    // Sends one tag through process_tagged_data, with the length taken from the string's size, so
    // payloads with line feeds arrive whole. Both strings outlive the call.
    void tag(const std::string& name, const std::string& data)
    {
        process_tagged_data(*this, name.c_str(), data.c_str(), static_cast<int>(data.size()));
    }
};

// Copies the whole exp array in order, so the tests can compare it with a vector literal of eight
// values.
std::vector<int> exp_of(const tarv_status_values& v) { return std::vector<int>(std::begin(v.exp), std::end(v.exp)); }
// Flattens the three current and maximum pairs in a fixed order. A fresh value gives -1, 1, -1, 1,
// -1, 1, which is the starting point several tests compare against.
std::vector<int> hp_of(const tarv_status_values& v) { return {v.hp, v.hp_max, v.mana, v.mana_max, v.move, v.move_max}; }
std::vector<int> icons_of(const tarv_status_values& v)
{
    return std::vector<int>(std::begin(v.icons), std::end(v.icons));
}

// An exact whole-line match against dump_lines. Text that only contains the wanted words does not
// count.
bool has_line(const tarv_ansi_display& d, const std::string& text)
{
    strings lines = d.dump_lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// ---------------------------------------------------------------- routing

struct route_case {
    const char* name;
    const char* data;
    // The calls expected from that one tag. An empty list also means the no-handler warning must
    // be logged for that name.
    strings calls;
};

TEST(TagDispatch, EachNameReachesItsHandler)
{
    // The name cases show the rules: bf plus a number goes to the function-key hook even at 13,
    // and b plus digits goes to the hint hook however long, even with "t" after it. bf0, b0, b-3,
    // a bare b or bf, and bx reach nothing. "Login" and "hp " show that names must match exactly
    // in case and without trailing blanks.
    const route_case cases[] = {
        {"map", "3 4 xyz", {"MAP:3 4 xyz|7"}},
        {"walkfail", "north", {"WALKFAIL:north"}},
        {"walkfail", "shake", {"WALKFAIL:shake", "BUMP"}},
        {"areaname", "The Old Keep", {"AREA:The Old Keep"}},
        {"combat", "", {"COMBAT:1"}},
        // The enemy bar is off in these settings, so its flag is cleared.
        {"ncombat", "", {"COMBAT:0", "ENEMY_FLAG_OFF"}},
        {"uuid", "0123abcd", {"UUID:0123abcd"}},
        {"uuid", "", {"UUID:"}},
        {"group", "Bob 10 20", {"GROUP:Bob 10 20"}},
        {"bclear", "", {"CLEAR_HINTS"}},
        {"window_create", "news 1 2", {"WINDOW:news 1 2"}},
        {"chdiv", "gossip", {"CHDIV:gossip"}},
        {"chudiv", "", {"CHUDIV"}},
        {"config", "flash hints", {"PREF:flash hints"}},
        {"skystate", "101 5 720 Late evening", {"SKY:101 5 720 Late evening"}},
        {"icons", "10", {"REDRAW_BAR"}},
        {"bf3", "Look\nlook", {"FKEY:bf3|Look\nlook"}},
        {"bf8", "x", {"FKEY:bf8|x"}},
        {"bf13", "x", {"FKEY:bf13|x"}},  // the button row decides what is bogus
        {"b12", "Look\nlook", {"HINT:b12|Look\nlook"}},
        {"b1", "", {"HINT:b1|"}},
        {"b4t", "x", {"HINT:b4t|x"}},
        {"b99999999999999999999", "x", {"HINT:b99999999999999999999|x"}},
        {"bf0", "x", {}},
        {"bx", "x", {}},
        {"b", "x", {}},
        {"bf", "x", {}},
        {"b-3", "x", {}},
        {"b0", "x", {}},
        {"Login", "Bob", {}},
        {"hp ", "1 2 3 4 5 6", {}},
        {"zork", "", {}},
        {"", "", {}},
    };
    for (const route_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.data);
        // Captures at level 2, the level the unknown-tag warning is traced at, as the next test
        // shows by capturing at level 1.
        LogCapture log(2);
        tag_host host;
        host.tag(c.name, c.data);
        EXPECT_EQ(host.calls, c.calls);
        // Ties the warning to the recorded calls: a case warns if and only if it reached no hook,
        // so a routed tag that also warned would fail here.
        bool warned = log.contains(no_handler + std::string(c.name) + "'.\n");
        EXPECT_EQ(warned, c.calls.empty());
    }
}

TEST(TagDispatch, UnknownTagWarningIsATraceOfLevelTwo)
{
    LogCapture log(1);
    tag_host host;
    host.tag("zork", "");
    // At level 1 the warning for zork is not captured at all.
    EXPECT_FALSE(log.contains("zork"));
}

TEST(TagDispatch, PanelsNotYetBuiltLogTheTagAtLevelThree)
{
    const char* names[] = {"map", "walkfail", "areaname", "combat", "group", "sound", "bclear", "window_create",
                           "chdiv", "chudiv", "config", "skystate", "bf2", "b7"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        LogCapture log(3);
        tag_host host;
        host.defaults = true;
        // Sound is switched on so the sound tag gets past its settings check and reaches the
        // placeholder.
        host.settings.system_audio_enable = true;
        host.tag(name, "data");
        EXPECT_TRUE(log.contains("tarv_mw::process_tagged_data() - no handler yet for tag '" + std::string(name) + "'.\n"));
        EXPECT_FALSE(log.contains(no_handler));
        // The base set_channel_divert does not move the output target, so text keeps going to the
        // main display.
        EXPECT_EQ(host.output, &host.main);  // no channel window: text stays put
    }
}

TEST(TagDispatch, SoundOnlyWhileSystemSoundIsOn)
{
    tag_host host;
    host.tag("sound", "bell 50");
    // With system sound off the sound tag records nothing.
    EXPECT_TRUE(host.calls.empty());
    host.settings.system_audio_enable = true;
    host.tag("sound", "bell 50");
    EXPECT_EQ(host.calls, strings{"SOUND:bell 50"});
}

TEST(TagDispatch, NullTextsCountAsEmpty)
{
    LogCapture log(2);
    tag_host host;
    // A null payload with a length of 5 is read as empty: login still enters play, state 2.
    process_tagged_data(host, "login", nullptr, 5);
    EXPECT_EQ(host.state, 2);
    process_tagged_data(host, nullptr, "x", 1);
    // A null name is warned about as an empty name.
    EXPECT_TRUE(log.contains(no_handler + std::string("'.\n")));
}

// ---------------------------------------------------------------- login

TEST(TagDispatch, LoginSwitchesConfigurationThenAppliesItsSettings)
{
    tag_host host;
    // Makes the switch change the settings, so the bars recorded afterwards show which settings
    // were applied.
    host.switch_changes_settings = true;
    host.settings_after_switch.status_bar = true;
    host.settings_after_switch.hpbar_enable = true;
    host.settings_after_switch.enemy_hpbar_enable = true;
    host.tag("login", "Bob\n");
    // Title comes before the configuration switch, and both come before play state 2. The sky bar
    // is hidden because settings_after_switch leaves it at its default. RELAYOUT and STATUS_DIRTY
    // close the sequence.
    const strings expected = {"TITLE:Karthem - Player Bob", "CONFIG:Bob", "PLAY:2", "HISTORY:2",
                              "AUTOMAP_VISIBILITY", "FKEYS:1", "PANEL:status_bar:1", "PANEL:sky_bar:0",
                              "BARS:101", "CLEAR_PASSWORD", "RELAYOUT", "STATUS_DIRTY"};
    EXPECT_EQ(host.calls, expected);
}

TEST(TagDispatch, LoginNameEndsAtTheFirstLineFeed)
{
    tag_host host;
    // Only the text before the first line feed becomes the name; "second line" is dropped.
    host.tag("login", "Alice\nsecond line");
    EXPECT_EQ(host.calls[0], "TITLE:Karthem - Player Alice");
    EXPECT_EQ(host.calls[1], "CONFIG:Alice");
}

TEST(TagDispatch, LoginWithoutANameStillEntersPlay)
{
    // Both an empty payload and one starting with a line feed give an empty name.
    for (const char* data : {"", "\nBob"}) {
        SCOPED_TRACE(data);
        tag_host host;
        host.tag("login", data);
        EXPECT_EQ(host.state, 2);
        // An empty name skips the title and the configuration switch, yet the rest of the login
        // sequence still runs to STATUS_DIRTY.
        for (const auto& c : host.calls) {
            EXPECT_NE(c.rfind("TITLE:", 0), 0u) << c;
            EXPECT_NE(c.rfind("CONFIG:", 0), 0u) << c;
        }
        EXPECT_EQ(host.calls.back(), "STATUS_DIRTY");
    }
}

TEST(TagDispatch, LongLoginNameIsCut)
{
    tag_host host;
    // The 7000-character name is cut to 5999 characters for the configuration. The title prefix
    // "Karthem - Player " takes 17 of the title's 5999 characters, leaving 5982 for the name.
    host.tag("login", std::string(7000, 'n'));
    EXPECT_EQ(host.calls[0], "TITLE:Karthem - Player " + std::string(5999 - 17, 'n'));
    EXPECT_EQ(host.calls[1], "CONFIG:" + std::string(5999, 'n'));
}

// ---------------------------------------------------------------- dirs

struct dirs_case {
    const char* data;
    int enabled;  // after, starting from 1
    int mask;     // after, starting from 5
    bool notified;
    const char* warning;
};

TEST(TagDispatch, DirsSwitchButtonsAndDecodeTheExitMask)
{
    // The two mask letters are read as base-32 digits counted from 'A', high digit first. For
    // example, "KA" is 10 * 32 + 0 = 320, which is 256 | 64, and "``" is 31 * 32 + 31 = 1023.
    // Letters outside that range, such as 'a', '{' or 0xff, make the mask bad. The on and off word
    // is read without regard to case.
    const dirs_case cases[] = {
        {"on AB", 1, 1, true, nullptr},
        {"off", 0, 5, true, nullptr},
        {"OFF AA", 0, 0, true, nullptr},
        {"on KA", 1, 256 | 64, true, nullptr},  // up and west
        {"on AQ", 1, 16, true, nullptr},
        {"on ``", 1, 1023, true, nullptr},
        {"on\tBA\n", 1, 32, true, nullptr},
        {"maybe", 1, 5, false, "bad dirs string 'maybe'"},
        {"", 1, 5, false, "bad dirs string ''"},
        {"maybe AC", 1, 2, true, "bad dirs string 'maybe AC'"},
        {"on A", 1, 5, true, "bad exit mask 'A'"},
        {"on a!", 1, 5, true, "bad exit mask 'a!'"},
        {"off \xff\xff", 0, 5, true, "bad exit mask"},
        {"on {A", 1, 5, true, "bad exit mask"},
    };
    // The cases also show the recovery rules. A bad word changes nothing, but still decodes a good
    // mask and notifies. A bad or single-letter mask leaves the mask at 5, while the word still
    // applies and the change is still notified.
    for (const dirs_case& c : cases) {
        SCOPED_TRACE(c.data);
        LogCapture log(2);
        tag_host host;
        // Starting values of 1 and 5 that no case's result reuses by accident, so each case shows
        // whether the word and the mask were applied.
        host.values.directions_enabled = 1;
        host.values.exit_mask = 5;
        host.tag("dirs", c.data);
        EXPECT_EQ(host.values.directions_enabled, c.enabled);
        EXPECT_EQ(host.values.exit_mask, c.mask);
        EXPECT_EQ(host.calls, c.notified ? strings{"DIRS"} : strings{});
        if (c.warning)
            EXPECT_TRUE(log.contains(c.warning)) << log.text();
        else
            EXPECT_FALSE(log.contains("Warning")) << log.text();
    }
}

// ---------------------------------------------------------------- enemy

TEST(TagDispatch, EnemyValueAloneRedrawsAndShowsKeepingTheName)
{
    tag_host host;
    host.settings.enemy_hpbar_enable = true;
    // A value without a name keeps the stored name, which on a fresh host is "(no enemy)".
    host.tag("enemyhp", "50");
    EXPECT_EQ(host.values.enemy_percent, 50);
    EXPECT_EQ(host.values.enemy_name, "(no enemy)");
    // REDRAW_DISPLAY comes only because the value changed. SHOW_DISPLAY follows on every enemyhp
    // tag.
    EXPECT_EQ(host.calls, (strings{"REDRAW_DISPLAY", "SHOW_DISPLAY:1"}));

    host.tag("enemyhp", "40 a rat");
    host.calls.clear();
    // Only the number is given, so "a rat" from the tag before stays.
    host.tag("enemyhp", "30");
    EXPECT_EQ(host.values.enemy_percent, 30);
    EXPECT_EQ(host.values.enemy_name, "a rat");
    EXPECT_EQ(host.calls, (strings{"REDRAW_DISPLAY", "SHOW_DISPLAY:1"}));
    host.calls.clear();
    host.tag("enemyhp", "30");
    // An unchanged value skips the redraw but still shows the display.
    EXPECT_EQ(host.calls, strings{"SHOW_DISPLAY:1"});
}

TEST(TagDispatch, EnemyNameOrValueChangeRedrawsAndShowsTheDisplay)
{
    tag_host host;
    // The hp bar alone is enough to show the display with 1, as the enemy bar is in the test
    // above.
    host.settings.hpbar_enable = true;
    host.tag("enemyhp", "75 a hungry goblin");
    EXPECT_EQ(host.values.enemy_percent, 75);
    EXPECT_EQ(host.values.enemy_name, "a hungry goblin");
    EXPECT_EQ(host.calls, (strings{"REDRAW_DISPLAY", "SHOW_DISPLAY:1"}));

    host.calls.clear();
    host.tag("enemyhp", "75 a hungry goblin");
    EXPECT_EQ(host.calls, strings{"SHOW_DISPLAY:1"});

    host.calls.clear();
    host.tag("enemyhp", "60 a hungry goblin");
    EXPECT_EQ(host.calls, (strings{"REDRAW_DISPLAY", "SHOW_DISPLAY:1"}));

    host.calls.clear();
    // With both bars off the display is still shown, but with 0, and the name change still
    // redraws.
    host.settings = {};
    host.tag("enemyhp", "60 an orc");
    EXPECT_EQ(host.values.enemy_name, "an orc");
    EXPECT_EQ(host.calls, (strings{"REDRAW_DISPLAY", "SHOW_DISPLAY:0"}));
}

TEST(TagDispatch, EmptyEnemyClearsIt)
{
    for (bool bar : {true, false}) {
        SCOPED_TRACE(bar);
        tag_host host;
        host.settings.enemy_hpbar_enable = bar;
        host.values.enemy_percent = 40;
        host.values.enemy_name = "a rat";
        // An empty payload clears the enemy to -1 and "(no enemy)" without a show call. It redraws
        // if the enemy bar is on, otherwise it clears the enemy flag.
        host.tag("enemyhp", "");
        EXPECT_EQ(host.values.enemy_percent, -1);
        EXPECT_EQ(host.values.enemy_name, "(no enemy)");
        EXPECT_EQ(host.calls, strings{bar ? "REDRAW_DISPLAY" : "ENEMY_FLAG_OFF"});
    }
}

TEST(TagDispatch, NcombatClearsTheEnemyLikeAnEmptyEnemyhp)
{
    tag_host host;
    host.settings.enemy_hpbar_enable = true;
    host.values.enemy_percent = 40;
    host.values.enemy_name = "a rat";
    host.tag("ncombat", "");
    EXPECT_EQ(host.values.enemy_percent, -1);
    EXPECT_EQ(host.values.enemy_name, "(no enemy)");
    // COMBAT:0 is recorded before the clearing, which then acts as an empty enemyhp with the bar
    // on.
    EXPECT_EQ(host.calls, (strings{"COMBAT:0", "REDRAW_DISPLAY"}));
}

TEST(TagDispatch, MalformedEnemyPayloadsGetADefinedValue)
{
    struct {
        const char* data;
        int percent;
        std::string name;
    } cases[] = {
        {"abc an orc", 0, "an orc"},
        {"99999999999999999999 boss", tarv_status_values::value_limit, "boss"},
        {"-99999999999999999999 boss", -tarv_status_values::value_limit, "boss"},
        {"  30   two  blanks\n", 30, "two  blanks\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        tag_host host;
        host.tag("enemyhp", c.data);
        EXPECT_EQ(host.values.enemy_percent, c.percent);
        EXPECT_EQ(host.values.enemy_name, c.name);
    }
    tag_host host;
    host.tag("enemyhp", "10 " + std::string(8000, 'x'));
    // The name is cut to 5999 characters, the same limit the login name has.
    EXPECT_EQ(host.values.enemy_name, std::string(5999, 'x'));
}

// ---------------------------------------------------------------- xpp and hp

TEST(TagDispatch, ExperienceIsStoredSortedWithMissingValuesZero)
{
    struct {
        const char* data;
        std::vector<int> exp;
    } cases[] = {
        {"250 900", {900, 250, 0, 0, 0, 0, 0, 0}},
        {"1 2 3 4 5", {5, 4, 3, 2, 1, 0, 0, 0}},
        {"1 2 3 4 5 6 7 8 9 10", {8, 7, 6, 5, 4, 3, 2, 1}},
        {"-5 x 7", {7, 0, 0, 0, 0, 0, 0, -5}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"99999999999", {tarv_status_values::value_limit, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        tag_host host;
        for (int& v : host.values.exp) v = 3;
        host.tag("xpp", c.data);
        EXPECT_EQ(exp_of(host.values), c.exp);
    }
}

TEST(TagDispatch, ExperienceRedrawsOnlyOnChangeWithTheBarOn)
{
    tag_host host;
    host.settings.exp_display = true;
    host.tag("xpp", "250 900");
    EXPECT_EQ(host.calls, strings{"REDRAW_DISPLAY"});
    host.calls.clear();
    // The comparison is made after sorting, so the same numbers in another order are no change.
    host.tag("xpp", "900 250");  // same values once sorted
    EXPECT_TRUE(host.calls.empty());
    host.tag("xpp", "900");  // 250 dropping to 0 is a change
    EXPECT_EQ(host.calls, strings{"REDRAW_DISPLAY"});
    host.calls.clear();
    host.settings.exp_display = false;
    // With the display off the values are still stored; only the redraw is skipped.
    host.tag("xpp", "100");
    EXPECT_EQ(exp_of(host.values)[0], 100);
    EXPECT_TRUE(host.calls.empty());
}

TEST(TagDispatch, HitPointsStoreWhatIsGiven)
{
    struct {
        const char* data;
        std::vector<int> hp;
    } cases[] = {
        {"100 120 30 40", {100, 120, 30, 40, -1, 1}},
        {"120 150", {120, 150, -1, 1, -1, 1}},
        {"1 2 3 4 5 6 7", {1, 2, 3, 4, 5, 6}},
        {"12abc 7", {12, 7, -1, 1, -1, 1}},
        {"", {-1, 1, -1, 1, -1, 1}},
        {"99999999999 -99999999999 0", {tarv_status_values::value_limit, -tarv_status_values::value_limit, 0, 1, -1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        tag_host host;
        host.tag("hp", c.data);
        EXPECT_EQ(hp_of(host.values), c.hp);
        // Any change redraws, however many numbers came.
        const std::vector<int> reset = {-1, 1, -1, 1, -1, 1};
        // A redraw is expected exactly when the result differs from a fresh host's values.
        EXPECT_EQ(host.calls, c.hp == reset ? strings{} : strings{"REDRAW_DISPLAY"});
    }
}

TEST(TagDispatch, HitPointsRedrawWheneverAValueChanged)
{
    tag_host host;
    host.tag("hp", "100 120 30 40");
    EXPECT_EQ(host.calls, strings{"REDRAW_DISPLAY"});
    host.calls.clear();
    host.tag("hp", "100 120 30 40 50 60");
    EXPECT_EQ(host.calls, strings{"REDRAW_DISPLAY"});
    host.calls.clear();
    host.tag("hp", "100 120 30 40 50 60");
    // A shorter payload leaves mana and move as they were, so nothing changed and nothing is
    // redrawn.
    host.tag("hp", "100 120");
    EXPECT_TRUE(host.calls.empty());
    // Changing only the first value is enough for a redraw.
    host.tag("hp", "99");
    EXPECT_EQ(host.calls, strings{"REDRAW_DISPLAY"});
}

// ---------------------------------------------------------------- events

TEST(TagDispatch, EventsMovePlayStateAndMeasurePing)
{
    tag_host host;
    host.tag("event", "newcreate");
    EXPECT_EQ(host.state, 1);
    host.tag("event", "logoff");
    EXPECT_EQ(host.state, 3);
    host.calls.clear();
    host.stopwatch_ms = 123;
    // The pong adds the stopwatch reading as a ping sample and redraws the status bar, not the
    // status display.
    host.tag("event", "tspong");
    EXPECT_EQ(host.values.ping_count, 1);
    EXPECT_EQ(host.values.ping_average, 123);
    EXPECT_EQ(host.calls, strings{"REDRAW_BAR"});
}

TEST(TagDispatch, EventWordsOtherThanColorflashMustMatchExactly)
{
    // A trailing blank, another case, an extra word, an empty word or a prefix each fail to match
    // and are only warned about.
    for (const char* data : {"tspong ", "TSPONG", "newcreate now", "Logoff", "", "tsp"}) {
        SCOPED_TRACE(data);
        LogCapture log(2);
        tag_host host;
        host.tag("event", data);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(host.values.ping_count, 0);
        EXPECT_TRUE(log.contains("Warning in tarv_mw::process_tagged_data(), got unhandled event '" + std::string(data) +
                                 "'.\n"));
    }
}

TEST(TagDispatch, ColorflashGoesToTheOutputDisplayWhenEnabled)
{
    tag_host host;
    host.tag("event", "colorflash ff0000 000000 10");
    // Colorflash is ignored while colorflash_enable is off.
    EXPECT_FALSE(host.main.text.flash_running());

    host.settings.colorflash_enable = true;
    // Unlike the other event words, colorflash matches in upper case too.
    host.tag("event", "COLORFLASH ff0000 000000 10");
    EXPECT_TRUE(host.main.text.flash_running());

    host.output = &host.popup;
    // The flash goes to whatever display is the current output target, not always to the main
    // display.
    host.tag("event", "colorflash 00ff00 000000 10");
    EXPECT_TRUE(host.popup.text.flash_running());
}

// ---------------------------------------------------------------- icons

TEST(TagDispatch, IconFlagsFollowTheDigits)
{
    struct {
        const char* data;
        std::vector<int> icons;
    } cases[] = {
        {"10", {1, 0, 0, 0, 0}},
        {"11111", {1, 1, 1, 1, 1}},
        {"1x1 1", {1, 0, 1, 0, 1}},
        {"", {0, 0, 0, 0, 0}},
        {"0000111111", {0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        tag_host host;
        for (int& v : host.values.icons) v = 1;
        host.tag("icons", c.data);
        EXPECT_EQ(icons_of(host.values), c.icons);
        EXPECT_EQ(host.calls, strings{"REDRAW_BAR"});
    }
}

// ---------------------------------------------------------------- output targets

void feed(tarv_ansi_display& d, const std::string& text) { d.process_ansi_text(text.data(), text.size()); }

TEST(TagDispatch, DivertReplacesThePopupContentsAndUndivertShowsIt)
{
    tag_host host;
    feed(host.popup, "old news\n");
    host.tag("divert", "news");
    ASSERT_EQ(host.output, &host.popup);
    // A divert empties the popup and suspends its updates until the undivert.
    EXPECT_TRUE(host.popup.updates_suspended());
    EXPECT_EQ(host.popup.render_list_text(), "");
    feed(*host.output, "fresh news\n");
    // Text written while diverted is held back, so the popup shows the new contents only once they
    // are complete.
    EXPECT_FALSE(has_line(host.popup, "fresh news"));  // not shown while diverted

    host.tag("undivert", "");
    EXPECT_EQ(host.output, &host.main);
    // The undivert resumes updates, and the popup then shows only the diverted text.
    EXPECT_FALSE(host.popup.updates_suspended());
    EXPECT_TRUE(has_line(host.popup, "fresh news"));
    EXPECT_FALSE(has_line(host.popup, "old news"));
}

TEST(TagDispatch, AppendAddsToThePopup)
{
    tag_host host;
    feed(host.popup, "first\n");
    host.tag("append", "news");
    ASSERT_EQ(host.output, &host.popup);
    // Append neither clears nor suspends the popup, so the old text stays and the new text follows
    // it.
    EXPECT_FALSE(host.popup.updates_suspended());
    feed(*host.output, "second\n");
    host.tag("unappend", "");
    EXPECT_EQ(host.output, &host.main);
    EXPECT_TRUE(has_line(host.popup, "first"));
    EXPECT_TRUE(has_line(host.popup, "second"));
}

TEST(TagDispatch, MissingPopupPrintsTheSorryMessageInTheMainDisplay)
{
    for (const char* tag : {"divert", "append"}) {
        SCOPED_TRACE(tag);
        tag_host host;
        // Starting from the popup shows that a failed lookup always resets the target to the main
        // display.
        host.output = &host.popup;  // even from another target
        host.tag(tag, "nosuch");
        EXPECT_EQ(host.output, &host.main);
        // The message goes to the main display, never to the target that was current before.
        EXPECT_TRUE(has_line(host.main, "Sorry, no popup window by that name has been defined."));
        EXPECT_FALSE(has_line(host.popup, "Sorry, no popup window by that name has been defined."));
    }
}

TEST(TagDispatch, ADivertClosedTheWrongWayDoesNotLeaveThePopupFrozen)
{
    // Closed by unappend.
    {
        tag_host host;
        host.tag("divert", "news");
        feed(*host.output, "diverted\n");
        // Closing a divert with unappend still resumes the popup's updates, so the held text
        // appears.
        host.tag("unappend", "");
        EXPECT_EQ(host.output, &host.main);
        EXPECT_FALSE(host.popup.updates_suspended());
        EXPECT_TRUE(has_line(host.popup, "diverted"));
    }
    // Left by a divert that finds no popup.
    {
        tag_host host;
        host.tag("divert", "news");
        feed(*host.output, "diverted\n");
        // A divert that finds no popup also resumes the popup left suspended by the earlier
        // divert.
        host.tag("divert", "nosuch");
        EXPECT_EQ(host.output, &host.main);
        EXPECT_FALSE(host.popup.updates_suspended());
        EXPECT_TRUE(has_line(host.popup, "diverted"));
    }
}

TEST(TagDispatch, StrayUndivertLeavesTheMainDisplayAlone)
{
    LogCapture log(2);
    tag_host host;
    feed(host.main, "line one\nline two\n");
    // Closing tags with nothing open keep the main display as target, do not suspend it, and log
    // no error.
    host.tag("undivert", "");
    host.tag("unappend", "");
    EXPECT_EQ(host.output, &host.main);
    EXPECT_TRUE(has_line(host.main, "line two"));
    EXPECT_FALSE(host.main.updates_suspended());
    EXPECT_FALSE(log.contains("Error")) << log.text();
}

// ---------------------------------------------------------------- status values

TEST(StatusValues, NumbersReadLikeStrtolAndClamp)
{
    struct {
        const char* word;
        int value;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"abc", 0},
        {"12abc", 12},
        {"-", 0},
        {"0000000000000000000000000000000000005", 5},
        {"999999999999999999999999999999", tarv_status_values::value_limit},
        {"-999999999999", -tarv_status_values::value_limit},
        {"1000000000", 1000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(tarv_status_read_number(c.word, nullptr), c.value);
    }
}

TEST(StatusValues, PingAverageIsOverTheLastFourSamples)
{
    tarv_status_values v;
    for (int ms : {100, 200, 300, 400}) v.add_ping_sample(ms);
    // The average of the four samples: (100 + 200 + 300 + 400) / 4 = 250.
    EXPECT_EQ(v.ping_average, 250);
    v.add_ping_sample(500);
    // The fifth sample pushes out the first: (200 + 300 + 400 + 500) / 4 = 350. The count stays at
    // 4.
    EXPECT_EQ(v.ping_average, 350);
    EXPECT_EQ(v.ping_count, 4);

    tarv_status_values late;
    late.add_ping_sample(100);
    EXPECT_EQ(late.ping_average, 100);
    late.add_ping_sample(300);
    // With fewer than four samples the average is over those present: (100 + 300) / 2 = 200.
    EXPECT_EQ(late.ping_average, 200);
}

TEST(StatusValues, HugePingSamplesDoNotOverflowTheAverage)
{
    tarv_status_values v;
    for (int i = 0; i < 4; ++i) v.add_ping_sample(1LL << 40);
    // Huge samples do not overflow the sum; the average clamps to value_limit.
    EXPECT_EQ(v.ping_average, tarv_status_values::value_limit);
    v.add_ping_sample(-5);
    // The negative sample is read back as 0 in ping_samples[0], and the average stays positive.
    EXPECT_EQ(v.ping_samples[0], 0);
    EXPECT_GT(v.ping_average, 0);
}

TEST(StatusValues, ResetsRestoreTheStartValues)
{
    tag_host host;
    host.settings.system_audio_enable = true;
    host.tag("hp", "1 2 3 4 5 6");
    host.tag("xpp", "5");
    host.tag("enemyhp", "5 rat");
    host.tag("icons", "111");
    host.stopwatch_ms = 80;
    host.tag("event", "tspong");
    // The two resets together bring back the values of a freshly built tarv_status_values,
    // including ping count and average.
    host.values.reset_status_display();
    host.values.reset_status_bar();
    tarv_status_values fresh;
    EXPECT_EQ(hp_of(host.values), hp_of(fresh));
    EXPECT_EQ(exp_of(host.values), exp_of(fresh));
    EXPECT_EQ(host.values.enemy_percent, -1);
    EXPECT_EQ(host.values.enemy_name, "(no enemy)");
    EXPECT_EQ(icons_of(host.values), icons_of(fresh));
    EXPECT_EQ(host.values.ping_count, 0);
    EXPECT_EQ(host.values.ping_average, 0);
}

}  // namespace
