// The player's rules as the player sees them: the real rule engine marks the
// lines of a real display, and the display draws, hides, exports and searches
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rules/rule_engine.h"
#include "rules/rules_test_util.h"
#include "text/ansi_display.h"
#include "text/palette.h"
#include "text/text_search.h"
#include "text/text_test_util.h"

namespace {

using lines_t = std::vector<std::string>;

constexpr int cell_width = 8, line_height = 10;

tarv_color rgb(std::uint32_t packed) { return tarv_unpack_color(packed); }

// Glyphs are blended onto the background: a channel may be a little off.
bool near(const tarv_color& a, const tarv_color& b)
{
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2;
}

std::string hex(const tarv_color& c)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(tarv_pack_color(c)));
    return text;
}

::testing::AssertionResult drawn_in(const tarv_color& drawn, const tarv_color& wanted)
{
    if (near(drawn, wanted)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "drawn " << hex(drawn) << ", wanted " << hex(wanted);
}

class RulesOnTheDisplay : public ::testing::Test {
protected:
    RulesOnTheDisplay()
    {
        tarv_select_palette(0);
        feed.add(&engine);
        display.set_line_feed(&feed, tarv_line_place::main);
    }
    ~RulesOnTheDisplay() override { tarv_select_palette(0); }

    void game(const std::string& bytes) { display.process_ansi_text(bytes.data(), bytes.size()); }
    // The drawn pixel in the middle of a character cell. Glyphs of the test
    // font are solid, so a letter shows its colour and a blank the
    // background behind it.
    tarv_color cell(int line, int column)
    {
        const tarv_bitmap* shown = display.text.paint();
        EXPECT_NE(shown, nullptr);
        if (!shown) return {};
        // Following: the newest line sits at the bottom, one pixel up.
        const int top = display.text.height() - 1 - (display.text.current_line() - line + 1) * line_height;
        const int x = 1 + column * cell_width + cell_width / 2, y = top + line_height / 2;
        const std::uint8_t* p = shown->data() + static_cast<std::size_t>(y) * shown->stride() + static_cast<std::size_t>(x) * 4;
        return tarv_color{p[0], p[1], p[2]};
    }
    std::string exported(bool html, bool include_hidden)
    {
        const std::string path = dir / "log";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(html ? display.write_html_log(f, 0, include_hidden) : display.write_text_log(f, include_hidden));
        std::fclose(f);
        return read_file(path);
    }
    std::size_t matches(const std::string& needle)
    {
        tarv_text_search search;
        search.set_needle(display.text, needle);
        search.run_to_end(display.text);
        return search.count();
    }

    TempDir dir;
    tarv_rule_engine engine{nullptr};
    tarv_line_feed feed;
    std::unique_ptr<tarv_font> font = make_test_font(cell_width, line_height);
    // A text area of 380 pixels: 47 characters to a line.
    tarv_ansi_display display{font.get(), 0, 0, 400, 204};
};

TEST_F(RulesOnTheDisplay, AHighlightIsDrawnAsThePaletteInUseDrawsItsColourCode)
{
    const struct {
        int palette;
        const char* colour;
        const char* server_code;  // the same colour from the server
        std::uint32_t ink;
        std::uint32_t background;  // 0: the display's own
        const char* html;
    } cases[] = {
        {0, "bright-cyan", "\x1b[1m\x1b[36m", 0x40ffff, 0, "<span class=\"bcyan\">cellar rat</span>"},
        {2, "bright-cyan", "\x1b[1m\x1b[36m", 0x00ffff, 0, "<span class=\"bcyan\">cellar rat</span>"},
        {0, "dim-red", "\x1b[2m\x1b[31m", 0x550000, 0, "<span class=\"dred\">cellar rat</span>"},
        {0, "white-on-blue", "\x1b[37m", 0xa0a0a0, 0x0000cc,
         "<span class=\"white\" style=\"background-color:#0000cc\">cellar rat</span>"},
        {3, "white-on-blue", "\x1b[37m", 0xffffff, 0x000080,
         "<span class=\"white\" style=\"background-color:#0000cc\">cellar rat</span>"},
        {1, "bright-yellow-on-red", "\x1b[1m\x1b[33m", 0xffff80, 0xcc0000,
         "<span class=\"byellow\" style=\"background-color:#aa0000\">cellar rat</span>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.colour) + " on palette " + std::to_string(c.palette));
        tarv_select_palette(c.palette);
        display.clear_display();
        engine.set_rules({make_rule("cellar rat", {(std::string("highlight ") + c.colour).c_str()})});
        game(std::string(c.server_code) + "ref\x1b[0m\n\x1b[32mA cellar rat sniffs.\x1b[0m\n");
        ASSERT_EQ(display.dump_lines(), (lines_t{"ref", "A cellar rat sniffs.", ""}));

        // "c" of "cellar" and "t" of "rat": the rule's colour, as the server's own.
        EXPECT_TRUE(drawn_in(cell(0, 0), rgb(c.ink)));
        EXPECT_TRUE(drawn_in(cell(1, 2), rgb(c.ink)));
        EXPECT_TRUE(drawn_in(cell(1, 11), rgb(c.ink)));
        // The blank inside the match shows the rule's background.
        EXPECT_TRUE(drawn_in(cell(1, 8), c.background ? rgb(c.background) : color_black));
        // Outside it, the line keeps the server's green on the display's black.
        const tarv_color green = rgb(tarv_palettes[c.palette][3 * 3 + 1]);
        EXPECT_TRUE(drawn_in(cell(1, 0), green));
        EXPECT_TRUE(drawn_in(cell(1, 1), color_black));
        EXPECT_TRUE(drawn_in(cell(1, 13), green));

        // The export keeps it, in the classes' colours.
        const std::string html = exported(true, false);
        EXPECT_NE(html.find("<span class=\"green\">A </span>" + std::string(c.html) +
                            "<span class=\"green\"> sniffs.</span>"),
                  std::string::npos)
            << html;
    }
}

TEST_F(RulesOnTheDisplay, AWholeLineHighlightColoursEveryCellOfTheLineAndNoOther)
{
    engine.set_rules({make_rule("re:HP: \\d+", {"highlight line yellow-on-red"})});
    // 60 characters: two display lines.
    const std::string status = "Your HP: 12 of 40  " + repeat('-', 41);
    game("before\n" + status + "\nafter\n");
    ASSERT_EQ(display.dump_lines(), (lines_t{"before", "Your HP: 12 of 40  ", repeat('-', 41), "after", ""}));
    for (int line : {1, 2}) {
        const int length = static_cast<int>(display.text.line_text(line).size());
        for (int column = 0; column < length; ++column) {
            const bool blank = display.text.line_text(line)[static_cast<std::size_t>(column)] == ' ';
            EXPECT_TRUE(drawn_in(cell(line, column), rgb(blank ? 0xaa0000 : 0xaa8800)))
                << "line " << line << " column " << column;
        }
    }
    for (int column : {0, 4}) {
        EXPECT_TRUE(drawn_in(cell(0, column), rgb(0xa0a0a0)));
        EXPECT_TRUE(drawn_in(cell(3, column), rgb(0xa0a0a0)));
    }
    EXPECT_NE(exported(true, false).find("<span class=\"yellow\" style=\"background-color:#aa0000\">" + status +
                                         "</span><span class=\"white\">\nafter"),
              std::string::npos);
}

TEST_F(RulesOnTheDisplay, AHiddenLineIsShownOnlyWhenAskedAndNeverLost)
{
    engine.set_rules({make_rule("Town crier", {"hide"})});
    const std::string crier = "The Town crier rings his bell: 'Fresh bread!'";
    game("A cellar rat sniffs.\n\x1b[1m\x1b[33m" + crier + "\x1b[0m\nQuiet.\n");
    // The client's own words about the crier always show.
    display.set_line_origin(tarv_line_origin::client);
    display.print_text("Rule added: Town crier -> hide\n");
    display.set_line_origin(tarv_line_origin::game);

    const lines_t without = {"A cellar rat sniffs.", "Quiet.", "Rule added: Town crier -> hide", ""};
    EXPECT_EQ(display.dump_lines(), without);
    EXPECT_EQ(matches("crier"), 1u);  // the client's line only
    EXPECT_EQ(exported(false, false), "A cellar rat sniffs.\nQuiet.\nRule added: Town crier -> hide\n");
    EXPECT_EQ(exported(true, false).find("bell"), std::string::npos);
    // Nothing is lost: the export writes it when asked, in its colours.
    EXPECT_EQ(exported(false, true), "A cellar rat sniffs.\n" + crier + "\nQuiet.\nRule added: Town crier -> hide\n");
    EXPECT_NE(exported(true, true).find("<span class=\"byellow\">" + crier + "</span>"), std::string::npos);

    display.set_show_hidden(true);
    EXPECT_EQ(display.dump_lines(),
              (lines_t{"A cellar rat sniffs.", crier, "Quiet.", "Rule added: Town crier -> hide", ""}));
    EXPECT_TRUE(drawn_in(cell(1, 0), rgb(0xffff55)));  // drawn as the server sent it
    EXPECT_EQ(matches("crier"), 2u);

    display.set_show_hidden(false);
    EXPECT_EQ(display.dump_lines(), without);
    EXPECT_EQ(matches("crier"), 1u);
    // Lines after the switch are ruled as before.
    game("The Town crier again.\nStill quiet.\n");
    EXPECT_EQ(display.dump_lines().size(), 5u);
    EXPECT_EQ(display.dump_lines()[3], "Still quiet.");
}

}  // namespace
