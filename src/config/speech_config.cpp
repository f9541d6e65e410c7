/*
 * Reads a character's speech settings from the XML reader's stream and writes them back as one
 * "speech" element. The integer settings go through one table of member pointers, so the reader
 * and the writer use the same key for each field, and the writer emits them in table order. After
 * reading, normalize clamps every number into its range and rebuilds the voice, language and word
 * lists from their cleaned forms. Each word list is a child element holding one "word" element per
 * entry.
 */
#include "config/speech_config.h"

#include <algorithm>
#include <memory>

#include "config/xml.h"
#include "support/debug_log.h"
#include "support/util.h"

namespace {

// read_block stores at most size - 1 bytes, so longer words or names are cut to 999 bytes before
// any cleaning.
constexpr int tag_size = 1000;
constexpr int text_size = 1000;

struct int_key {
    const char* key;
    int tarv_speech_config::*field;
};

// A field listed here is both read and written; a key missing from the file leaves its field at
// the value it had before reading.
const int_key int_keys[] = {
    {"rate", &tarv_speech_config::rate},
    {"pitch", &tarv_speech_config::pitch},
    {"volume", &tarv_speech_config::volume},
    {"hp_alert", &tarv_speech_config::hp_alert},
    {"mana_alert", &tarv_speech_config::mana_alert},
    {"move_alert", &tarv_speech_config::move_alert},
    {"speak_popups", &tarv_speech_config::speak_popups},
    {"cancel_on_send", &tarv_speech_config::cancel_on_send},
    {"speak_prompt", &tarv_speech_config::speak_prompt},
    {"skip_after", &tarv_speech_config::skip_after},
};

// The length of the valid UTF-8 sequence at `at`, or 0 (overlong forms,
// surrogates and code points past U+10FFFF are not valid).
std::size_t utf8_length(const std::string& text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return 1;
    // Example: "é" as C3 A9 has lead byte C3, so n is 2. A9 is a continuation byte, so 2 is
    // returned. Leads 0x80..0xc1 and 0xf5 and up give 0.
    const std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (n == 0 || at + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80) return 0;
    // n is at least 2 here and the sequence fits, so this byte exists. The limits reject overlong
    // forms (E0 below A0, F0 below 90), surrogates (ED A0 and up) and code points past U+10FFFF
    // (F4 90 and up).
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second >= 0xa0) || (c == 0xf0 && second < 0x90) ||
        (c == 0xf4 && second >= 0x90))
        return 0;
    return n;
}

// Language codes go to the service as they are: printable, without blanks
// or quotes.
std::string clean_name(const std::string& name)
{
    std::string out;
    for (char ch : name) {
        unsigned char c = static_cast<unsigned char>(ch);
        // Bytes are dropped, not replaced; checking after each append caps the result at
        // max_name_length bytes.
        if (c > 32 && c < 127 && c != '"' && c != '\'' && c != '\\') out += ch;
        if (out.size() >= tarv_speech_config::max_name_length) break;
    }
    return out;
}

// Duplicates are compared after cleaning, so "fire  ball" and "fire ball" count once. The limit is
// checked only when one more new word would be kept, so exactly 100 words log nothing.
void clean_list(std::vector<std::string>& words)
{
    std::vector<std::string> out;
    for (const auto& word : words) {
        std::string w = tarv_speech_config::clean_word(word);
        if (w.empty() || std::find(out.begin(), out.end(), w) != out.end()) continue;
        if (static_cast<int>(out.size()) >= tarv_speech_config::max_words) {
            TARV_LOG(1, "Warning in tarv_speech_config::normalize(), more than %d words; the rest dropped.\n",
                     tarv_speech_config::max_words);
            break;
        }
        out.push_back(std::move(w));
    }
    words = std::move(out);
}

// Words are appended to what the list already holds and cleaned later by normalize; a "word" whose
// value fails to read adds nothing.
void read_list(tarv_xml_reader& reader, std::vector<std::string>& words)
{
    char tag[tag_size];
    auto text = std::make_unique<char[]>(text_size);
    while (reader.read_tag(tag, sizeof tag)) {
        if (word_equals(tag, "word")) {
            if (reader.read_data(text.get(), text_size)) words.emplace_back(text.get());
        } else {
            reader.skip_data();
        }
    }
}

void write_list(tarv_xml_writer& writer, const char* key, const std::vector<std::string>& words)
{
    writer.write_tag(key, 1);
    for (const auto& w : words) writer.write_value("word", w.c_str());
    writer.end_tag(key, 1);
}

}  // namespace

// A blank is remembered only once text exists and is written only before the next kept character,
// so "  fire \t ball \n" becomes "fire ball".
std::string tarv_speech_config::clean_word(const std::string& word)
{
    std::string out;
    bool blank = false;
    for (char ch : word) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = !out.empty();
            continue;
        }
        if (c < 32 || c == 127) continue;
        // Never past the limit, the blank before a character included.
        if (out.size() + (blank ? 2 : 1) > max_word_length) break;
        if (blank) out += ' ';
        blank = false;
        out += ch;
    }
    return out;
}

// Only spaces and tabs count as blanks here; line breaks fall under the control check and vanish,
// so "a\nb" becomes "ab".
std::string tarv_speech_config::clean_voice_name(const std::string& name)
{
    std::string out;
    bool blank = false;
    for (std::size_t at = 0; at < name.size();) {
        const auto c = static_cast<unsigned char>(name[at]);
        std::string piece;
        if (c == ' ' || c == '\t') {
            blank = !out.empty();
            ++at;
            continue;
        }
        if (c < 32 || c == 127) {
            ++at;
            continue;
        }
        if (std::size_t n = utf8_length(name, at)) {
            piece = name.substr(at, n);
            at += n;
        } else {
            // A lone 0xE9 becomes C3 A9; bytes 0x80..0x9F become C2 80..9F and are dropped by the
            // check below.
            piece += static_cast<char>(0xc0 | (c >> 6));
            piece += static_cast<char>(0x80 | (c & 0x3f));
            ++at;
        }
        // Never a control character of the C1 block.
        if (piece.size() == 2 && static_cast<unsigned char>(piece[0]) == 0xc2 &&
            static_cast<unsigned char>(piece[1]) < 0xa0)
            continue;
        // Whole pieces only, so the cut never splits a sequence.
        if (out.size() + piece.size() + (blank ? 1 : 0) > max_name_length) break;
        if (blank) out += ' ';
        blank = false;
        out += piece;
    }
    return out;
}

void tarv_speech_config::normalize()
{
    rate = std::clamp(rate, -100, 100);
    pitch = std::clamp(pitch, -100, 100);
    volume = std::clamp(volume, -100, 100);
    hp_alert = std::clamp(hp_alert, 0, 100);
    mana_alert = std::clamp(mana_alert, 0, 100);
    move_alert = std::clamp(move_alert, 0, 100);
    // Keeps the low bit: 3 gives 1, 2 gives 0.
    speak_popups &= 1;
    cancel_on_send &= 1;
    speak_prompt = std::clamp(speak_prompt, prompt_never, prompt_always);
    skip_after = std::clamp(skip_after, min_skip_after, max_skip_after);
    voice = clean_voice_name(voice);
    language = clean_name(language);
    clean_list(urgent_words);
    clean_list(ignored_words);
}

// A value that fails to read leaves its field unchanged. The voice is unescaped to undo the
// writer's %XX form; the language is cleaned by normalize.
void tarv_read_speech_config(tarv_xml_reader& reader, tarv_speech_config& config)
{
    char tag[tag_size];
    auto text = std::make_unique<char[]>(text_size);
    while (reader.read_tag(tag, sizeof tag)) {
        if (word_equals(tag, "urgent_words")) {
            read_list(reader, config.urgent_words);
        } else if (word_equals(tag, "ignored_words")) {
            read_list(reader, config.ignored_words);
        } else if (word_equals(tag, "voice")) {
            if (reader.read_data(text.get(), text_size)) config.voice = tarv_percent_unescape(text.get());
        } else if (word_equals(tag, "language")) {
            if (reader.read_data(text.get(), text_size)) config.language = text.get();
        } else {
            bool known = false;
            for (const auto& k : int_keys) {
                if (word_equals(tag, k.key)) {
                    reader.read_data(&(config.*k.field));
                    known = true;
                    break;
                }
            }
            if (!known) reader.skip_data();
        }
    }
    config.normalize();
}

void tarv_write_speech_config(tarv_xml_writer& writer, const tarv_speech_config& config)
{
    writer.write_tag("speech", 1);
    for (const auto& k : int_keys) writer.write_value(k.key, config.*k.field);
    // A voice's name is UTF-8: its upper bytes, and '%', go as %XX.
    if (!config.voice.empty()) writer.write_value("voice", tarv_percent_escape(config.voice).c_str());
    // Empty texts are left out; reading the file back then keeps the voice and language the struct
    // held before.
    if (!config.language.empty()) writer.write_value("language", config.language.c_str());
    write_list(writer, "urgent_words", config.urgent_words);
    write_list(writer, "ignored_words", config.ignored_words);
    writer.end_tag("speech", 1);
}
