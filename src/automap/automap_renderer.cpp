/*
 * Draws the automap from grid_. render_map paints the whole grid once into picture_, 23q + 1
 * pixels square with q the odd cell size, in five passes. render then copies it into the view each
 * frame, shifted by the slide offset sx, sy, and adds a centre marker and, while the pointer is
 * inside, direction arrows. A payload that arrives while animating() holds is queued.
 * animation_step, which runs only after arm() has set picture_ready, eases the slide and the
 * transition counter toward rest, then feeds in the next queued payload, taking larger steps
 * through pressure when the queue backs up. Mouse input maps a point to a direction code from 0 to
 * 10 and sends its word.
 */
#include "automap/automap_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "config/config.h"
#include "draw/font.h"
#include "support/debug_log.h"
#include "support/random.h"
#include "support/util.h"

namespace {

constexpr int G = automap_grid_size;

// Indexed through tarv_automap_terrain by terrain type; each entry holds the base fill and the
// light and dark speckle colours the terrain pass scatters over it.
const tarv_terrain_colors terrain_table[34] = {
    {{64, 64, 64}, {54, 54, 54}, {76, 76, 76}},  // 0 and every unknown type
    {{128, 90, 34}, {108, 76, 28}, {153, 108, 40}},
    {{0, 255, 0}, {0, 216, 0}, {0, 255, 0}},
    {{0, 192, 0}, {0, 163, 0}, {0, 230, 0}},
    {{0, 128, 0}, {0, 108, 0}, {0, 153, 0}},
    {{0, 64, 0}, {0, 54, 0}, {0, 76, 0}},
    {{64, 96, 128}, {54, 81, 108}, {76, 115, 153}},
    {{96, 160, 96}, {81, 136, 81}, {115, 192, 115}},
    {{240, 240, 32}, {204, 204, 27}, {255, 255, 38}},
    {{192, 192, 192}, {163, 163, 163}, {230, 230, 230}},
    {{128, 128, 128}, {108, 108, 108}, {153, 153, 153}},
    {{240, 240, 64}, {204, 204, 54}, {255, 255, 76}},
    {{128, 80, 128}, {108, 68, 108}, {153, 96, 153}},
    {{240, 240, 96}, {204, 204, 81}, {255, 255, 115}},
    {{64, 144, 64}, {54, 122, 54}, {76, 172, 76}},
    {{240, 240, 128}, {204, 204, 108}, {255, 255, 153}},
    {{32, 192, 64}, {27, 163, 54}, {38, 230, 76}},
    {{0, 0, 128}, {0, 0, 108}, {0, 0, 153}},
    {{0, 240, 240}, {0, 192, 240}, {128, 255, 255}},
    {{0, 32, 208}, {0, 27, 176}, {0, 38, 249}},
    {{0, 0, 96}, {0, 0, 81}, {0, 0, 115}},
    {{48, 48, 48}, {40, 40, 40}, {57, 57, 57}},
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {{216, 216, 216}, {192, 255, 255}, {216, 255, 255}},
    {{255, 32, 0}, {224, 0, 0}, {255, 160, 0}},
    {{128, 96, 96}, {108, 81, 81}, {153, 115, 115}},
    {{64, 64, 64}, {54, 54, 54}, {76, 76, 76}},
    {{144, 112, 64}, {122, 95, 54}, {172, 134, 76}},
    {{32, 160, 96}, {27, 136, 81}, {38, 192, 115}},
    {{240, 240, 160}, {204, 204, 136}, {255, 255, 192}},
    {{255, 255, 255}, {216, 216, 216}, {255, 255, 255}},
    {{0, 16, 160}, {0, 13, 136}, {0, 19, 192}},
    {{128, 128, 128}, {108, 108, 108}, {153, 153, 153}},
    {{0, 96, 0}, {0, 81, 0}, {0, 115, 0}},
};

// Door lines and crossbars, and the dark centre and light edges of roads.
constexpr tarv_color door_green{0, 128, 0};
constexpr tarv_color door_red{192, 0, 0};
constexpr tarv_color road_dark{92, 51, 23};
constexpr tarv_color road_light{131, 90, 34};

struct direction_info {
    const char* word;
    const char* label;
    int exit_bit;
};
// Indexed by direction code: 1 to 8 run clockwise on screen from east, 9 is down and 10 is up.
// exit_bit is tested against exit_mask to light an arrow.
const direction_info directions[11] = {
    {"", "", 0},
    {"east", "E", 4},
    {"southeast", "SE", 8},
    {"south", "S", 16},
    {"southwest", "SW", 32},
    {"west", "W", 64},
    {"northwest", "NW", 128},
    {"north", "N", 1},
    {"northeast", "NE", 2},
    {"down", "D", 512},
    {"up", "U", 256},
};

// The random walk that makes roads wander across their row or column.
struct road_walk {
    // w is a walk state from 0 to 6. wobble (0, 1 or 2) is the sideways offset: with row = across
    // + 1 - wobble, the road sits one pixel below, on, or one pixel above its centre row.
    int w = 3;
    int wobble = 1;
    void advance()
    {
        // About a quarter of steps (r from 0 to 3) move w down and a quarter (r from 12 to 15)
        // move it up; the rest leave it, so the road drifts rather than jitters.
        int r = std::rand() & 15;
        if (r <= 3 && w > 0) {
            w -= (w == 5) ? 2 : 1;
            if (w == 1) w = 0;
        } else if (r >= 12 && w < 6) {
            w += (w == 1) ? 2 : 1;
            if (w == 5) w = 6;
        }
        wobble = w <= 1 ? 0 : (w <= 4 ? 1 : 2);
    }
};

// Rounds half up, as the arrow shapes are specified.
int round_half_up(double v)
{
    // Unlike std::lround, halves go toward positive infinity: -2.5 gives -2, not -3.
    return static_cast<int>(std::floor(v + 0.5));
}

}  // namespace

const tarv_terrain_colors& tarv_automap_terrain(int terrain)
{
    // Types outside 1 to 33 share the entry of type 0.
    if (terrain < 1 || terrain > 33) return terrain_table[0];
    return terrain_table[terrain];
}

const char* tarv_automap_direction_word(int code)
{
    // Codes outside 1 to 10, including 0 for the centre, give an empty word, label or bit.
    return code >= 1 && code <= 10 ? directions[code].word : "";
}

const char* tarv_automap_direction_label(int code)
{
    return code >= 1 && code <= 10 ? directions[code].label : "";
}

int tarv_automap_direction_exit_bit(int code)
{
    return code >= 1 && code <= 10 ? directions[code].exit_bit : 0;
}

tarv_arrow_colors tarv_automap_arrow_colors(bool hovered, bool exit)
{
    if (!hovered && !exit) return {{96, 96, 96}, {32, 32, 32}, {96, 96, 96}};
    if (!hovered) return {{255, 255, 255}, {32, 64, 32}, {255, 255, 255}};
    if (exit) return {{255, 255, 255}, {64, 160, 64}, {255, 255, 255}};
    return {{128, 128, 128}, {64, 32, 32}, {255, 255, 255}};
}

tarv_automap_renderer::tarv_automap_renderer(int cell_size, std::string name)
    : tarv_embedded_window(1, 22, 1, 1, std::move(name))
{
    // The cell size is set first, because view_size and the picture both depend on q_.
    set_cell_size_value(cell_size);
    set_size(view_size(), view_size());
    render_map();
}

bool tarv_automap_renderer::room_present(int x, int y) const
{
    // A room exists where its seed is nonzero. Coordinates off the grid count as no room, so
    // neighbour lookups at the edge need no checks of their own.
    return x >= 0 && x < G && y >= 0 && y < G && grid_[x][y].seed != 0;
}

void tarv_automap_renderer::clear_grid()
{
    for (auto& column : grid_)
        for (auto& c : column) c = tarv_automap_cell{};
}

// ---------------------------------------------------------------- payloads

void tarv_automap_renderer::queue_or_display(const char* data, int length)
{
    if (!data) data = "";
    if (length < 0) length = 0;
    // While a slide or transition is under way, the payload waits so the current animation is not
    // cut off.
    if (animating())
        queue_socket_data(data, length);
    else
        display_socket_data(data, length);
}

void tarv_automap_renderer::queue_socket_data(const char* data, int length)
{
    // Longer payloads are cut to automap_queue_item_max and logged, so each queue entry stays
    // bounded.
    if (length > automap_queue_item_max) {
        TARV_LOG(2, "queue_socket_data() - automap too big, got len %d.\n", length);
        length = automap_queue_item_max;
    }
    queue_.emplace_back(data, static_cast<std::size_t>(length));
}

void tarv_automap_renderer::display_socket_data(const char* data, int length)
{
    // Parsing clears grid_ first, so the new map replaces the old one entirely.
    const tarv_automap_payload payload = tarv_parse_automap_payload(data, length, grid_);
    sx = sy = 0;
    transition = payload.transition;
    transition_direction = payload.transition_direction;

    render_map();

    // The picture is rebuilt at rest, then the movement letter starts it one room (2q pixels)
    // away. For example, with q = 9, 'D' sets sx = 18, render draws the picture 18 pixels further
    // left, and animation_step moves it back.
    const int m = 2 * q_;
    switch (payload.movement) {
    case 'A': sx = 0, sy = m; break;
    case 'B': sx = -m, sy = 0; break;
    case 'C': sx = 0, sy = -m; break;
    case 'D': sx = m, sy = 0; break;
    case 'E': sx = -m, sy = m; break;
    case 'F': sx = -m, sy = -m; break;
    case 'G': sx = m, sy = -m; break;
    case 'H': sx = m, sy = m; break;
    // Any other letter, including a missing one (0), means no movement.
    default: sx = sy = 0; break;
    }
    Refresh();
}

bool tarv_automap_renderer::walkfail(const char* data)
{
    // A shake starts only while the map is still, with no slide and no transition under way.
    if (sx != 0 || sy != 0 || transition != 0) return false;
    int d = -1;
    // d picks one of eight shake offsets of 2q/3. For example, q = 9 gives b = 6, and d = 1 starts
    // the picture 6 pixels left (sx = 6).
    if (!parse_leading_int(data, &d) || d < 0 || d > 7) return false;
    const int b = 2 * q_ / 3;
    static const int shake[8][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    sx = shake[d][0] * b;
    sy = shake[d][1] * b;
    // arm sets picture_ready, so animation_step eases the shake back to zero.
    arm();
    Refresh();
    return true;
}

void tarv_automap_renderer::clear_map()
{
    clear_grid();
    sx = sy = 0;
    transition = 0;
    // Queued payloads are dropped too, so none of them redraws a map after the clear.
    queue_.clear();
    render_map();
    // The clear also resets the catch-up speed built up by a backed-up queue.
    pressure = 0;
    Refresh();
}

// ---------------------------------------------------------------- the picture

void tarv_automap_renderer::set_cell_size_value(int q)
{
    // The size is kept odd: it is clamped, then bit 0 is set. If that pushes it past
    // automap_view_cell_max, it steps down by 2 to the next odd size in range. For example, with
    // an even maximum M, M | 1 = M + 1 becomes M - 1.
    q = std::clamp(q, automap_view_cell_min, automap_view_cell_max) | 1;
    if (q > automap_view_cell_max) q -= 2;
    // The bitmap is only reallocated when the size changes or no longer matches 23q + 1 pixels (q
    // = 9 gives 208), and it starts black.
    if (q != q_ || !picture_.IsOk() || picture_.GetWidth() != 23 * q + 1) {
        q_ = q;
        picture_ = tarv_bitmap(23 * q + 1, 23 * q + 1);
        picture_.Clear(color_black);
    }
}

void tarv_automap_renderer::set_cell_size(int n)
{
    set_cell_size_value(n | 1);
    // The config stores q_ after clamping, not the requested n.
    TConfig::instance().set_automap_size(q_);
    set_size(view_size(), view_size());
    render_map();
}

void tarv_automap_renderer::grow()
{
    set_cell_size(q_ + 2);
}

void tarv_automap_renderer::shrink()
{
    // Steps down by 2 but never below automap_view_cell_min. For example, with a minimum of 5, q =
    // 7 goes to 5.
    set_cell_size(q_ - 2 < automap_view_cell_min + 2 ? automap_view_cell_min : q_ - 2);
}

void tarv_automap_renderer::render_map()
{
    picture_.Clear(color_black);
    // Order matters because each pass paints over the previous one. Corner gradients cover the
    // terrain seams, and walls and doors from boundary_pass lie on top of roads and markers.
    if (playing()) {
        terrain_pass();
        corner_pass();
        road_pass();
        marker_pass();
        boundary_pass();
    }
    // The picture is armed even when nothing is drawn, so animation_step can still run and drain
    // the queue.
    arm();
}

void tarv_automap_renderer::arm()
{
    picture_ready = true;
    // armed is an optional hook, called each time a new picture is ready.
    if (armed) armed();
}

void tarv_automap_renderer::terrain_pass()
{
    const int q = q_, h = q / 2;
    auto base = [this](int x, int y) {
        return room_present(x, y) ? tarv_automap_terrain(grid_[x][y].terrain).base : color_black;
    };

    for (int y = 1; y < G; y += 2)
        for (int x = 1; x < G; x += 2) {
            if (!room_present(x, y)) continue;
            // Each room fills a 2q-pixel square centred on its cell, reaching half a cell into
            // each neighbouring boundary. For example, q = 9, h = 4 and x = 1 cover pixels 6 to
            // 23.
            const int left = x * q - h + 1, top = y * q - h + 1;
            picture_.DrawFilledRectangle(left, top, left + 2 * q - 1, top + 2 * q - 1, base(x, y));
        }

    for (int x = 1; x < G; x += 2)
        for (int y = 2; y <= 20; y += 2) {
            if (!room_present(x, y - 1) && !room_present(x, y + 1)) continue;
            // A three-pixel strip across the gap between an upper and a lower room, blending from
            // the upper room's base colour to the lower one's; a missing room blends toward black.
            picture_.DrawYGradientRectangle(x * q - h + 3, y * q + h, x * q + h + q - 1, y * q + h + 2,
                                            base(x, y - 1), base(x, y + 1));
        }

    for (int y = 1; y < G; y += 2)
        for (int x = 2; x <= 20; x += 2) {
            if (!room_present(x - 1, y) && !room_present(x + 1, y)) continue;
            // The same strip between a left and a right room, blending left to right.
            picture_.DrawXGradientRectangle(x * q + h, y * q - h + 3, x * q + h + 2, y * q + h + q - 1,
                                            base(x - 1, y), base(x + 1, y));
        }

    for (int y = 2; y <= 20; y += 2)
        for (int x = 2; x <= 20; x += 2) {
            if (!room_present(x - 1, y - 1) && !room_present(x + 1, y - 1) && !room_present(x - 1, y + 1) &&
                !room_present(x + 1, y + 1))
                continue;
            const tarv_color tl = base(x - 1, y - 1), tr = base(x + 1, y - 1);
            const tarv_color bl = base(x - 1, y + 1), br = base(x + 1, y + 1);
            // cx and cy give the top-left of the 3 x 3 patch where four rooms meet.
            const int cx = x * q + h, cy = y * q + h;
            const int ctl[3] = {tl.red, tl.green, tl.blue}, ctr[3] = {tr.red, tr.green, tr.blue};
            const int cbl[3] = {bl.red, bl.green, bl.blue}, cbr[3] = {br.red, br.green, br.blue};
            for (int m = 0; m < 3; ++m)
                for (int k = 0; k < 3; ++k) {
                    if (cx + k >= picture_.GetWidth() || cy + m >= picture_.GetHeight()) continue;
                    std::uint8_t* px = picture_.pixel(cx + k, cy + m);
                    for (int c = 0; c < 3; ++c) {
                        // A bilinear blend in quarters: m and k of 0, 1 and 2 give weights 1/4,
                        // 2/4 and 3/4 from the top-left. For example, red 0 above red 128 gives
                        // 32, 64 and 96 down the left edge. The quarter step is truncated before
                        // it is multiplied.
                        const int l = ctl[c] + (m + 1) * ((cbl[c] - ctl[c]) / 4);
                        const int r = ctr[c] + (m + 1) * ((cbr[c] - ctr[c]) / 4);
                        px[c] = static_cast<std::uint8_t>(l + (k + 1) * ((r - l) / 4));
                    }
                }
        }

    const int s = 2 * q - 3;
    // The number of speckles per colour grows with the area. For example, q = 9 gives s = 15 and n
    // = 225 / 32 = 7 light and 7 dark dots.
    const int n = s * s / 32;
    for (int y = 1; y < G; y += 2)
        for (int x = 1; x < G; x += 2) {
            if (!room_present(x, y)) continue;
            const tarv_terrain_colors& colors = tarv_automap_terrain(grid_[x][y].terrain);
            // Seeding with the room's seed puts its speckles in the same places on every redraw.
            std::srand(static_cast<unsigned>(grid_[x][y].seed));
            const int left = x * q - h + 2, top = y * q - h + 2;
            for (const tarv_color* color : {&colors.light, &colors.dark})
                for (int i = 0; i < n; ++i) {
                    const int a = std::rand(), b = std::rand();
                    // (a & 32767) * s >> 15 maps 15 random bits onto 0 to s - 1 pixels from the
                    // left or top edge.
                    picture_.SetPixel(left + (((a & 32767) * s) >> 15), top + (((b & 32767) * s) >> 15), *color);
                }
        }
}

void tarv_automap_renderer::corner_pass()
{
    const int q = q_, h = q / 2, h2 = h / 2;
    tarv_bitmap& p = picture_;
    // code_at returns 0 off the grid, so edge corners see no neighbouring boundary there.
    auto code_at = [this](int x, int y) { return x >= 0 && x < G && y >= 0 && y < G ? grid_[x][y].code : 0; };
    auto base = [this](int x, int y) {
        return room_present(x, y) ? tarv_automap_terrain(grid_[x][y].terrain).base : color_black;
    };
    auto door = [](int code) { return code == AUTOMAP_DOOR_GREEN ? door_green : door_red; };

    for (int y = 0; y < G; y += 2)
        for (int x = 0; x < G; x += 2) {
            const int cx = x * q + h, cy = y * q + h;
            const int code = grid_[x][y].code;
            // The low six bits are the upper-left to lower-right passage, and bits 16 to 21 are
            // the upper-right to lower-left one.
            const int d1 = code & 63, d2 = (code >> 16) & 63;
            const bool tl = room_present(x - 1, y - 1), tr = room_present(x + 1, y - 1);
            const bool bl = room_present(x - 1, y + 1), br = room_present(x + 1, y + 1);
            // These say whether the four boundary cells meeting at this corner hold any code, wall
            // or door.
            const bool above = code_at(x, y - 1) != 0, below = code_at(x, y + 1) != 0;
            const bool left = code_at(x - 1, y) != 0, right = code_at(x + 1, y) != 0;
            bool passage = false;

            // A diagonal passage is drawn when its code is not a wall and a room sits at either
            // end.
            if (d1 != AUTOMAP_WALL && (tl || br)) {
                passage = true;
                const tarv_color a = base(x - 1, y - 1), b = base(x + 1, y + 1);
                bool upper_right = false;
                // The upper-right side gets a white edge and a gradient fill when no room is
                // there, or when both boundaries on that side hold a code.
                if (!tr || (above && right)) {
                    upper_right = true;
                    p.DrawLine(cx + 1, cy + 1 - h, cx + 1 + h, cy + 1, color_white);
                    p.DrawLine(cx + 2, cy + 1 - h, cx + 1 + h, cy, color_white);
                    p.DrawLine(cx + 3, cy + 1 - h, cx + 1 + h, cy - 1, color_white);
                    p.DrawLine(cx + 3, cy - h, cx + 2 + h, cy - 1, color_white);
                    // Each line of the fill blends from the upper-left room's base colour to the
                    // lower-right one's.
                    for (int i = 0; i < h; ++i) p.DrawGradientLine(cx, cy + 1 - h + i, cx + 1 + h - i, cy + 2, a, b);
                }
                if (!bl || (below && left)) {
                    p.DrawLine(cx + 1 - h, cy + 1, cx + 1, cy + 1 + h, color_white);
                    p.DrawLine(cx + 1 - h, cy + 2, cx, cy + 1 + h, color_white);
                    p.DrawLine(cx + 1 - h, cy + 3, cx - 1, cy + 1 + h, color_white);
                    p.DrawLine(cx - h, cy + 3, cx - 1, cy + 2 + h, color_white);
                    for (int i = 0; i < h; ++i) p.DrawGradientLine(cx + 1 - h + i, cy, cx + 2, cy + 1 + h - i, a, b);
                    // A door crossbar is drawn only when both sides of the passage were edged,
                    // green for AUTOMAP_DOOR_GREEN and red for AUTOMAP_DOOR_RED.
                    if (upper_right && (d1 == AUTOMAP_DOOR_GREEN || d1 == AUTOMAP_DOOR_RED)) {
                        p.DrawLine(cx + h2, cy + 2 - h2, cx + 2 - h2, cy + h2, door(d1));
                        p.DrawLine(cx + 1 + h2, cy + 2 - h2, cx + 2 - h2, cy + 1 + h2, door(d1));
                    }
                }
            }

            if (d2 != AUTOMAP_WALL && (tr || bl)) {
                passage = true;
                const tarv_color a = base(x + 1, y - 1), b = base(x - 1, y + 1);
                bool upper_left = false;
                if (!tl || (above && left)) {
                    upper_left = true;
                    p.DrawLine(cx + 1 - h, cy + 1, cx + 1, cy + 1 - h, color_white);
                    p.DrawLine(cx + 1 - h, cy, cx, cy + 1 - h, color_white);
                    p.DrawLine(cx + 1 - h, cy - 1, cx - 1, cy + 1 - h, color_white);
                    p.DrawLine(cx - h, cy - 1, cx - 1, cy - h, color_white);
                    for (int i = 0; i < h; ++i) p.DrawGradientLine(cx + 1 - h + i, cy + 2, cx + 2, cy + 1 - h + i, b, a);
                }
                if (!br || (below && right)) {
                    p.DrawLine(cx + 1, cy + 1 + h, cx + 1 + h, cy + 1, color_white);
                    p.DrawLine(cx + 2, cy + 1 + h, cx + 1 + h, cy + 2, color_white);
                    p.DrawLine(cx + 3, cy + 1 + h, cx + 1 + h, cy + 3, color_white);
                    p.DrawLine(cx + 3, cy + 2 + h, cx + 2 + h, cy + 3, color_white);
                    // The lower-right fill walks t from the outer edge inward, each line running
                    // from the centre column to the centre row.
                    for (int t = cx + 1 + h; t >= cx + 2; --t) p.DrawGradientLine(cx, cy - cx + t, t, cy, b, a);
                    if (upper_left && (d2 == AUTOMAP_DOOR_GREEN || d2 == AUTOMAP_DOOR_RED)) {
                        p.DrawLine(cx + 2 - h2, cy + 2 - h2, cx + h2, cy + h2, door(d2));
                        p.DrawLine(cx + 2 - h2, cy + 1 - h2, cx + 1 + h2, cy + h2, door(d2));
                    }
                }
            }

            // A corner crossed by a passage skips the plain wall joint.
            if (passage) continue;
            // Otherwise a three-pixel-wide stub runs from the centre toward each neighbouring
            // boundary that holds a code, so the walls meeting here join up.
            if (y > 0 && above) {
                p.DrawLine(cx, cy + 1 - h, cx, cy + 1, color_white);
                p.DrawLine(cx + 1, cy - h, cx + 1, cy + 2, color_white);
                p.DrawLine(cx + 2, cy + 1 - h, cx + 2, cy + 1, color_white);
            }
            if (y < G - 1 && below) {
                p.DrawLine(cx, cy + 1, cx, cy + 1 + h, color_white);
                p.DrawLine(cx + 1, cy, cx + 1, cy + 2 + h, color_white);
                p.DrawLine(cx + 2, cy + 1, cx + 2, cy + 1 + h, color_white);
            }
            if (x > 0 && left) {
                p.DrawLine(cx + 1 - h, cy, cx + 1, cy, color_white);
                p.DrawLine(cx - h, cy + 1, cx + 2, cy + 1, color_white);
                p.DrawLine(cx + 1 - h, cy + 2, cx + 1, cy + 2, color_white);
            }
            if (x < G - 1 && right) {
                p.DrawLine(cx + 1, cy, cx + 1 + h, cy, color_white);
                p.DrawLine(cx, cy + 1, cx + 2 + h, cy + 1, color_white);
                p.DrawLine(cx + 1, cy + 2, cx + 1 + h, cy + 2, color_white);
            }
        }
}

// A left-right road from column a to b along row `across` (or, vertical,
// a top-bottom road down column `across`).
void tarv_automap_renderer::straight_road(int a, int b, int across, bool paved, bool vertical)
{
    // put swaps the axes for vertical roads, so one walk serves both directions.
    auto put = [&](int along, int at, const tarv_color& color) {
        if (vertical)
            picture_.SetPixel(at, along, color);
        else
            picture_.SetPixel(along, at, color);
    };
    road_walk walk;
    if (!paved) {
        for (int c = a; c < b; ++c) {
            // An unpaved track keeps its first two and last two columns on the centre row so it
            // meets the room centres; only the middle wobbles.
            const int row = (a + 1 < c && c < b - 2) ? across + 1 - walk.wobble : across;
            // About one pixel in 16 (bits 4 to 7 of rand all zero) is left out, giving a broken
            // track.
            if ((std::rand() & 240) != 0) put(c, row, road_dark);
            walk.advance();
        }
        return;
    }
    // A paved road is three pixels wide. A dark pixel before the start and a cap at the end join
    // it to the room centres on the straight row.
    put(a - 1, across, road_dark);
    for (int c = a; c < b; ++c) {
        const int row = across + 1 - walk.wobble;
        put(c, row - 1, road_light);
        put(c, row + 1, road_light);
        put(c, row, road_dark);
        walk.advance();
    }
    put(b, across - 1, road_light);
    put(b, across + 1, road_light);
    put(b, across, road_dark);
    put(b + 1, across, road_dark);
}

// A diagonal road of 2q steps up from a lower room's centre; step_x is +1
// toward the upper right, -1 toward the upper left.
void tarv_automap_renderer::diagonal_road(int from_x, int from_y, int step_x, bool paved)
{
    const int n = 2 * q_;
    if (paved) {
        // Light edges one pixel to either side of the centre line.
        picture_.DrawLine(from_x - step_x, from_y, from_x + step_x * n, from_y - n - 1, road_light);
        // The two light edges run one step longer than the dark centre line.
        picture_.DrawLine(from_x, from_y + 1, from_x + step_x * (n + 1), from_y - n, road_light);
    }
    int px = from_x, py = from_y;
    // Each of the 2q steps moves one pixel diagonally and fills either the side or the upper
    // neighbour at random, so consecutive pixels also touch edge to edge.
    for (int i = 0; i < n; ++i) {
        picture_.SetPixel(px, py, road_dark);
        if ((std::rand() & 1) == 0)
            picture_.SetPixel(px + step_x, py, road_dark);
        else
            picture_.SetPixel(px, py - 1, road_dark);
        px += step_x;
        --py;
    }
    picture_.SetPixel(px, py, road_dark);
}

void tarv_automap_renderer::road_pass()
{
    const int q = q_, h = q / 2;
    // A road needs a room at each end whose features include a bit of mask 6. It is paved only
    // when both ends have AUTOMAP_PAVED.
    auto roadable = [this](int x, int y) { return room_present(x, y) && (grid_[x][y].features & 6) != 0; };
    auto paved = [this](int x1, int y1, int x2, int y2) {
        return (grid_[x1][y1].features & AUTOMAP_PAVED) && (grid_[x2][y2].features & AUTOMAP_PAVED);
    };

    for (int y = 1; y < G; y += 2)
        for (int x = 2; x <= 20; x += 2) {
            if (!roadable(x - 1, y) || !roadable(x + 1, y) || grid_[x][y].code == AUTOMAP_WALL) continue;
            // Seeding from the two rooms' seeds gives the same road shape on every redraw.
            std::srand(static_cast<unsigned>(grid_[x - 1][y].seed ^ grid_[x + 1][y].seed));
            // The road runs from one room centre to the next. For example, q = 9, h = 4 and x = 2
            // give a = 14 (the centre of room column 1) to 32 (the centre of room column 3), along
            // row y * q + h + 1.
            const int a = x * q + h + 1 - q;
            straight_road(a, a + 2 * q, y * q + h + 1, paved(x - 1, y, x + 1, y), false);
        }

    for (int x = 1; x < G; x += 2)
        for (int y = 2; y <= 20; y += 2) {
            // A wall between the two rooms blocks the road; a door does not.
            if (!roadable(x, y - 1) || !roadable(x, y + 1) || grid_[x][y].code == AUTOMAP_WALL) continue;
            std::srand(static_cast<unsigned>((grid_[x][y - 1].seed * 2) ^ grid_[x][y + 1].seed));
            const int a = y * q + h + 1 - q;
            straight_road(a, a + 2 * q, x * q + h + 1, paved(x, y - 1, x, y + 1), true);
        }

    // Each diagonal road follows the passage it runs through: upper left to
    // lower right is the corner's low code, upper right to lower left its
    // high code.
    for (int y = 2; y <= 20; y += 2)
        for (int x = 2; x <= 22; x += 2) {
            const int code = grid_[x][y].code;
            const int d1 = code & 63, d2 = (code >> 16) & 63;
            const int cx = x * q + h, cy = y * q + h;
            const bool has_tr = room_present(x + 1, y - 1), has_bl = room_present(x - 1, y + 1);
            // Both diagonals share one seed, taken from the upper-right and lower-left rooms, with
            // 0 for a missing one.
            const int seed = ((has_tr ? grid_[x + 1][y - 1].seed : 0) * 2) ^ (has_bl ? grid_[x - 1][y + 1].seed : 0);
            if (d2 != AUTOMAP_WALL && roadable(x + 1, y - 1) && roadable(x - 1, y + 1)) {
                std::srand(static_cast<unsigned>(seed));
                // Starts at the lower-left room's centre and climbs toward the upper right.
                diagonal_road(cx + 1 - q, cy + 1 + q, 1, paved(x + 1, y - 1, x - 1, y + 1));
            }
            if (d1 != AUTOMAP_WALL && roadable(x - 1, y - 1) && roadable(x + 1, y + 1)) {
                std::srand(static_cast<unsigned>(seed));
                // Starts at the lower-right room's centre and climbs toward the upper left.
                diagonal_road(cx + 1 + q, cy + 1 + q, -1, paved(x - 1, y - 1, x + 1, y + 1));
            }
        }
}

void tarv_automap_renderer::marker_pass()
{
    const int q = q_, h = q / 2;
    // r is how far the star and chevrons reach, two pixels short of a cell; s is the chevron arm
    // length.
    const int r = q - 2, s = q / 3;
    const double pi = 3.14159265358979323846;
    for (int y = 1; y < G; y += 2)
        for (int x = 1; x < G; x += 2) {
            if (!room_present(x, y)) continue;
            const int features = grid_[x][y].features;
            const int X = x * q + h + 1, Y = y * q + h + 1;
            if (features & AUTOMAP_STAR) {
                auto point = [&](int degrees, int* px, int* py) {
                    // 0 degrees points up, and angles turn anticlockwise on screen because the
                    // sine is subtracted from X.
                    const double t = degrees * pi / 180.0;
                    *px = X - static_cast<int>(std::lround(r * std::sin(t)));
                    *py = Y - static_cast<int>(std::lround(r * std::cos(t)));
                };
                int x1, y1;
                point(0, &x1, &y1);
                for (int step = 1; step <= 8; ++step) {
                    int x2, y2;
                    // Steps of 135 degrees visit 135, 270, 45, 180, 315, 90, 225 and back to 0,
                    // tracing an eight-pointed star in one stroke.
                    point((step * 135) % 360, &x2, &y2);
                    picture_.DrawLine(x1, y1, x2, y2, color_black);
                    x1 = x2;
                    y1 = y2;
                }
                // A star replaces any chevrons in the same room.
                continue;
            }
            if (features & AUTOMAP_CHEVRON_UP)
                for (int k = 0; k < 2; ++k) {
                    // A two-pixel-thick caret at the top of the room; the down chevron mirrors it
                    // at the bottom.
                    picture_.DrawLine(X, Y - r + k, X - s, Y - r + k + s, color_black);
                    picture_.DrawLine(X, Y - r + k, X + s, Y - r + k + s, color_black);
                }
            if (features & AUTOMAP_CHEVRON_DOWN)
                for (int k = 0; k < 2; ++k) {
                    picture_.DrawLine(X, Y + r - k, X - s, Y + r - k - s, color_black);
                    picture_.DrawLine(X, Y + r - k, X + s, Y + r - k - s, color_black);
                }
        }
}

void tarv_automap_renderer::boundary_pass()
{
    const int q = q_, h = q / 2;
    for (int y = 0; y < G; ++y)
        for (int x = (y % 2 == 0) ? 1 : 0; x < G; x += 2) {
            const int code = grid_[x][y].code;
            // Only codes from AUTOMAP_DOOR_GREEN to AUTOMAP_WALL are drawn. Within that range,
            // anything other than green and wall draws as a red door.
            if (code < AUTOMAP_DOOR_GREEN || code > AUTOMAP_WALL) continue;
            const tarv_color& door = code == AUTOMAP_DOOR_GREEN ? door_green : door_red;
            const int bx = x * q, by = y * q;
            if (y % 2 == 0) {  // between an upper and a lower room
                if (code == AUTOMAP_WALL) {
                    // A wall is three pixels thick along the middle of the boundary cell; a door
                    // is that middle line alone.
                    picture_.DrawLine(bx + 1, by + h, bx + q, by + h, color_white);
                    picture_.DrawLine(bx, by + h + 1, bx + q + 1, by + h + 1, color_white);
                    picture_.DrawLine(bx + 1, by + h + 2, bx + q, by + h + 2, color_white);
                } else {
                    picture_.DrawLine(bx + 1, by + h + 1, bx + q, by + h + 1, door);
                }
            } else {  // between a left and a right room
                if (code == AUTOMAP_WALL) {
                    picture_.DrawLine(bx + h, by + 1, bx + h, by + q, color_white);
                    picture_.DrawLine(bx + h + 1, by, bx + h + 1, by + q + 1, color_white);
                    picture_.DrawLine(bx + h + 2, by + 1, bx + h + 2, by + q, color_white);
                } else {
                    picture_.DrawLine(bx + h + 1, by + 1, bx + h + 1, by + q, door);
                }
            }
        }
}

// ---------------------------------------------------------------- the view

void tarv_automap_renderer::render(tarv_bitmap& s)
{
    const int V = view_size();
    if (!playing()) {
        s.Clear(color_black);
        return;
    }
    // The transition replaces the map with a three-pixel-thick white square centred in the view,
    // with half-width transition * q. For example, q = 9 and a counter of 9 give 81 pixels.
    if (transition != 0) {
        s.Clear(color_black);
        for (int k = 0; k < 3; ++k) {
            const int a = V / 2 - transition * q_ + k, b = V / 2 + transition * q_ - k;
            s.DrawLine(a, a, b, a, color_white);
            s.DrawLine(a, a, a, b, color_white);
            s.DrawLine(a, b, b + 1, b, color_white);
            s.DrawLine(b, a, b, b + 1, color_white);
        }
        return;
    }
    const int M = 23 * q_;
    // Puts the grid's centre cell at the view centre, shifted against the slide offset.
    s.DrawBitmap(picture_, V / 2 - M / 2 - sx - 1, V / 2 - M / 2 - sy - 1);

    const int c = V / 2, hq = q_ / 2;
    tarv_color marker = color_white;
    if (room_present(11, 11)) {
        const tarv_color& b = tarv_automap_terrain(grid_[11][11].terrain).base;
        // Each marker channel is 255 where the centre room's base colour is below 176 and 0
        // otherwise, so it contrasts. For example, base (240, 240, 32) gives (0, 0, 255).
        marker = {b.red < 176 ? 255 : 0, b.green < 176 ? 255 : 0, b.blue < 176 ? 255 : 0};
    }
    // Two nested diamonds make the marker two pixels thick.
    for (int r : {hq, hq - 1}) {
        s.DrawLine(c, c - r, c + r, c, marker);
        s.DrawLine(c + r, c, c, c + r, marker);
        s.DrawLine(c, c + r, c - r, c, marker);
        s.DrawLine(c - r, c, c, c - r, marker);
    }
    if (pointer_inside) draw_arrows(s);
}

void tarv_automap_renderer::draw_arrows(tarv_bitmap& s)
{
    const int V = view_size();
    const int c = V / 2;
    // Compass arrows sit 41% of the view from the centre. The diagonal arrows sit at 71% of that
    // on each axis, close to the same distance since 0.71 is about 1 / √2.
    const int d = V * 41 / 100, e = d * 71 / 100;
    // The up and down arrows sit near the right-hand corners, at 8% and 92%.
    const int p = V * 92 / 100;
    const int small = V * 20 / 250, large = V / 10;
    struct arrow {
        int code, x, y, angle, size;
    };
    const arrow arrows[10] = {
        {7, c, c - d, 0, small},          {3, c, c + d, 180, small},       {1, c + d, c, 90, small},
        {5, c - d, c, 270, small},        {9, p, p, 180, small},           {10, p, V * 8 / 100, 0, small},
        {6, c - e, c - e, -45, large},    {8, c + e, c - e, 45, large},    {4, c - e, c + e, -135, large},
        {2, c + e, c + e, 135, large},
    };
    const double pi = 3.14159265358979323846;
    for (const arrow& a : arrows) {
        const int u = a.size / 4;
        const double t = a.angle * pi / 180.0;
        // (ax, ay) runs across the arrow and (bx, by) back from the tip. For example, angle 0 with
        // u = 5 gives the tip at (0, -20), wings at ±20 and a stem 20 wide reaching 15 below.
        const int ax = round_half_up(u * std::cos(t)), ay = round_half_up(u * std::sin(t));
        const int bx = round_half_up(-u * std::sin(t)), by = round_half_up(u * std::cos(t));
        const tarv_point points[7] = {
            {-4 * bx, -4 * by},          {4 * ax, 4 * ay},
            {2 * ax, 2 * ay},            {2 * ax + 3 * bx, 2 * ay + 3 * by},
            {-2 * ax + 3 * bx, -2 * ay + 3 * by}, {-2 * ax, -2 * ay},
            {-4 * ax, -4 * ay},
        };
        // Drawing the outline shifted by each of the eight neighbouring offsets leaves a one-pixel
        // black halo around the arrow.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                for (int i = 0; i < 7; ++i) {
                    const tarv_point& from = points[i];
                    const tarv_point& to = points[(i + 1) % 7];
                    s.DrawLine(a.x + from.x + dx, a.y + from.y + dy, a.x + to.x + dx, a.y + to.y + dy, color_black);
                }
            }
        const bool exit = (exit_mask & tarv_automap_direction_exit_bit(a.code)) != 0;
        // The arrow's colours depend on whether the pointer is over it and whether its exit bit is
        // set in exit_mask.
        const tarv_arrow_colors colors = tarv_automap_arrow_colors(hovered == a.code, exit);
        s.DrawPolygon(7, points, a.x, a.y, colors.outline, colors.fill);
        // Labels are drawn only when a font is set.
        if (text_font) {
            const char* label = tarv_automap_direction_label(a.code);
            int w = 0, h = 0;
            text_font->GetTextExtent(label, &w, &h);
            s.DrawTextTransparent(*text_font, label, a.x - w / 2, a.y - h / 2, colors.label);
        }
    }
}

int tarv_automap_renderer::direction_at(int px, int py) const
{
    const int V = view_size();
    // Beyond 84% on the right, the lower corner is down (9) and the upper corner is up (10).
    if (px >= V * 84 / 100) {
        if (py >= V * 84 / 100) return 9;
        if (py <= V * 16 / 100) return 10;
    }
    const int dx = px - V / 2, dy = py - V / 2;
    // Within about a cell of the centre, no direction is chosen (0).
    if (std::abs(dx) <= q_ + 1 && std::abs(dy) <= q_ + 1) return 0;
    // The angle is split into 45-degree sectors centred on multiples of 45 and numbered from 1.
    // For example, 350 gives (350 + 22) / 45 + 1 = 9, which is folded to 1 together with angles 0
    // to 22.
    const int code = (tarv_direction_angle(dx, dy) + 22) / 45 + 1;
    return code == 9 ? 1 : code;
}

void tarv_automap_renderer::on_mouse(const tarv_mouse_event& event)
{
    if (!playing()) return;
    const int under = direction_at(event.x, event.y);
    switch (event.type) {
    case tarv_mouse_event::ENTER:
    case tarv_mouse_event::LEAVE:
        // Enter and leave toggle the arrows and always refresh.
        pointer_inside = event.type == tarv_mouse_event::ENTER;
        hovered = under;
        Refresh();
        return;
    case tarv_mouse_event::LEFT_DOWN:
    case tarv_mouse_event::LEFT_DCLICK:
        // The second press of a quick double-click comes as a double-click:
        // a player clicking north twice walks two rooms.
        if (under != 0 && send_command) send_command(tarv_automap_direction_word(under));
        break;
    default: break;
    }
    // Motion reaches the view before (or without) an enter event.
    if (event.type == tarv_mouse_event::MOTION) pointer_inside = true;
    // Other events refresh only when the direction under the pointer changes.
    if (under != hovered) {
        hovered = under;
        Refresh();
    }
}

void tarv_automap_renderer::animation_step()
{
    if (!picture_ready) return;
    // The step per tick is a quarter of q plus a small random amount, plus pressure, and at least
    // 1. For example, q = 9, a random 3 and pressure 0 give 3.
    int b = (q_ + tarv_random_below(4)) / 4 + pressure;
    if (b < 1) b = 1;
    auto toward_zero = [b](int v) { return v > 0 ? std::max(0, v - b) : std::min(0, v + b); };
    sx = toward_zero(sx);
    sy = toward_zero(sy);
    if (transition != 0) {
        // A growing transition counts from 1 up to 9 and then ends at 0; a shrinking one counts
        // down from 9 to 0.
        if (transition_direction == 1)
            transition = transition < 9 ? transition + 1 : 0;
        else
            --transition;
    }
    Refresh();
    // While the slide or transition still runs, the queue waits.
    if (animating()) return;
    if (!queue_.empty()) {
        std::string next = std::move(queue_.front());
        queue_.pop_front();
        display_socket_data(next.data(), static_cast<int>(next.size()));
        // Two or more payloads still waiting speed up later steps; with one left, the extra speed
        // eases off, but not below 1.
        if (queue_.size() >= 2)
            ++pressure;
        else if (queue_.size() == 1 && pressure > 1)
            --pressure;
    } else {
        if (pressure > 0) --pressure;
        // With nothing left, steps stop until the next arm().
        picture_ready = false;
    }
}
