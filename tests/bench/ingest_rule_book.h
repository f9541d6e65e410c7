// Rule books for the benchmarks.
//
// ingest_rule_book is the one tests/bench/ingest_e2e.py --rules N gives the
// character (the same lists, the same loop): the kinds of rules players
// keep, in turn, so that any first N of them hold each kind in about the
// same share. Of every twenty rules six highlight a game word, four a name,
// three are phrases, four regular expressions (some with small gaps, as
// `(?i)\bdark\w* (?:\w+ ){0,3}bridge\b`) and three hide lines. A fifth of
// the words, some phrases and expressions and a few hides occur in the
// reference stream (game_stream.py): with 200 rules a line of it gets two
// highlights on average, one in seven is coloured whole, one in thirty is
// hidden and one in a hundred copied to a tab.
//
// bench_rule_book is the older mix for benchmarks that bring their own
// lists: three rules in five are words, the others regular expressions.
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

namespace ingest_book {

// "re:" starts a regular expression. Every fourth word is in the stream.
inline const char* const words[] = {
    "goblin", "dragon",  "wyvern",   "lich",      "orc",     "paladin",  "necromancer", "basilisk",  "troll",
    "mithril", "adamantite", "warhammer", "sword", "longbow", "amulet", "ring of power", "rune", "silver",
    "platinum", "elixir", "gold", "scroll", "banker", "healer", "potion", "gem", "ruby", "sapphire", "mana",
    "emerald", "diamond", "ogre", "lantern", "kobold", "gnoll", "harpy", "shopkeeper", "griffin", "manticore",
    "chimera", "shield", "hydra", "wraith", "ghoul", "traveler", "zombie", "skeleton", "vampire", "werewolf",
    "banshee", "golem", "minotaur", "cyclops", "centaur", "treant", "dryad", "pixie", "sprite", "imp", "demon"};
inline const char* const word_actions[] = {"highlight bright-yellow", "highlight red", "highlight bright-cyan",
                                           "highlight green"};
inline const char* const names[] = {
    "Pudding", "Old Tam", "Ann",     "Bob",    "Wren",    "Quill",   "Ada",      "Bramble", "Thistle", "Marigold",
    "Corwin",  "Elspeth", "Fenwick", "Gideon", "Hester",  "Isolde",  "Jasper",   "Kestrel", "Lorcan",  "Maud",
    "Nessa",   "Osric",   "Perrin",  "Rowan",  "Sable",   "Tobin",   "Ulric",    "Vesper",  "Wystan",  "Yarrow",
    "Zelda",   "Aldous",  "Briony",  "Cedric", "Delphine", "Edmund", "Florian", "Gwendolyn", "Hamish", "Ivo"};
inline const char* const name_actions[] = {"highlight bright-magenta", "highlight line white-on-blue"};
inline const char* const phrases[] = {
    "wind howls", "potion of healing", "You are hungry", "dark forest", "Town crier", "old stone bridge",
    "tells you", "lantern flickers", "You feel better", "has arrived", "sword hits", "You are stunned",
    "gossips", "your gold", "Your spell fails", "north east", "is dead", "misses you", "You are thirsty",
    "glowing rune", "leaves north", "lost your concentration", "the goblin hits", "You have been killed",
    "guild master says", "auctions", "rain falls softly", "shouts", "shield pierces", "level up"};
inline const char* const phrase_actions[] = {"highlight line yellow-on-red", "tab Combat", "speak", "highlight blue"};
inline const char* const expressions[] = {
    "(?i)\\bdark\\w* (?:\\w+ ){0,3}bridge\\b",
    "^(\\w+) tells you '",
    "(?i)\\bgoblin\\w* (?:\\w+ ){0,2}(hits|misses)\\b",
    "\\[(gossip|trade|newbie)\\]",
    "\\bvalue\\s+\\d+",
    "^You receive \\d+ (gold|silver)",
    "(?i)\\b(orc|troll)s? (?:\\w+ ){0,2}(slashes|pierces)\\b",
    "(?i)level \\d+ (reached|gained)",
    "\\bpotion of \\w+",
    "^\\w+ (arrives|leaves) \\w+\\.$",
    "(?i)\\bglowing (?:\\w+ ){0,2}rune\\b",
    "^HP: \\d+/\\d+",
    "(?i)\\briver\\b.{0,20}\\bbridge\\b",
    "\\b\\d{3,} gold\\b",
    "(?i)\\bguild ?master\\b",
    "^\\[\\w+\\] \\w+:",
    "(?i)\\bthe (north|east|south|west) gate\\b",
    "\\b(\\w+) hits you\\b",
    "(?i)\\b(?:rain|wind) \\w+ (?:through|softly)\\b",
    "You (?:hit|miss) (?:the )?\\w+",
    "\\b(wyrm|drake)s?\\b",
    "^Exits?: ",
    "(?i)\\bshopkeeper says\\b",
    "^--> .* <--$",
    "(gold|silver) coins?",
    "\\btravell?ers?\\b",
    "(?i)^you see (?:a |an )?\\w+",
    "\\bmana\\b.{0,10}\\bpotion\\b",
    "(?i)\\bsword (?:\\w+ ){0,2}shield\\b",
    "^\\w+ says '",
    "\\bhealing\\b",
    "(?i)\\bstone\\b \\w+ \\bover\\b",
    "(?i)\\bwest\\w* (?:\\w+ ){0,3}river\\b",
    "^(?:Ann|Bob|Wren) gossips",
    "\\b(\\d+) (?:gold|silver) coins\\b",
    "(?i)\\bthe (\\w+) howls\\b",
    "\\btowards? the (\\w+)",
    "(?i)\\bpath\\b.{0,15}\\bnorth\\b",
    "You are (?:hungry|thirsty)",
    "(?i)\\bold\\b \\w+ \\bbridge\\b"};
inline const char* const expression_actions[] = {"highlight bright-white", "highlight line dim-cyan", "silence",
                                                 "tab Combat"};
inline const char* const hides[] = {
    "re:^rain falls\\b", "auctions", "re:\\bcobblestones\\b.*\\bcobblestones\\b", "Town crier",
    "re:^the (?:\\w+ ){0,2}howls", "gossips", "re:(?i)^\\w+ flickers", "is looking for a group", "re:softly$",
    "re:^\\[newbie\\]", "has logged in", "re:\\bbag\\b.*\\bbag\\b.*\\bbag\\b", "has logged out", "re:^A \\w+ arrives",
    "re:^says hello", "Pudding", "re:^You hear", "The weather changes", "re:(?i)^an? (?:\\w+ )?bag\\b",
    "lamplighter", "re:^\\*\\*\\*", "bakery", "re:toward toward", "re:^you you", "Advertisement", "re:^\\d+$",
    "re:(?i)\\bvote for\\b", "re:misses misses", "re:^Info:", "re:^through the"};

// Of every twenty: which list the rule comes from.
enum kind { word, name, phrase, expression, hide };
inline constexpr kind pattern_of_twenty[20] = {word, name,   phrase, expression, hide, word,       word,
                                                name, phrase, expression, word,  hide, name,       expression,
                                                word, phrase, expression, name,  word, hide};

}  // namespace ingest_book

inline std::vector<tarv_rule> ingest_rule_book(int count)
{
    using namespace ingest_book;
    std::vector<tarv_rule> rules;
    int taken[5] = {};
    auto pick = [](auto& list, int n) { return std::string(list[static_cast<std::size_t>(n) % std::size(list)]); };
    for (int i = 0; i < count; ++i) {
        const kind k = pattern_of_twenty[i % 20];
        const int n = taken[k]++;
        std::string pattern;
        std::string action;
        switch (k) {
        case word: pattern = pick(words, n), action = pick(word_actions, n); break;
        case name: pattern = pick(names, n), action = pick(name_actions, n); break;
        case phrase: pattern = pick(phrases, n), action = pick(phrase_actions, n); break;
        case expression: pattern = "re:" + pick(expressions, n), action = pick(expression_actions, n); break;
        case hide: pattern = pick(hides, n), action = "hide"; break;
        }
        tarv_rule rule;
        rule.regex = pattern.rfind("re:", 0) == 0;
        rule.pattern = rule.regex ? pattern.substr(3) : pattern;
        tarv_rule_action parsed;
        tarv_parse_rule_action(action, &parsed, nullptr);
        rule.actions.push_back(parsed);
        rules.push_back(std::move(rule));
    }
    return rules;
}
