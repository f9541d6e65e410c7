// The ANSI interpreter: escape sequences, styles, palettes, the render list,
// suspended updates and the line hook.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/ansi_display.h"
#include "text/palette.h"
#include "text_test_util.h"

namespace {

using runs_t = std::vector<std::pair<std::string, std::uint32_t>>;

// Pieces of all lines in one style each with their colours, empty ones left out.
runs_t colored_chunks(const tarv_textctrl& t)
{
    runs_t out;
    // Lines are counted from 0 through current_line inclusive, so the unfinished last line is
    // included.
    for (int line = 0; line <= t.current_line(); ++line)
        for (const tarv_line_piece& piece : t.line_pieces(line))
            if (!piece.text.empty()) out.emplace_back(piece.text, piece.color);
    return out;
}

// A render-list run as the tests see it: its text, packed colour, attribute bits and the colour
// code that chose it. The defaulted == compares all four.
struct render_run {
    std::string text;
    std::uint32_t color;
    int attributes;
    int code;
    bool operator==(const render_run&) const = default;
};

std::vector<render_run> runs_of(tarv_ansi_display& d)
{
    std::vector<render_run> out;
    // The callback visits the runs in order, and each is copied out with its text resolved by
    // run_text.
    d.for_each_render_run([&](const tarv_render_run_view& r) {
        out.push_back({d.run_text(r), tarv_pack_color(r.color), r.attributes, r.color_code});
    });
    return out;
}

class AnsiTest : public ::testing::Test {
protected:
    // The palette is global, so each test starts and ends on palette 0, keeping a palette test
    // from changing another test's colours.
    void SetUp() override { tarv_select_palette(0); }
    void TearDown() override { tarv_select_palette(0); }

    void feed(const std::string& bytes) { d.process_ansi_text(bytes.data(), bytes.size()); }

    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    // 1000 wide: nothing in these tests wraps.
    tarv_ansi_display d{font.get(), 0, 0, 1000, 104};
};

TEST_F(AnsiTest, SingleParameterCodesSetColourAndAttribute)
{
    struct sgr_case {
        const char* input;
        std::uint32_t color;  // of the text "x", default palette
    };
    // Codes are read as hex. For example, bright (1) and red (31) give ff5555 in either order. Dim
    // (2) with blue gives 000088. Codes the table does not support leave the previous colour in
    // place.
    const std::vector<sgr_case> cases = {
        {"x", 0xa0a0a0},                          // construction resets to normal white
        {"\x1b[31mx", 0xaa0000},                  // "31" read as hex 0x31 = 49, red
        {"\x1b[32mx", 0x00aa00},
        {"\x1b[33mx", 0xaa8800},
        {"\x1b[34mx", 0x0000cc},
        {"\x1b[35mx", 0xaa00cc},
        {"\x1b[36mx", 0x0080aa},
        {"\x1b[37mx", 0xa0a0a0},
        {"\x1b[1m\x1b[31mx", 0xff5555},
        {"\x1b[31m\x1b[1mx", 0xff5555},
        {"\x1b[2m\x1b[34mx", 0x000088},
        {"\x1b[2m\x1b[22mx", 0xa0a0a0},           // "22" is 0x22 = 34: normal again
        {"\x1b[1m\x1b[0mx", 0xa0a0a0},            // default entry
        {"\x1b[5m\x1b[33mx", 0xaa8800},           // blink draws like normal
        {"\x1b[31m\x1b[30mx", 0xaa0000},          // black is not supported
        {"\x1b[31m\x1b[40mx", 0xaa0000},          // nor are backgrounds
        {"\x1b[31m\x1b[99999999999mx", 0xaa0000}, // an endless number matches nothing
        {"\x1b[31m\x1b[mx", 0xa0a0a0},            // no digits: parameter 0
    };
    for (const auto& c : cases) {
        // A fresh display for each case keeps one case's style from carrying into the next.
        tarv_ansi_display fresh(font.get(), 0, 0, 1000, 104);
        fresh.process_ansi_text(c.input, std::strlen(c.input));
        runs_t chunks = colored_chunks(fresh.text);
        ASSERT_EQ(chunks.size(), 1u) << c.input;
        EXPECT_EQ(chunks[0].first, "x") << c.input;
        EXPECT_EQ(chunks[0].second, c.color) << std::hex << c.input;
    }
}

TEST_F(AnsiTest, SemicolonEndsTheSequenceAndTheRestIsText)
{
    LogCapture log(2);
    // The semicolon ends the sequence. Its byte value 59 is logged as unhandled, and "31mx" then
    // shows as plain text in the default colour.
    feed("\x1b[1;31mx");
    EXPECT_EQ(colored_chunks(d.text), (runs_t{{"31mx", 0xa0a0a0}}));
    EXPECT_TRUE(log.contains("process_ansi_code(2) - ignoring unhandled code 59.\n"));
}

TEST_F(AnsiTest, UnsupportedValuesAreLoggedAndBounded)
{
    LogCapture log(2);
    // 30 and 40 are refused, logged as 48 and 64 (0x30 and 0x40 in decimal). The overlong number
    // is logged as 2147483647, the largest int, and ESC ( is logged as unhandled code 40.
    feed("\x1b[30m\x1b[40m\x1b[99999999999999999999m\x1b(x");
    EXPECT_TRUE(log.contains("error in tarv_ansi_display::process_ansi_code() - bad value '48'.\n"));
    EXPECT_TRUE(log.contains("error in tarv_ansi_display::process_ansi_code() - bad value '64'.\n"));
    EXPECT_TRUE(log.contains("error in tarv_ansi_display::process_ansi_code() - bad value '2147483647'.\n"));
    EXPECT_TRUE(log.contains("process_ansi_code(1) - got unhandled code 40.\n"));
    // After "ESC (" the parser is back in text: the x shows.
    EXPECT_EQ(d.text.line_text(0), "x");
}

TEST_F(AnsiTest, ReverseDarkensTheWholeBackgroundUntilAStyleWithoutIt)
{
    // Reverse turns the background to 64,64,64. Colour code 32 alone keeps it, and 22 turns it
    // off.
    feed("\x1b[7mx");
    EXPECT_EQ(d.text.background_color(), (tarv_color{64, 64, 64}));
    feed("\x1b[32my");
    EXPECT_EQ(d.text.background_color(), (tarv_color{64, 64, 64}));  // still reverse
    feed("\x1b[22mz");
    EXPECT_EQ(d.text.background_color(), color_black);
}

TEST_F(AnsiTest, SequencesSplitAcrossCallsStillApply)
{
    // Each split breaks the sequence at a different byte, so the parser must keep its state
    // between calls.
    const std::vector<std::vector<std::string>> splits = {
        {"a\x1b", "[32mb"},
        {"a\x1b[", "32mb"},
        {"a\x1b[3", "2mb"},
        {"a\x1b[32", "mb"},
        {"a", "\x1b", "[", "3", "2", "m", "b"},
    };
    for (const auto& pieces : splits) {
        tarv_ansi_display fresh(font.get(), 0, 0, 1000, 104);
        for (const auto& p : pieces) fresh.process_ansi_text(p.data(), p.size());
        EXPECT_EQ(colored_chunks(fresh.text), (runs_t{{"a", 0xa0a0a0}, {"b", 0x00aa00}})) << pieces[1];
    }
}

TEST_F(AnsiTest, ControlBytesAreDroppedAndHighBytesShowAsDots)
{
    // The literal is broken after \x07, \x7f and \xe9 so the following letters are not read into
    // those hex escapes. CR, BEL, 0x01 and 0x7f are dropped, and 0xe9 shows as a dot. The tab
    // becomes two spaces in the control, reaching column 8, but stays a tab in the render list.
    feed(std::string("a\rb\x07" "c\x01\x7f" "d\xe9" "e\tf", 12));
    EXPECT_EQ(d.text.line_text(0), "abcd.e  f");
    EXPECT_EQ(d.render_list_text(), "abcd.e\tf");
}

TEST_F(AnsiTest, LongTextReachesTheControlInPiecesOf256)
{
    // With wrapping off, 300 characters stay on one line, and they reach the control as 256 plus
    // 44: two chunks.
    d.text.set_wrap(false);
    feed(repeat('a', 300));
    EXPECT_EQ(d.text.raw_chunk_count(), 2u);
    EXPECT_EQ(d.text.line_text(0), repeat('a', 300));
    // A newline flushes the work buffer at once.
    feed("b\nc");
    EXPECT_EQ(d.text.raw_chunk_count(), 4u);
}

TEST_F(AnsiTest, EscCResetsTheColourAndScrollsTheOldTextAway)
{
    int v = d.text.get_visible_line_count();
    ASSERT_EQ(v, 10);
    feed("\x1b[31mold\x1b");
    feed("cnew");
    EXPECT_EQ(d.text.current_line(), 2 * v + 1);
    EXPECT_EQ(d.text.line_text(0), "old");
    EXPECT_EQ(d.text.line_text(2 * v + 1), "new");
    EXPECT_EQ(colored_chunks(d.text).back(), (std::pair<std::string, std::uint32_t>{"new", 0xa0a0a0}));
}

TEST_F(AnsiTest, ResetGivesNormalWhiteOfThePaletteAndZeroItsDefaultEntry)
{
    tarv_select_palette(3);
    // reset_color makes the display take the new palette's normal white. There, 0m gives ffffff,
    // while bright with 37 gives the darker 808080.
    d.reset_color();
    feed("a\x1b[0mb\x1b[1m\x1b[37mc");
    // GMud-style: normal white ffffff, bright white darker (808080).
    EXPECT_EQ(colored_chunks(d.text), (runs_t{{"ab", 0xffffff}, {"c", 0x808080}}));
}

TEST_F(AnsiTest, APaletteChangeOnlyAffectsTextAfterTheNextStyleChange)
{
    feed("\x1b[31ma\n");
    tarv_select_palette(2);
    EXPECT_STREQ(tarv_palette_name(2), "ZMud-style");
    // Repeating code 31 is no change, so "c" joins "b" in the old red. Only 32 and then 31 again
    // resolve against the ZMud-style palette, giving 00b300 and 800000.
    feed("b\x1b[31mc\x1b[32md\x1b[31me");
    EXPECT_EQ(colored_chunks(d.text),
              (runs_t{{"a", 0xaa0000}, {"bc", 0xaa0000}, {"d", 0x00b300}, {"e", 0x800000}}));
    // The render list keeps the resolved colours too.
    std::vector<render_run> runs = runs_of(d);
    // The run "a\nbc" is one run because its colour and attributes never changed. "d" and "e"
    // follow as separate runs.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (render_run{"a\nbc", 0xaa0000, 0, 49}));
    EXPECT_EQ(runs[2], (render_run{"e", 0x800000, 0, 49}));
}

TEST_F(AnsiTest, UnknownPaletteNumberKeepsThePalette)
{
    LogCapture log(2);
    // A known number returns 1. The unknown 7 returns 0 and leaves palette 1 current, and a
    // negative index has no name.
    EXPECT_EQ(tarv_select_palette(1), 1);
    EXPECT_EQ(tarv_select_palette(7), 0);
    EXPECT_EQ(current_palette, &tarv_palettes[1]);
    EXPECT_EQ(tarv_palette_name(-1), nullptr);
}

TEST_F(AnsiTest, RunsCloseOnColourOrAttributeButNotOnCodeAlone)
{
    // White (55) and the default entry (0) are both a0a0a0 here.
    feed("a\x1b[0mb\x1b[31mc\x1b[1md\x1b[2m\x1b[22me\n");
    // White (code 55) and the default entry share a0a0a0, so "ab" is one run carrying the first
    // code. Dim followed at once by 22 wraps no text, so it leaves no run, and "e\n" is back in
    // plain red.
    std::vector<render_run> runs = runs_of(d);
    EXPECT_EQ(runs, (std::vector<render_run>{{"ab", 0xa0a0a0, 0, 55},
                                             {"c", 0xaa0000, 0, 49},
                                             {"d", 0xff5555, ATTR_BRIGHT, 49},
                                             {"e\n", 0xaa0000, 0, 49}}));
}

TEST_F(AnsiTest, FlushOfAnEmptyPendingRunOnlyLogs)
{
    LogCapture log(2);
    // Flushing with no pending text only logs and adds no run.
    d.rerender_flush();
    EXPECT_TRUE(log.contains("tarv_ansi_display - rerender_flush() - temp space was empty, WTF?\n"));
    EXPECT_EQ(d.render_run_count(), 0u);
}

TEST_F(AnsiTest, SuspendedTextGoesOnlyToTheRenderListAndIsReplayedOnResume)
{
    feed("before\n");
    // While suspended, clearing and new text reach only the render list. Resuming replays that
    // list into the control.
    d.suspend_updates();
    d.clear_display();
    feed("\x1b[31mred\n\x1b[32mgreen\n");
    // The control still shows what it had.
    EXPECT_EQ(d.text.line_texts(), (std::vector<std::string>{"before", ""}));
    feed("\x1b[34m");
    d.resume_updates();
    EXPECT_EQ(d.text.line_texts(), (std::vector<std::string>{"red", "green", ""}));
    feed("blue");
    // Text after the resume comes out in the style set while suspended.
    EXPECT_EQ(colored_chunks(d.text), (runs_t{{"red", 0xaa0000}, {"green", 0x00aa00}, {"blue", 0x0000cc}}));
}

TEST_F(AnsiTest, ResumeWithoutSuspendOnlyLogs)
{
    LogCapture log(2);
    feed("x");
    // Resuming without a suspend only logs, and the control keeps its text.
    d.resume_updates();
    EXPECT_TRUE(log.contains("Error in tarv_ansi_display::resume_updates(), updates were not suspended?\n"));
    EXPECT_EQ(d.text.line_text(0), "x");
}

TEST_F(AnsiTest, ReplayRestoresReverseBackgroundsAndSplitsLongRuns)
{
    std::string long_run = repeat('q', 7000);
    d.text.set_wrap(false);
    // The 7000-character run is replayed in pieces but rejoins as one line because wrapping is
    // off. The last run's reverse style brings back the dark background.
    feed(long_run + "\n\x1b[7mr");
    d.replay_render_list();
    EXPECT_EQ(d.text.line_text(0), long_run);
    EXPECT_EQ(d.text.background_color(), (tarv_color{64, 64, 64}));
}

TEST_F(AnsiTest, SetWrapRebuildsTheLines)
{
    tarv_ansi_display narrow(font.get(), 0, 0, 100, 104);  // text area 80 wide: 9 characters
    std::string line = repeat('a', 20);
    narrow.process_ansi_text(line.data(), line.size());
    EXPECT_EQ(narrow.text.current_line(), 2);
    // Turning wrapping off rebuilds one line of 20, and turning it on again wraps it back to three
    // lines.
    narrow.set_wrap(0);
    EXPECT_EQ(narrow.text.line_texts(), (std::vector<std::string>{line}));
    narrow.set_wrap(1);
    EXPECT_EQ(narrow.text.current_line(), 2);
}

TEST_F(AnsiTest, ClearDisplayEmptiesBothStoresAndResetsTheColour)
{
    feed("\x1b[31mabc\n\x1b[1mdef");
    // Clearing empties the render list and the control and resets the colour, so the next "x" is
    // normal white rather than bright red.
    d.clear_display();
    EXPECT_EQ(d.render_run_count(), 0u);
    EXPECT_EQ(d.render_list_text(), "");
    EXPECT_EQ(d.text.line_texts(), (std::vector<std::string>{""}));
    feed("x");
    EXPECT_EQ(colored_chunks(d.text), (runs_t{{"x", 0xa0a0a0}}));
}

struct heard_line {
    std::string text;
    std::vector<std::pair<std::string, int>> spans;  // text, colour code
    tarv_line_origin origin;
    std::string where;
    bool prompt;
    bool hidden_before;  // what an earlier listener decided
};

class Collector : public tarv_line_listener {
public:
    // The line's text and location are copied into owned strings. hidden is read before this
    // listener may set it, so hidden_before records what earlier listeners decided.
    void line_completed(const tarv_completed_line& line) override
    {
        heard_line h{std::string(line.text), {}, line.origin, std::string(line.where), line.prompt,
                     line.marks->hidden};
        for (const tarv_line_span& s : line.spans)
            h.spans.emplace_back(std::string(line.text.substr(s.begin, s.length)), s.color_code);
        lines.push_back(std::move(h));
        if (hide) line.marks->hidden = true;
        // Printing back into the display from inside the callback tests that the display's own
        // output is not heard again.
        if (echo_into) echo_into->print_text("echo\n");
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const heard_line& h : lines) out.push_back(h.text);
        return out;
    }
    std::vector<heard_line> lines;
    bool hide = false;
    tarv_ansi_display* echo_into = nullptr;
};

TEST_F(AnsiTest, ListenersHearCompleteLinesWithTheirStylesAndThePartialFlush)
{
    tarv_line_feed listeners;
    Collector heard;
    listeners.add(&heard);
    d.set_line_feed(&listeners, tarv_line_place::main);
    // The input is split mid-word and across a colour code. Listeners hear a line only when its
    // newline arrives.
    std::string first = "one\n\x1b[31mtw";
    d.process_ansi_text(first.data(), first.size());
    d.process_ansi_text("o \x1b[0mok\npro", 13);
    EXPECT_EQ(heard.texts(), (std::vector<std::string>{"one", "two ok"}));
    // Colour codes are gone from the text and kept as spans (0x31 is red, 49).
    EXPECT_EQ(heard.lines[1].spans, (std::vector<std::pair<std::string, int>>{{"two ", 49}, {"ok", 0}}));
    EXPECT_FALSE(heard.lines[1].prompt);
    EXPECT_TRUE(d.has_partial_line());
    // The flush hands the unfinished "pro" to listeners marked as a prompt. A second flush with
    // nothing pending does nothing.
    d.flush_partial_line();
    ASSERT_EQ(heard.lines.size(), 3u);
    EXPECT_EQ(heard.lines[2].text, "pro");
    EXPECT_TRUE(heard.lines[2].prompt);
    EXPECT_FALSE(d.has_partial_line());
    d.flush_partial_line();
    EXPECT_EQ(heard.lines.size(), 3u);
    // An empty line is a line too.
    d.process_ansi_text("\n", 1);
    ASSERT_EQ(heard.lines.size(), 4u);
    EXPECT_EQ(heard.lines[3].text, "");
}

TEST_F(AnsiTest, ALineIsTheOriginOfItsFirstCharacter)
{
    tarv_line_feed listeners;
    Collector heard;
    listeners.add(&heard);
    d.set_line_feed(&listeners, tarv_line_place::main);
    d.process_ansi_text("You see a rat", 13);
    // A client message ends the game's line, then prints its own.
    d.set_line_origin(tarv_line_origin::client);
    d.print_text("\nConnecting\n");
    d.set_line_origin(tarv_line_origin::command);
    d.print_text(">look<");
    d.set_line_origin(tarv_line_origin::game);
    // ">look<" is ended by a game newline but stays a command line, because its first character
    // was printed as a command.
    d.process_ansi_text("\n", 1);
    ASSERT_EQ(heard.lines.size(), 3u);
    EXPECT_EQ(heard.lines[0].origin, tarv_line_origin::game);
    EXPECT_EQ(heard.lines[1].origin, tarv_line_origin::client);
    EXPECT_EQ(heard.lines[2].text, ">look<");
    EXPECT_EQ(heard.lines[2].origin, tarv_line_origin::command);
}

TEST_F(AnsiTest, ListenersRunInOrderAndALongLineArrivesWholeInPieces)
{
    tarv_line_feed listeners;
    Collector rules, later;
    rules.hide = true;
    listeners.add(&rules);
    listeners.add(&later);
    // A listener added twice is kept once: rules hears two lines, not four.
    listeners.add(&rules);  // once only
    d.set_line_feed(&listeners, tarv_line_place::channel, "gossip");
    std::string big = repeat('z', 7000) + "\n";
    d.process_ansi_text(big.data(), big.size());
    ASSERT_EQ(later.lines.size(), 2u);
    // The 7000-character line arrives as two pieces, 5999 and 1001, each passed to every listener
    // in turn.
    EXPECT_EQ(later.lines[0].text, repeat('z', 5999));
    EXPECT_EQ(later.lines[1].text, repeat('z', 1001));
    EXPECT_EQ(later.lines[0].where, "gossip");
    // rules runs first and hides each piece, so later already sees hidden set.
    EXPECT_TRUE(later.lines[0].hidden_before);
    EXPECT_EQ(rules.lines.size(), 2u);

    // A listener that prints into the display does not hear itself.
    listeners.remove(&rules);
    later.echo_into = &d;
    d.process_ansi_text("x\n", 2);
    // The "echo" printed from inside the callback is not heard, so the count rises by one only.
    EXPECT_EQ(later.lines.size(), 3u);
    EXPECT_EQ(d.text.line_text(d.text.current_line() - 1), "echo");

    // Without a feed nothing is heard, and nothing breaks.
    d.set_line_feed(nullptr, tarv_line_place::main);
    // With the feed set to null, lines go only to the control.
    d.process_ansi_text("y\n", 2);
    EXPECT_EQ(later.lines.size(), 3u);
}

TEST_F(AnsiTest, PrintTextIgnoresNothingAndAsksNoPaintForIt)
{
    CountingPeer peer;
    // Painting first leaves the peer to count only refreshes asked for afterwards.
    d.text.paint();
    d.text.attach_peer(&peer);
    d.print_text(nullptr);
    d.print_text("");
    d.process_ansi_text("abc", 0);
    // A null text, an empty text and a zero length each ask for no refresh and add no run.
    EXPECT_EQ(peer.refreshes, 0);
    EXPECT_EQ(d.render_run_count(), 0u);
    d.process_ansi_text("abc", 3);
    EXPECT_EQ(peer.refreshes, 1);
    // The peer is detached before the local goes out of scope, so the control keeps no pointer to
    // it.
    d.text.attach_peer(nullptr);
}

}  // namespace
