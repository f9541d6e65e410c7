/*
 * Decodes one automap payload into the 23 x 23 grid in a single forward pass. payload_reader holds
 * the position and an ended flag. Each section loop reads one line at a time and hands the line's
 * end to finish_line, and every loop stops once ended is set. Boundary and corner lines write each
 * cell's code, room lines write four values per room, and one final character sets the transition.
 * Faults are only logged, so the caller always gets a result and a fully cleared or filled grid.
 */
#include "automap/automap_payload.h"

#include "support/debug_log.h"

namespace {

// Printable section names for the log, indexed by the section number passed to bogus; index 4 is
// the room section.
const char* const section_names[5] = {"1", "2", "2a", "2b", "3"};

// The parser's reading position over one payload.
struct payload_reader {
    const char* data;
    int length;
    // Position 0 holds the movement character, so reading starts at 1.
    int p = 1;
    bool ended = false;

    bool at_end() const { return p >= length; }
    // Characters above 127 come out negative through the signed char cast.
    int value() const { return static_cast<signed char>(data[p]); }

    // After a line's characters: its line feed and every following one.
    // A line the text cuts off, or one that runs on past its limit, is
    // logged with the character found (0 for the end of the text).
    void finish_line(int section, bool started)
    {
        // Text ending right after a line's characters counts as cut off only if that line had any.
        if (at_end()) {
            if (started) bogus(section, 0);
            ended = true;
            return;
        }
        // An over-long line logs its first extra character, and the rest up to the line feed is
        // skipped unread.
        if (data[p] != '\n') {
            bogus(section, value());
            while (p < length && data[p] != '\n') ++p;
            if (at_end()) {
                ended = true;
                return;
            }
        }
        while (p < length && data[p] == '\n') ++p;
        // Runs of line feeds are swallowed, so a blank line does not stand for an empty line of
        // the section.
        if (at_end()) ended = true;
    }

    static void bogus(int section, int code)
    {
        TARV_LOG(2, "Error in tarv_automap_renderer::display_socket_data() - bogus char '%d' found in section %s.\n",
                 code, section_names[section]);
    }
};

}  // namespace

tarv_automap_payload tarv_parse_automap_payload(const char* data, int length, tarv_automap_grid& grid)
{
    if (!data) data = "";
    if (length < 0) length = 0;
    // The grid is cleared first, so sections the payload lacks or cuts short stay zero.
    for (auto& column : grid)
        for (auto& c : column) c = tarv_automap_cell{};
    tarv_automap_payload out;
    out.movement = length > 0 ? data[0] : 0;

    payload_reader in{data, length};
    // A payload of one character or none holds only the movement code.
    in.ended = in.at_end();

    // Sections 1, 2, 2a and 2b: one character per boundary or corner.
    struct section {
        int lines, first_y, per_line, first_x;
    };
    // The first entry reads 12 lines of 11 characters into x = 1, 3, ..., 21 at y = 0, 2, ..., 22.
    // The second reads 11 lines of 12 at even x and odd y. The last two both cover the corners at
    // even x and even y.
    const section sections[4] = {{12, 0, 11, 1}, {11, 1, 12, 0}, {12, 0, 12, 0}, {12, 0, 12, 0}};
    for (int s = 0; s < 4 && !in.ended; ++s) {
        const section& sec = sections[s];
        for (int line = 0; line < sec.lines && !in.ended; ++line) {
            const int y = sec.first_y + 2 * line;
            int i = 0;
            while (i < sec.per_line && !in.at_end() && data[in.p] != '\n') {
                const int v = in.value();
                std::int32_t& code = grid[sec.first_x + 2 * i][y].code;
                // Boundary characters are offset by 64, so 'A' (65) gives 1. Corner characters
                // keep their low six bits: the first corner section gives the low code, and the
                // second is ORed in at bit 16 as the high code of the same cell.
                if (s < 2)
                    code = v - 64;
                else if (s == 2)
                    code = v & 63;
                else
                    code |= (v & 63) << 16;
                ++in.p;
                ++i;
            }
            // A short line ends at its line feed without a log; its missing cells keep their
            // cleared zero.
            in.finish_line(s, i > 0);
        }
    }

    // Section 3: four characters per room.
    for (int line = 0; line < 11 && !in.ended; ++line) {
        const int y = 1 + 2 * line;
        int g = 0;
        bool cut = false;
        while (g < 11 && !in.at_end() && data[in.p] != '\n') {
            // A room needs four characters; fewer left logs a cut line and ends the parse.
            if (in.length - in.p < 4) {
                cut = true;
                break;
            }
            tarv_automap_cell& room = grid[2 * g + 1][y];
            room.terrain = static_cast<signed char>(data[in.p]) - 64;
            room.features = static_cast<signed char>(data[in.p + 1]) - 64;
            room.seed = static_cast<signed char>(data[in.p + 2]) - 64;
            room.extra = static_cast<signed char>(data[in.p + 3]) - 64;
            in.p += 4;
            ++g;
        }
        if (cut) {
            payload_reader::bogus(4, 0);
            in.ended = true;
            break;
        }
        in.finish_line(4, g > 0);
    }

    // The transition character after the last room line.
    if (!in.ended && !in.at_end()) {
        const int t = static_cast<signed char>(data[in.p]) - 64;
        out.transition_direction = t;
        // A transition character of 'A' starts the counter at 1 (growing) and 'B' at 9
        // (shrinking); any other character gives no transition but still records its direction
        // value.
        out.transition = t == 1 ? 1 : (t == 2 ? 9 : 0);
    }
    return out;
}
