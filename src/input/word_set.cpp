/*
 * Keeps the completion words in two stages. add_line only copies each main-display line or sent
 * command, with a line feed, into a fixed ring. Nothing more happens until size or candidates
 * calls index_pending, which splits the text still in the ring into words and files each under its
 * lowercase form in an open-addressed table. Each entry records a sighting counter and the line of
 * its last sighting, so candidates can drop words older than line_window and sort the rest newest
 * first. When the table reaches max_words, keep_newest rebuilds it with at most half that many
 * recent words.
 */
#include "input/word_set.h"

#include <algorithm>
#include <cstring>

#include "support/hash_table.h"

namespace {

// Letters, digits and '_' make words (ASCII only: the displays have turned
// every other byte into '.').
struct char_classes {
    bool word[256] = {};
    // Only 'A' to 'Z' are folded; every other byte, including those above 127, maps to itself, so
    // folding never changes a word's length.
    char lower[256] = {};
    // A constexpr constructor, so both tables are filled at compile time and the object needs no
    // run-time initialisation.
    constexpr char_classes()
    {
        for (int c = 0; c < 256; ++c) {
            lower[c] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            word[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        }
    }
};
constexpr char_classes classes;

// Words must begin with a letter: add_words and candidates both test the first byte with this, so
// "3rd" or "_x" are never stored or looked up.
bool is_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Keyed per process: the server chooses the words, and words chosen for one
// slot would make every Tab walk all of them.
std::uint32_t hash_of(const char* text, std::size_t length)
{
    return static_cast<std::uint32_t>(tarv_keyed_hash(text, length));
}

}  // namespace

bool tarv_word_char(char c)
{
    return classes.word[static_cast<unsigned char>(c)];
}

// The typed characters are kept as typed and only the rest of the word is recased. Examples with
// word "Fireball": "fir" gives "fireball" (nothing capital); "FI" gives "FIREBALL" (two capitals,
// nothing small); "F" gives "Fireball" (one letter only, so the spelling stays); "Fi" gives
// "Fireball" (mixed case).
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
    // A typed text as long as the word or longer adds nothing after itself.
    for (char c : word.substr(std::min(typed.size(), word.size()))) {
        if (!upper)
            c = classes.lower[static_cast<unsigned char>(c)];
        else if (!lower && letters >= 2 && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        out += c;
    }
    return out;
}

// Table and ring are allocated whole here. slot_count is twice max_words, and add_word never lets
// count_ pass max_words, so the table stays at most half full.
tarv_word_set::tarv_word_set() : slots_(slot_count), ring_(ring_size) {}

void tarv_word_set::line_completed(const tarv_completed_line& line)
{
    if (line.place != tarv_line_place::main || line.origin == tarv_line_origin::client) return;
    if (line.marks && line.marks->hidden) return;
    add_line(line.text);
}

void tarv_word_set::add_command(std::string_view text)
{
    add_line(text);
}

void tarv_word_set::add_line(std::string_view text)
{
    // A line longer than the ring keeps its end.
    if (text.size() >= ring_size) text = text.substr(text.size() - (ring_size - 1));
    // The copy wraps. With ring_size 524288, written_ at 524280 and a 20-byte line, 8 bytes go to
    // positions 524280 to 524287, 12 go to 0 to 11, and the line feed goes to 12.
    const std::size_t at = static_cast<std::size_t>(written_ % ring_size);
    const std::size_t first = std::min(text.size(), ring_size - at);
    std::memcpy(ring_.data() + at, text.data(), first);
    std::memcpy(ring_.data(), text.data() + first, text.size() - first);
    // Trimming to ring_size - 1 bytes leaves room for the line feed, so a line never overwrites
    // its own first byte.
    written_ += text.size();
    ring_[static_cast<std::size_t>(written_ % ring_size)] = '\n';
    ++written_;
    ++lines_;
}

// Reads the text between indexed_ and written_. If more than a whole ring was written since, it
// reads only the lines still unbroken in the ring.
void tarv_word_set::index_pending()
{
    if (indexed_ == written_) return;
    std::uint64_t from = indexed_;
    std::uint32_t line = indexed_line_;
    if (written_ - from > ring_size) {
        // Overwritten before anyone asked: the lines left start after the
        // first line feed still in the ring.
        from = written_ - ring_size;
        while (from < written_ && ring_[static_cast<std::size_t>(from % ring_size)] != '\n') ++from;
        // The + 1 steps past the line feed found; if none is left, from stays at written_ and
        // nothing is read.
        from = std::min(from + 1, written_);
        std::uint32_t left = 0;
        for (std::uint64_t p = from; p < written_; ++p) left += ring_[static_cast<std::size_t>(p % ring_size)] == '\n';
        line = lines_ - left;
    }
    std::string text(static_cast<std::size_t>(written_ - from), '\0');
    const std::size_t at = static_cast<std::size_t>(from % ring_size);
    const std::size_t first = std::min(text.size(), ring_size - at);
    std::memcpy(text.data(), ring_.data() + at, first);
    std::memcpy(text.data() + first, ring_.data(), text.size() - first);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Set before add_words so that add_word stamps every word with the number of the line it
        // came from.
        indexed_line_ = ++line;
        add_words(std::string_view(text).substr(start, end - start));
        start = end + 1;
    }
    indexed_ = written_;
    indexed_line_ = lines_;
}

std::size_t tarv_word_set::size()
{
    index_pending();
    return count_;
}

// Splits text into runs of word bytes. A run is stored only when it is 3 to 31 bytes long and
// starts with a letter; a longer run is skipped whole, not cut.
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

// Linear probing from the hash masked to the power-of-two slot count. Slots are never freed one by
// one (keep_newest rebuilds the whole table), so a free slot ends every chain and a stored word is
// always met before it.
tarv_word_set::entry* tarv_word_set::find_slot(const char* lower, std::size_t length, std::uint32_t hash)
{
    // At most half the slots are used, so a free one is always near.
    for (std::size_t i = hash & (slot_count - 1);; i = (i + 1) & (slot_count - 1)) {
        ++probes_;
        entry& e = slots_[i];
        if (e.seen == 0 || (e.length == length && std::memcmp(e.lower, lower, length) == 0)) return &e;
    }
}

void tarv_word_set::add_word(const char* word, std::size_t length)
{
    // length is at most max_length, as add_words checks, so the buffer holds it.
    char lower[max_length];
    for (std::size_t i = 0; i < length; ++i) lower[i] = classes.lower[static_cast<unsigned char>(word[i])];
    const std::uint32_t hash = hash_of(lower, length);
    entry* e = find_slot(lower, length, hash);
    if (e->seen == 0) {
        if (count_ >= max_words) {
            // With the table full, keep_newest rebuilds it and the slot found before may have
            // moved, so the search is repeated.
            keep_newest();
            e = find_slot(lower, length, hash);
        }
        std::memcpy(e->lower, lower, length);
        e->length = static_cast<std::uint8_t>(length);
        ++count_;
    }
    // The newest spelling is the one offered.
    std::memcpy(e->spelling, word, length);
    // A running counter, so the latest sighting of any word has the largest value; line is what
    // line_window is measured against.
    e->seen = ++sightings_;
    e->line = indexed_line_;
}

// Keeps the words seen within line_window lines, and of those only the max_words / 2 seen most
// recently. nth_element puts those first without fully sorting them. The table is then cleared and
// they are reinserted by hash, which leaves room to add words again.
void tarv_word_set::keep_newest()
{
    std::vector<entry> kept;
    kept.reserve(count_);
    for (const entry& e : slots_)
        if (e.seen != 0 && indexed_line_ - e.line <= line_window) kept.push_back(e);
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

// Scans every slot, since the table has no order by prefix. An entry qualifies when it is longer
// than the prefix, was seen within line_window lines of lines_, and its lowercase form begins with
// the lowered prefix. Example: prefix "Fi" matches stored "fire" and "fireball" but not "fi".
std::vector<std::string> tarv_word_set::candidates(std::string_view prefix, std::size_t limit)
{
    index_pending();
    std::vector<std::string> out;
    // A prefix of max_length bytes or more cannot be shorter than any stored word, so it gets
    // nothing.
    if (prefix.empty() || prefix.size() >= max_length || !is_letter(static_cast<unsigned char>(prefix[0]))) return out;
    char lower[max_length];
    for (std::size_t i = 0; i < prefix.size(); ++i) lower[i] = classes.lower[static_cast<unsigned char>(prefix[i])];
    std::vector<const entry*> found;
    for (const entry& e : slots_) {
        if (e.seen == 0 || e.length <= prefix.size() || lines_ - e.line > line_window) continue;
        if (std::memcmp(e.lower, lower, prefix.size()) == 0) found.push_back(&e);
    }
    std::sort(found.begin(), found.end(), [](const entry* a, const entry* b) { return a->seen > b->seen; });
    if (found.size() > limit) found.resize(limit);
    // Each word is returned in the spelling of its latest sighting.
    for (const entry* e : found) out.emplace_back(e->spelling, e->length);
    return out;
}
