// Marks that line listeners set, honoured by the real display: hidden lines
// leave the display (not the scrollback) and highlights colour parts of a
// line, through rewraps, replays, palette changes and the log export.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "text/ansi_display.h"
#include "text/palette.h"
#include "text/text_search.h"
#include "text_test_util.h"

namespace {

// Glyphs are blended: a channel may be one off.
bool near(const tarv_color& a, const tarv_color& b)
{
    return std::abs(a.red - b.red) <= 2 && std::abs(a.green - b.green) <= 2 && std::abs(a.blue - b.blue) <= 2;
}

using lines_t = std::vector<std::string>;

// Decides the marks of each line by a function of its text.
class Rule : public tarv_line_listener {
public:
    explicit Rule(std::function<void(std::string_view, tarv_line_marks&)> f) : f_(std::move(f)) {}
    void line_completed(const tarv_completed_line& line) override { f_(line.text, *line.marks); }

private:
    std::function<void(std::string_view, tarv_line_marks&)> f_;
};

// Hides lines holding "spam"; colours every "orc" bright red on blue.
void spam_and_orcs(std::string_view text, tarv_line_marks& marks)
{
    if (text.find("spam") != std::string_view::npos) marks.hidden = true;
    for (std::size_t at = text.find("orc"); at != std::string_view::npos; at = text.find("orc", at + 1))
        marks.highlights.push_back(tarv_line_highlight{static_cast<std::uint32_t>(at), 3, 49, ATTR_BRIGHT, 52});
}

class LineMarks : public ::testing::Test {
protected:
    LineMarks()
    {
        tarv_select_palette(0);
        feed_.add(&rule_);
        d.set_line_feed(&feed_, tarv_line_place::main);
    }
    ~LineMarks() override { tarv_select_palette(0); }

    void ansi(const std::string& bytes) { d.process_ansi_text(bytes.data(), bytes.size()); }
    std::string export_text(bool html, bool include_hidden)
    {
        std::string path = dir / "log";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_TRUE(html ? d.write_html_log(f, 0, include_hidden) : d.write_text_log(f, include_hidden));
        std::fclose(f);
        return read_file(path);
    }
    // Colours of a display line's characters: (text, 0xRRGGBB) per piece.
    std::vector<std::pair<std::string, std::uint32_t>> pieces(int line) const
    {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (const tarv_line_piece& p : d.text.line_pieces(line)) out.emplace_back(p.text, p.color);
        return out;
    }

    TempDir dir;
    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    Rule rule_{spam_and_orcs};
    tarv_line_feed feed_;
    tarv_ansi_display d{font.get(), 0, 0, 400, 204};  // text area 380 wide: 47 characters
};

TEST_F(LineMarks, AHiddenLineLeavesTheDisplayButStaysInTheScrollback)
{
    const std::string long_spam = "spam " + repeat('s', 120);  // three display lines
    ansi("one\n" + long_spam + "\ntwo\nspam\nthree");
    EXPECT_EQ(d.dump_lines(), (lines_t{"one", "two", "three"}));
    EXPECT_EQ(d.render_list_text(), "one\n" + long_spam + "\ntwo\nspam\nthree");

    d.set_show_hidden(true);
    // The long one breaks after its blank, then every 47 characters.
    EXPECT_EQ(d.dump_lines(), (lines_t{"one", "spam ", repeat('s', 47), repeat('s', 47), repeat('s', 26), "two",
                                       "spam", "three"}));
    d.set_show_hidden(false);
    EXPECT_EQ(d.dump_lines(), (lines_t{"one", "two", "three"}));
    // The view follows: the newest line is at the bottom.
    EXPECT_EQ(d.text.display_line(), d.text.current_line());

    // A narrower window lays out the same lines without the hidden ones.
    d.set_size(200, 204);
    EXPECT_EQ(d.dump_lines(), (lines_t{"one", "two", "three"}));
}

TEST_F(LineMarks, TextAfterAHiddenLineWrapsAsIfTheLineWereNotThere)
{
    // A line of 59 characters, broken after its last blank before the 47th
    // character: after a hidden line, and after a hidden prompt on its own
    // display line.
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa mu";
    ansi("spam " + repeat('s', 60) + "\n" + words + "\nok\nspam prompt> ");
    d.flush_partial_line();
    ansi(words + "\n");
    tarv_ansi_display plain{font.get(), 0, 0, 400, 204};
    plain.process_ansi_text((words + "\nok\n" + words + "\n").data(), 2 * words.size() + 5);
    EXPECT_EQ(d.dump_lines(), plain.dump_lines());
    EXPECT_EQ(d.dump_lines(), (lines_t{"alpha beta gamma delta epsilon zeta eta theta ", "iota kappa mu", "ok",
                                       "alpha beta gamma delta epsilon zeta eta theta ", "iota kappa mu", ""}));
    d.set_show_hidden(true);
    d.set_show_hidden(false);
    EXPECT_EQ(d.dump_lines(), plain.dump_lines());
}

TEST_F(LineMarks, AFloodOfMarkedLinesRedrawsOnceAndAMarkedPromptAtOnce)
{
    CountingPeer peer;
    d.text.attach_peer(&peer);
    d.text.paint();
    std::string flood;
    for (int i = 0; i < 100; ++i) flood += i % 2 ? "spam\n" : "an orc\n";
    ansi(flood);
    // The text and its marks ask for one paint, however many lines came.
    EXPECT_EQ(peer.refreshes, 1);
    d.refresh_display();
    EXPECT_EQ(peer.refreshes, 1);
    d.text.paint();
    // A prompt is marked when the tick flushes it: that redraws itself.
    ansi("an orc waits> ");
    const int before_mark = peer.refreshes;
    d.text.paint();
    d.flush_partial_line();
    EXPECT_EQ(peer.refreshes, before_mark + 1);
    EXPECT_EQ(pieces(d.text.current_line()), (std::vector<std::pair<std::string, std::uint32_t>>{
                                               {"an ", 0xa0a0a0}, {"orc", 0xff5555}, {" waits> ", 0xa0a0a0}}));
    d.text.attach_peer(nullptr);
}

TEST_F(LineMarks, TheClientsOwnLinesAndTheEchoAreNeverHidden)
{
    for (tarv_line_origin origin : {tarv_line_origin::client, tarv_line_origin::command}) {
        d.clear_display();
        d.set_line_origin(origin);
        ansi("spam of mine\n");
        d.set_line_origin(tarv_line_origin::game);
        ansi("spam of theirs\n");
        EXPECT_EQ(d.dump_lines(), (lines_t{"spam of mine", ""})) << static_cast<int>(origin);
    }
}

TEST_F(LineMarks, TheLogLeavesHiddenLinesOutUnlessAsked)
{
    ansi("one\nspam\ntwo\n");
    EXPECT_EQ(export_text(false, false), "one\ntwo\n");
    EXPECT_EQ(export_text(false, true), "one\nspam\ntwo\n");
    EXPECT_EQ(export_text(true, false).find("spam"), std::string::npos);
    EXPECT_NE(export_text(true, true).find("spam\n</span>"), std::string::npos);
}

TEST_F(LineMarks, SearchFindsAHiddenLineOnlyWhileHiddenLinesAreShown)
{
    ansi("a spam line\nno match\nspam again\n");
    tarv_text_search s;
    s.set_needle(d.text, "spam");
    s.run_to_end(d.text);
    EXPECT_EQ(s.count(), 0u);

    d.set_show_hidden(true);
    s.set_needle(d.text, "spam");
    s.run_to_end(d.text);
    ASSERT_EQ(s.count(), 2u);
    tarv_search_hit hit;
    ASSERT_TRUE(s.locate(d.text, 0, &hit));
    EXPECT_EQ(hit.first, (tarv_text_pos{2, 0}));
}

TEST_F(LineMarks, HighlightsKeepTheirColoursThroughRewrapReplayAndPaletteChange)
{
    ansi("\x1b[32man orc hits you\n");
    const std::vector<std::pair<std::string, std::uint32_t>> coloured = {
        {"an ", 0x00aa00}, {"orc", 0xff5555}, {" hits you", 0x00aa00}};
    EXPECT_EQ(pieces(0), coloured);

    d.set_size(250, 204);
    EXPECT_EQ(pieces(0), coloured) << "rewrap";
    d.set_wrap(0);
    EXPECT_EQ(pieces(0), coloured) << "replay";
    // Text already received keeps its colours when the palette changes.
    tarv_select_palette(2);
    EXPECT_EQ(pieces(0), coloured) << "palette";
    // Later text takes the palette in use.
    ansi("\x1b[31ma second orc\n");
    EXPECT_EQ(pieces(1), (std::vector<std::pair<std::string, std::uint32_t>>{{"a second ", 0x800000}, {"orc", 0xff0000}}));
}

TEST_F(LineMarks, AHighlightIsDrawnOnItsBackgroundAndExportedWithBoth)
{
    ansi("x orc\n");
    const tarv_bitmap* shown = d.text.paint();
    ASSERT_NE(shown, nullptr);
    // Line 0 sits above the empty newest line; characters are 8 wide from x = 1.
    const int y = d.text.height() - 2 * 10 - 1 + 5;
    auto pixel = [&](int x) {
        const std::uint8_t* p = shown->data() + static_cast<std::size_t>(y) * shown->stride() + static_cast<std::size_t>(x) * 4;
        return tarv_color{p[0], p[1], p[2]};
    };
    EXPECT_TRUE(near(pixel(1 + 2 * 8 + 3), tarv_color{255, 85, 85}));  // 'o' inked bright red
    EXPECT_EQ(pixel(1 + 1 * 8 + 3), color_black);               // the plain blank before it
    EXPECT_EQ(d.text.line_text(0), "x orc");

    ansi("an orc  with blanks\n");
    const tarv_bitmap* again = d.text.paint();
    const int y2 = d.text.height() - 2 * 10 - 1 + 5;
    const std::uint8_t* p = again->data() + static_cast<std::size_t>(y2) * again->stride() + static_cast<std::size_t>(1 + 3 * 8 + 3) * 4;
    EXPECT_TRUE(near(tarv_color{p[0], p[1], p[2]}, tarv_color{255, 85, 85}));

    const std::string html = export_text(true, false);
    EXPECT_NE(html.find("<span class=\"white\">x </span><span class=\"bred\" style=\"background-color:#0000cc\">orc</span>"
                        "<span class=\"white\">\n"),
              std::string::npos)
        << html;
}

TEST_F(LineMarks, HighlightBackgroundShowsBehindItsBlanks)
{
    // A rule that paints the whole line, blanks included, on blue.
    Rule all{[](std::string_view text, tarv_line_marks& marks) {
        marks.highlights.push_back(tarv_line_highlight{0, static_cast<std::uint32_t>(text.size()), 55, 0, 52});
    }};
    tarv_line_feed feed;
    feed.add(&all);
    d.set_line_feed(&feed, tarv_line_place::main);
    ansi("a b\n");
    const tarv_bitmap* shown = d.text.paint();
    const int y = d.text.height() - 2 * 10 - 1 + 5;
    const std::uint8_t* p = shown->data() + static_cast<std::size_t>(y) * shown->stride() + static_cast<std::size_t>(1 + 8 + 3) * 4;
    EXPECT_TRUE(near(tarv_color{p[0], p[1], p[2]}, tarv_color{0, 0, 0xcc}));  // normal blue
}

TEST_F(LineMarks, BadHighlightsAreLoggedAndIgnored)
{
    LogCapture log(2);
    Rule bad{[](std::string_view, tarv_line_marks& marks) {
        marks.highlights.push_back(tarv_line_highlight{0, 2, 60, 0, 0});      // no such colour
        marks.highlights.push_back(tarv_line_highlight{100, 5, 49, 0, 0});    // past the line
        marks.highlights.push_back(tarv_line_highlight{2, 1000, 49, 0, 0});   // cut at its end
    }};
    tarv_line_feed feed;
    feed.add(&bad);
    d.set_line_feed(&feed, tarv_line_place::main);
    ansi("abcd\nnext\n");
    EXPECT_TRUE(log.contains("Warning in tarv_ansi_display::apply_line_marks(), bad highlight colour 60 on 0.\n"));
    EXPECT_EQ(pieces(0), (std::vector<std::pair<std::string, std::uint32_t>>{{"ab", 0xa0a0a0}, {"cd", 0xaa0000}}));
    EXPECT_EQ(pieces(1), (std::vector<std::pair<std::string, std::uint32_t>>{{"ne", 0xa0a0a0}, {"xt", 0xaa0000}}));
}

TEST_F(LineMarks, MarksSetWhileAPopupIsRefilledShowWhenItResumes)
{
    ansi("old\n");
    d.suspend_updates();
    d.clear_display();
    ansi("spam\nan orc\n");
    EXPECT_EQ(d.dump_lines(), (lines_t{"old", ""}));
    d.resume_updates();
    EXPECT_EQ(d.dump_lines(), (lines_t{"an orc", ""}));
    EXPECT_EQ(pieces(0), (std::vector<std::pair<std::string, std::uint32_t>>{{"an ", 0xa0a0a0}, {"orc", 0xff5555}}));
    EXPECT_EQ(d.render_list_text(), "spam\nan orc\n");
}

}  // namespace
