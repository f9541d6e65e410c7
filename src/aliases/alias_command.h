// The //alias command: "add NAME TEXT", "list", "remove NAME",
// "separator [TEXT|off]", and alone its help.
#pragma once

#include <string>
#include <string_view>

class tarv_alias_book;

enum class tarv_alias_verb { help, add, list, remove, separator, error };

struct tarv_alias_command {
    tarv_alias_verb verb = tarv_alias_verb::help;
    std::string name;  // add, remove
    std::string text;  // add: the rest of the line; separator: the new one
    bool show_only = false;  // separator alone: which it is
    std::string error;
};

// The argument: the text after "//alias".
tarv_alias_command tarv_parse_alias_command(std::string_view argument);

// Runs it; what to show the player (lines beginning with "\n").
std::string tarv_run_alias_command(tarv_alias_book& book, std::string_view argument);
