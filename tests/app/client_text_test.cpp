// The client's own text in a real main display: the colours the player sees
// for the local echo, the help screens and the connection's messages.
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_test_util.h"
#include "app/mw.h"
#include "config/config.h"
#include "text/main_window.h"
#include "text/palette.h"

namespace {

// These are palette 0's values, which SetUp selects, written as 0xRRGGBB.
constexpr std::uint32_t bright_yellow = 0xffff55;  // the default palette
constexpr std::uint32_t bright_white = 0xffffff;
constexpr std::uint32_t plain_white = 0xa0a0a0;

struct ClientText : testing::Test {
    testing::NiceMock<mock_mw_view> view;
    tarv_mw mw{&view};

    void SetUp() override
    {
        TConfig::instance().setup_default_config(nullptr);
        tarv_select_palette(0);
    }
    // Each call copies the display as it is at that moment, so call it again after more output.
    display_cells shown() const { return display_cells(mw.panels().main_display().text); }
};

TEST_F(ClientText, LocalEchoMarksAreBrightYellowAndTheRuleBrightWhite)
{
    TConfig::instance().set_local_echo(1);
    TConfig::instance().set_cmd_separator(1);
    mw.process_command("//echo", true);
    display_cells c = shown();
    // Later searches start from the echo, so matches earlier in the display are skipped.
    const std::size_t echo = c.text.find(">//echo<");
    ASSERT_NE(echo, std::string::npos) << c.text;
    EXPECT_EQ(c.colors[echo], bright_yellow);
    // Inside the markers, the command text is plain white; the closing "<" is yellow again, and
    // the "-----" rule that follows is bright white.
    EXPECT_EQ(c.color_of("//echo", echo), plain_white);
    EXPECT_EQ(c.color_of("<", echo), bright_yellow);
    EXPECT_EQ(c.color_of("-----", echo), bright_white);
}

class heard_lines : public tarv_line_listener {
public:
    void line_completed(const tarv_completed_line& line) override
    {
        // Indexed by the origin enum's value, in the order game, client, command.
        static const char* const origins[] = {"game", "client", "command"};
        heard.push_back(std::string(origins[static_cast<int>(line.origin)]) + " " + std::string(line.text));
    }
    std::vector<std::string> heard;
};

TEST_F(ClientText, CompletedLinesReachTheListenersWithWhoWroteThem)
{
    TConfig::instance().set_local_echo(1);
    TConfig::instance().set_cmd_separator(0);
    heard_lines lines;
    mw.line_feed().add(&lines);
    const char stream[] = "A rat squeaks.\n";
    // sizeof counts the terminating NUL, so one is taken off to send only the text.
    mw.session().connection().demux().process_socket_data(stream, sizeof stream - 1, mw.session());
    mw.process_command("look", true);
    mw.main_print_text("\nSorry, that failed.\n");
    mw.line_feed().remove(&lines);
    // Echoing the command first completes an empty command-origin line, then its own ">look<".
    EXPECT_THAT(lines.heard, testing::ElementsAre("game A rat squeaks.", "command ", "command >look<",
                                                  "client Sorry, that failed."));
}

TEST_F(ClientText, HelpScreenSeparatorIsBrightYellowAndItsTextPlainWhite)
{
    mw.process_command("//help", false);
    display_cells c = shown();
    EXPECT_EQ(c.color_of("=-=-="), bright_yellow);
    EXPECT_EQ(c.color_of("Keyboard controls"), plain_white);
}

TEST_F(ClientText, DisconnectMessageShowsTheWordsToTypeInBrightYellow)
{
    mw.session().connection().disconnect_game("Connection closed by server.");
    display_cells c = shown();
    EXPECT_EQ(c.color_of("Connection closed by server."), plain_white);
    EXPECT_EQ(c.color_of("To log in again"), plain_white);
    // Searching with the closing quote finds the quoted word to type, not "Connection" earlier in
    // the message.
    EXPECT_EQ(c.color_of("connect'"), bright_yellow);
    EXPECT_EQ(c.color_of("' or use the"), plain_white);
    EXPECT_EQ(c.color_of("File / Connect"), bright_yellow);
    EXPECT_EQ(c.color_of(" menu option."), plain_white);
}

}  // namespace
