/*
 * Computes the main window's rectangle from the saved geometry and each screen's work area. Areas
 * without width or height are dropped, and 640 by 480 is assumed when none remain. With a saved
 * size, the area overlapping it most is chosen. The size is then raised to the minimum, capped at
 * the area, and the position clamped inside it. Without a saved size, the default size is capped
 * at the first area and centred on it.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <cstdint>

#include "support/debug_log.h"

namespace {

// Pixels shared by the two rectangles, in 64 bits: saved values come from a
// file and may be anything.
std::int64_t overlap(const tarv_window_geometry& w, const tarv_screen_rect& a)
{
    const std::int64_t left = std::max<std::int64_t>(w.x, a.x);
    const std::int64_t top = std::max<std::int64_t>(w.y, a.y);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(w.x) + w.width, std::int64_t(a.x) + a.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(w.y) + w.height, std::int64_t(a.y) + a.height);
    // Disjoint or touching rectangles share 0 pixels.
    if (right <= left || bottom <= top) return 0;
    return (right - left) * (bottom - top);
}

// Keeps [start, start + length) inside [low, low + room); length <= room.
int clamp_start(int start, int length, int low, int room)
{
    // With low 0, room 1920 and length 1000, last is 920: start 1500 becomes 920 and start -50
    // becomes 0.
    const std::int64_t last = std::int64_t(low) + room - length;
    return static_cast<int>(std::clamp<std::int64_t>(start, low, last));
}

}  // namespace

tarv_screen_rect tarv_place_main_window(const tarv_window_geometry& saved, const std::vector<tarv_screen_rect>& work_areas)
{
    std::vector<tarv_screen_rect> areas;
    for (const tarv_screen_rect& a : work_areas)
        if (a.width > 0 && a.height > 0) areas.push_back(a);
    if (areas.empty()) {
        TARV_LOG(1, "Warning in tarv_place_main_window(), no usable screen area; assuming 640 x 480.\n");
        areas.push_back({0, 0, 640, 480});
    }

    const bool known = saved.width > 0 && saved.height > 0;
    const tarv_screen_rect* area = &areas.front();
    if (known) {
        std::int64_t best = 0;
        for (const tarv_screen_rect& a : areas) {
            const std::int64_t shared = overlap(saved, a);
            // Strictly greater, so ties keep the earlier area, and a window overlapping nothing
            // stays on the first area.
            if (shared > best) {
                best = shared;
                area = &a;
            }
        }
    }

    tarv_screen_rect r;
    if (!known) {
        r.width = std::min(tarv_main_window_default_width, area->width);
        r.height = std::min(tarv_main_window_default_height, area->height);
        r.x = area->x + (area->width - r.width) / 2;
        r.y = area->y + (area->height - r.height) / 2;
        return r;
    }
    // Minimum first, then the area: an area narrower than 320 still caps the width.
    r.width = std::min(std::max(saved.width, tarv_main_window_min_width), area->width);
    r.height = std::min(std::max(saved.height, tarv_main_window_min_height), area->height);
    r.x = clamp_start(saved.x, r.width, area->x, area->width);
    r.y = clamp_start(saved.y, r.height, area->y, area->height);
    return r;
}
