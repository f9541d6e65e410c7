// The words Tab completes in the command line: those of the main display's
// recent lines and of the player's own commands, newest first. Updated as
// lines arrive, in a table of fixed size: a flood of text costs a hash
// lookup per word and never more memory.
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

    tarv_word_set();

    // Lines of the main display, but for the client's own messages and
    // lines the player's rules hide.
    void line_completed(const tarv_completed_line& line) override;
    // A command the player sent.
    void add_command(std::string_view text);

    // The words that begin with prefix, without regard to case, newest
    // first; never the prefix itself. At most limit of them.
    std::vector<std::string> candidates(std::string_view prefix, std::size_t limit = 100) const;
    std::size_t size() const { return count_; }

private:
    struct entry {
        std::uint64_t seen = 0;  // order of the last sighting; 0: the slot is free
        std::uint32_t line = 0;  // line of the last sighting
        std::uint8_t length = 0;
        char lower[max_length];
        char spelling[max_length];
    };
    static constexpr std::size_t slot_count = max_words * 2;

    void add_words(std::string_view text);
    void add_word(const char* word, std::size_t length);
    void keep_newest();
    entry* find_slot(const char* lower, std::size_t length, std::uint32_t hash);

    std::vector<entry> slots_;
    std::size_t count_ = 0;
    std::uint64_t sightings_ = 0;
    std::uint32_t lines_ = 0;
};
