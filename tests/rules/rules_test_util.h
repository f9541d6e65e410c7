// A rule as the player would write it: "re:" before a regular expression,
// the actions in the command's words.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "rules/rule.h"

inline tarv_rule make_rule(const std::string& pattern, std::initializer_list<const char*> actions)
{
    tarv_rule rule;
    rule.regex = pattern.rfind("re:", 0) == 0;
    rule.pattern = rule.regex ? pattern.substr(3) : pattern;
    for (const char* text : actions) {
        tarv_rule_action action;
        EXPECT_TRUE(tarv_parse_rule_action(text, &action, nullptr)) << text;
        rule.actions.push_back(action);
    }
    return rule;
}
