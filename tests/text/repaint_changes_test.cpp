// A paint after text arrives draws only what changed (the lines already on
// the surface move up as the view follows) and leaves exactly the pixels a
// repaint of everything gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "text/ansi_display.h"
#include "text/find_bar.h"
#include "text_test_util.h"

namespace {

constexpr int glyph_w = 6, glyph_h = 10;

const tarv_color colours[] = {{255, 80, 80}, {80, 255, 80}, {120, 120, 255}, {255, 255, 0}};

struct RepaintChanges : testing::Test {
    std::unique_ptr<tarv_font> font = make_patterned_font(glyph_w, glyph_h);
    // A text area of 20 rows, 45 characters wide.
    tarv_ansi_display display{font.get(), 0, 0, 45 * glyph_w + 2 + 4 + 16, 20 * glyph_h + 4 + 4};
    tarv_textctrl& text = display.text;
    int lines_sent = 0;

    void SetUp() override { arrive(60); }

    // n lines in turning colours, of lengths that differ line by line.
    void arrive(int n, const std::string& extra = "")
    {
        for (int i = 0; i < n; ++i, ++lines_sent) {
            text.set_text_colors(colours[lines_sent % 4], color_black);
            text.append_text(("line " + std::to_string(lines_sent) + repeat('~', lines_sent % 7) + extra + "\n").c_str());
        }
        display.refresh_display();
    }
    // Paints the control as its window does and expects the pixels of a
    // repaint of everything.
    void expect_same_as_full_repaint()
    {
        const tarv_bitmap& drawn = *text.paint();
        tarv_bitmap full(text.width(), text.height());
        text.repaint_internal(full);
        ASSERT_EQ(drawn.GetHeight(), full.GetHeight());
        for (int y = 0; y < full.GetHeight(); ++y)
            for (int x = 0; x < full.GetWidth(); ++x)
                ASSERT_EQ(drawn.GetPixel(x, y), full.GetPixel(x, y)) << "at " << x << ", " << y;
    }
};

TEST_F(RepaintChanges, EveryChangeGivesTheFullRepaintsPixels)
{
    tarv_find_bar find(display);
    struct change {
        const char* what;
        std::function<void(RepaintChanges&)> apply;
        // Nothing but lines drawn afterwards (no split, no find field): the
        // next paint, with nothing new, draws nothing.
        bool plain_after = true;
    };
    const change changes[] = {
        {"one line", [](RepaintChanges& t) { t.arrive(1); }},
        {"three lines at once", [](RepaintChanges& t) { t.arrive(3); }},
        {"a line that wraps twice", [](RepaintChanges& t) { t.arrive(1, " " + repeat('w', 100)); }},
        {"two arrivals, one paint",
         [](RepaintChanges& t) {
             t.arrive(1);
             t.arrive(2);
         }},
        {"more lines than the view holds", [](RepaintChanges& t) { t.arrive(25); }},
        {"a prompt, then its rest",
         [](RepaintChanges& t) {
             t.text.append_text("Your move? ");
             t.display.refresh_display();
             t.expect_same_as_full_repaint();
             t.text.append_text("north\n");
             t.display.refresh_display();
         }},
        {"a selection on screen while lines arrive",
         [](RepaintChanges& t) {
             t.text.select({t.text.current_line() - 5, 2}, {t.text.current_line() - 2, 4});
             t.expect_same_as_full_repaint();
             t.arrive(2);
         }},
        {"the selection growing",
         [](RepaintChanges& t) {
             tarv_text_pos first, last;
             ASSERT_TRUE(t.text.selection_range(&first, &last));
             t.text.select(first, {last.line + 1, last.offset});
             t.arrive(1);
         }},
        {"the selection gone", [](RepaintChanges& t) { t.text.clear_selection(); }},
        {"reverse video, which greys the whole background",
         [](RepaintChanges& t) {
             const char reversed[] = "\x1b[7mreversed\n";
             t.display.process_ansi_text(reversed, sizeof reversed - 1);
             t.display.refresh_display();
         }},
        {"plain again",
         [](RepaintChanges& t) {
             const char plain[] = "\x1b[0mplain\n";
             t.display.process_ansi_text(plain, sizeof plain - 1);
             t.display.refresh_display();
         }},
        {"the part of a line a rule colours",
         [](RepaintChanges& t) {
             const std::uint64_t end = t.text.text_store().stream_end();
             t.text.restyle_text(end - 6, end - 2, tarv_style::make(0, 49, 0, 52));
         }},
        {"a wrapped prompt, then its rest, coloured from its start by a rule",
         [](RepaintChanges& t) {
             const std::uint64_t begin = t.text.text_store().stream_end();
             t.text.append_text(("Your move? " + repeat('q', 80)).c_str());
             t.display.refresh_display();
             t.expect_same_as_full_repaint();
             t.text.append_text(" north\n");
             t.text.restyle_text(begin, begin + 20, tarv_style::make(0, 50, 0));
             t.display.refresh_display();
         }},
        {"a line a rule hides",
         [](RepaintChanges& t) {
             const std::uint64_t end = t.text.text_store().stream_end();
             t.arrive(1);
             t.text.hide_text(end, t.text.text_store().stream_end());
         }},
        {"scrolled back: lines arrive out of view",
         [](RepaintChanges& t) {
             t.display.freeze_scrolling();
             t.display.page_up();
             t.expect_same_as_full_repaint();
             t.arrive(2);
         }},
        {"scrolled back with the live split",
         [](RepaintChanges& t) {
             t.text.set_split_wanted([] { return true; });
             t.arrive(2);
         },
         false},
        {"following again", [](RepaintChanges& t) { t.display.unfreeze_scrolling(); }},
        {"the split no longer wanted",
         [](RepaintChanges& t) {
             t.text.set_split_wanted(nullptr);
             t.arrive(1);
         }},
        {"the find field open", [&find](RepaintChanges& t) {
             find.open();
             find.type_char('l');
             t.arrive(1);
         },
         false},
        {"the find field closed", [&find](RepaintChanges& t) {
             find.close();
             t.arrive(1);
         }},
        {"the text cleared",
         [](RepaintChanges& t) {
             t.display.clear_display();
             t.display.refresh_display();
         }},
        {"text after the clear", [](RepaintChanges& t) { t.arrive(30); }},
        {"a narrower window",
         [](RepaintChanges& t) {
             t.display.set_geometry(0, 0, t.display.width() - 5 * glyph_w, t.display.height());
             t.arrive(1);
         }},
        {"a flash of the background", [](RepaintChanges& t) { t.text.parse_colorflash("402000 000000 2"); }},
        {"lines during the flash", [](RepaintChanges& t) {
             t.text.animation_callback(15);
             t.arrive(1);
         }},
    };
    expect_same_as_full_repaint();
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(*this);
        expect_same_as_full_repaint();
        expect_same_as_full_repaint();
        if (!c.plain_after) continue;
        EXPECT_FALSE(text.damage().all);
        EXPECT_EQ(text.damage().bottom, text.damage().top);
        EXPECT_EQ(text.damage().scroll_by, 0);
    }
}

TEST_F(RepaintChanges, ALineArrivingDrawsOnlyItselfUnderTheMovedLines)
{
    expect_same_as_full_repaint();
    arrive(1);
    expect_same_as_full_repaint();
    const tarv_surface_damage& d = text.damage();
    EXPECT_FALSE(d.all);
    EXPECT_EQ(d.scroll_top, 0);
    EXPECT_EQ(d.scroll_bottom, text.height());
    EXPECT_EQ(d.scroll_by, glyph_h);
    // The new line's band and, under it, the empty line its line end began
    // and the blank row: the lines before it stand as they were.
    EXPECT_EQ(d.top, text.height() - 1 - 2 * glyph_h);
    EXPECT_EQ(d.bottom, text.height());

    // Scrolled back, new text changes nothing on the screen.
    display.freeze_scrolling();
    display.page_up();
    expect_same_as_full_repaint();
    arrive(3);
    expect_same_as_full_repaint();
    EXPECT_FALSE(text.damage().all);
    EXPECT_EQ(text.damage().scroll_by, 0);
    EXPECT_EQ(text.damage().bottom, text.damage().top);
}

TEST_F(RepaintChanges, PopupsDrawNewLinesUnderTheTopAnchoredOnes)
{
    display.set_popup_mode();
    display.clear_display();
    arrive(3);
    display.scroll_to_end();
    expect_same_as_full_repaint();
    arrive(1);
    expect_same_as_full_repaint();
    EXPECT_FALSE(text.damage().all);

    // A prompt wrapped over three lines, then its end, and the rules hide
    // the whole line: it goes from its first display line on.
    const std::uint64_t begin = text.text_store().stream_end();
    text.append_text(("Your move? " + repeat('q', 100)).c_str());
    display.refresh_display();
    expect_same_as_full_repaint();
    text.append_text(" north\n");
    text.hide_text(begin, text.text_store().stream_end());
    display.refresh_display();
    expect_same_as_full_repaint();
    EXPECT_FALSE(text.damage().all);

    arrive(30, " " + repeat('p', 60));
    display.scroll_to_end();
    expect_same_as_full_repaint();
    arrive(2);
    expect_same_as_full_repaint();
}

TEST_F(RepaintChanges, GlyphsTallerThanALineAreDrawnAllTogether)
{
    // Compact lines are a row shorter than the glyphs, which reach into the
    // next line: drawing one line alone would wipe the row the line above
    // put there.
    text.set_compact_mode(true);
    display.refresh_display();
    expect_same_as_full_repaint();
    arrive(1);
    expect_same_as_full_repaint();
    EXPECT_TRUE(text.damage().all);
}

}  // namespace
