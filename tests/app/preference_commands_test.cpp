// Preference commands from the server's "config" tag, through the real main
// window: the configuration, the menu ticks, the status line flag and the
// blinking panels are what the player gets.
#include "app/preference_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../common/log_capture.h"
#include "app/app_test_util.h"
#include "app/mw.h"
#include "config/config.h"
#include "draw/font.h"
#include "input/input_window.h"
#include "text/main_window.h"

namespace {

// The main display measures the process fonts when it is made.
struct default_fonts {
    // As the fixture's first member, this runs before the view and the main window are
    // constructed, so the fonts already exist when the main display is made.
    default_fonts() { tarv_create_fonts(); }
};

// The input window is a 100 x 40 panel at the origin, attached to the main window in SetUp.
struct PreferenceCommands : testing::Test {
    default_fonts fonts;
    testing::NiceMock<mock_mw_view> view;
    tarv_mw mw{&view};
    TConfig& c = TConfig::instance();
    tarv_input_window input{0, 0, 100, 40};

    // The loop in WordsActionsAndErrors calls SetUp again for each case, so every case starts from
    // default settings, freshly built menus and a fresh layout.
    void SetUp() override
    {
        c.setup_default_config(nullptr);
        mw.menus().build_menus();
        mw.attach_input(&input, nullptr);
        mw.set_play_state(PLAYING);
        mw.layout_panels();
    }
    tarv_char_config& record() { return *c.current(); }
};

struct command_case {
    const char* data;
    // A pointer to the int member of the record that the command changes, so one table can cover
    // every panel word.
    int tarv_char_config::*field;  // the key the command is about, or nullptr
    int before, after;
    int menu_id;       // its tick, 0 for none
    bool dirty;        // a client status line is due
    const char* log;   // expected log line, or nullptr for none
};

TEST_F(PreferenceCommands, WordsActionsAndErrors)
{
    using C = tarv_char_config;
    // Words match without regard to case, a tab separates them as a space does, and extra words
    // after the action are ignored; a panel word with no action changes nothing and logs nothing.
    const command_case cases[] = {
        {"automap enable", &C::automap_display, 0, 1, 69, true, nullptr},
        {"AUTOMAP Enable", &C::automap_display, 0, 1, 69, true, nullptr},
        {"automap enable", &C::automap_display, 1, 1, 69, false, nullptr},
        {"automap disable", &C::automap_display, 1, 0, 69, true, nullptr},
        {"automap disable", &C::automap_display, 0, 0, 69, false, nullptr},
        {"hint_buttons disable", &C::hint_button_enable, 1, 0, 11, true, nullptr},
        {"hint_buttons enable", &C::hint_button_enable, 1, 1, 11, false, nullptr},
        {"fkey_buttons enable", &C::fkey_button_display, 0, 1, 13, true, nullptr},
        {"fkey_buttons", &C::fkey_button_display, 0, 0, 13, false, nullptr},
        {"popup_buttons disable", &C::popup_display, 1, 0, 10, true, nullptr},
        {"direction_buttons\tenable", &C::direction_button_enable, 0, 1, 12, true, nullptr},
        {"exp_bar DISABLE and more words", &C::exp_display, 1, 0, 17, true, nullptr},
        {"status_bar disable", &C::hpbar_enable, 1, 0, 16, true, nullptr},
        {"status_bar enable", &C::hpbar_enable, 0, 1, 16, true, nullptr},
        {"fkey_buttons flash", &C::fkey_button_display, 0, 0, 13, false,
         "Error in tarv_mw::parse_cmd_fkey_buttons(), bad command 'flash'.\n"},
        {"direction_buttons flash", &C::direction_button_enable, 0, 0, 12, false,
         "Error in tarv_mw::parse_cmd_direction_buttons(), bad command 'flash'.\n"},
        {"exp_bar flash", &C::exp_display, 1, 1, 17, false,
         "Error in tarv_mw::parse_cmd_exp_bar(), bad command 'flash'.\n"},
        {"automap on", &C::automap_display, 0, 0, 69, false,
         "Error in tarv_mw::parse_cmd_automap(), bad command 'on'.\n"},
        {"hint_buttons enabled", &C::hint_button_enable, 0, 0, 11, false,
         "Error in tarv_mw::parse_cmd_hint_buttons(), bad command 'enabled'.\n"},
        {"status_bar off", &C::hpbar_enable, 1, 1, 16, false,
         "Error in tarv_mw::parse_cmd_status_bar(), bad command 'off'.\n"},
        {"popup_buttons show", &C::popup_display, 1, 1, 10, false,
         "Error in tarv_mw::parse_cmd_popup_display(), bad command 'show'.\n"},
        {"main_window enable", nullptr, 0, 0, 0, false,
         "Error in tarv_mw::parse_cmd_main_display(), bad command 'enable'.\n"},
        {"input_window disable", nullptr, 0, 0, 0, false,
         "Error in tarv_mw::parse_cmd_input_window(), bad command 'disable'.\n"},
        {"main_window", nullptr, 0, 0, 0, false, nullptr},
        {"status_bars enable", nullptr, 0, 0, 0, false,
         "Warning in tarv_mw::config_cmd_process() - got unknown command 'status_bars enable'.\n"},
        {"", nullptr, 0, 0, 0, false, "Warning in tarv_mw::config_cmd_process() - got null string?\n"},
        // Only the empty command is no command; a leading blank makes the panel word unknown.
        {" \n", nullptr, 0, 0, 0, false, "Warning in tarv_mw::config_cmd_process() - got unknown command ' \n'.\n"},
        {" automap enable", &C::automap_display, 0, 0, 69, false,
         "Warning in tarv_mw::config_cmd_process() - got unknown command ' automap enable'.\n"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.data);
        SetUp();
        if (k.field) {
            // The starting value is written straight into the record, and the menus are resynced
            // so the tick matches it before the command runs.
            record().*k.field = k.before;
            mw.menus().resync_menus();
        }
        const C saved = record();
        // Draining the flag first means the later check sees only what this command did.
        mw.session().take_status_dirty();
        LogCapture log(2);
        mw.preference_command(k.data);
        if (k.field) {
            EXPECT_EQ(record().*k.field, k.after);
            // The tick follows the new value in every case, whether or not it changed.
            EXPECT_EQ(mw.menus().menu_ticks().checked(k.menu_id), k.after != 0);
            // The bottom status bar is not the HP bar.
            EXPECT_EQ(record().status_bar, saved.status_bar);
        }
        // A client status line is due only when the value actually changed: "automap enable" with
        // automap already 1 leaves it not due.
        EXPECT_EQ(mw.session().take_status_dirty(), k.dirty);
        // Every case either logs its exact line or logs nothing at all.
        if (k.log)
            EXPECT_EQ(log.text(), k.log);
        else
            EXPECT_EQ(log.text(), "");
    }
}

TEST_F(PreferenceCommands, NullDataIsLogged)
{
    LogCapture log(2);
    // A null pointer is logged with the same warning as the empty string.
    mw.preference_command(nullptr);
    EXPECT_EQ(log.text(), "Warning in tarv_mw::config_cmd_process() - got null string?\n");
}

TEST_F(PreferenceCommands, HintButtonsFlashSwitchesThemOnAndBlinksAllTwelve)
{
    c.set_hint_button_enable(0);
    mw.layout_panels();
    ASSERT_FALSE(mw.panels().hint_buttons().at(0).IsShown());
    mw.session().take_status_dirty();

    // "flash" on a disabled row switches it on, ticks its menu item, marks the status line due and
    // shows the row, with each button set for sixteen steps.
    mw.preference_command("hint_buttons flash");
    EXPECT_EQ(record().hint_button_enable, 1);
    EXPECT_TRUE(mw.menus().menu_ticks().checked(MENU_HINT_BUTTONS));
    EXPECT_TRUE(mw.session().take_status_dirty());
    EXPECT_TRUE(mw.panels().hint_buttons().shown);
    for (int i = 0; i < mw.panels().hint_buttons().count(); ++i) EXPECT_EQ(mw.panels().hint_buttons().at(i).flash_remaining, 16) << i;
    // Sixteen steps of 200 ms (ticks of 20 ms), then the blinking stops.
    for (int tick = 0; tick < 159; ++tick) run_animations(20);
    EXPECT_TRUE(mw.panels().hint_buttons().at(0).flash_active());
    run_animations(20);
    EXPECT_FALSE(mw.panels().hint_buttons().at(0).flash_active());
}

TEST_F(PreferenceCommands, FlashesReachTheirPanels)
{
    record().hpbar_enable = 0;
    mw.menus().resync_menus();
    // A status bar flash enables the HP bar and flashes only the status display, leaving the main
    // display still.
    mw.preference_command("Status_Bar FLASH");
    EXPECT_EQ(record().hpbar_enable, 1);
    EXPECT_EQ(mw.panels().status_display().flash_remaining, 16);
    EXPECT_EQ(mw.panels().main_display().flash_remaining, 0);

    // The main and input windows each flash only when named, so flashing the main window leaves
    // the input at zero.
    mw.preference_command("main_window flash");
    EXPECT_EQ(mw.panels().main_display().flash_remaining, 16);
    EXPECT_EQ(input.flash_remaining, 0);
    mw.preference_command("input_window flash");
    EXPECT_EQ(input.flash_remaining, 16);

    record().automap_display = 0;
    record().popup_display = 0;
    mw.menus().resync_menus();
    // Flashing automap and popup buttons while they are off turns each of them on as well.
    mw.preference_command("automap flash");
    mw.preference_command("popup_buttons flash");
    EXPECT_EQ(record().automap_display, 1);
    EXPECT_EQ(record().popup_display, 1);
    EXPECT_TRUE(mw.menus().menu_ticks().checked(MENU_POPUP_BUTTONS));
    EXPECT_EQ(mw.panels().automap_display().flash_remaining, 16);

    // Sixteen steps of 200 ms, and every panel's frame is still again.
    for (int tick = 0; tick < 159; ++tick) run_animations(20);
    for (tarv_embedded_window* panel : std::initializer_list<tarv_embedded_window*>{
             &mw.panels().status_display(), &mw.panels().main_display(), &input, &mw.panels().automap_display()})
        EXPECT_TRUE(panel->flash_active()) << panel->name();
    run_animations(20);
    for (tarv_embedded_window* panel : std::initializer_list<tarv_embedded_window*>{
             &mw.panels().status_display(), &mw.panels().main_display(), &input, &mw.panels().automap_display()}) {
        EXPECT_FALSE(panel->flash_active()) << panel->name();
        EXPECT_EQ(panel->flash_remaining, 0) << panel->name();
    }
}

}  // namespace
