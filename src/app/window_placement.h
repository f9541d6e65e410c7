// Where the main window opens: the place and size it had last time, moved and
// shrunk onto a screen that may have shrunk or gone since; on the first start
// centred and fitted to the screen. Plain arithmetic on outer frame
// rectangles (decorations included) in screen pixels.
#pragma once

#include <vector>

#include "config/config.h"

struct tarv_screen_rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const tarv_screen_rect&) const = default;
};

// The main window's size when the screen has room for it.
inline constexpr int tarv_main_window_default_width = 984;
inline constexpr int tarv_main_window_default_height = 728;
// Smaller than this a restored window is raised to it (the screen allowing):
// a window shrunk to a sliver is no use to come back to.
inline constexpr int tarv_main_window_min_width = 320;
inline constexpr int tarv_main_window_min_height = 240;

// The normal (not maximised) rectangle for the main window. `saved` is what
// the last run recorded (width or height 0: nothing recorded); `work_areas`
// the usable area of each screen, the primary one first. The saved window
// goes to the screen it overlaps most, or the primary one when it overlaps
// none; the result always lies wholly inside that screen's work area.
tarv_screen_rect tarv_place_main_window(const tarv_window_geometry& saved, const std::vector<tarv_screen_rect>& work_areas);
