/*
 * Keeps aliases in a vector sorted by case-folded key, with a hash map from key to position for
 * look-ups. Every change through put, assign or erase_at rebuilds the whole map through reindex,
 * so the map's positions match the vector after each call. The free check functions give the
 * reasons a name, text or separator is refused and are run by callers before put, which checks
 * nothing.
 */
#include "aliases/alias_set.h"

#include <algorithm>

namespace {

constexpr std::size_t max_separator = 8;

char fold(char ch)
{
    const unsigned char c = static_cast<unsigned char>(ch);
    // Folding works byte by byte and brings only A-Z and the capitals of the range below to lower
    // case by adding 32; every other byte is kept.
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
    // À to Þ but the multiplication sign.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 32);
    return ch;
}

// Blanks, C0 and C1 controls and DEL: nothing a name or text may hold.
bool is_control_or_blank(unsigned char c)
{
    // Space counts here, since a name is one word; the text check below leaves space out, so texts
    // may hold several words.
    return c <= ' ' || c == 127 || (c >= 128 && c < 160);
}

bool is_control(unsigned char c)
{
    return c < ' ' || c == 127 || (c >= 128 && c < 160);
}

}  // namespace

std::string tarv_alias_key(std::string_view name)
{
    std::string key(name);
    for (char& c : key) c = fold(c);
    return key;
}

std::string tarv_alias_check_name(std::string_view name, std::string_view separator)
{
    if (name.empty()) return "an alias needs a name, as in //alias add k kill $*";
    if (name.size() > tarv_alias_config::max_name)
        return "a name has at most " + std::to_string(tarv_alias_config::max_name) + " characters";
    for (char c : name)
        if (is_control_or_blank(static_cast<unsigned char>(c)))
            return "a name is one word, without blanks or control characters";
    if (name.starts_with("//")) return "a name cannot begin with //: those are the client's own commands";
    if (name.front() == '\\') return "a name cannot begin with \\: a line that does is sent as typed";
    if (!separator.empty() && name.find(separator) != std::string_view::npos)
        return "a name cannot hold the command separator " + std::string(separator);
    return {};
}

std::string tarv_alias_check_text(std::string_view text)
{
    if (text.empty()) return "an alias needs a text, as in //alias add k kill $*";
    if (text.size() > tarv_alias_config::max_text)
        return "a text has at most " + std::to_string(tarv_alias_config::max_text) + " characters";
    for (char c : text)
        if (is_control(static_cast<unsigned char>(c))) return "a text cannot hold control characters";
    return {};
}

std::string tarv_alias_check_separator(std::string_view separator)
{
    if (separator.empty()) return {};
    if (separator.size() > max_separator)
        return "a separator has at most " + std::to_string(max_separator) + " characters";
    for (char ch : separator) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Only printable ASCII that is neither letter, digit nor blank passes: ";;", "|" and "&&"
        // do, "a;" does not.
        const bool mark = c > ' ' && c < 127 && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
                          !(c >= 'A' && c <= 'Z');
        if (!mark) return "a separator is made of marks such as ;; or | or &&, not letters, digits or blanks";
    }
    if (separator == ";") return "a single ; is sent as it is: players write it in speech";
    return {};
}

const tarv_alias* tarv_alias_set::find(std::string_view word) const
{
    // Words longer than any name cannot match, which also keeps the fold within the fixed key
    // buffer below.
    if (word.empty() || word.size() > tarv_alias_config::max_name || index_.empty()) return nullptr;
    char key[tarv_alias_config::max_name];
    // The folded key is built on the stack, so the look-up for each typed command makes no new
    // string.
    for (std::size_t i = 0; i < word.size(); ++i) key[i] = fold(word[i]);
    const auto it = index_.find(std::string_view(key, word.size()));
    return it == index_.end() ? nullptr : &aliases_[static_cast<std::size_t>(it->second)];
}

int tarv_alias_set::index_of(std::string_view name) const
{
    const tarv_alias* alias = find(name);
    return alias ? static_cast<int>(alias - aliases_.data()) : -1;
}

void tarv_alias_set::put(tarv_alias alias)
{
    const std::string key = tarv_alias_key(alias.name);
    // An existing name, in any case, is overwritten at its position; its key is the same, so the
    // order holds, and the stored name takes the new case.
    if (const int at = index_of(alias.name); at >= 0) {
        aliases_[static_cast<std::size_t>(at)] = std::move(alias);
    } else {
        // lower_bound by key finds where the new alias keeps the vector sorted.
        const auto place = std::lower_bound(aliases_.begin(), aliases_.end(), key,
                                            [](const tarv_alias& a, const std::string& k) {
                                                return tarv_alias_key(a.name) < k;
                                            });
        aliases_.insert(place, std::move(alias));
    }
    reindex();
}

void tarv_alias_set::assign(std::vector<tarv_alias> aliases)
{
    std::vector<std::pair<std::string, tarv_alias>> keyed;
    keyed.reserve(aliases.size());
    for (auto& alias : aliases) keyed.emplace_back(tarv_alias_key(alias.name), std::move(alias));
    // A stable sort keeps duplicate keys in their given order, so the loop below keeps the first
    // of each: of "K" then "k", only "K" stays.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    aliases_.clear();
    for (std::size_t i = 0; i < keyed.size(); ++i)
        if (i == 0 || keyed[i].first != keyed[i - 1].first) aliases_.push_back(std::move(keyed[i].second));
    reindex();
}

void tarv_alias_set::erase_at(int index)
{
    if (index < 0 || index >= count()) return;
    aliases_.erase(aliases_.begin() + index);
    reindex();
}

void tarv_alias_set::clear()
{
    aliases_.clear();
    index_.clear();
}

void tarv_alias_set::reindex()
{
    index_.clear();
    index_.reserve(aliases_.size());
    // Each key occurs once, as put and assign never leave two aliases with the same key.
    for (std::size_t i = 0; i < aliases_.size(); ++i)
        index_.emplace(tarv_alias_key(aliases_[i].name), static_cast<int>(i));
}
