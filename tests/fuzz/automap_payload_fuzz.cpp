// Feeds arbitrary "map" payloads to the payload reader alone, without the
// picture or the view, so that thousands of inputs a second explore it
// (automap_fuzz paints and animates them, far more slowly). Every value
// stored is a character code minus 64 (corners: the low six bits of two
// characters), the transition is 0, 1 or 9, and the same payload always
// gives the same grid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "automap/automap_payload.h"
#include "support/debug_log.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

bool character_value(std::int32_t v)
{
    return v >= -128 - 64 && v <= 127 - 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarv_debug_level = 0;
    static tarv_automap_grid grid, again;
    const char* text = reinterpret_cast<const char*>(data);
    const int length = static_cast<int>(size);
    const tarv_automap_payload payload = tarv_parse_automap_payload(text, length, grid);
    check(payload.movement == (size > 0 ? text[0] : 0));
    check(payload.transition == 0 || payload.transition == 1 || payload.transition == 9);
    for (int x = 0; x < automap_grid_size; ++x)
        for (int y = 0; y < automap_grid_size; ++y) {
            const tarv_automap_cell& c = grid[x][y];
            const bool room = x % 2 == 1 && y % 2 == 1;
            const bool corner = x % 2 == 0 && y % 2 == 0;
            if (room) {
                check(character_value(c.terrain) && character_value(c.features) && character_value(c.seed) &&
                      character_value(c.extra) && c.code == 0);
            } else {
                check(c.terrain == 0 && c.features == 0 && c.seed == 0 && c.extra == 0);
                if (corner)
                    check((c.code & ~(63 | (63 << 16))) == 0);
                else
                    check(character_value(c.code));
            }
        }
    tarv_parse_automap_payload(text, length, again);
    check(std::memcmp(grid, again, sizeof grid) == 0);
    return 0;
}
