// What a line the player typed, or a function key's command, becomes: the
// commands to send, in order, after the separator has split it and the
// aliases have replaced their names. Worked out whole before anything is
// sent, so a loop or an expansion out of bounds sends nothing at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class tarv_alias_set;

// An alias may use another to this depth; one more is refused.
inline constexpr int tarv_alias_max_depth = 10;
// Bounds of what one line may become.
inline constexpr int tarv_alias_max_commands = 100;
inline constexpr int tarv_alias_max_uses = 100;
// As long as a typed line may be.
inline constexpr int tarv_alias_max_command = 4999;
// What the connection's outgoing buffer holds, line feeds included: the
// commands of one line always fit in it together.
inline constexpr int tarv_alias_max_bytes = 10000;

struct tarv_expanded_command {
    std::string text;
    // It began with a backslash: sent as it is, past the client's commands.
    bool as_typed = false;

    bool operator==(const tarv_expanded_command&) const = default;
};

struct tarv_alias_expansion {
    std::vector<tarv_expanded_command> commands;
    // Not empty: nothing is to be sent, and this tells the player why.
    std::string problem;
};

// A line that begins with a backslash is one command, sent as typed without
// it; one that begins with "//" is the client's and taken whole. Any other
// is split at the separator (none when it is empty; then the line goes as it
// is, blanks and all). Each command, and each of an alias's, whose first word
// names an alias becomes that alias's text, itself split and looked at again.
tarv_alias_expansion tarv_expand_aliases(const tarv_alias_set& aliases, std::string_view line,
                                         std::string_view separator);

// One command of an alias's text with the words that followed the alias's
// name put in: $1 to $9 the words, $* all of it, $$ a dollar; any other $
// stays. *used tells whether the text took any of the words. At most `limit`
// characters are made; false when there would be more.
bool tarv_alias_substitute(std::string_view text, std::string_view arguments, std::string* out, bool* used,
                           std::size_t limit = tarv_alias_max_command);
// The blanks between an alias's words: space, tab and line feed.
bool tarv_alias_blank(char c);
// The text without blanks at either end.
std::string_view tarv_alias_trim(std::string_view text);
// Whether the text takes the words after the name ($1 ... $9 or $*).
bool tarv_alias_takes_arguments(std::string_view text);
