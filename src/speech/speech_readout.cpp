/*
 * Builds the sentences the panel keys say from plain values: status bars, an area's title and
 * exits, group rows, window buttons and a popup's lines. Names passed through say_name, and the
 * area name and popup lines, go through tarv_spoken_text before they are said. Parts are joined
 * with ", " and each sentence ends in a stop, so the speech service gets finished sentences. No
 * state is kept between calls.
 */
#include "speech/speech_readout.h"

#include "speech/speech_text.h"

namespace {

std::string of(const char* label, int value, int maximum)
{
    return std::string(label) + " " + std::to_string(value) + " of " + std::to_string(maximum);
}

// Names from the server are said as words, never as symbol runs.
std::string say_name(const std::string& name)
{
    std::string said = tarv_spoken_text(name);
    return said.empty() ? std::string("unnamed") : said;
}

}  // namespace

int tarv_readout_percent(int value, int maximum)
{
    if (value < 0 || maximum < 1) return -1;
    // The long long product keeps value * 100 from overflowing an int; 212 of 300 gives 21200 /
    // 300 = 70, rounded down.
    return static_cast<int>(static_cast<long long>(value) * 100 / maximum);
}

std::string tarv_readout_popup(const std::string& name, const std::vector<std::string>& lines)
{
    std::string out = say_name(name) + ":";
    bool any = false;
    for (const auto& line : lines) {
        std::string said = tarv_spoken_text(line);
        if (said.empty()) continue;
        const char last = said.back();
        // A line already ending in a stop or a colon keeps it; others get a full stop, so "Health
        // 40/40" becomes "Health 40/40.".
        if (last != '.' && last != '!' && last != '?' && last != ':') said += '.';
        out += " " + said;
        any = true;
    }
    // With no line left to say, the result is, for example, "Score: empty."
    return any ? out : out + " empty.";
}

std::string tarv_readout_status(const tarv_speech_status& s)
{
    // This applies only when all three bars are unknown; any one known bar gives the full
    // sentence, experience included.
    if (s.hp < 0 && s.mana < 0 && s.move < 0) return "No status yet.";
    std::string out;
    auto add = [&out](const std::string& part) {
        if (!out.empty()) out += ", ";
        out += part;
    };
    if (s.hp >= 0) add(of("hit points", s.hp, s.hp_max));
    if (s.mana >= 0) add(of("mana", s.mana, s.mana_max));
    if (s.move >= 0) add(of("movement", s.move, s.move_max));
    // Tenths become whole percent, rounded down: 455 gives 45. A negative value counts as 0, and
    // 1000 or more says "experience full".
    const int exp = s.exp_tenths < 0 ? 0 : s.exp_tenths / 10;
    add(exp >= 100 ? std::string("experience full") : "experience " + std::to_string(exp) + " percent");
    if (s.enemy_percent >= 0)
        add("enemy " + say_name(s.enemy_name) + " " + std::to_string(s.enemy_percent) + " percent");
    return out + ".";
}

std::string tarv_readout_area(const std::string& area_name, int exit_mask, bool in_game)
{
    if (!in_game) return "No map.";
    // In the order the map's arrows go round, then up and down.
    static const struct {
        int bit;
        const char* word;
    } exits[] = {{1, "north"},   {2, "northeast"}, {4, "east"},      {8, "southeast"}, {16, "south"},
                 {32, "southwest"}, {64, "west"}, {128, "northwest"}, {256, "up"},      {512, "down"}};
    std::string out;
    std::string name = tarv_spoken_text(area_name);
    if (!name.empty()) {
        out = name;
        if (out.back() != '.' && out.back() != '!' && out.back() != '?') out += '.';
        out += ' ';
    }
    std::string list;
    for (const auto& e : exits) {
        // Bits outside the table's ten are ignored; a mask of 21 (1 + 4 + 16) says "Exits: north,
        // east, south."
        if (!(exit_mask & e.bit)) continue;
        if (!list.empty()) list += ", ";
        list += e.word;
    }
    out += "Exits: " + (list.empty() ? std::string("none") : list) + ".";
    return out;
}

std::string tarv_readout_group(const std::vector<tarv_speech_member>& members)
{
    if (members.empty()) return "No group.";
    std::string out;
    for (const auto& m : members) {
        if (!out.empty()) out += ", ";
        out += say_name(m.name);
        // A negative hp counts as 0; a max_hp below 1 gives -1, so only the name is said.
        const int percent = tarv_readout_percent(m.hp < 0 ? 0 : m.hp, m.max_hp);
        if (percent >= 0) out += " " + std::to_string(percent) + " percent";
    }
    return out + ".";
}

std::string tarv_readout_windows(const std::vector<tarv_speech_window>& windows)
{
    std::string popups;
    std::string channels;
    for (const auto& w : windows) {
        // Each list keeps the order of the input windows.
        std::string& list = w.channel ? channels : popups;
        if (!list.empty()) list += ", ";
        std::string name = say_name(w.name);
        list += name;
        if (w.open) list += " open";
        if (w.unread) list += " unread";
    }
    std::string out = popups.empty() ? std::string("No popup windows.") : "Popup windows: " + popups + ".";
    out += channels.empty() ? std::string(" No channel tabs.") : " Channel tabs: " + channels + ".";
    return out;
}
