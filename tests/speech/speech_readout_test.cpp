// The sentences of the panel keys.
#include <gtest/gtest.h>

#include "speech/speech.h"
#include "speech/speech_readout.h"

namespace {

// A status with no values set reads "No status yet." Experience is kept in tenths of a percent,
// and the enemy part appears only once an enemy percent and name are set.
TEST(SpeechReadout, StatusSaysTheBarsAndTheEnemyInCombat)
{
    tarv_speech_status s;
    EXPECT_EQ(tarv_readout_status(s), "No status yet.");
    // 457 tenths read as 45 percent, which shows the tenth is dropped rather than rounded up to
    // 46.
    s.hp = 212, s.hp_max = 300, s.mana = 80, s.mana_max = 100, s.move = 50, s.move_max = 60, s.exp_tenths = 457;
    EXPECT_EQ(tarv_readout_status(s),
              "hit points 212 of 300, mana 80 of 100, movement 50 of 60, experience 45 percent.");
    // 1000 tenths is the whole level, so it reads "full" instead of "100 percent".
    s.exp_tenths = 1000;
    s.enemy_percent = 40;
    // The enemy name's doubled blank and trailing run of = are not read out, so only "a rat" is
    // said.
    s.enemy_name = "a  rat =====";
    EXPECT_EQ(tarv_readout_status(s),
              "hit points 212 of 300, mana 80 of 100, movement 50 of 60, experience full, enemy a rat 40 percent.");
}

TEST(SpeechReadout, AreaSaysTheOpenExitsInTheMapsOrder)
{
    // Exit bits read as 1 north, 4 east and 512 down. 0x3ff sets all ten bits, which gives the
    // fixed order from north to down. An empty name leaves out the name sentence. A name that
    // already ends in "!" gets no extra period. With false as the last argument there is no map,
    // and nothing else is read.
    EXPECT_EQ(tarv_readout_area("The North Gate", 1 | 4 | 512, true), "The North Gate. Exits: north, east, down.");
    EXPECT_EQ(tarv_readout_area("", 0x3ff, true),
              "Exits: north, northeast, east, southeast, south, southwest, west, northwest, up, down.");
    EXPECT_EQ(tarv_readout_area("Cellar!", 0, true), "Cellar! Exits: none.");
    EXPECT_EQ(tarv_readout_area("Cellar", 1, false), "No map.");
}

TEST(SpeechReadout, GroupAndWindows)
{
    EXPECT_EQ(tarv_readout_group({}), "No group.");
    // The percent is hit points over the maximum: 40 of 50 gives 80. A member whose maximum is 0
    // is named without a percent.
    EXPECT_EQ(tarv_readout_group({{"Bea", 40, 50}, {"cat", 10, 10}, {"ghost", 5, 0}}),
              "Bea 80 percent, cat 100 percent, ghost.");
    EXPECT_EQ(tarv_readout_windows({}), "No popup windows. No channel tabs.");
    // The flags are read here, from the expected sentence, as channel tab, open and unread.
    // Windows and tabs go into separate sentences, each in the order given.
    EXPECT_EQ(tarv_readout_windows({{"Score", false, true, false},
                                    {"Journal", false, false, false},
                                    {"(all)", true, false, false},
                                    {"gossip", true, false, true}}),
              "Popup windows: Score open, Journal. Channel tabs: (all), gossip unread.");
}

TEST(SpeechReadout, PercentOfABar)
{
    struct percent_case {
        int value, maximum, percent;
    };
    // The value is not clamped to 0..maximum, and any maximum of 0 or below gives -1. The last
    // case would overflow an int if multiplied by 100 before dividing, so expecting 100 pins that
    // it does not.
    const percent_case cases[] = {
        {-1, 10, -1},
        {29, 100, 29},
        {150, 100, 150},  // above the maximum, as a spell may make it
        // A maximum the server never gave (or gave as 0) says nothing.
        {50, 0, -1},
        {0, 0, -1},
        {5, -3, -1},
        {1000000000, 1000000000, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarv_readout_percent(c.value, c.maximum), c.percent) << c.value << " of " << c.maximum;
}

TEST(SpeechReadout, APopupWindowIsReadSentenceBySentence)
{
    // Lines are joined as sentences. Spacing is collapsed, the separator line is dropped, and a
    // line already ending in "!" gets no added period.
    EXPECT_EQ(tarv_readout_popup("Score", {"Ada, level 1 wanderer", "Health   40/40", "=======", "Done!"}),
              "Score: Ada, level 1 wanderer. Health 40/40. Done!");
    // A popup whose lines all have nothing to say reads "empty".
    EXPECT_EQ(tarv_readout_popup("Journal", {"", "------"}), "Journal: empty.");
    // A title that is only symbols becomes "unnamed". "Note:" keeps its colon, with no period
    // added.
    EXPECT_EQ(tarv_readout_popup("=====", {"Note:"}), "unnamed: Note:");
}

TEST(SpeechAtStart, TheRunOrTheSettingDecidesNeverTheDesktopsScreenReader)
{
    struct start_case {
        bool for_this_run;
        int setting;
        bool on;
    };
    // A run-only request turns speech on whatever the setting is. Otherwise only a setting of 1
    // does, and both 0 and -1 leave it off.
    const start_case cases[] = {
        {false, -1, false}, {false, 0, false}, {false, 1, true}, {true, 0, true}, {true, -1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarv_speech_wanted_at_start(c.for_this_run, c.setting), c.on) << c.for_this_run << " " << c.setting;
}

}  // namespace
