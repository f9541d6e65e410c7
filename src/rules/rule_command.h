// The //rule command: "add ACTION PATTERN", "list", "remove N", "off N",
// "on N", "up N", "down N", and alone its help.
#pragma once

#include <string>
#include <string_view>

#include "rules/rule.h"

class tarv_rule_book;

enum class tarv_rule_verb { help, add, list, remove, off, on, up, down, error };

struct tarv_rule_command {
    tarv_rule_verb verb = tarv_rule_verb::help;
    tarv_rule rule;   // add: the pattern is not checked by RE2 yet
    int number = 0;   // remove ... down: as the player counts, from 1
    std::string error;
};

// The argument: the text after "//rule".
tarv_rule_command tarv_parse_rule_command(std::string_view argument);

// Runs it; what to show the player (lines beginning with "\n").
std::string tarv_run_rule_command(tarv_rule_book& book, std::string_view argument);
// "rat  ->  highlight bright-cyan", with "  (off)" for a rule switched off.
std::string tarv_rule_summary(const tarv_rule& rule);
