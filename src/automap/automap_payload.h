// The "map" tag's payload: a movement code, then the boundary, corner and
// room sections of the 23 x 23 grid, then a transition character. Reading
// it never fails: missing sections leave zeros, over-long lines are cut
// (and logged), and a payload cut off ends where it ends.
#pragma once

#include <cstdint>

constexpr int automap_grid_size = 23;

struct tarv_automap_cell {
    std::int32_t terrain = 0;
    std::int32_t features = 0;
    std::int32_t seed = 0;
    std::int32_t extra = 0;
    std::int32_t code = 0;
    bool operator==(const tarv_automap_cell&) const = default;
};

using tarv_automap_grid = tarv_automap_cell[automap_grid_size][automap_grid_size];

// What a payload says besides the grid.
struct tarv_automap_payload {
    char movement = 0;             // the first character
    int transition = 0;            // the square's counter to start with: 0, 1 (growing) or 9 (shrinking)
    int transition_direction = 0;  // the transition character minus 64; 0 without one
};

// Clears the grid and fills it from the payload.
tarv_automap_payload tarv_parse_automap_payload(const char* data, int length, tarv_automap_grid& grid);
