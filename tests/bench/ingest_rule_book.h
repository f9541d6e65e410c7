// Rule books for the benchmarks: three rules in five are words, the others
// regular expressions, the actions taken in turn. Past the lists' ends the
// words get a number and the expressions an alternative of their own, so
// every rule is different.
//
// ingest_rule_book is the one tests/bench/ingest_e2e.py --rules N gives the
// character: a few of its words are in the reference stream's lines, with
// highlights, hiding and silence.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "rules/rule.h"

inline std::vector<tarv_rule> bench_rule_book(int count, std::span<const char* const> words,
                                              std::span<const char* const> expressions,
                                              std::span<const char* const> actions)
{
    const int word_count = static_cast<int>(words.size());
    const int expression_count = static_cast<int>(expressions.size());
    std::vector<tarv_rule> rules;
    for (int i = 0; i < count; ++i) {
        tarv_rule rule;
        if (i % 5 < 3) {
            rule.pattern = std::string(words[static_cast<std::size_t>(i % word_count)]) +
                           (i >= word_count ? " " + std::to_string(i) : "");
        } else {
            rule.regex = true;
            rule.pattern = std::string(expressions[static_cast<std::size_t>(i % expression_count)]) +
                           (i >= expression_count ? "|x" + std::to_string(i) + "y" : "");
        }
        tarv_rule_action action;
        tarv_parse_rule_action(actions[static_cast<std::size_t>(i) % actions.size()], &action, nullptr);
        rule.actions.push_back(action);
        rules.push_back(std::move(rule));
    }
    return rules;
}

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
    return bench_rule_book(count, words, expressions, actions);
}
