// What is said for a line of game text: the words, without the symbol runs
// that draw separators and boxes, and whether the line is spoken at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/line_listener.h"

// The text as it is said: runs of four or more symbols (a separator line,
// a box edge, "=-=-=-", "- - - -") become one blank, blanks are squeezed.
// Empty when nothing but symbols and blanks is left.
std::string tarv_spoken_text(std::string_view text);

// True when one of the words or phrases occurs in text as whole words,
// without regard to case.
bool tarv_speech_words_match(std::string_view text, const std::vector<std::string>& words);
// True when one of the phrases occurs anywhere in text, inside words too
// ("hp" in "40hp"), without regard to case.
bool tarv_speech_phrases_found(std::string_view text, const std::vector<std::string>& phrases);

enum class tarv_speech_kind : unsigned char {
    none,    // not spoken
    plain,   // game or client text, dropped first when speech falls behind
    urgent,  // interrupts and is said at once
};

// True when the text holds a letter or a digit.
bool tarv_speech_has_words(std::string_view text);

// Views into the line: valid while the listener is called.
struct tarv_speech_choice {
    tarv_speech_kind kind = tarv_speech_kind::none;
    std::string_view text;
    std::string_view channel;  // said first, for a channel's line
    // What is said: the channel's name, then the spoken text.
    std::string said() const;
};

// What the player chose about lines in general.
struct tarv_speech_line_rules {
    const std::vector<std::string>* urgent_words = nullptr;
    // Found inside words too; the client's own messages are never ignored
    // (the replies to "//speech" among them).
    const std::vector<std::string>* ignored_words = nullptr;
    bool speak_popups = false;
    // The channel window is shown: channel lines are said with their
    // channel's name first (without it they are said as the main display
    // shows them).
    bool channel_window = false;
};

// Decides about one completed line, cheaply: a flood passes here line by
// line, and the spoken form is made only for lines that will be said. A
// line is said at its first hearing only: the main display's copy of a
// channel line (duplicated channel sends) is not said again.
class tarv_speech_line_filter {
public:
    tarv_speech_choice choose(const tarv_completed_line& line, const tarv_speech_line_rules& rules);
};
