/*
 * Checks the status bar's layout, painting, mouse handling, screen-reader text and sky-state
 * parsing, using a fixture that builds a fresh bar over a shared tarv_status_values. The bar reads
 * ping, icon flags and similar values from that object, so tests change the values and then call
 * paint() or accessible_text() to see the result. Scroll locking comes from two fixture lambdas:
 * one reports the fixture's locked flag, the other clears it and counts calls. Pixel checks
 * compare painted regions either against black or against a bitmap drawn by hand.
 */
#include "panels/status_display.h"

#include "panels_test_util.h"

namespace {

class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override { load_panel_resources(); }

    // Each call replaces the previous bar. The lambdas capture this, so they read and change the
    // fixture's locked and unlocks after construction, and they must not outlive the fixture.
    tarv_status_bar& make(int w, int h = 21)
    {
        bar = std::make_unique<tarv_status_bar>(values, 0, 0, w, h);
        bar->scroll_locked = [this] { return locked; };
        bar->unlock_scrollback = [this] {
            locked = false;
            ++unlocks;
        };
        return *bar;
    }

    // Passed to the bar's constructor and changed directly by the tests, for example through ping
    // samples and icons; the next paint shows the change.
    tarv_status_values values;
    std::unique_ptr<tarv_status_bar> bar;
    bool locked = false;
    int unlocks = 0;
};

TEST_F(StatusBarTest, RightHandItemsFromTheRightEdge)
{
    // "00000 ms" and "00:00 pm" are 48 pixels wide each.
    auto& b = make(600);
    // The padlock takes the last 21 pixels (600 - 21 = 579). Each item then ends 10 pixels left of
    // the previous one's start: ping 569 - 48 = 521, time 511 - 48 = 463.
    EXPECT_EQ(b.lock_x, 579);
    EXPECT_EQ(b.text_y, (21 - glyph_h) / 2);
    EXPECT_EQ(b.ping_right, 569);
    EXPECT_EQ(b.ping_left, 521);
    EXPECT_EQ(b.time_right, 511);
    EXPECT_EQ(b.time_left, 463);
    // The sky bar runs from x 100 to 10 pixels before the time, so its width is 463 - 10 - 100 =
    // 353. It is inset one pixel top and bottom, giving a height of 21 - 2 = 19.
    EXPECT_EQ(b.sky_bar.x(), 100);
    EXPECT_EQ(b.sky_bar.y(), 1);
    EXPECT_EQ(b.sky_bar.width(), 353);
    EXPECT_EQ(b.sky_bar.height(), 19);
}

TEST_F(StatusBarTest, NarrowBarShiftsItemsSoTheTimeStartsAt131)
{
    // Unshifted, the positions would be lock 179, ping 121 and time 63. Adding 68 puts the padlock
    // at 247, beyond the 200-pixel width, and leaves the sky bar 131 - 10 - 100 = 21 wide.
    auto& b = make(200);
    // Unshifted the time would start at 63: everything moves right by 68.
    EXPECT_EQ(b.time_left, 131);
    EXPECT_EQ(b.time_right, 179);
    EXPECT_EQ(b.ping_left, 189);
    EXPECT_EQ(b.ping_right, 237);
    EXPECT_EQ(b.lock_x, 247);
    EXPECT_EQ(b.sky_bar.width(), 21);
}

TEST_F(StatusBarTest, PingTextOnlyOnceKnown)
{
    auto& b = make(600);
    // Text is blended by glyph coverage: green, not always quite 255.
    auto has_green = [&](int x1, int x2) {
        const tarv_bitmap& s = *b.paint();
        for (int y = 0; y < 21; ++y)
            for (int x = x1; x <= x2; ++x) {
                tarv_color c = s.GetPixel(x, y);
                if (c.red == 0 && c.blue == 0 && c.green > 200) return true;
            }
        return false;
    };
    // With no ping sample yet, nothing green is drawn anywhere.
    EXPECT_FALSE(has_green(0, 599));
    values.add_ping_sample(250);
    // "  250 ms": two blanks, then the digits from ping left + 12.
    EXPECT_FALSE(has_green(521, 521 + 2 * glyph_w - 1));
    EXPECT_TRUE(has_green(521 + 2 * glyph_w, 521 + 3 * glyph_w - 1));
    values.add_ping_sample(99999);  // average 50124: all five places
    // The average is truncated: (250 + 99999) / 2 gives 50124, which fills the first glyph cell as
    // well.
    EXPECT_TRUE(has_green(521, 521 + glyph_w - 1));
}

// While no character plays, the connection's state is drawn across the bar
// in its colour, where the sky bar would be; in play the bar is its own again.
TEST_F(StatusBarTest, ConnectionTextIsDrawnOnlyWhenAsked)
{
    auto& b = make(600);
    // Gives the first and last columns holding yellow pixels, or -1 for both when there are none.
    auto yellow_columns = [&] {
        const tarv_bitmap& s = *b.paint();
        int first = -1, last = -1;
        for (int x = 0; x < 600; ++x)
            for (int y = 0; y < 21; ++y) {
                tarv_color c = s.GetPixel(x, y);
                if (c.red > 200 && c.green > 200 && c.blue == 0) {
                    if (first < 0) first = x;
                    last = x;
                }
            }
        return std::make_pair(first, last);
    };
    const std::string text = "Reconnecting in 8 s (attempt 3) - Enter to try now";
    b.set_connection_text(text, color_yellow, true);
    EXPECT_FALSE(b.sky_bar.IsShown());
    auto [first, last] = yellow_columns();
    // The text starts at x 4. Its last lit column lies inside the last glyph's cell, so the whole
    // string is drawn without clipping.
    EXPECT_EQ(first, 4);
    EXPECT_GT(last, 4 + static_cast<int>(text.size() - 1) * glyph_w);
    EXPECT_LT(last, 4 + static_cast<int>(text.size()) * glyph_w);

    // Passing false removes the text and shows the sky bar again.
    b.set_connection_text(text, color_yellow, false);
    EXPECT_EQ(yellow_columns().first, -1);
    EXPECT_TRUE(b.sky_bar.IsShown());
    // Switched off by its setting, the sky bar stays off whatever is drawn.
    b.show_sky_bar(false);
    b.set_connection_text("Offline", color_light_grey, true);
    b.set_connection_text("Offline", color_light_grey, false);
    EXPECT_FALSE(b.sky_bar.IsShown());
}

// A screen reader reads the bar as sentences: where the connection stands,
// then whatever of the bar's own items is showing.
TEST_F(StatusBarTest, ScreenReaderReadsTheConnectionAndTheItemsShown)
{
    auto& b = make(600);
    // When there is no connection text, ping, time, icon or lock, the text is empty.
    EXPECT_EQ(b.accessible_text(), "");
    b.set_connection_text("Reconnecting to game.example, port 3102 (attempt 2)...", color_yellow, true);
    EXPECT_EQ(b.accessible_text(), "Reconnecting to game.example, port 3102 (attempt 2)...");
    b.set_connection_text("Connected to game.example, port 3102", color_green, false);
    values.add_ping_sample(48);
    b.update_sky_display("000 5 720 3:00 pm");
    values.icons[1] = 1;
    locked = true;
    // The order is connection, ping, time, icons, lock, joined as sentences. icons[1] reads as
    // being asleep, and the locked callback adds the final sentence.
    EXPECT_EQ(b.accessible_text(), "Connected to game.example, port 3102. Ping 48 ms. Time of day 3:00 pm. You are "
                                   "asleep. Scrolling is locked.");
}

TEST_F(StatusBarTest, PadlockFollowsTheScrollLockAndUnlocksOnClick)
{
    auto& b = make(600);
    const tarv_bitmap* lock = tarv_builtin_image(IMAGE_LOCK);
    ASSERT_NE(lock, nullptr);
    // The padlock is drawn on black at (579, 0). Only the interior is compared, so the frame plays
    // no part.
    tarv_bitmap expected(600, 21);
    expected.Clear(color_black);
    expected.DrawBitmapNukeAlpha(*lock, 579, 0);
    // Inside the frame (edges at x 598, 599 and rows 0, 20).
    EXPECT_TRUE(region_is(*b.paint(), 579, 1, 597, 19, color_black));
    locked = true;
    EXPECT_TRUE(region_matches(*b.paint(), expected, 579, 1, 597, 19));
    // Guards the check above: the padlock is not black there, so a match proves it was drawn.
    EXPECT_FALSE(region_is(expected, 579, 1, 597, 19, color_black));

    recording_peer peer;
    b.attach_peer(&peer);
    tarv_mouse_event e;
    e.type = tarv_mouse_event::MOTION;
    e.x = 590;
    b.on_mouse(e);
    EXPECT_EQ(peer.tooltip, "Scrolling is locked (click to unlock).");
    e.x = 560;  // the ping text, not the padlock
    e.type = tarv_mouse_event::LEFT_DOWN;
    e.left_down = true;
    b.on_mouse(e);
    // A left click outside the padlock does not unlock.
    EXPECT_EQ(unlocks, 0);
    e.x = 590;
    b.on_mouse(e);
    EXPECT_EQ(unlocks, 1);
    EXPECT_FALSE(locked);
    b.on_mouse(e);  // no longer locked: nothing to unlock
    EXPECT_EQ(unlocks, 1);
    b.attach_peer(nullptr);
}

TEST_F(StatusBarTest, IconsDrawnByTheirFlags)
{
    auto& b = make(600);
    values.set_icons("10");
    const tarv_bitmap& s = *b.paint();
    tarv_bitmap expected(600, 21);
    expected.Clear(color_black);
    // Icon slots start at x 2 and are 18 pixels apart. With flags "10", only slot 0 is drawn, and
    // x 20 to 18 * 5 + 1 = 91 stays black.
    expected.DrawBitmapNukeAlpha(*tarv_builtin_image(IMAGE_STATUS_NO_FIGHTING), 2, 2);
    EXPECT_TRUE(region_matches(s, expected, 2, 2, 18, 18));
    EXPECT_FALSE(region_is(s, 2, 2, 18, 18, color_black));
    EXPECT_TRUE(region_is(s, 20, 2, 18 * 5 + 1, 18, color_black));
}

TEST_F(StatusBarTest, TooltipsByArea)
{
    auto& b = make(600);
    values.set_icons("00101");
    recording_peer peer;
    b.attach_peer(&peer);
    // x 38 and 55 are the first and last columns of slot 2, and 79 falls in slot 4.
    struct probe {
        int x;
        const char* text;
    } probes[] = {
        {2 + 36, "Spell 'burning hands'"},
        {19 + 36, "Spell 'burning hands'"},
        {2 + 18, ""},  // icon 1 is off
        {2 + 72 + 5, "Spell 'sickening touch'"},
        {530, "This is the round trip server ping time.\nValues above 500 ms indicate network lag."},
        {470, "This is the in-game time of day."},
        {590, ""},  // padlock area while not locked
        {300, ""},
    };
    for (const auto& p : probes) {
        tarv_mouse_event e;
        e.x = p.x;
        // Both tooltips are made stale first, so each probe proves that on_mouse sets the text
        // even when it is empty.
        peer.tooltip = "(none)";
        b.set_tooltip("stale");
        b.on_mouse(e);
        EXPECT_EQ(peer.tooltip, p.text) << p.x;
    }
    values.set_icons("1");
    tarv_mouse_event e;
    e.x = 5;
    b.on_mouse(e);
    EXPECT_EQ(peer.tooltip, "You are not wielding anything.");
    b.attach_peer(nullptr);
}

TEST_F(StatusBarTest, SkyStateParsesFlagsNumbersAndTimeText)
{
    // Only '1' counts as a set flag, and characters missing from a short first token read as 0.
    // Leading whitespace is skipped and the time text stops at a newline; a missing time gives
    // empty text.
    struct sky_case {
        const char* data;
        int outdoors, visible, overcast, terrain, minute;
        const char* time;
    } cases[] = {
        {"101 5 720 Late evening", 1, 0, 1, 5, 720, "Late evening"},
        {"1x1 3 10 noon", 1, 0, 0, 3, 10, "noon"},
        {"111 0 0", 1, 1, 1, 0, 0, ""},
        {"  011\t2\n 1439  Midnight\nnext line", 0, 1, 1, 2, 1439, "Midnight"},
        {"2 7 100 x", 0, 0, 0, 7, 100, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        // A fresh bar per case keeps state from carrying over.
        auto& b = make(600);
        b.update_sky_display(c.data);
        EXPECT_EQ(b.sky_bar.outdoors, c.outdoors);
        EXPECT_EQ(b.sky_bar.sky_visible, c.visible);
        EXPECT_EQ(b.sky_bar.overcast, c.overcast);
        EXPECT_EQ(b.sky_bar.terrain, c.terrain);
        EXPECT_EQ(b.sky_bar.current_minute, c.minute);
        EXPECT_EQ(b.time_text, c.time);
        // Every parsed update sets the time colour to 192 grey.
        EXPECT_EQ(b.time_color, (tarv_color{192, 192, 192}));
    }
}

TEST_F(StatusBarTest, BadSkyStateLogsAndKeepsThePreviousState)
{
    auto& b = make(600);
    // A known good state that every bad case must leave unchanged.
    b.update_sky_display("111 4 600 Morning");
    struct bad_case {
        const char* data;
        const char* log;
    } cases[] = {
        {"000 abc 720 Night", "tarv_status_bar::update_sky_display() - bad value for terrain field.\n"},
        {"000", "tarv_status_bar::update_sky_display() - bad value for terrain field.\n"},
        {"000 5 late Night", "tarv_status_bar::update_sky_display() - bad value for current_minute.\n"},
        {"000 5", "tarv_status_bar::update_sky_display() - bad value for current_minute.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        LogCapture log(2);
        // Missing and non-numeric fields fail alike, each logging one line for the first failing
        // field. The flags parsed before it ("000") are not applied either.
        b.update_sky_display(c.data);
        EXPECT_EQ(log.text(), c.log);
        EXPECT_EQ(b.time_text, "Morning");
        EXPECT_EQ(b.sky_bar.sky_visible, 1);
        EXPECT_EQ(b.sky_bar.current_minute, 600);
        EXPECT_EQ(b.sky_bar.terrain, 4);
    }
}

TEST_F(StatusBarTest, TimeTextIsCutAndDrawnRightAligned)
{
    auto& b = make(600);
    b.update_sky_display(("000 0 0 " + std::string(7000, 'a')).c_str());
    // A 7000-character time text is cut to 5999 characters.
    EXPECT_EQ(b.time_text.size(), 5999u);

    b.update_sky_display("000 0 0 ab");
    const tarv_bitmap& s = *b.paint();
    // "ab" ends at time right (511): it covers x 499 ... 510.
    EXPECT_FALSE(region_is(s, 499, 0, 510, 20, color_black));
    EXPECT_TRUE(region_is(s, 480, 1, 498, 19, color_black));
}

TEST_F(StatusBarTest, ResetClearsTheBarAndFollowsTheSkyBarSetting)
{
    auto& b = make(600);
    values.add_ping_sample(100);
    values.set_icons("11111");
    b.update_sky_display("111 1 500 Day");
    bool sky_setting = false;
    // reset_values asks this callback whether to show the sky bar again.
    b.sky_bar_enabled = [&] { return sky_setting; };
    b.reset_values();
    EXPECT_FALSE(b.IsShown());
    EXPECT_FALSE(b.sky_bar.IsShown());
    EXPECT_EQ(values.ping_count, 0);
    EXPECT_EQ(values.ping_average, 0);
    EXPECT_EQ(values.icons[0], 0);
    EXPECT_EQ(values.icons[4], 0);
    EXPECT_EQ(b.time_text, "");
    // Reset sets 191 here, against the 192 set by a parsed update.
    EXPECT_EQ(b.time_color, (tarv_color{191, 191, 191}));
    // The sky itself is not reset.
    EXPECT_EQ(b.sky_bar.current_minute, 500);
    sky_setting = true;
    b.reset_values();
    EXPECT_TRUE(b.sky_bar.IsShown());
}

}  // namespace
