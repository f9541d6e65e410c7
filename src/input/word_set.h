// The words Tab completes in the command line: those of the main display's
// recent lines and of the player's own commands, newest first. Lines are
// copied as they arrive into a ring of fixed size; their words go into a
// table of fixed size when completion asks for them. So a flood of text
// costs a copy of it, a lookup per word only for what is still in the ring
// at the next Tab, and never more memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_listener.h"

// Letters, digits and '_' make words.
bool tarv_word_char(char c);
// The word a typed prefix completes to, in the case the player typed: all
// small letters give small letters, two or more capitals and nothing small
// give capitals, anything else keeps the word's own spelling after the
// prefix.
std::string tarv_completion_case(std::string_view typed, std::string_view word);

class tarv_word_set : public tarv_line_listener {
public:
    // Shorter words are not worth completing; longer ones are not words.
    static constexpr std::size_t min_length = 3;
    static constexpr std::size_t max_length = 31;
    // Words not seen in this many lines are offered no more.
    static constexpr std::uint32_t line_window = 4000;
    // Words kept at most.
    static constexpr std::size_t max_words = 8192;
    // Text of the lines not yet looked at; older text is dropped unread.
    static constexpr std::size_t ring_size = 512 * 1024;

    tarv_word_set();

    // Lines of the main display, but for the client's own messages and
    // lines the player's rules hide.
    void line_completed(const tarv_completed_line& line) override;
    // A command the player sent.
    void add_command(std::string_view text);

    // The words that begin with prefix, without regard to case, newest
    // first; never the prefix itself, nothing for a prefix that does not
    // start with a letter. At most limit of them.
    std::vector<std::string> candidates(std::string_view prefix, std::size_t limit = 100);
    // Words in the table (the lines waiting in the ring counted in first).
    std::size_t size();
    // Slots of the table looked at so far: the work the words cost, counted
    // for tests and benchmarks.
    std::uint64_t probes() const { return probes_; }

private:
    struct entry {
        std::uint64_t seen = 0;  // order of the last sighting; 0: the slot is free
        std::uint32_t line = 0;  // line of the last sighting
        std::uint8_t length = 0;
        char lower[max_length];
        char spelling[max_length];
    };
    static constexpr std::size_t slot_count = max_words * 2;

    void add_line(std::string_view text);
    // Takes the words of the lines waiting in the ring into the table.
    void index_pending();
    void add_words(std::string_view text);
    void add_word(const char* word, std::size_t length);
    void keep_newest();
    entry* find_slot(const char* lower, std::size_t length, std::uint32_t hash);

    std::vector<entry> slots_;
    std::size_t count_ = 0;
    std::uint64_t probes_ = 0;
    std::uint64_t sightings_ = 0;
    // Lines added, and the line the table has reached.
    std::uint32_t lines_ = 0;
    std::uint32_t indexed_line_ = 0;

    // Each line's text and a line feed; positions count every byte ever written.
    std::vector<char> ring_;
    std::uint64_t written_ = 0;
    std::uint64_t indexed_ = 0;
};
