// Completed lines of the text displays, handed to whoever listens (the
// player's rules, speech, session logs, word completion) through this one
// seam, so that none of them reaches into a display.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Who wrote a line: taken from its first character.
enum class tarv_line_origin : std::uint8_t {
    game,     // text from the server
    client,   // the client's own messages
    command,  // the echo of the player's own command
};

// Which display shows it.
enum class tarv_line_place : std::uint8_t { main, channel, popup };

// A stretch of a line's text in one style, as the display was given it.
struct tarv_line_span {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
    std::uint8_t color_code = 0;  // a tarv_colour_code (text/colour_codes.h)
    std::uint8_t attributes = 0;  // ATTR_BRIGHT and the rest
};

// A colour a rule gives part of a line: palette codes as the text uses
// them; background 0 keeps the display's own. Positions count from the
// start of the whole line (tarv_completed_line::whole).
struct tarv_line_highlight {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
    std::uint8_t color_code = 0;
    std::uint8_t attributes = 0;
    std::uint8_t background_code = 0;
};

enum class tarv_line_speech : std::uint8_t { normal, urgent, silent };

// What listeners decided about a line. Listeners are called in the order
// they were added (the player's rules first); later ones read what earlier
// ones set, and the display applies it once they all have returned.
struct tarv_line_marks {
    bool hidden = false;  // kept in the scrollback, not shown
    tarv_line_speech speech = tarv_line_speech::normal;
    std::vector<tarv_line_highlight> highlights;
};

struct tarv_completed_line {
    // The characters as the display shows them: no colour codes, no line
    // feed; bytes above 126 already replaced.
    std::string_view text;
    // Cover the text in order.
    std::span<const tarv_line_span> spans;
    tarv_line_origin origin = tarv_line_origin::game;
    tarv_line_place place = tarv_line_place::main;
    // The channel or popup name; empty for the main display.
    std::string_view where;
    // A partial line the client flushed because nothing followed it.
    bool prompt = false;
    // False for a copy of a line that listeners have heard already from
    // another display (a channel line the main display shows too). Marks
    // apply to every copy; what acts on a line (sounds, tab copies, the
    // session log, speech) acts on its first hearing only.
    bool first_hearing = true;
    tarv_line_marks* marks = nullptr;
    // The line from its start, when its beginning was handed on before as
    // a prompt and `text` is what came after it (a network pause cut it):
    // the rules match the whole of it. Empty when `text` is all of it.
    std::string_view whole;
    std::span<const tarv_line_span> whole_spans;
};

class tarv_line_listener {
public:
    virtual ~tarv_line_listener() = default;
    virtual void line_completed(const tarv_completed_line& line) = 0;
};

// The listeners of every display of the window, in order.
class tarv_line_feed {
public:
    void add(tarv_line_listener* listener);
    void remove(tarv_line_listener* listener);
    bool empty() const { return listeners_.empty(); }
    void deliver(const tarv_completed_line& line) const;

private:
    std::vector<tarv_line_listener*> listeners_;
};
