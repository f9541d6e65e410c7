#include "rules/rule_book.h"

#include <utility>

#include "config/config.h"
#include "rules/rule_engine.h"
#include "rules/rule_words.h"
#include "support/debug_log.h"

void tarv_rule_book::load()
{
    rules_.clear();
    int number = 0;
    for (const auto& stored : TConfig::instance().rule_list()) {
        ++number;
        tarv_rule rule;
        std::string reason;
        if (static_cast<int>(rules_.size()) >= max_rules) {
            TARV_LOG(1, "Warning in tarv_rule_book::load(), more than %d rules; rule %d and later left out.\n",
                     max_rules, number);
            break;
        }
        if (!tarv_rule_from_stored(stored, &rule, &reason)) {
            TARV_LOG(1, "Warning in tarv_rule_book::load(), rule %d of '%s' is damaged and left out: %s.\n", number,
                     TConfig::instance().name(), reason.c_str());
            continue;
        }
        rules_.push_back(std::move(rule));
    }
    engine_.set_rules(rules_);
}

std::string tarv_rule_book::check(tarv_rule& rule) const
{
    rule.pattern = std::string(tarv_rule_trim(rule.pattern));
    std::string reason;
    if (!tarv_check_rule(rule, &reason)) return reason;
    return {};
}

std::string tarv_rule_book::check_index(int index) const
{
    if (index >= 0 && index < count()) return {};
    if (rules_.empty()) return "there are no rules";
    return "there is no rule " + std::to_string(index + 1) + " (the rules are numbered 1 to " +
           std::to_string(count()) + ")";
}

std::string tarv_rule_book::add(tarv_rule rule)
{
    if (count() >= max_rules) return "there are " + std::to_string(max_rules) + " rules already";
    if (std::string reason = check(rule); !reason.empty()) return reason;
    rules_.push_back(std::move(rule));
    changed();
    return {};
}

std::string tarv_rule_book::replace(int index, tarv_rule rule)
{
    if (std::string reason = check_index(index); !reason.empty()) return reason;
    if (std::string reason = check(rule); !reason.empty()) return reason;
    rules_[static_cast<std::size_t>(index)] = std::move(rule);
    changed();
    return {};
}

std::string tarv_rule_book::remove(int index)
{
    if (std::string reason = check_index(index); !reason.empty()) return reason;
    rules_.erase(rules_.begin() + index);
    changed();
    return {};
}

std::string tarv_rule_book::set_enabled(int index, bool on)
{
    if (std::string reason = check_index(index); !reason.empty()) return reason;
    rules_[static_cast<std::size_t>(index)].enabled = on;
    changed();
    return {};
}

std::string tarv_rule_book::move(int index, int delta)
{
    if (std::string reason = check_index(index); !reason.empty()) return reason;
    const int to = index + delta;
    if (to < 0) return "rule " + std::to_string(index + 1) + " is the first already";
    if (to >= count()) return "rule " + std::to_string(index + 1) + " is the last already";
    std::swap(rules_[static_cast<std::size_t>(index)], rules_[static_cast<std::size_t>(to)]);
    changed();
    return {};
}

void tarv_rule_book::changed()
{
    engine_.set_rules(rules_);
    std::vector<tarv_stored_rule> stored;
    stored.reserve(rules_.size());
    for (const auto& rule : rules_) stored.push_back(tarv_rule_to_stored(rule));
    TConfig::instance().set_rule_list(std::move(stored));
}
