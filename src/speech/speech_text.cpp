/*
 * Turns a line of game text into what is spoken and decides whether a completed line is spoken at
 * all. tarv_speech_line_filter::choose screens a line by origin, marks, words, first hearing,
 * place and the player's word lists, and returns only views into the line.
 * tarv_speech_choice::said builds the spoken form later with tarv_spoken_text, which returns plain
 * prose unchanged after one quick scan and otherwise rebuilds the text. Character classes are
 * ASCII only: bytes from 128 up count as symbols.
 */
#include "speech/speech_text.h"

#include <algorithm>

namespace {

// Only ASCII digits and letters count as word characters.
bool is_word_char(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_symbol(unsigned char c)
{
    // Any byte above the blank that is not a letter or digit, including 127 and every byte from
    // 128 up.
    return c > ' ' && !is_word_char(c);
}

unsigned char lower(unsigned char c)
{
    // ASCII-only case folding: other bytes stay as they are, so non-ASCII letters match only byte
    // for byte.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Four symbols, with single blanks allowed between them, make a run that is dropped: "=-=-" goes,
// "--" and "..." stay.
constexpr int symbol_run = 4;

// Most lines are plain prose: words, single blanks, lone punctuation. They
// are said as they are, and every line of a flood passes here.
bool said_as_it_is(std::string_view text)
{
    // A leading or trailing blank needs trimming, which only the slow path does.
    if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
    bool words = false;
    // Both start as a blank, which is not a symbol, so the first character never counts as
    // following a symbol.
    unsigned char before = ' ', two_before = ' ';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Control characters, DEL and non-ASCII bytes go to the slow path, which turns them into
        // blanks or symbols.
        if (c < ' ' || c >= 127) return false;
        if (c == ' ') {
            // Two blanks in a row need squeezing.
            if (before == ' ') return false;
        } else if (!is_word_char(c)) {
            // Two symbols in a row, or with one blank between, may start a run.
            if (is_symbol(before) || (before == ' ' && is_symbol(two_before))) return false;
        } else {
            words = true;
        }
        two_before = before;
        before = c;
    }
    // Without a letter or digit the slow path returns empty text, so such a line is not passed as
    // it is.
    return words;
}

}  // namespace

std::string tarv_spoken_text(std::string_view text)
{
    // Otherwise rebuilt: "HP: 40 ==== ok" keeps "HP", ":" and "40", drops the four-symbol run and
    // yields "HP: 40 ok".
    if (said_as_it_is(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    bool words = false;
    // Blanks are held back and written as one only before the next kept character and never at the
    // start, so leading and trailing blanks vanish and runs of them collapse.
    bool pending_blank = false;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Tabs, newlines, other control characters and DEL all count as blanks.
        if (c <= ' ' || c == 127) {
            pending_blank = true;
            ++i;
            continue;
        }
        if (is_symbol(c)) {
            // A run of symbols, single blanks allowed between them.
            std::size_t j = i;
            int symbols = 0;
            // One past the last symbol seen, so the run never ends on a blank.
            std::size_t end = i;
            while (j < n) {
                const auto d = static_cast<unsigned char>(text[j]);
                if (is_symbol(d)) {
                    ++symbols;
                    end = ++j;
                } else if (d == ' ' && j + 1 < n && is_symbol(static_cast<unsigned char>(text[j + 1]))) {
                    ++j;
                } else {
                    break;
                }
            }
            // A dropped run still separates words: "a====b" is said "a b".
            if (symbols >= symbol_run) {
                pending_blank = true;
                i = end;
                continue;
            }
            if (pending_blank && !out.empty()) out += ' ';
            pending_blank = false;
            // A short run is copied with its inner blanks, so "- -" stays "- -".
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (pending_blank && !out.empty()) out += ' ';
        pending_blank = false;
        out += static_cast<char>(c);
        // Symbols never set this, so text of short symbol runs alone still comes out empty.
        if (is_word_char(c)) words = true;
        ++i;
    }
    if (!words) out.clear();
    return out;
}

// Case-insensitive whole-word search; a boundary is only required at an edge where the word itself
// has a word character, so "hp" does not match in "40hp" but ":(" matches anywhere. Empty words
// and words longer than the text are skipped.
bool tarv_speech_words_match(std::string_view text, const std::vector<std::string>& words)
{
    for (const auto& word : words) {
        const std::size_t m = word.size();
        if (m == 0 || m > text.size()) continue;
        for (std::size_t at = 0; at + m <= text.size(); ++at) {
            // A word character right before the match, next to a word that starts with one, means
            // it sits inside a longer word.
            if (at > 0 && is_word_char(static_cast<unsigned char>(text[at - 1])) &&
                is_word_char(static_cast<unsigned char>(word.front())))
                continue;
            std::size_t k = 0;
            while (k < m && lower(static_cast<unsigned char>(text[at + k])) == lower(static_cast<unsigned char>(word[k])))
                ++k;
            if (k < m) continue;
            // The same test after the match, against the word's last character.
            if (at + m < text.size() && is_word_char(static_cast<unsigned char>(text[at + m])) &&
                is_word_char(static_cast<unsigned char>(word.back())))
                continue;
            return true;
        }
    }
    return false;
}

// Plain case-insensitive substring search with no word boundaries; the first phrase found ends it.
bool tarv_speech_phrases_found(std::string_view text, const std::vector<std::string>& phrases)
{
    for (const auto& phrase : phrases) {
        const std::size_t m = phrase.size();
        if (m == 0 || m > text.size()) continue;
        for (std::size_t at = 0; at + m <= text.size(); ++at) {
            std::size_t k = 0;
            while (k < m &&
                   lower(static_cast<unsigned char>(text[at + k])) == lower(static_cast<unsigned char>(phrase[k])))
                ++k;
            if (k == m) return true;
        }
    }
    return false;
}

bool tarv_speech_has_words(std::string_view text)
{
    for (char ch : text)
        if (is_word_char(static_cast<unsigned char>(ch))) return true;
    return false;
}

std::string tarv_speech_choice::said() const
{
    // Without a channel only the text is said.
    if (channel.empty()) return tarv_spoken_text(text);
    std::string name = tarv_spoken_text(channel);
    // A channel name made only of symbols speaks as "channel".
    return (name.empty() ? std::string("channel") : name) + ": " + tarv_spoken_text(text);
}

// Every early return leaves kind none; the views returned point into line and into rules only
// through line.where.
tarv_speech_choice tarv_speech_line_filter::choose(const tarv_completed_line& line, const tarv_speech_line_rules& rules)
{
    tarv_speech_choice choice;
    // The player's own command: the typing was the player's.
    if (line.origin == tarv_line_origin::command) return choice;
    // A silent mark wins over everything tested after it.
    if (line.marks && line.marks->speech == tarv_line_speech::silent) return choice;
    // Separators and boxes alone have nothing to say.
    if (!tarv_speech_has_words(line.text)) return choice;

    // Where the line was first heard is where it is said.
    if (!line.first_hearing) return choice;
    // Popup lines are said only when the rules allow it; channel lines get their name first only
    // when the channel window is shown.
    switch (line.place) {
    case tarv_line_place::popup:
        if (!rules.speak_popups) return choice;
        break;
    case tarv_line_place::channel:
        // An empty name becomes a view of a string literal, valid for the whole run.
        if (rules.channel_window) choice.channel = line.where.empty() ? std::string_view("channel") : line.where;
        break;
    case tarv_line_place::main: break;
    }
    // A rule's mark is the player's explicit word; the lists come after it.
    const bool marked_urgent = line.marks && line.marks->speech == tarv_line_speech::urgent;
    // The ignore list applies only to game lines without an urgent mark, so client messages are
    // never dropped by it.
    if (!marked_urgent && line.origin == tarv_line_origin::game && rules.ignored_words &&
        tarv_speech_phrases_found(line.text, *rules.ignored_words))
        return choice;
    // Urgent either by the rule's mark or by a whole-word match in the urgent list.
    const bool urgent =
        marked_urgent || (rules.urgent_words && tarv_speech_words_match(line.text, *rules.urgent_words));
    choice.kind = urgent ? tarv_speech_kind::urgent : tarv_speech_kind::plain;
    // The raw text is kept; its spoken form is made only by said().
    choice.text = line.text;
    return choice;
}
