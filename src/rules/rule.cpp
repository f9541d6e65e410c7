/*
 * Parses, prints and checks the actions, colours and patterns of text rules, and turns rules to
 * and from their stored form. Text goes through tarv_parse_rule_action and tarv_parse_rule_pattern
 * into a tarv_rule, and tarv_check_rule then judges the rule as a whole. The *_text functions
 * write each part back in the same words the parsers take, so printed text parses to the same rule
 * again. A stored rule keeps its actions as that text, so loading one parses each action again and
 * then checks the whole rule, while storing checks nothing.
 */
#include "rules/rule.h"

#include "audio/soundpack.h"
#include "config/char_config.h"
#include "rules/rule_matcher.h"
#include "rules/rule_words.h"
#include "text/ansi_display.h"

namespace {

// A channel tab's name is cut there; a longer one would name another tab.
constexpr std::size_t max_tab_name = 39;
// Limit for sound names in name_ok; unlike a tab's name, nothing in this file says where it comes
// from.
constexpr std::size_t max_sound_name = 200;

// The size test comes first so substr never runs past a shorter text; the comparison is
// tarv_rule_same_word's, as everywhere else in the parsing here.
bool starts_with_word(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && tarv_rule_same_word(text.substr(0, prefix.size()), prefix);
}

// Returns the palette code of the first name that matches, with "purple" as a second name for
// magenta; 0 means no match, which tarv_parse_rule_colour treats as failure.
int colour_code(std::string_view word)
{
    for (int i = 0; i < tarv_colour_count; ++i)
        if (tarv_rule_same_word(word, tarv_rule_colour_names[i])) return tarv_colour_at(i);
    if (tarv_rule_same_word(word, "purple")) return colour_magenta;
    return 0;
}

// Only bytes 32 to 126 pass, so a tab, a line feed or any byte above 126 (such as part of a UTF-8
// letter) fails.
bool printable(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
    return true;
}

// Names may not hold a space, since the parser takes only one word after sound or tab and a longer
// name would not read back.
bool name_ok(std::string_view name, std::size_t limit)
{
    if (name.empty() || name.size() > limit || !printable(name)) return false;
    for (char c : name)
        if (c == ' ') return false;
    return true;
}

// Also names kinds in error messages; a value outside the switch falls back to "hide".
const char* kind_word(tarv_rule_action_kind kind)
{
    switch (kind) {
    case tarv_rule_action_kind::highlight: return "highlight";
    case tarv_rule_action_kind::hide: return "hide";
    case tarv_rule_action_kind::sound: return "sound";
    case tarv_rule_action_kind::tab: return "tab";
    case tarv_rule_action_kind::speak: return "speak";
    case tarv_rule_action_kind::silence: return "silence";
    }
    return "hide";
}

bool colour_code_ok(int code)
{
    return tarv_colour_place(code) >= 0;
}

// What the fields of one action must hold, however they were filled in.
bool action_ok(const tarv_rule_action& action, std::string* reason)
{
    // A highlight needs a palette foreground, no attribute or exactly bright or dim, and a
    // background that is 0 (none) or in the palette.
    switch (action.kind) {
    case tarv_rule_action_kind::highlight:
        if (colour_code_ok(action.colour.code) &&
            (action.colour.attributes == 0 || action.colour.attributes == ATTR_BRIGHT ||
             action.colour.attributes == ATTR_DIM) &&
            (action.colour.background == 0 || colour_code_ok(action.colour.background)))
            return true;
        *reason = "the highlight's colour is none of the palette's";
        return false;
    case tarv_rule_action_kind::sound:
        if (action.name.empty()) {
            *reason = "sound needs the name of a sound, such as combat/hit or click";
            return false;
        }
        // Besides being one printable word, a sound name must also pass the sound pack's own name
        // check.
        if (name_ok(action.name, max_sound_name) && tarv_sound_name_is_safe(action.name.c_str())) return true;
        *reason = "'" + action.name + "' cannot name a sound of the sound pack";
        return false;
    case tarv_rule_action_kind::tab:
        if (action.name.empty()) {
            *reason = "tab needs the name of a tab, such as Tells";
            return false;
        }
        if (name_ok(action.name, max_tab_name)) return true;
        *reason = "a tab's name is one word of at most 39 characters";
        return false;
    // Hide, speak and silence carry no fields to check.
    default: return true;
    }
}

}  // namespace

// For "bright-white-on-blue" the attribute becomes bright and 7 characters go, leaving
// "white-on-blue"; "-on-" is found at 5, so the background is "blue" and the colour "white". Only
// the first "-on-" splits, and out is written only on success.
bool tarv_parse_rule_colour(std::string_view word, tarv_rule_colour* out)
{
    tarv_rule_colour colour;
    if (starts_with_word(word, "bright-")) {
        colour.attributes = ATTR_BRIGHT;
        word.remove_prefix(7);
    } else if (starts_with_word(word, "dim-")) {
        colour.attributes = ATTR_DIM;
        word.remove_prefix(4);
    }
    std::string_view background;
    bool has_background = false;
    for (std::size_t at = 0; at + 4 <= word.size(); ++at) {
        if (tarv_rule_same_word(word.substr(at, 4), "-on-")) {
            background = word.substr(at + 4);
            word = word.substr(0, at);
            has_background = true;
            break;
        }
    }
    colour.code = static_cast<std::uint8_t>(colour_code(word));
    if (!colour.code) return false;
    if (has_background) {
        colour.background = static_cast<std::uint8_t>(colour_code(background));
        if (!colour.background) return false;
    }
    if (out) *out = colour;
    return true;
}

// Inverse of tarv_parse_rule_colour; a foreground or background outside the palette adds no text.
std::string tarv_rule_colour_text(const tarv_rule_colour& colour)
{
    std::string text;
    if (colour.attributes == ATTR_BRIGHT) text = "bright-";
    if (colour.attributes == ATTR_DIM) text = "dim-";
    if (tarv_colour_place(colour.code) >= 0) text += tarv_rule_colour_names[tarv_colour_place(colour.code)];
    if (tarv_colour_place(colour.background) >= 0) {
        text += "-on-";
        text += tarv_rule_colour_names[tarv_colour_place(colour.background)];
    }
    return text;
}

// The first word picks the kind and later words fill its fields; then action_ok judges the fields,
// and any text left over fails. For "highlight line bright-cyan" whole_line is set and the colour
// is bright cyan. error and out are each written only when given, out only on success.
bool tarv_parse_rule_action(std::string_view text, tarv_rule_action* out, std::string* error)
{
    auto fail = [error](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    tarv_rule_action action;
    const std::string_view word = tarv_rule_take_word(text);
    if (tarv_rule_same_word(word, "highlight")) {
        action.kind = tarv_rule_action_kind::highlight;
        std::string_view colour = tarv_rule_take_word(text);
        // "line" right after highlight marks the whole line, so the colour is the word after it.
        if (tarv_rule_same_word(colour, "line")) {
            action.whole_line = true;
            colour = tarv_rule_take_word(text);
        }
        if (colour.empty()) return fail("highlight needs a colour, such as bright-cyan");
        if (!tarv_parse_rule_colour(colour, &action.colour))
            return fail("'" + std::string(colour) +
                        "' is no colour: red, green, yellow, blue, magenta, cyan or white, as in bright-cyan or "
                        "white-on-blue");
    } else if (tarv_rule_same_word(word, "hide")) {
        action.kind = tarv_rule_action_kind::hide;
    } else if (tarv_rule_same_word(word, "sound")) {
        action.kind = tarv_rule_action_kind::sound;
        // A missing name gives an empty string here, which action_ok rejects with its own message.
        action.name = std::string(tarv_rule_take_word(text));
    } else if (tarv_rule_same_word(word, "tab")) {
        action.kind = tarv_rule_action_kind::tab;
        action.name = std::string(tarv_rule_take_word(text));
    } else if (tarv_rule_same_word(word, "speak")) {
        action.kind = tarv_rule_action_kind::speak;
    } else if (tarv_rule_same_word(word, "silence")) {
        action.kind = tarv_rule_action_kind::silence;
    } else if (word.empty()) {
        return fail("no action given");
    } else {
        return fail("'" + std::string(word) + "' is no action: highlight, hide, sound, tab, speak or silence");
    }
    if (std::string reason; !action_ok(action, &reason)) return fail(reason);
    // Text left over fails, as in "hide now", rather than being dropped without a word.
    if (!text.empty()) return fail("'" + std::string(text) + "' after " + kind_word(action.kind) + " is not understood");
    if (out) *out = std::move(action);
    return true;
}

// Writes the words tarv_parse_rule_action reads, so the text parses back to an equal action.
std::string tarv_rule_action_text(const tarv_rule_action& action)
{
    std::string text = kind_word(action.kind);
    switch (action.kind) {
    case tarv_rule_action_kind::highlight:
        if (action.whole_line) text += " line";
        text += " " + tarv_rule_colour_text(action.colour);
        break;
    case tarv_rule_action_kind::sound:
    case tarv_rule_action_kind::tab: text += " " + action.name; break;
    default: break;
    }
    return text;
}

std::string tarv_rule_actions_text(const tarv_rule& rule)
{
    std::string text;
    for (const auto& action : rule.actions) {
        if (!text.empty()) text += ", ";
        text += tarv_rule_action_text(action);
    }
    return text;
}

namespace {

// Backslashes and then "re:", in any case: plain text that needs one more
// backslash to be read as plain text.
bool reads_as_regex_mark(std::string_view text)
{
    // For "\re:x" one backslash is skipped and "re:" follows, so the text reads as the mark.
    std::size_t at = 0;
    while (at < text.size() && text[at] == '\\') ++at;
    return text.size() - at >= 3 && tarv_rule_same_word(text.substr(at, 3), "re:");
}

}  // namespace

// A plain pattern that reads as the mark gets one more backslash: "re:foo" prints as "\re:foo",
// which tarv_parse_rule_pattern reads back as plain "re:foo".
std::string tarv_rule_pattern_text(const tarv_rule& rule)
{
    if (rule.regex) return "re:" + rule.pattern;
    return reads_as_regex_mark(rule.pattern) ? "\\" + rule.pattern : rule.pattern;
}

void tarv_parse_rule_pattern(std::string_view text, tarv_rule* rule)
{
    // Blanks before the pattern separate it from what comes before.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The test runs after leading blanks are gone, so " re:x" is a regex too.
    rule->regex = text.size() >= 3 && tarv_rule_same_word(text.substr(0, 3), "re:");
    if (rule->regex) {
        text.remove_prefix(3);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        // A line feed ends what was typed; blanks before it are the pattern's.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        rule->pattern = std::string(text);
        return;
    }
    // Plain patterns are trimmed at both ends, while a regex keeps blanks at its end.
    text = tarv_rule_trim(text);
    // One leading backslash is removed only when the rest reads as the mark, undoing what
    // tarv_rule_pattern_text adds.
    if (text.size() > 1 && text.front() == '\\' && reads_as_regex_mark(text.substr(1))) text.remove_prefix(1);
    rule->pattern = std::string(text);
}

// The checks run in order and only the first failure is reported.
bool tarv_check_rule(const tarv_rule& rule, std::string* error)
{
    auto fail = [error](std::string reason) {
        if (error) *error = std::move(reason);
        return false;
    };
    if (tarv_rule_trim(rule.pattern).empty()) return fail("the pattern is empty");
    if (rule.pattern.size() > tarv_rule::max_pattern)
        return fail("the pattern is longer than " + std::to_string(tarv_rule::max_pattern) + " characters");
    if (!printable(rule.pattern))
        return fail("the pattern holds characters the game's text never shows (it shows accented letters as dots)");
    std::string reason;
    // A negative cost means the pattern is refused; tarv_rule_pattern_cost supplies the reason.
    if (tarv_rule_pattern_cost(rule.pattern, rule.regex, &reason) < 0) return fail(reason);
    if (rule.actions.empty()) return fail("the rule does nothing: give it an action");
    if (rule.actions.size() > static_cast<std::size_t>(tarv_stored_rule::max_actions))
        return fail("the rule has too many actions");
    // One flag per action kind, so each kind may appear at most once in a rule.
    bool seen[6] = {};
    for (const auto& action : rule.actions) {
        if (!action_ok(action, &reason)) return fail(reason);
        auto k = static_cast<std::size_t>(action.kind);
        if (seen[k]) return fail(std::string("the rule has two ") + kind_word(action.kind) + " actions");
        seen[k] = true;
    }
    if (seen[static_cast<std::size_t>(tarv_rule_action_kind::speak)] &&
        seen[static_cast<std::size_t>(tarv_rule_action_kind::silence)])
        return fail("a rule cannot both speak a line and keep it silent");
    return true;
}

// No check is done here; each action is kept as its text form.
tarv_stored_rule tarv_rule_to_stored(const tarv_rule& rule)
{
    tarv_stored_rule stored;
    stored.pattern = rule.pattern;
    stored.regex = rule.regex ? 1 : 0;
    stored.enabled = rule.enabled ? 1 : 0;
    for (const auto& action : rule.actions) stored.actions.push_back(tarv_rule_action_text(action));
    return stored;
}

bool tarv_rule_from_stored(const tarv_stored_rule& stored, tarv_rule* out, std::string* error)
{
    tarv_rule rule;
    rule.regex = stored.regex != 0;
    // A plain pattern is trimmed as tarv_parse_rule_pattern does, while a regex is kept exactly.
    rule.pattern = rule.regex ? stored.pattern : std::string(tarv_rule_trim(stored.pattern));
    rule.enabled = stored.enabled != 0;
    for (const auto& text : stored.actions) {
        tarv_rule_action action;
        std::string reason;
        // The first action that does not parse stops the load and leaves out untouched.
        if (!tarv_parse_rule_action(text, &action, &reason)) {
            if (error) *error = reason;
            return false;
        }
        rule.actions.push_back(std::move(action));
    }
    // Parsed actions still go through the whole-rule checks, such as duplicate kinds or speak with
    // silence.
    if (!tarv_check_rule(rule, error)) return false;
    if (out) *out = std::move(rule);
    return true;
}
