#include "input/word_set.h"

#include <algorithm>
#include <cstring>

namespace {

// Letters, digits and '_' make words (ASCII only: the displays have turned
// every other byte into '.').
struct char_classes {
    bool word[256] = {};
    char lower[256] = {};
    constexpr char_classes()
    {
        for (int c = 0; c < 256; ++c) {
            lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        }
    }
};
constexpr char_classes classes;

bool is_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::uint32_t hash_of(const char* text, std::size_t length)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
    return h;
}

}  // namespace

bool tarv_word_char(char c)
{
    return classes.word[static_cast<unsigned char>(c)];
}

std::string tarv_completion_case(std::string_view typed, std::string_view word)
{
    bool upper = false, lower = false;
    int letters = 0;
    for (char c : typed) {
        upper |= c >= 'A' && c <= 'Z';
        lower |= c >= 'a' && c <= 'z';
        letters += is_letter(static_cast<unsigned char>(c));
    }
    std::string out(typed);
    for (char c : word.substr(std::min(typed.size(), word.size()))) {
        if (!upper)
            c = classes.lower[static_cast<unsigned char>(c)];
        else if (!lower && letters >= 2 && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        out += c;
    }
    return out;
}

tarv_word_set::tarv_word_set() : slots_(slot_count) {}

void tarv_word_set::line_completed(const tarv_completed_line& line)
{
    if (line.place != tarv_line_place::main || line.origin == tarv_line_origin::client) return;
    if (line.marks && line.marks->hidden) return;
    ++lines_;
    add_words(line.text);
}

void tarv_word_set::add_command(std::string_view text)
{
    ++lines_;
    add_words(text);
}

void tarv_word_set::add_words(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && !classes.word[p[i]]) ++i;
        const std::size_t start = i;
        while (i < n && classes.word[p[i]]) ++i;
        const std::size_t length = i - start;
        if (length >= min_length && length <= max_length && is_letter(p[start]))
            add_word(text.data() + start, length);
    }
}

tarv_word_set::entry* tarv_word_set::find_slot(const char* lower, std::size_t length, std::uint32_t hash)
{
    // At most half the slots are used, so a free one is always near.
    for (std::size_t i = hash & (slot_count - 1);; i = (i + 1) & (slot_count - 1)) {
        entry& e = slots_[i];
        if (e.seen == 0 || (e.length == length && std::memcmp(e.lower, lower, length) == 0)) return &e;
    }
}

void tarv_word_set::add_word(const char* word, std::size_t length)
{
    char lower[max_length];
    for (std::size_t i = 0; i < length; ++i) lower[i] = classes.lower[static_cast<unsigned char>(word[i])];
    const std::uint32_t hash = hash_of(lower, length);
    entry* e = find_slot(lower, length, hash);
    if (e->seen == 0) {
        if (count_ >= max_words) {
            keep_newest();
            e = find_slot(lower, length, hash);
        }
        std::memcpy(e->lower, lower, length);
        e->length = static_cast<std::uint8_t>(length);
        ++count_;
    }
    // The newest spelling is the one offered.
    std::memcpy(e->spelling, word, length);
    e->seen = ++sightings_;
    e->line = lines_;
}

void tarv_word_set::keep_newest()
{
    std::vector<entry> kept;
    kept.reserve(count_);
    for (const entry& e : slots_)
        if (e.seen != 0 && lines_ - e.line <= line_window) kept.push_back(e);
    const std::size_t keep = max_words / 2;
    if (kept.size() > keep) {
        std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keep), kept.end(),
                         [](const entry& a, const entry& b) { return a.seen > b.seen; });
        kept.resize(keep);
    }
    std::fill(slots_.begin(), slots_.end(), entry{});
    for (const entry& e : kept) *find_slot(e.lower, e.length, hash_of(e.lower, e.length)) = e;
    count_ = kept.size();
}

std::vector<std::string> tarv_word_set::candidates(std::string_view prefix, std::size_t limit) const
{
    std::vector<std::string> out;
    if (prefix.empty() || prefix.size() >= max_length) return out;
    char lower[max_length];
    for (std::size_t i = 0; i < prefix.size(); ++i) lower[i] = classes.lower[static_cast<unsigned char>(prefix[i])];
    std::vector<const entry*> found;
    for (const entry& e : slots_) {
        if (e.seen == 0 || e.length <= prefix.size() || lines_ - e.line > line_window) continue;
        if (std::memcmp(e.lower, lower, prefix.size()) == 0) found.push_back(&e);
    }
    std::sort(found.begin(), found.end(), [](const entry* a, const entry* b) { return a->seen > b->seen; });
    if (found.size() > limit) found.resize(limit);
    for (const entry* e : found) out.emplace_back(e->spelling, e->length);
    return out;
}
