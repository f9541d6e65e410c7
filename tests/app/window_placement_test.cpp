#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/log_capture.h"

namespace {

using S = tarv_screen_rect;
using G = tarv_window_geometry;

// A 1280 x 1024 screen whose panel takes the top 30 pixels, and a
// 1366 x 768 laptop screen to its right with a panel at the bottom.
const S desk{0, 30, 1280, 994};
const S laptop{1280, 0, 1366, 740};

TEST(WindowPlacement, PlaceTable) {
    struct Case {
        const char* name;
        G saved;
        std::vector<S> areas;
        S expected;
    };
    const Case cases[] = {
        // First start: the default size, centred in the work area.
        {"first_start_desk", {}, {desk}, {148, 163, 984, 728}},
        {"first_start_laptop", {}, {{0, 0, 1366, 740}}, {191, 6, 984, 728}},
        // A screen smaller than the default: fitted to it.
        {"first_start_small", {}, {{0, 0, 800, 600}}, {0, 0, 800, 600}},
        {"first_start_short_laptop", {}, {{0, 24, 1366, 720}}, {191, 24, 984, 720}},
        // Where it was, when that still fits.
        {"restored", {100, 200, 700, 500}, {desk}, {100, 200, 700, 500}},
        // Past an edge: moved in, size kept.
        {"past_right_bottom", {1000, 900, 700, 500}, {desk}, {580, 524, 700, 500}},
        {"past_left_top", {-50, 0, 700, 500}, {desk}, {0, 30, 700, 500}},
        // Larger than the screen now is: shrunk to it.
        {"screen_shrank", {40, 40, 1900, 1150}, {desk}, {0, 30, 1280, 994}},
        // On the second screen: stays there, kept within it.
        {"second_screen", {1400, 100, 900, 600}, {desk, laptop}, {1400, 100, 900, 600}},
        {"second_screen_cut", {2300, 500, 900, 600}, {desk, laptop}, {1746, 140, 900, 600}},
        // Mostly on the second screen: moved wholly onto it, not the first.
        {"straddling", {1000, 100, 900, 600}, {desk, laptop}, {1280, 100, 900, 600}},
        // Its screen is gone: onto the primary one.
        {"screen_gone", {2000, 100, 900, 600}, {desk}, {380, 100, 900, 600}},
        {"far_away", {INT_MAX - 10, INT_MIN + 10, 900, 600}, {desk}, {380, 30, 900, 600}},
        // A sliver is raised to a usable size, as far as the screen allows.
        {"sliver", {10, 40, 30, 5}, {desk}, {10, 40, 320, 240}},
        {"sliver_tiny_screen", {0, 0, 30, 5}, {{0, 0, 200, 100}}, {0, 0, 200, 100}},
        {"huge", {0, 30, INT_MAX, INT_MAX}, {desk}, {0, 30, 1280, 994}},
        // Nothing recorded (a width or height of 0 or below): as the first start.
        {"no_width", {5, 5, 0, 500}, {desk}, {148, 163, 984, 728}},
        {"negative", {5, 5, -700, -500}, {desk}, {148, 163, 984, 728}},
        // Unusable screens are passed over.
        {"bogus_first_area", {}, {{0, 0, 0, 0}, desk}, {148, 163, 984, 728}},
        {"no_area", {}, {}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const S r = tarv_place_main_window(c.saved, c.areas);
        EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST(WindowPlacement, MissingScreenIsLogged) {
    LogCapture log;
    EXPECT_EQ(tarv_place_main_window({}, {{0, 0, -1, 5}}), (S{0, 0, 640, 480}));
    EXPECT_TRUE(log.contains("Warning in tarv_place_main_window(), no usable screen area; assuming 640 x 480.\n"));
}

}  // namespace
