/*
 * Keeps the current character's aliases and command separator, reading them from the configuration
 * in load and writing the whole list back through changed() after each accepted edit. Each editing
 * method trims its fields, runs the shared checks and returns the refusal reason without changing
 * anything, so a refused edit leaves both the set and the configuration as they were.
 */
#include "aliases/alias_book.h"

#include <unordered_set>
#include <utility>

#include "config/config.h"
#include "support/debug_log.h"

// Cuts only spaces and tabs; a field of blanks alone becomes empty and is then refused by the
// checks.
std::string_view tarv_alias_trim_field(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string tarv_alias_summary(const tarv_alias& alias)
{
    return alias.name + "  ->  " + alias.text;
}

void tarv_alias_book::load()
{
    const tarv_alias_config& stored = TConfig::instance().alias_list();
    const char* character = TConfig::instance().name();
    separator_ = stored.command_separator;
    // A refused stored separator is replaced by the default, and the aliases still load.
    if (std::string reason = tarv_alias_check_separator(separator_); !reason.empty()) {
        TARV_LOG(1,
                 "Warning in tarv_alias_book::load(), the command separator of '%s' is refused (%s); '%s' is used.\n",
                 character, reason.c_str(), tarv_alias_config::default_separator);
        separator_ = tarv_alias_config::default_separator;
    }
    std::vector<tarv_alias> aliases;
    std::unordered_set<std::string> seen;
    int number = 0;
    for (const auto& alias : stored.aliases) {
        ++number;
        std::string reason = tarv_alias_check_name(alias.name, {});
        if (reason.empty()) reason = tarv_alias_check_text(alias.text);
        // Names that differ only in case share one key, so of "K" and "k" the second in stored
        // order is logged and left out; number counts every stored alias, kept or not.
        if (reason.empty() && !seen.insert(tarv_alias_key(alias.name)).second) reason = "a second alias of that name";
        if (!reason.empty()) {
            TARV_LOG(1, "Warning in tarv_alias_book::load(), alias %d of '%s' is damaged and left out: %s.\n", number,
                     character, reason.c_str());
            continue;
        }
        aliases.push_back({alias.name, alias.text});
    }
    set_.assign(std::move(aliases));
}

std::string tarv_alias_book::check(std::string_view name, std::string_view text) const
{
    if (std::string reason = tarv_alias_check_name(name, separator_); !reason.empty()) return reason;
    return tarv_alias_check_text(text);
}

std::string tarv_alias_book::add(std::string_view name, std::string_view text, bool* replaced)
{
    name = tarv_alias_trim_field(name);
    text = tarv_alias_trim_field(text);
    if (std::string reason = check(name, text); !reason.empty()) return reason;
    const bool exists = set_.find(name) != nullptr;
    // The cap counts only new names: at the limit an existing alias can still be replaced in
    // place.
    if (!exists && count() >= tarv_alias_config::max_aliases)
        return "there are " + std::to_string(tarv_alias_config::max_aliases) + " aliases already";
    if (replaced) *replaced = exists;
    set_.put({std::string(name), std::string(text)});
    changed();
    return {};
}

std::string tarv_alias_book::replace(int index, std::string_view name, std::string_view text)
{
    if (index < 0 || index >= count()) return "there is no such alias";
    name = tarv_alias_trim_field(name);
    text = tarv_alias_trim_field(text);
    if (std::string reason = check(name, text); !reason.empty()) return reason;
    // Keeping the alias's own name, or changing only its case, finds the same index and is
    // allowed; another alias's name is refused.
    const int other = set_.index_of(name);
    if (other >= 0 && other != index)
        return "there is an alias " + aliases()[static_cast<std::size_t>(other)].name + " already";
    // Erasing then putting, rather than overwriting in place, lets a renamed alias move to the
    // sorted place of its new key.
    set_.erase_at(index);
    set_.put({std::string(name), std::string(text)});
    changed();
    return {};
}

std::string tarv_alias_book::remove(std::string_view name)
{
    const int index = set_.index_of(tarv_alias_trim_field(name));
    if (index < 0) return "there is no alias '" + std::string(tarv_alias_trim_field(name)) + "'";
    return remove_at(index);
}

std::string tarv_alias_book::remove_at(int index)
{
    if (index < 0 || index >= count()) return "there is no such alias";
    set_.erase_at(index);
    changed();
    return {};
}

std::string tarv_alias_book::set_separator(std::string_view separator)
{
    separator = tarv_alias_trim_field(separator);
    if (std::string reason = tarv_alias_check_separator(separator); !reason.empty()) return reason;
    // A name holding the new separator would be split apart before its look-up, so such a
    // separator is refused; an empty one clashes with no name.
    for (const auto& alias : aliases())
        if (!separator.empty() && alias.name.find(separator) != std::string::npos)
            return "the alias " + alias.name + " holds it in its name";
    separator_ = std::string(separator);
    changed();
    return {};
}

void tarv_alias_book::changed()
{
    // The whole list is rebuilt each time, in the set's key order, together with the separator in
    // force.
    tarv_alias_config stored;
    stored.command_separator = separator_;
    stored.aliases.reserve(aliases().size());
    for (const auto& alias : aliases()) stored.aliases.push_back({alias.name, alias.text});
    TConfig::instance().set_alias_list(std::move(stored));
}
