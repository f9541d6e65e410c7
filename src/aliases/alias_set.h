// The player's aliases: a name, one word, that stands for a text. Names are
// found without regard to case (A-Z and the Latin-1 capitals), through an
// index, so a typed line costs one hash look-up however many there are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/alias_config.h"

struct tarv_alias {
    std::string name;
    std::string text;

    bool operator==(const tarv_alias&) const = default;
};

// Each returns an empty text when the value may be kept, else the reason
// (to follow "No alias added: "). A name may not hold the separator: a line
// is split before its first word is looked up.
std::string tarv_alias_check_name(std::string_view name, std::string_view separator);
std::string tarv_alias_check_text(std::string_view text);
std::string tarv_alias_check_separator(std::string_view separator);

// A name as it is looked up: A-Z and the Latin-1 capitals in lower case.
std::string tarv_alias_key(std::string_view name);

class tarv_alias_set {
public:
    // In the order of their keys, as listed.
    const std::vector<tarv_alias>& all() const { return aliases_; }
    int count() const { return static_cast<int>(aliases_.size()); }

    // The alias named by this word (any case), or nullptr.
    const tarv_alias* find(std::string_view word) const;
    // Its position in all(), or -1.
    int index_of(std::string_view name) const;

    // Adds the alias, or replaces the one of the same name; unchecked.
    void put(tarv_alias alias);
    // All at once (a load): names that come twice keep the first one.
    void assign(std::vector<tarv_alias> aliases);
    void erase_at(int index);
    void clear();

private:
    struct key_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    void reindex();

    std::vector<tarv_alias> aliases_;
    std::unordered_map<std::string, int, key_hash, std::equal_to<>> index_;
};
