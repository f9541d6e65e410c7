// The current character's rules as the player edits them, from the //rule
// command or the Rules dialog: every change is checked first, then takes
// effect at once in the engine and is saved with the character.
#pragma once

#include <string>
#include <vector>

#include "rules/rule.h"

class tarv_rule_engine;

class tarv_rule_book {
public:
    // Rules a character may have.
    static constexpr int max_rules = 500;

    explicit tarv_rule_book(tarv_rule_engine& engine) : engine_(engine) {}

    // Takes the current character's rules from the configuration; a damaged
    // one is logged and left out, the others work.
    void load();

    const std::vector<tarv_rule>& rules() const { return rules_; }
    int count() const { return static_cast<int>(rules_.size()); }

    // Positions count from 0. Each returns an empty text when done, or the
    // reason it was refused; nothing changes then.
    std::string add(tarv_rule rule);
    std::string replace(int index, tarv_rule rule);
    std::string remove(int index);
    std::string set_enabled(int index, bool on);
    // delta -1 moves the rule up (earlier rules win), +1 down.
    std::string move(int index, int delta);

private:
    std::string check(tarv_rule& rule) const;
    std::string check_index(int index) const;
    void changed();

    tarv_rule_engine& engine_;
    std::vector<tarv_rule> rules_;
};
