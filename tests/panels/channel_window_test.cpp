/*
 * Tests the tabbed channel window. Text diverted to a named channel through set_divert_channel,
 * display_socket_data and clear_divert_channel creates a combined "(all)" tab plus one tab per
 * channel, and each tab owns a display that holds its lines. The tests follow that text into tab
 * states, the sorted tab row and its two pages, and the placeholder that shows when a page has no
 * tabs. They also cover the channel limit, line listeners and paint batching. Every test starts
 * from a shown 400 by 200 window, so each layout number below comes from that size.
 */
#include "panels/channel_window.h"

#include <string>
#include <vector>

#include "common/log_capture.h"
#include "draw/theme.h"
#include "panels_test_util.h"

namespace {

class ChannelWindowTest : public ::testing::Test {
protected:
    // Resources and themes are loaded before sizing, because tab widths below are measured from
    // the fallback glyphs. set_rect then lays the tab row and the displays out in the 400 by 200
    // area.
    void SetUp() override
    {
        load_panel_resources();
        create_themes();
        switch_button_theme(THEME_BLUE);
        window.set_rect(0, 0, 400, 200);
        window.set_shown(true);
    }

    // A run of diverted text on a channel, as "chdiv" text "chudiv" sends it.
    void divert(const char* channel, const std::string& text)
    {
        // Each run gets its own set and clear, so calls with different names never share a
        // diversion. The byte count is passed explicitly, so an empty string sends zero bytes.
        window.set_divert_channel(channel);
        window.display_socket_data(text.data(), static_cast<int>(text.size()));
        window.clear_divert_channel();
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        // Collects names in index order, which the window keeps sorted with "(all)" at index 0.
        for (int i = 0; i < window.channel_count(); ++i) out.push_back(window.channel(i).name);
        return out;
    }

    std::string text_of(const char* name)
    {
        std::string out;
        // Each dumped line is followed by '|', so text ending in a newline shows as "||" and the
        // blank first line as " |". The named channel must exist, because find_channel's result is
        // dereferenced.
        for (const auto& line : window.find_channel(name)->display->dump_lines()) out += line + "|";
        return out;
    }

    // A left press with every other field left at its default. Tabs, tab page buttons and the
    // window's page button all respond to it.
    tarv_mouse_event left_down()
    {
        tarv_mouse_event e;
        e.type = tarv_mouse_event::LEFT_DOWN;
        return e;
    }

    tarv_channel_window window;
};

TEST_F(ChannelWindowTest, FirstDiversionMakesTheCombinedTabAndTheChannel)
{
    // Before any diversion only the placeholder tab is shown.
    EXPECT_TRUE(window.placeholder_tab().IsShown());
    divert("gossip", "Bo: hello\n");
    // One diversion yields two tabs, because the combined tab is made together with the first real
    // channel.
    ASSERT_EQ(names(), (std::vector<std::string>{"(all)", "gossip"}));
    EXPECT_EQ(window.selected_channel()->name, "(all)");
    // Every display opens with a blank line and a heading naming its channel, followed by the
    // diverted text.
    EXPECT_EQ(text_of("(all)"), " |Tabbed display for all channels combined.|Bo: hello||");
    EXPECT_EQ(text_of("gossip"), " |Tabbed display for channel 'gossip'|Bo: hello||");
    EXPECT_EQ(window.find_channel("(all)")->tab->tab_state(), tarv_channel_button::SELECTED);
    // The combined tab is selected when it is made, so the new channel starts out marked unread.
    EXPECT_EQ(window.find_channel("gossip")->tab->tab_state(), tarv_channel_button::UNREAD);
    // The placeholder gives way; only the selected display shows.
    EXPECT_FALSE(window.placeholder_tab().IsShown());
    EXPECT_FALSE(window.placeholder_display().IsShown());
    EXPECT_TRUE(window.find_channel("(all)")->display->IsShown());
    EXPECT_FALSE(window.find_channel("gossip")->display->IsShown());
    EXPECT_EQ(&window.shown_display(), window.find_channel("(all)")->display.get());
}

TEST_F(ChannelWindowTest, TabsAreSortedByNameWithTheCombinedTabFirst)
{
    divert("beta", "b\n");
    divert("alpha", "a\n");
    divert("Zed", "z\n");
    // Sorting is by byte value, so the capital Z comes before both lower-case names.
    EXPECT_EQ(names(), (std::vector<std::string>{"(all)", "Zed", "alpha", "beta"}));
    // Tabs stand left to right in that order.
    EXPECT_LT(window.find_channel("(all)")->tab->x(), window.find_channel("Zed")->tab->x());
    EXPECT_LT(window.find_channel("alpha")->tab->x(), window.find_channel("beta")->tab->x());
}

TEST_F(ChannelWindowTest, ClickingATabShowsItAndClearsItsUnreadMark)
{
    divert("gossip", "one\n");
    tarv_channel_button& tab = *window.find_channel("gossip")->tab;
    ASSERT_EQ(tab.tab_state(), tarv_channel_button::UNREAD);
    tab.on_mouse(left_down());
    EXPECT_EQ(window.selected_channel()->name, "gossip");
    EXPECT_EQ(tab.tab_state(), tarv_channel_button::SELECTED);
    EXPECT_EQ(window.find_channel("(all)")->tab->tab_state(), tarv_channel_button::IDLE);
    EXPECT_TRUE(window.find_channel("gossip")->display->IsShown());
    // Text for the tab in view never marks it; the combined tab lights up.
    divert("gossip", "two\n");
    EXPECT_EQ(tab.tab_state(), tarv_channel_button::SELECTED);
    EXPECT_EQ(window.find_channel("(all)")->tab->tab_state(), tarv_channel_button::UNREAD);
    // Other mouse events do nothing.
    tarv_mouse_event up;
    up.type = tarv_mouse_event::LEFT_UP;
    // A release on a tab is not a click, so the selection stays on gossip.
    window.find_channel("(all)")->tab->on_mouse(up);
    EXPECT_EQ(window.selected_channel()->name, "gossip");
}

TEST_F(ChannelWindowTest, TabsShrinkToFitTheRow)
{
    // The fallback glyphs are 6 x 12: "123456789012345678" is 108 wide, a tab row 16 high.
    divert("one", "x\n");
    tarv_channel_button& all = *window.find_channel("(all)")->tab;
    // Two tabs: each as wide as 18 digits plus the text height.
    EXPECT_EQ(all.width(), 120);
    EXPECT_EQ(all.height(), 16);
    EXPECT_EQ(all.x(), 1);
    // The second tab starts one tab width plus a 2-pixel gap after the first: 1 + 120 + 2.
    EXPECT_EQ(window.find_channel("one")->tab->x(), 1 + 122);
    // Displays start one pixel below the 16-pixel tab row and fill the rest of the 200-pixel
    // height.
    EXPECT_EQ(window.find_channel("one")->display->y(), 17);
    EXPECT_EQ(window.find_channel("one")->display->height(), 200 - 17);
    // The page button is the square at the right end of the row.
    EXPECT_EQ(window.page_button().x(), 400 - 16 - 1 + 2);
    EXPECT_EQ(window.page_button().width(), 12);

    // Eight more channels make ten tabs. Their natural 122-pixel slots, 1220 in all, overflow the
    // 383 pixels left of the page button.
    for (const char* name : {"c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}) divert(name, "x\n");
    ASSERT_EQ(window.channel_count(), 10);
    // f = 400 - 16 - 1 = 383; 383 / 10 - 2 = 36 each, 2 apart.
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(window.channel(k).tab->width(), 36) << k;
        // Integer division gives 383 / 10 = 38 per slot, 36 of tab and 2 of gap, so tab k starts
        // at 1 + 38k. The 3 leftover pixels stay unused.
        EXPECT_EQ(window.channel(k).tab->x(), 1 + k * 38) << k;
    }
    // A tab's own page button sits at its right end.
    EXPECT_EQ(all.page_button.x(), 36 - 16 + 2);
    EXPECT_EQ(all.page_button.width(), 10);
}

TEST_F(ChannelWindowTest, TabsMoveBetweenTwoPages)
{
    divert("gossip", "x\n");
    channel_tab* gossip = window.find_channel("gossip");
    // A tab's own page button moves that channel to the other page, so its tab hides while page 0
    // is in view.
    gossip->tab->page_button.on_mouse(left_down());
    EXPECT_EQ(gossip->page, 1);
    EXPECT_FALSE(gossip->tab->IsShown());
    EXPECT_TRUE(window.find_channel("(all)")->tab->IsShown());
    // The page flips with the window's own page button.
    window.page_button().on_mouse(left_down());
    EXPECT_EQ(window.current_page(), 1);
    EXPECT_TRUE(gossip->tab->IsShown());
    EXPECT_FALSE(window.find_channel("(all)")->tab->IsShown());
    EXPECT_EQ(window.selected_channel(), gossip);
    EXPECT_EQ(window.page_button().state, 1);
    // Moving the last tab away leaves "(no channel)".
    gossip->tab->page_button.on_mouse(left_down());
    EXPECT_TRUE(window.placeholder_tab().IsShown());
    EXPECT_TRUE(window.placeholder_display().IsShown());
    EXPECT_EQ(&window.shown_display(), &window.placeholder_display());
    // flip_page does what the window's page button does, and back on page 0 a channel is selected
    // again.
    window.flip_page();
    EXPECT_EQ(window.current_page(), 0);
    EXPECT_FALSE(window.placeholder_tab().IsShown());
    EXPECT_NE(window.selected_channel(), nullptr);
}

TEST_F(ChannelWindowTest, ClearingRemovesEveryTabUntilTheNextDiversion)
{
    divert("gossip", "x\n");
    divert("trade", "y\n");
    // Clearing drops the combined tab too. The next diversion rebuilds it with a fresh heading,
    // and text from before the clear is gone.
    window.clear_channels();
    EXPECT_EQ(window.channel_count(), 0);
    EXPECT_EQ(window.selected_channel(), nullptr);
    EXPECT_TRUE(window.placeholder_tab().IsShown());
    divert("trade", "again\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"(all)", "trade"}));
    EXPECT_EQ(text_of("trade"), " |Tabbed display for channel 'trade'|again||");
}

TEST_F(ChannelWindowTest, ClearingDuringADiversionDropsTheTextWithAWarning)
{
    LogCapture log(1);
    // The diversion is still set when the channels vanish, so the later text has nowhere to go. It
    // is logged once, and no tab is made for it.
    window.set_divert_channel("gossip");
    window.clear_channels();
    window.display_socket_data("lost\n", 5);
    EXPECT_EQ(window.channel_count(), 0);
    EXPECT_EQ(log.count("Error in tarv_channel_window::display_socket_data(), null divert channel?"), 1);
}

TEST_F(ChannelWindowTest, EndingADiversionTwiceLogsOnce)
{
    LogCapture log(1);
    window.set_divert_channel("gossip");
    // Only the second clear, which finds no diversion, logs the error.
    window.clear_divert_channel();
    window.clear_divert_channel();
    EXPECT_EQ(log.count("Error in tarv_channel_window::clear_divert_channel(), null divert channel?"), 1);
}

TEST_F(ChannelWindowTest, LongNamesAreCutAndFindTheSameTab)
{
    // 60 characters are cut to 39. The lookup for the second diversion cuts the same way, so both
    // lines land in one tab.
    const std::string long_name(60, 'q');
    divert(long_name.c_str(), "first\n");
    divert(long_name.c_str(), "second\n");
    ASSERT_EQ(window.channel_count(), 2);
    EXPECT_EQ(window.channel(1).name, std::string(39, 'q'));
    EXPECT_NE(text_of(std::string(39, 'q').c_str()).find("first|second|"), std::string::npos);
}

TEST_F(ChannelWindowTest, AServerNamingEndlessChannelsFillsTheWindowAndNoMore)
{
    LogCapture log(2);
    // 70 distinct names overshoot the limit, and each name past it is logged and gets no tab.
    for (int i = 0; i < 70; ++i) divert(("ch" + std::to_string(i)).c_str(), "line " + std::to_string(i) + "\n");
    EXPECT_EQ(window.channel_count(), tarv_channel_window::max_channels);
    EXPECT_EQ(window.find_channel("ch69"), nullptr);
    // Their text still reaches the combined tab.
    EXPECT_NE(text_of("(all)").find("line 69|"), std::string::npos);
    EXPECT_TRUE(log.contains("too many channels for 'ch69'"));
}

TEST_F(ChannelWindowTest, AChannelNamedLikeTheCombinedTabGetsEachLineOnce)
{
    // A channel named "(all)" is merged into the combined tab instead of becoming a second tab, so
    // its line is stored once.
    divert("(all)", "once\n");
    EXPECT_EQ(window.channel_count(), 1);
    EXPECT_EQ(text_of("(all)"), " |Tabbed display for all channels combined.|once||");
}

class ChannelLines : public tarv_line_listener {
public:
    void line_completed(const tarv_completed_line& line) override
    {
        // Records each completed line as "where: text", so a test can see which channel the line
        // was credited to.
        heard.push_back(std::string(line.where) + ": " + std::string(line.text));
    }
    std::vector<std::string> heard;
};

TEST_F(ChannelWindowTest, ListenersHearEachChannelLineOnceNamedByItsChannel)
{
    tarv_line_feed feed;
    ChannelLines lines;
    feed.add(&lines);
    // The feed is attached before any diversion, so every line below reaches the listener.
    window.set_line_feed(&feed);
    divert("gossip", "Bea: hello\n");
    divert("(all)", "straight to all\n");
    // Past the last tab a channel's text lands in "(all)" alone.
    for (int i = 0; window.channel_count() < tarv_channel_window::max_channels; ++i)
        divert(("ch" + std::to_string(i)).c_str(), "");
    // At the limit "overflow" gets no tab, and its line is credited to "(all)".
    divert("overflow", "still heard\n");
    // The filler channels sent empty text, which completes no line, so they add nothing here. The
    // gossip line is heard once under its own channel, not again for its copy in "(all)".
    EXPECT_EQ(lines.heard,
              (std::vector<std::string>{"gossip: Bea: hello", "(all): straight to all", "(all): still heard"}));
}

TEST_F(ChannelWindowTest, OnlyDisplaysThatGotTextAskForAPaint)
{
    divert("a", "x\n");
    divert("b", "y\n");
    // Between begin_block and end_block, refreshes are held, and each display that got text asks
    // for one paint when the block ends.
    window.begin_block();
    std::vector<recording_peer> peers(static_cast<std::size_t>(window.channel_count()));
    for (int i = 0; i < window.channel_count(); ++i) {
        window.channel(i).display->text.paint();
        window.channel(i).display->text.attach_peer(&peers[static_cast<std::size_t>(i)]);
    }
    divert("a", "z\n");
    divert("a", "z again\n");
    window.end_block();
    for (int i = 0; i < window.channel_count(); ++i) {
        const std::string& name = window.channel(i).name;
        // One paint however many lines came.
        EXPECT_EQ(peers[static_cast<std::size_t>(i)].refreshes, name == "a" || name == "(all)" ? 1 : 0) << name;
        // Peers are detached before the local vector is destroyed, because the window is a fixture
        // member and outlives it.
        window.channel(i).display->text.attach_peer(nullptr);
    }
}

TEST_F(ChannelWindowTest, TabPicturesShowTheirState)
{
    divert("gossip", "x\n");
    tarv_channel_button& all = *window.find_channel("(all)")->tab;
    tarv_channel_button& gossip = *window.find_channel("gossip")->tab;
    const tarv_bitmap* selected = all.paint();
    ASSERT_NE(selected, nullptr);
    const int w = all.width();
    // White edges on top and sides, black corners, no bottom edge.
    EXPECT_EQ(selected->GetPixel(0, 8), (tarv_color{255, 255, 255}));
    EXPECT_EQ(selected->GetPixel(w - 1, 8), (tarv_color{255, 255, 255}));
    EXPECT_EQ(selected->GetPixel(10, 0), (tarv_color{255, 255, 255}));
    EXPECT_EQ(selected->GetPixel(0, 0), (tarv_color{0, 0, 0}));
    EXPECT_EQ(selected->GetPixel(w - 1, 0), (tarv_color{0, 0, 0}));
    // The bottom row is not white, because the selected tab has no bottom edge.
    EXPECT_NE(selected->GetPixel(10, all.height() - 1), (tarv_color{255, 255, 255}));
    // The unread tab: grey edges and a red label.
    const tarv_bitmap* unread = gossip.paint();
    EXPECT_EQ(unread->GetPixel(0, 8), (tarv_color{128, 128, 128}));
    bool red = false;  // glyph blending leaves full coverage at 254
    for (int y = 0; y < unread->GetHeight(); ++y)
        for (int x = 0; x < unread->GetWidth(); ++x) {
            const tarv_color c = unread->GetPixel(x, y);
            // The threshold is 250 rather than 255 to allow for the blending noted above.
            red = red || (c.red >= 250 && c.green == 0 && c.blue == 0);
        }
    EXPECT_TRUE(red);
    gossip.on_mouse(left_down());
    // After the click the combined tab is IDLE, and Refresh makes the next paint redraw it with
    // the grey edges of a tab that is not selected.
    all.Refresh();
    EXPECT_EQ(all.paint()->GetPixel(0, 8), (tarv_color{128, 128, 128}));
}

TEST_F(ChannelWindowTest, TheShownDisplaysFrameOpensUnderItsTab)
{
    divert("gossip", "x\n");
    // Selecting gossip makes its display the shown one, and the test reads that display's frame
    // under the gossip tab.
    window.find_channel("gossip")->tab->on_mouse(left_down());
    tarv_channel_display& display = *window.find_channel("gossip")->display;
    const tarv_bitmap* surface = display.paint();
    ASSERT_NE(surface, nullptr);
    const int tx = window.find_channel("gossip")->tab->x();  // 123; the display is at x 0
    const int tt = window.find_channel("gossip")->tab->width();
    // Under the tab the top lines are open, to the pixel at both ends: the
    // inner line from tx + 2 to tx + tt - 2, the outer from tx + 3 to tx + tt - 3.
    const tarv_color open{0, 0, 0}, outer{255, 255, 255}, inner{128, 128, 128};
    // Each case pairs a pixel with its expected colour. At the tab's edges both frame lines are
    // still drawn, just inside them the lines are cleared to black, and well to either side both
    // lines are intact.
    const struct {
        int x, y;
        tarv_color color;
    } cases[] = {
        {tx + 1, 1, inner},  {tx + 2, 1, open},  {tx + tt / 2, 1, open}, {tx + tt - 2, 1, open}, {tx + tt - 1, 1, inner},
        {tx + 2, 0, outer},  {tx + 3, 0, open},  {tx + tt / 2, 0, open}, {tx + tt - 3, 0, open}, {tx + tt - 2, 0, outer},
        {tx - 10, 0, outer}, {tx - 10, 1, inner}, {tx + tt + 10, 0, outer}, {tx + tt + 10, 1, inner},
    };
    // A failure prints the x offset from the tab and the row.
    for (const auto& c : cases) EXPECT_EQ(surface->GetPixel(c.x, c.y), c.color) << c.x - tx << "," << c.y;
}

}  // namespace
