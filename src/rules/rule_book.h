// The current character's rules as the player edits them, from the //rule
// command or the Rules dialog: every change is checked first, then takes
// effect at once in the engine and is saved with the character.
//
// No rule of the character file is lost: those the client cannot use (one
// damaged, or past what it holds) are kept as they were read and written
// back in their places, and the player is told of them once.
#pragma once

#include <string>
#include <vector>

#include "config/char_config.h"
#include "rules/rule.h"

class tarv_rule_engine;

class tarv_rule_book {
public:
    // Rules a character may have in use.
    static constexpr int max_rules = 500;

    explicit tarv_rule_book(tarv_rule_engine& engine) : engine_(engine) {}

    // Takes the current character's rules from the configuration. Returns
    // what the player is to be told, the first time for each character:
    // the rules of the file that are kept unused, and why (empty when all
    // are in use).
    std::string load();

    const std::vector<tarv_rule>& rules() const { return rules_; }
    int count() const { return static_cast<int>(rules_.size()); }
    // Rules of the file kept but not in use.
    int unused() const { return static_cast<int>(entries_.size() - rules_.size()); }

    // Positions count from 0. Each returns an empty text when done, or the
    // reason it was refused; nothing changes then.
    std::string add(tarv_rule rule);
    std::string replace(int index, tarv_rule rule);
    std::string remove(int index);
    std::string set_enabled(int index, bool on);
    // delta -1 moves the rule up (earlier rules win), +1 down.
    std::string move(int index, int delta);

private:
    // One rule of the file: in use (the next of rules_), or kept as read.
    struct entry {
        bool used = false;
        tarv_stored_rule stored;
    };

    std::string check(tarv_rule& rule, int replacing) const;
    std::string check_index(int index) const;
    // Where rule `index` of rules_ is among the entries.
    std::size_t entry_of(int index) const;
    void changed();

    tarv_rule_engine& engine_;
    std::vector<tarv_rule> rules_;
    std::vector<entry> entries_;
    // Characters whose unused rules the player has been told of.
    std::vector<std::string> told_;
};
