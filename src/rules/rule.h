// The player's own rules: a pattern and what to do with the lines it is
// found in. This is the model and its words (the //rule command and the
// character file spell actions the same way); matching is rule_matcher's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/colour_codes.h"

struct tarv_stored_rule;

enum class tarv_rule_action_kind : std::uint8_t { highlight, hide, sound, tab, speak, silence };

// A palette colour as the text itself uses it: a named colour
// (text/colour_codes.h), ATTR_BRIGHT, ATTR_DIM or 0, and a named background
// or colour_default for the display's own.
struct tarv_rule_colour {
    std::uint8_t code = colour_white;
    std::uint8_t attributes = 0;
    std::uint8_t background = 0;

    bool operator==(const tarv_rule_colour&) const = default;
};

struct tarv_rule_action {
    tarv_rule_action_kind kind = tarv_rule_action_kind::hide;
    tarv_rule_colour colour;  // highlight
    bool whole_line = false;  // highlight the line, not only what matched
    std::string name;         // the sound, or the tab

    bool operator==(const tarv_rule_action&) const = default;
};

struct tarv_rule {
    static constexpr std::size_t max_pattern = 1000;

    // Plain text: words found anywhere in a line, whole and in any case
    // (the blanks at its ends do not count). Otherwise a regular expression
    // (RE2's syntax), blanks and all.
    std::string pattern;
    bool regex = false;
    bool enabled = true;
    std::vector<tarv_rule_action> actions;

    bool operator==(const tarv_rule&) const = default;
};

// The seven colour words in the order of the named colours (text/colour_codes.h).
inline constexpr const char* tarv_rule_colour_names[7] = {"red",     "green", "yellow", "blue",
                                                          "magenta", "cyan",  "white"};

// "cyan", "bright-cyan", "dim-red", "white-on-blue", "bright-yellow-on-red";
// "purple" is magenta. Case does not matter.
bool tarv_parse_rule_colour(std::string_view word, tarv_rule_colour* out);
std::string tarv_rule_colour_text(const tarv_rule_colour& colour);

// One action in the words of the command: "highlight [line] COLOUR",
// "hide", "sound NAME", "tab NAME", "speak", "silence". False with the
// reason in error.
bool tarv_parse_rule_action(std::string_view text, tarv_rule_action* out, std::string* error);
std::string tarv_rule_action_text(const tarv_rule_action& action);
// Every action, joined by ", ".
std::string tarv_rule_actions_text(const tarv_rule& rule);
// The pattern as the player writes it: "re:" before a regular expression,
// and a backslash before plain text that would read as one ("\re:" for
// the words "re:"; any backslashes before "re:" get one more).
std::string tarv_rule_pattern_text(const tarv_rule& rule);
// Reads what tarv_rule_pattern_text writes into rule's pattern and regex:
// the blanks after "re:" are not part of the expression, those at its end
// are; plain text loses the blanks at its ends.
void tarv_parse_rule_pattern(std::string_view text, tarv_rule* rule);

// Names a sound action may play besides the sound pack's: the click of a
// button and the bump of a walk into a wall.
inline constexpr const char* tarv_rule_sound_click = "click";
inline constexpr const char* tarv_rule_sound_bump = "bump";

// Whether the rule can be kept: a pattern RE2 accepts (of printable
// characters, at most max_pattern) and can match in time (see
// tarv_rule_pattern_cost), one action at least, each kind once, usable
// names. False with the reason in error.
bool tarv_check_rule(const tarv_rule& rule, std::string* error);

tarv_stored_rule tarv_rule_to_stored(const tarv_rule& rule);
// False, with the reason, for a stored rule that cannot be used as it is.
bool tarv_rule_from_stored(const tarv_stored_rule& stored, tarv_rule* out, std::string* error);
