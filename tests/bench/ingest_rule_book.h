// The rule book tests/bench/ingest_e2e.py --rules N gives the character:
// words and regular expressions (three in five words), a few of which the
// reference stream's lines hold, with highlights, hiding and silence.
#pragma once

#include <string>
#include <vector>

#include "rules/rule.h"

inline std::vector<tarv_rule> ingest_rule_book(int count)
{
    static const char* const words[] = {"Town crier", "tells you", "gossips", "auctions", "Pudding", "lamplighter",
                                        "bakery", "dragon", "wyvern", "lich", "paladin", "goblin", "troll",
                                        "potion of healing"};
    static const char* const expressions[] = {"^(\\w+) tells you '", "\\[(gossip|trade|newbie)\\]",
                                              "^You receive \\d+ (gold|silver)", "(?i)level \\d+ (reached|gained)",
                                              "^\\w+ (arrives|leaves) \\w+\\.$", "(gold|silver) coins?",
                                              "\\b(wyrm|drake)s?\\b", "^--> .* <--$"};
    static const char* const actions[] = {"highlight bright-cyan", "highlight line white-on-blue", "hide", "silence",
                                          "highlight red"};
    std::vector<tarv_rule> rules;
    for (int i = 0; i < count; ++i) {
        tarv_rule rule;
        if (i % 5 < 3) {
            rule.pattern = std::string(words[i % 14]) + (i >= 14 ? " " + std::to_string(i) : "");
        } else {
            rule.regex = true;
            rule.pattern = std::string(expressions[i % 8]) + (i >= 8 ? "|x" + std::to_string(i) + "y" : "");
        }
        tarv_rule_action action;
        tarv_parse_rule_action(actions[i % 5], &action, nullptr);
        rule.actions.push_back(action);
        rules.push_back(std::move(rule));
    }
    return rules;
}
