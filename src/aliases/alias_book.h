// The current character's aliases and command separator as the player
// edits them, from the //alias command or the Aliases dialog: every change
// is checked first, then takes effect at once and is saved with the
// character.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "aliases/alias_expand.h"
#include "aliases/alias_set.h"

class tarv_alias_book {
public:
    // Takes the current character's aliases from the configuration; a
    // damaged one is logged and left out, the others work.
    void load();

    const std::vector<tarv_alias>& aliases() const { return set_.all(); }
    int count() const { return set_.count(); }
    const tarv_alias* find(std::string_view name) const { return set_.find(name); }
    int index_of(std::string_view name) const { return set_.index_of(name); }
    const std::string& separator() const { return separator_; }

    // Each returns an empty text when done, or the reason it was refused;
    // nothing changes then. The text is kept without blanks around it.
    // add replaces an alias of the same name (*replaced tells).
    std::string add(std::string_view name, std::string_view text, bool* replaced = nullptr);
    // The alias at this position (counted from 0), renamed perhaps.
    std::string replace(int index, std::string_view name, std::string_view text);
    std::string remove(std::string_view name);
    std::string remove_at(int index);
    // Empty switches splitting off.
    std::string set_separator(std::string_view separator);

    tarv_alias_expansion expand(std::string_view line) const
    {
        return tarv_expand_aliases(set_, line, separator_);
    }

private:
    std::string check(std::string_view name, std::string_view text) const;
    void changed();

    tarv_alias_set set_;
    std::string separator_ = tarv_alias_config::default_separator;
};

// The text an alias is shown with: "k  ->  kill $*".
std::string tarv_alias_summary(const tarv_alias& alias);
// A name, text or separator as the book keeps it: without the spaces and
// tabs at either end.
std::string_view tarv_alias_trim_field(std::string_view text);
