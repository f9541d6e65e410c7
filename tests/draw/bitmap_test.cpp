/*
 * Exercises tarv_bitmap, a surface stored as four bytes per pixel with alpha in the fourth byte,
 * through its constructors, pixel access and drawing primitives. Results are checked against pixel
 * sets, ASCII pictures or colour arithmetic worked by hand. Most tests draw on a surface made by
 * cleared() from the shared test utility, then read it back through pixels_of or picture with the
 * legend, so the order in which pixels were drawn does not matter. Clipping is checked by drawing
 * the same shape on a small surface and on a window of a larger one. Refused and moved-from
 * surfaces go through the same calls, and LogCapture collects the log messages they produce.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "draw/bitmap.h"
#include "draw/font.h"
#include "draw_test_util.h"

namespace {

using pixel_set = std::set<std::pair<int, int>>;

// Test colours; pixels_of finds drawn pixels by exact equality with them.
const tarv_color ink{200, 100, 50};
const tarv_color other{10, 20, 30};

// Visits every pixel and keeps those exactly equal to c; a set of (x, y) pairs compares equal
// whatever order the pixels were drawn in.
pixel_set pixels_of(const tarv_bitmap& b, tarv_color c)
{
    pixel_set s;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            if (b.GetPixel(x, y) == c) s.insert({x, y});
    return s;
}

// Character-to-colour key for picture(): each expected string is one row, with one character per
// column.
const std::map<char, tarv_color> legend{{'.', color_black}, {'#', ink}, {'o', other}, {'W', color_white},
                                        {'g', color_grey}};

}  // namespace

TEST(Bitmap, NewSurfaceIsOpaqueAndCopiesAreDeep)
{
    tarv_bitmap def;
    EXPECT_EQ(def.GetWidth(), 16);
    EXPECT_EQ(def.GetHeight(), 16);
    tarv_bitmap b(3, 2);
    // Byte i * 4 + 3 is the alpha of pixel i; a new 3 x 2 surface starts fully opaque.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.data()[i * 4 + 3], 255);

    b.Clear(ink);
    tarv_bitmap copy(b);
    // Writing through the copy must leave the original untouched, so copying duplicates the pixel
    // buffer; assignment gets the same check below.
    copy.SetPixel(1, 1, other);
    EXPECT_EQ(b.GetPixel(1, 1), ink);
    tarv_bitmap assigned;
    assigned = b;
    EXPECT_EQ(assigned.GetWidth(), 3);
    assigned.SetPixel(0, 0, other);
    EXPECT_EQ(b.GetPixel(0, 0), ink);
}

TEST(Bitmap, AbsurdSizesGiveAnInvalidSurfaceNotACrash)
{
    LogCapture log(2);
    // Each size is expected to be refused: the surface reports not OK and zero width, and every
    // later call on it or on a copy of it must do nothing rather than crash.
    const std::pair<int, int> sizes[] = {{100000, 10}, {10, 40000}, {20000, 20000}, {2147483647, 2147483647}};
    for (auto [w, h] : sizes) {
        tarv_bitmap b(w, h);
        EXPECT_FALSE(b.IsOk()) << w << " x " << h;
        EXPECT_EQ(b.GetWidth(), 0);
        b.Clear(ink);
        b.DrawFilledRectangle(0, 0, 5, 5, ink);
        b.DrawLine(0, 0, 5, 5, ink);
        tarv_bitmap copy(b);
        EXPECT_FALSE(copy.IsOk());
        // from_rgba with no source data and the same size is refused too.
        EXPECT_FALSE(tarv_bitmap::from_rgba(w, h, nullptr).IsOk());
    }
    // Clear on a refused surface logs instead of writing.
    EXPECT_NE(log.text().find("Error in tarv_bitmap::Clear(), pixel data failed?"), std::string::npos);
    // Negative sizes are an empty, usable surface.
    tarv_bitmap empty(-5, 3);
    // A negative width is treated as zero columns rather than a failure, and the height stays 3.
    EXPECT_TRUE(empty.IsOk());
    EXPECT_EQ(empty.GetWidth(), 0);
    EXPECT_EQ(empty.GetHeight(), 3);
}

TEST(Bitmap, ClearStoresLowBytesAndOpaqueAlpha)
{
    tarv_bitmap b(2, 2);
    for (int i = 0; i < 4; ++i) b.data()[i * 4 + 3] = 3;
    // Components outside 0..255 keep only their low byte, so 266 becomes 10 and -1 becomes 255;
    // alpha was set to 3 first to show that Clear resets it to 255.
    b.Clear(tarv_color{256 + 10, -1, 128});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.data()[i * 4 + 0], 10);
        EXPECT_EQ(b.data()[i * 4 + 1], 255);
        EXPECT_EQ(b.data()[i * 4 + 2], 128);
        EXPECT_EQ(b.data()[i * 4 + 3], 255);
    }
    for (int i = 0; i < 4; ++i) b.data()[i * 4 + 3] = 3;
    // ClearAlpha restores opacity without touching the colour bytes.
    b.ClearAlpha();
    EXPECT_EQ(b.data()[3], 255);
    EXPECT_EQ(b.data()[0], 10);
}

TEST(Bitmap, SetPixelIgnoresEverythingOffTheSurface)
{
    // Points one past each edge, past two edges at once, and at a far negative x; each must leave
    // the surface without ink.
    const std::pair<int, int> outside[] = {{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {4, 3}, {-100000, 2}};
    for (auto [x, y] : outside) {
        tarv_bitmap b = cleared(4, 3);
        b.SetPixel(x, y, ink);
        EXPECT_TRUE(pixels_of(b, ink).empty()) << x << "," << y;
    }
    tarv_bitmap b = cleared(4, 3);
    // The three-component overload writes the same value as ink, so only (3, 2) changes.
    b.SetPixel(3, 2, 200, 100, 50);
    EXPECT_EQ(pixels_of(b, ink), (pixel_set{{3, 2}}));
}

TEST(Bitmap, OnlyClearWritesAlpha)
{
    tarv_bitmap src(4, 4);
    src.Clear(color_white);
    tarv_font font(8, 75, 90, 90, false, "");
    tarv_bitmap b(12, 12);
    // Alpha is preset to 7 on all 144 pixels of the 12 x 12 surface; no drawing call other than
    // Clear may change it, and ASSERT stops at the first pixel that does.
    for (int i = 0; i < 144; ++i) b.data()[i * 4 + 3] = 7;
    const tarv_point tri[] = {{0, 0}, {10, 2}, {3, 11}};
    b.SetPixel(1, 1, ink);
    b.DrawLine(0, 0, 11, 7, ink);
    b.DrawGradientLine(0, 11, 11, 0, ink, other);
    b.DrawFrame(ink, 12, 12);
    b.DrawEdges(12, 12, EDGE_TOP | EDGE_LEFT | EDGE_RIGHT | EDGE_BOTTOM, nullptr);
    b.DrawFilledRectangle(1, 1, 9, 9, ink);
    b.DrawXGradientRectangle(0, 0, 11, 11, ink, other);
    b.DrawYGradientRectangle(0, 0, 11, 11, ink, other);
    b.DrawFilledCircle(6, 6, 4, ink);
    b.DrawPolygon(3, tri, 0, 0, ink, other);
    b.DrawBitmap(src, 2, 2);
    b.DrawBitmapNukeAlpha(src, 3, 3);
    b.DrawBitmapBlend(src, 4, 4);
    b.DrawText(font, "Ab", 0, 0, ink, other);
    b.DrawTextTransparent(font, "Ab", 1, 1, ink);
    for (int i = 0; i < 144; ++i) ASSERT_EQ(b.data()[i * 4 + 3], 7) << "pixel " << i;
}

// Expected pixel sets worked through the error-term rule by hand.
TEST(Bitmap, LinesFollowTheErrorTermInBothDirections)
{
    struct line_case {
        int x1, y1, x2, y2;
        pixel_set expected;
    };
    // Cases cover x-major, shallow, diagonal, y-major drawn upward, a single point and a vertical
    // line drawn upward; for (0,0)-(4,2), dx is 4 and dy 2, so y advances at x 2 and x 4.
    const line_case cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {0, 0, 5, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, 4, 3, 0, {{3, 0}, {2, 1}, {2, 2}, {1, 3}, {0, 4}}},
        {2, 5, 2, 5, {{2, 5}}},
        {1, 6, 1, 3, {{1, 3}, {1, 4}, {1, 5}, {1, 6}}},
    };
    for (const auto& c : cases) {
        tarv_bitmap forward = cleared(8, 8);
        forward.DrawLine(c.x1, c.y1, c.x2, c.y2, ink);
        EXPECT_EQ(pixels_of(forward, ink), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        tarv_bitmap backward = cleared(8, 8);
        // Swapping the ends must give the same pixel set, so the error term may not favour either
        // direction.
        backward.DrawLine(c.x2, c.y2, c.x1, c.y1, ink);
        EXPECT_EQ(pixels_of(backward, ink), c.expected) << "reversed";
    }
}

// A line cut by the surface edges sets exactly the pixels the whole line
// would set there: compare a small surface with a window of a large one,
// over many slopes and cut positions.
TEST(Bitmap, ClippedLinesMatchTheUnclippedLine)
{
    unsigned seed = 12345;
    // Fixed-seed linear congruential generator, so every run draws the same 3000 lines; each
    // result lies in 0..range-1.
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < 3000; ++i) {
        // Ends span -40..79, reaching outside the 40 x 40 surface on every side.
        int c[4] = {next(120) - 40, next(120) - 40, next(120) - 40, next(120) - 40};
        tarv_bitmap small = cleared(40, 40), big = cleared(120, 120);
        small.DrawLine(c[0], c[1], c[2], c[3], ink);
        // Shifted by 40, every end lands in 0..119, so nothing is clipped on the 120 x 120 surface
        // and its window 40..79 serves as the reference.
        big.DrawLine(c[0] + 40, c[1] + 40, c[2] + 40, c[3] + 40, ink);
        tarv_bitmap gsmall = cleared(40, 40), gbig = cleared(120, 120);
        // The gradient must match too, so clipping may not restart the colour steps at the first
        // visible pixel.
        gsmall.DrawGradientLine(c[0], c[1], c[2], c[3], color_black, color_white);
        gbig.DrawGradientLine(c[0] + 40, c[1] + 40, c[2] + 40, c[3] + 40, color_black, color_white);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(small.GetPixel(x, y), big.GetPixel(x + 40, y + 40))
                    << "line " << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " at " << x << "," << y;
                ASSERT_EQ(gsmall.GetPixel(x, y), gbig.GetPixel(x + 40, y + 40))
                    << "gradient " << c[0] << "," << c[1] << " " << c[2] << "," << c[3] << " at " << x << "," << y;
            }
    }
}

TEST(Bitmap, LinesWithFarAwayEndsDrawOnlyWhatShows)
{
    tarv_bitmap b = cleared(10, 10);
    // Ends a billion pixels off both sides; only the ten visible pixels of row 3 may be set.
    b.DrawLine(-1000000000, 3, 1000000000, 3, ink);
    pixel_set row;
    for (int x = 0; x < 10; ++x) row.insert({x, 3});
    EXPECT_EQ(pixels_of(b, ink), row);

    // Slope one half through the origin: (x, x / 2), as in the short line (0,0)-(4,2).
    tarv_bitmap s = cleared(10, 10);
    s.DrawLine(-2000000000, -1000000000, 2000000000, 1000000000, ink);
    pixel_set half;
    for (int x = 0; x < 10; ++x) half.insert({x, x / 2});
    EXPECT_EQ(pixels_of(s, ink), half);
}

TEST(Bitmap, GradientLineStartsAtTheFirstColourAndStopsShortOfTheLast)
{
    // Three steps of 65280 / 4 = 16320: red 0, 63, 127, 191.
    tarv_bitmap b = cleared(4, 1);
    // The step divides by the pixel count rather than the gaps between pixels, so the fourth pixel
    // gets 3 * 16320 >> 8 = 191 and full red is never drawn.
    b.DrawGradientLine(0, 0, 3, 0, color_black, tarv_color{255, 0, 0});
    EXPECT_EQ(b.GetPixel(0, 0), (tarv_color{0, 0, 0}));
    EXPECT_EQ(b.GetPixel(1, 0), (tarv_color{63, 0, 0}));
    EXPECT_EQ(b.GetPixel(2, 0), (tarv_color{127, 0, 0}));
    EXPECT_EQ(b.GetPixel(3, 0), (tarv_color{191, 0, 0}));

    // Walked from the given first point, right to left.
    tarv_bitmap r = cleared(4, 1);
    r.DrawGradientLine(3, 0, 0, 0, color_black, tarv_color{255, 0, 0});
    // Direction follows argument order: the first point gets the first colour even when it is the
    // right end.
    EXPECT_EQ(r.GetPixel(3, 0), (tarv_color{0, 0, 0}));
    EXPECT_EQ(r.GetPixel(0, 0), (tarv_color{191, 0, 0}));

    // y-major, minor error from -(4/2): x moves after the second pixel.
    // White to black in steps of -65280 / 5 = -13056.
    tarv_bitmap y = cleared(2, 5);
    y.DrawGradientLine(0, 0, 1, 4, color_white, color_black);
    const std::pair<int, int> at[] = {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}};
    const int level[] = {255, 204, 153, 102, 51};
    // Level i is (65280 - i * 13056) >> 8: 255, 204, 153, 102, 51.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(y.GetPixel(at[i].first, at[i].second), (tarv_color{level[i], level[i], level[i]})) << i;
    // Pixels beside the path stay black, which confirms where x moves.
    EXPECT_EQ(y.GetPixel(1, 0), color_black);
    EXPECT_EQ(y.GetPixel(0, 2), color_black);

    // Equal differences run along y; every step moves x too.
    tarv_bitmap d = cleared(3, 3);
    // Three pixels give a step of 90 * 256 / 3 = 7680, so blue is 7680 >> 8 = 30 and then 60.
    d.DrawGradientLine(0, 0, 2, 2, color_black, tarv_color{0, 0, 90});
    EXPECT_EQ(d.GetPixel(0, 0), (tarv_color{0, 0, 0}));
    EXPECT_EQ(d.GetPixel(1, 1), (tarv_color{0, 0, 30}));
    EXPECT_EQ(d.GetPixel(2, 2), (tarv_color{0, 0, 60}));
}

TEST(Bitmap, FilledRectanglesNormaliseAndClip)
{
    tarv_bitmap a = cleared(8, 8), b = cleared(8, 8);
    // Corners given bottom-right first give the same inclusive block as top-left first: columns
    // and rows 2..5.
    a.DrawFilledRectangle(5, 5, 2, 2, ink);
    b.DrawFilledRectangle(2, 2, 5, 5, ink);
    pixel_set block;
    for (int y = 2; y <= 5; ++y)
        for (int x = 2; x <= 5; ++x) block.insert({x, y});
    EXPECT_EQ(pixels_of(a, ink), block);
    EXPECT_EQ(pixels_of(b, ink), block);

    tarv_bitmap off = cleared(8, 8);
    // Rectangles wholly left of, above and right of the surface draw nothing.
    off.DrawFilledRectangle(-5, 0, -1, 3, ink);
    off.DrawFilledRectangle(0, -9, 3, -1, ink);
    off.DrawFilledRectangle(8, 0, 12, 3, ink);
    EXPECT_TRUE(pixels_of(off, ink).empty());

    tarv_bitmap right = cleared(6, 4);
    // The part beyond width 6 is cut away, leaving columns 4 and 5.
    right.DrawFilledRectangle(4, 1, 20, 2, ink);
    EXPECT_EQ(picture(right, legend), (std::vector<std::string>{"......", "....##", "....##", "......"}));
}

TEST(Bitmap, GradientRectanglesStepBeforeEachColumn)
{
    tarv_bitmap one = cleared(1, 1);
    // One column: the step is 65280 / 2 = 32640, and the column gets one step, 127, rather than
    // either end colour.
    one.DrawXGradientRectangle(0, 0, 0, 0, color_black, color_white);
    EXPECT_EQ(one.GetPixel(0, 0), (tarv_color{127, 127, 127}));

    // 20 columns, step 65280 / 21 = 3108: column c gets (c + 1) * 3108 >> 8.
    // Clipping the first ten columns leaves the run starting at column 0.
    tarv_bitmap whole = cleared(30, 2), clipped = cleared(10, 2);
    whole.DrawXGradientRectangle(0, 0, 19, 1, color_black, tarv_color{255, 0, 0});
    clipped.DrawXGradientRectangle(-10, 0, 9, 1, color_black, tarv_color{255, 0, 0});
    for (int c = 0; c < 20; ++c) EXPECT_EQ(whole.GetPixel(c, 1).red, (c + 1) * 3108 >> 8) << c;
    // Column 19 gets 20 * 3108 >> 8 = 242, short of 255 as with gradient lines.
    EXPECT_EQ(whole.GetPixel(19, 0).red, 242);
    // Visible column 0 of the clipped run gets 3108 >> 8 = 12, the same as column 0 of the whole
    // run.
    for (int c = 0; c < 10; ++c) EXPECT_EQ(clipped.GetPixel(c, 0), whole.GetPixel(c, 0)) << c;

    // The first colour stays on the left when the corners come swapped.
    tarv_bitmap swapped = cleared(3, 1);
    swapped.DrawXGradientRectangle(2, 0, 0, 0, tarv_color{240, 0, 0}, tarv_color{0, 0, 240});
    // Four gaps over 240 give 60 per column, so column 0 is already one step in: red 180, blue 60.
    EXPECT_EQ(swapped.GetPixel(0, 0), (tarv_color{180, 0, 60}));
    EXPECT_EQ(swapped.GetPixel(2, 0), (tarv_color{60, 0, 180}));

    // Two rows, step 51200 / 3 = 17066.
    tarv_bitmap rows = cleared(2, 2);
    rows.DrawYGradientRectangle(1, 1, 0, 0, color_black, tarv_color{0, 0, 200});
    // Row 0 gets 17066 >> 8 = 66 and row 1 gets 34132 >> 8 = 133; swapped corners still put the
    // first colour's end at the top.
    EXPECT_EQ(rows.GetPixel(0, 0), (tarv_color{0, 0, 66}));
    EXPECT_EQ(rows.GetPixel(1, 1), (tarv_color{0, 0, 133}));
}

TEST(Bitmap, CirclesUseRadiusTimesRadiusPlusOne)
{
    struct circle_case {
        int radius;
        std::vector<std::string> expected;
    };
    // A pixel is inside when dx * dx + dy * dy <= r * (r + 1). For radius 1 the limit is 2, so the
    // corners at distance squared 2 are filled. For radius 3 the limit is 12, so (3, 1) at 10 is
    // in and (3, 2) at 13 is out. A negative radius draws only the centre, like radius 0.
    const circle_case cases[] = {
        {0, {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        {-4, {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
        {1, {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
        {2, {".......", "..###..", ".#####.", ".#####.", ".#####.", "..###..", "......."}},
        {3, {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."}},
    };
    for (const auto& c : cases) {
        tarv_bitmap b = cleared(7, 7);
        b.DrawFilledCircle(3, 3, c.radius, ink);
        EXPECT_EQ(picture(b, legend), c.expected) << "radius " << c.radius;
    }
    tarv_bitmap corner = cleared(4, 4);
    corner.DrawFilledCircle(0, 0, 2, ink);
    // Centred on the corner, only the quarter inside the surface shows, with (2, 2) at 8 beyond
    // the limit of 6.
    EXPECT_EQ(picture(corner, legend), (std::vector<std::string>{"###.", "###.", "##..", "...."}));
    tarv_bitmap below = cleared(4, 4);
    // Centres two rows below the last row and three above the first: with radius 2, no row of
    // either circle reaches the surface.
    below.DrawFilledCircle(1, 6, 2, ink);
    below.DrawFilledCircle(1, -3, 2, ink);
    EXPECT_TRUE(pixels_of(below, ink).empty());
}

// Fill is '#' (ink), outline 'o'. Expected pictures follow the scanline rule
// by hand: an edge counts from the row below its top, spans pair up even-odd.
TEST(Bitmap, PolygonsFillEvenOddUnderTheirOutline)
{
    struct poly_case {
        std::vector<tarv_point> points;
        int ox, oy;
        std::vector<std::string> expected;
    };
    const poly_case cases[] = {
        {{{2, 2}, {6, 2}, {6, 6}, {2, 6}},
         0,
         0,
         {"........", "........", "..ooooo.", "..o###o.", "..o###o.", "..o###o.", "..ooooo.", "........"}},
        {{{0, 0}, {8, 0}, {0, 8}},
         0,
         0,
         {"ooooooooo", "o######o.", "o#####o..", "o####o...", "o###o....", "o##o.....", "o#o......",
          "oo.......", "o........"}},
        // A notch: rows 1-3 pair the two side walls separately.
        {{{0, 0}, {2, 0}, {2, 4}, {4, 4}, {4, 0}, {6, 0}, {6, 6}, {0, 6}},
         0,
         0,
         {"ooo.ooo", "o#o.o#o", "o#o.o#o", "o#o.o#o", "o#ooo#o", "o#####o", "ooooooo"}},
        // Offsets move every point.
        {{{-8, -8}, {-6, -8}, {-6, -6}, {-8, -6}},
         9,
         9,
         {".....", ".ooo.", ".o#o.", ".ooo.", "....."}},
        // All points on one row: only the outline.
        {{{1, 2}, {5, 2}, {3, 2}}, 0, 0, {"......", "......", ".ooooo", "......"}},
    };
    for (const auto& c : cases) {
        // The surface size comes from the expected picture: the length of its first string and its
        // number of rows.
        int w = static_cast<int>(c.expected[0].size()), h = static_cast<int>(c.expected.size());
        tarv_bitmap b = cleared(w, h);
        // The outline colour is passed before the fill colour.
        b.DrawPolygon(static_cast<int>(c.points.size()), c.points.data(), c.ox, c.oy, other, ink);
        EXPECT_EQ(picture(b, legend), c.expected) << "polygon of " << c.points.size() << " points";
    }
}

TEST(Bitmap, PolygonPointCountLimits)
{
    LogCapture log(1);
    const tarv_point two[] = {{0, 0}, {3, 3}};
    tarv_bitmap b = cleared(20, 20);
    // Two points are rejected with a log message and no pixels.
    b.DrawPolygon(2, two, 0, 0, ink, ink);
    EXPECT_TRUE(pixels_of(b, ink).empty());
    EXPECT_NE(log.text().find("Error in tarv_bitmap::DrawPolygon(), only got 2 points, need a minimum of 3."),
              std::string::npos);

    // A ring of points on a 10 x 10 square, many repeated.
    std::vector<tarv_point> ring(1000);
    for (int i = 0; i < 1000; ++i) {
        int side = i % 4;
        // The points cycle through the four corners of the square from (2,2) to (12,12), so each
        // corner appears 250 times.
        ring[i] = side == 0 ? tarv_point{2, 2} : side == 1 ? tarv_point{12, 2} : side == 2 ? tarv_point{12, 12} : tarv_point{2, 12};
    }
    b.DrawPolygon(1000, ring.data(), 0, 0, ink, ink);
    EXPECT_TRUE(pixels_of(b, ink).empty());
    // A count of 1000 is refused, so the maximum it reports is an exclusive limit.
    EXPECT_NE(log.text().find("Error in tarv_bitmap::DrawPolygon(), got 1000 points, max is 1000."), std::string::npos);

    b.DrawPolygon(999, ring.data(), 0, 0, ink, ink);
    // 999 points are accepted and draw the repeated square.
    EXPECT_FALSE(pixels_of(b, ink).empty());
}

TEST(Bitmap, HugePolygonFillsTheSurfaceWithoutStalling)
{
    const tarv_point square[] = {{-1000000000, -1000000000}, {1000000000, -1000000000}, {1000000000, 1000000000},
                                 {-1000000000, 1000000000}};
    tarv_bitmap b = cleared(10, 10);
    // The square reaches far past every edge; the test expects all 100 pixels in the fill colour,
    // with the outline entirely off the surface.
    b.DrawPolygon(4, square, 0, 0, other, ink);
    EXPECT_EQ(pixels_of(b, ink).size(), 100u);
}

TEST(Bitmap, FrameAndEdges)
{
    tarv_bitmap f = cleared(4, 3, color_white);
    f.DrawFrame(ink, 4, 3);
    // The frame skips the four corners, leaving them in the background colour.
    EXPECT_EQ(picture(f, legend), (std::vector<std::string>{".##.", "#WW#", ".##."}));

    struct edge_case {
        int flags;
        const tarv_color* color;
        std::vector<std::string> expected;
    };
    // Without a colour, left is a white column then a grey one, right is two white columns and top
    // is one white row. With a colour, left and right are two columns wide and top and bottom one
    // row.
    const edge_case cases[] = {
        {EDGE_LEFT, nullptr, {"Wg...", "Wg...", "Wg...", "Wg..."}},
        {EDGE_RIGHT, nullptr, {"...WW", "...WW", "...WW", "...WW"}},
        {EDGE_LEFT | EDGE_TOP, nullptr, {"WWWWW", "Wg...", "Wg...", "Wg..."}},
        {EDGE_BOTTOM | EDGE_RIGHT, &ink, {"...##", "...##", "...##", "#####"}},
        {EDGE_LEFT | EDGE_RIGHT | EDGE_TOP | EDGE_BOTTOM, &ink, {"#####", "##.##", "##.##", "#####"}},
    };
    for (const auto& c : cases) {
        tarv_bitmap b = cleared(5, 4);
        b.DrawEdges(5, 4, c.flags, c.color);
        EXPECT_EQ(picture(b, legend), c.expected) << "flags " << c.flags;
    }
}

TEST(Bitmap, CopiesClipToBothSurfaces)
{
    tarv_bitmap src(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) src.SetPixel(x, y, x * 10, y * 10, 1);
    for (int i = 0; i < 9; ++i) src.data()[i * 4 + 3] = 0;  // copies ignore source alpha

    tarv_bitmap d = cleared(4, 4);
    // Placed at (-1, -1), destination (0, 0) gets source (1, 1), while (2, 2) lies past the
    // source's last column.
    d.DrawBitmap(src, -1, -1);
    EXPECT_EQ(d.GetPixel(0, 0), (tarv_color{10, 10, 1}));
    EXPECT_EQ(d.GetPixel(1, 1), (tarv_color{20, 20, 1}));
    EXPECT_EQ(d.GetPixel(2, 2), color_black);

    tarv_bitmap e = cleared(4, 4);
    // Placed at (2, 3), only source row 0, columns 0 and 1, fits; the other 14 pixels stay black.
    e.DrawBitmap(src, 2, 3);
    EXPECT_EQ(e.GetPixel(2, 3), (tarv_color{0, 0, 1}));
    EXPECT_EQ(e.GetPixel(3, 3), (tarv_color{10, 0, 1}));
    EXPECT_EQ(pixels_of(e, color_black).size(), 14u);

    tarv_bitmap none = cleared(4, 4);
    // Positions wholly right of, left of and below the surface leave all 16 pixels black.
    none.DrawBitmap(src, 4, 0);
    none.DrawBitmap(src, -3, 0);
    none.DrawBitmap(src, 0, 4);
    EXPECT_EQ(pixels_of(none, color_black).size(), 16u);
}

TEST(Bitmap, ScrollingRowsUpMovesOnlyTheRowsInsideTheSurface)
{
    struct scroll_case {
        int top, bottom, rows;
        int expected[6];  // the old row each row shows afterwards
    };
    // Rows top..bottom-1 move up by rows, and the vacated rows at the bottom keep their old
    // content. The range is clamped to the surface, so -3..99 becomes 0..6. A shift equal to the
    // whole range, or of less than one row, changes nothing.
    const scroll_case cases[] = {
        {0, 6, 2, {2, 3, 4, 5, 4, 5}},
        {1, 4, 1, {0, 2, 3, 3, 4, 5}},
        {-3, 99, 4, {4, 5, 2, 3, 4, 5}},
        {0, 6, 6, {0, 1, 2, 3, 4, 5}},
        {0, 6, 0, {0, 1, 2, 3, 4, 5}},
        {0, 6, -2, {0, 1, 2, 3, 4, 5}},
    };
    for (const scroll_case& c : cases) {
        tarv_bitmap b(2, 6);
        // A two-pixel line tags row y with red 10 * y.
        for (int y = 0; y < 6; ++y) b.DrawLine(0, y, 1, y, tarv_color{y * 10, 0, 0});
        b.ScrollRowsUp(c.top, c.bottom, c.rows);
        for (int y = 0; y < 6; ++y) {
            EXPECT_EQ(b.GetPixel(0, y).red, c.expected[y] * 10) << c.top << ", " << c.bottom << ", " << c.rows << " row " << y;
            EXPECT_EQ(b.GetPixel(1, y).red, c.expected[y] * 10);
        }
    }
}

TEST(Bitmap, NukeAlphaCompositesOverBlack)
{
    tarv_bitmap src(3, 1);
    src.Clear(color_white);
    src.SetPixel(2, 0, 200, 100, 0);
    src.data()[4 + 3] = 0;
    src.data()[8 + 3] = 128;
    tarv_bitmap d = cleared(3, 1, color_grey);
    d.DrawBitmapNukeAlpha(src, 0, 0);
    // Colour is scaled by alpha / 256 and the destination is ignored: 255 * 255 / 256 = 254, alpha
    // 0 gives black, and 200 * 128 / 256 = 100.
    EXPECT_EQ(d.GetPixel(0, 0), (tarv_color{254, 254, 254}));
    EXPECT_EQ(d.GetPixel(1, 0), color_black);
    EXPECT_EQ(d.GetPixel(2, 0), (tarv_color{100, 50, 0}));
}

TEST(Bitmap, BlendCompositesOverTheDestination)
{
    tarv_bitmap src(3, 1);
    src.Clear(color_white);
    src.data()[4 + 3] = 0;
    src.data()[8 + 3] = 51;  // one fifth
    tarv_bitmap d = cleared(3, 1, tarv_color{100, 0, 50});
    d.DrawBitmapBlend(src, 0, 0);
    EXPECT_EQ(d.GetPixel(0, 0), color_white);
    EXPECT_EQ(d.GetPixel(1, 0), (tarv_color{100, 0, 50}));
    // The expected values fit dest + (src - dest) * alpha / 255: red 100 + 155 * 51 / 255 = 131,
    // green 51, blue 50 + 205 * 51 / 255 = 91. Full alpha gives 255 exactly, unlike the 254 from
    // NukeAlpha.
    EXPECT_EQ(d.GetPixel(2, 0), (tarv_color{131, 51, 91}));
}

TEST(Bitmap, GlyphBlending)
{
    tarv_bitmap glyph(3, 1);
    glyph.Clear(color_black);
    // Coverage is read from the green channel: 255 in column 0, 128 in column 1 and 0 in column 2.
    glyph.SetPixel(0, 0, 0, 255, 0);
    glyph.SetPixel(1, 0, 0, 128, 0);

    // Opaque cell: full coverage gives 255 * 255 / 256 = 254, none the background.
    tarv_bitmap d = cleared(3, 1, color_grey);
    d.DrawTextGlyph(glyph, 0, 0, tarv_color{255, 255, 0}, tarv_color{0, 0, 255});
    EXPECT_EQ(d.GetPixel(0, 0), (tarv_color{254, 254, 0}));
    // At half coverage, red is 255 * 128 / 256 = 127 and blue is 255 * 127 / 256 = 126, with the
    // background weighted by 255 - coverage.
    EXPECT_EQ(d.GetPixel(1, 0), (tarv_color{127, 127, 126}));
    EXPECT_EQ(d.GetPixel(2, 0), (tarv_color{0, 0, 255}));

    // Ink only: coverage 0 leaves the destination alone.
    tarv_bitmap t = cleared(3, 1, tarv_color{100, 100, 100});
    t.DrawTextGlyphTransparent(glyph, 0, 0, color_white);
    EXPECT_EQ(t.GetPixel(0, 0), (tarv_color{254, 254, 254}));
    // (255 * 128 + 100 * 127) / 256 = 177.
    EXPECT_EQ(t.GetPixel(1, 0), (tarv_color{177, 177, 177}));
    EXPECT_EQ(t.GetPixel(2, 0), (tarv_color{100, 100, 100}));

    // Clipped on the left: the glyph's second column lands on column 0,
    // (128 * 127 + 255 * 128) / 256 = 191.
    tarv_bitmap c = cleared(2, 1);
    c.DrawTextGlyph(glyph, -1, 0, color_white, color_grey);
    EXPECT_EQ(c.GetPixel(0, 0), (tarv_color{191, 191, 191}));
    EXPECT_EQ(c.GetPixel(1, 0), color_grey);
}

// Every coverage value, through the single-glyph call and the string call,
// against the blending rules worked per component.
TEST(Bitmap, GlyphBlendingForEveryCoverage)
{
    const tarv_color fg{250, 3, 128}, bg{7, 200, 64}, under{90, 180, 30};
    tarv_font f(8, 75, 90, 90, false, "");
    // Every glyph starts empty, so only 'x' can draw.
    for (int c = 0; c < 128; ++c) f.set_glyph(c, nullptr);
    for (int cov = 0; cov < 256; ++cov) {
        auto g = std::make_unique<tarv_bitmap>(1, 1);
        g->Clear(tarv_color{0, cov, 0});
        // Coverage 0 is special-cased because the formula alone would not return b: for 200 it
        // gives 200 * 255 / 256 = 199.
        auto rule = [cov](int b, int fgc) { return cov == 0 ? b : (b * (255 - cov) + fgc * cov) / 256; };
        tarv_color opaque{rule(bg.red, fg.red), rule(bg.green, fg.green), rule(bg.blue, fg.blue)};
        auto ink = [cov](int d, int fgc) { return cov == 0 ? d : (fgc * cov + d * (255 - cov)) / 256; };
        tarv_color over{ink(under.red, fg.red), ink(under.green, fg.green), ink(under.blue, fg.blue)};

        tarv_bitmap one = cleared(1, 1, under);
        one.DrawTextGlyph(*g, 0, 0, fg, bg);
        ASSERT_EQ(one.GetPixel(0, 0), opaque) << cov;
        tarv_bitmap trans = cleared(1, 1, under);
        trans.DrawTextGlyphTransparent(*g, 0, 0, fg);
        ASSERT_EQ(trans.GetPixel(0, 0), over) << cov;

        // The font takes g only after the direct glyph calls above have used it; each round
        // replaces the glyph for 'x'.
        f.set_glyph('x', std::move(g));
        tarv_bitmap str = cleared(1, 1, under);
        str.DrawText(f, "x", 0, 0, fg, bg);
        ASSERT_EQ(str.GetPixel(0, 0), opaque) << cov;
        tarv_bitmap strt = cleared(1, 1, under);
        strt.DrawTextTransparent(f, "x", 0, 0, fg);
        ASSERT_EQ(strt.GetPixel(0, 0), over) << cov;
    }
}

namespace {

// A font whose glyphs are solid blocks: 'a' 2 wide, 'b' 3 wide, 'A' 1 wide, all 2 high.
tarv_font block_font()
{
    tarv_font f(8, 75, 90, 90, false, "");
    // Clears every code 0..127, so only the three glyphs below exist.
    for (int c = 0; c < 128; ++c) f.set_glyph(c, nullptr);
    auto block = [](int w) {
        auto g = std::make_unique<tarv_bitmap>(w, 2);
        // Green 255 means full coverage on every pixel.
        g->Clear(tarv_color{0, 255, 0});
        return g;
    };
    f.set_glyph('a', block(2));
    f.set_glyph('b', block(3));
    f.set_glyph('A', block(1));
    return f;
}

}  // namespace

TEST(Bitmap, StringsAdvanceByGlyphWidthAndSkipMissingGlyphs)
{
    tarv_font f = block_font();
    tarv_bitmap b = cleared(9, 3);
    // 'c' has no glyph and adds no width, so 'a' covers columns 1-2 and 'b' columns 3-5.
    b.DrawText(f, "acb", 1, 1, color_white, color_black);
    // Full coverage gives 255 * 255 / 256 = 254, not white.
    const tarv_color full{254, 254, 254};
    const std::map<char, tarv_color> lg{{'.', color_black}, {'#', full}};
    EXPECT_EQ(picture(b, lg), (std::vector<std::string>{".........", ".#####...", ".#####..."}));

    // Codes with the top bit set use the glyph of code - 128: 0xC1 is 'A'.
    tarv_bitmap h = cleared(3, 2);
    h.DrawTextTransparent(f, "\xC1\xC1", 0, 0, color_white);
    EXPECT_EQ(picture(h, lg), (std::vector<std::string>{"##.", "##."}));

    tarv_bitmap none = cleared(4, 2);
    // Starting past the right edge, below the bottom, or with a null string draws nothing.
    none.DrawText(f, "ab", 5, 0, color_white, color_black);
    none.DrawText(f, "ab", 0, 3, color_white, color_black);
    none.DrawText(f, nullptr, 0, 0, color_white, color_black);
    EXPECT_EQ(pixels_of(none, full).size(), 0u);

    int w = -1, hgt = -1;
    // The tab has no glyph, so the width is 2 + 3 = 5 and the height is that of the tallest glyph.
    tarv_bitmap::GetTextExtent(f, "a\tb", &w, &hgt);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(hgt, 2);
    // An empty string writes zero to both, replacing the earlier 5 and 2.
    tarv_bitmap::GetTextExtent(f, "", &w, &hgt);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(hgt, 0);
}

TEST(Bitmap, PrimitivesOnAnEmptiedSurfaceLogAndDrawNothing)
{
    LogCapture log(2);
    tarv_bitmap src(2, 2);
    tarv_bitmap gone(2, 2);
    // The test expects the moved-from surface to have no pixel data, so each call below logs
    // instead of drawing.
    tarv_bitmap taker(std::move(gone));
    gone.Clear(ink);
    gone.DrawFilledRectangle(0, 0, 1, 1, ink);
    gone.DrawBitmap(src, 0, 0);
    // With the emptied surface as the source, DrawBitmap reports the source rather than the
    // destination.
    taker.DrawBitmap(gone, 0, 0);
    gone.SetPixel(0, 0, ink);
    gone.DrawLine(0, 0, 1, 1, ink);
    std::string t = log.text();
    EXPECT_NE(t.find("Error in tarv_bitmap::Clear(), pixel data failed?"), std::string::npos);
    EXPECT_NE(t.find("Error in tarv_bitmap::DrawFilledRectangle(), pixel data failed?"), std::string::npos);
    EXPECT_NE(t.find("Error in tarv_bitmap::DrawBitmap(), pixel data dest failed?"), std::string::npos);
    EXPECT_NE(t.find("Error in tarv_bitmap::DrawBitmap(), pixel data src failed?"), std::string::npos);
}
