// Feeds arbitrary bytes to what speech makes of text: the spoken form of a
// line, the word lists and the cleaning of words the player types. The
// spoken form is never longer than the line, holds no control bytes and no
// blanks at its ends, and is empty or holds a letter or digit. What goes to
// the speech service (text, a voice's name) is valid UTF-8 without control
// characters, which the service refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "config/speech_config.h"
#include "speech/speech_readout.h"
#include "speech/speech_service.h"
#include "speech/speech_text.h"
#include "support/debug_log.h"

namespace {

void check(bool ok)
{
    if (!ok) std::abort();
}

void check_for_the_service(const std::string& utf8)
{
    check(g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr));
    for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) check(!g_unichar_iscntrl(g_utf8_get_char(p)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarv_debug_level = 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string said = tarv_spoken_text(text);
    check(said.size() <= text.size());
    for (char c : said) check(static_cast<unsigned char>(c) >= ' ' && static_cast<unsigned char>(c) != 127);
    if (!said.empty()) {
        check(said.front() != ' ' && said.back() != ' ');
        check(tarv_speech_has_words(said));
    }

    // The lines of the input as the player's words, cleaned as //speech does.
    tarv_speech_config config;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            config.urgent_words.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    config.ignored_words = config.urgent_words;
    config.voice = std::string(text);
    config.normalize();
    check(config.urgent_words.size() <= static_cast<std::size_t>(tarv_speech_config::max_words));
    for (const auto& w : config.urgent_words) {
        check(!w.empty() && w.size() <= static_cast<std::size_t>(tarv_speech_config::max_word_length));
        check(w == tarv_speech_config::clean_word(w));
    }
    check(config.voice.size() <= static_cast<std::size_t>(tarv_speech_config::max_name_length));
    check(config.voice == tarv_speech_config::clean_voice_name(config.voice));
    check_for_the_service(config.voice);
    check_for_the_service(tarv_speech_utf8(std::string(text)));
    tarv_speech_words_match(text, config.urgent_words);
    tarv_speech_phrases_found(text, config.ignored_words);

    // Names from the server in the panel sentences.
    tarv_readout_area(std::string(text), static_cast<int>(size), true);
    tarv_readout_group({{std::string(text), static_cast<int>(size), 0}});
    tarv_readout_popup(std::string(text), config.urgent_words);
    return 0;
}
