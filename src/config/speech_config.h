// A character's speech settings: the words that make a line urgent or keep it
// silent, the voice, and when the bars are announced. Kept in the character's
// file as one "speech" element.
#pragma once

#include <string>
#include <vector>

struct tarv_speech_config {
    static constexpr int max_words = 100;
    static constexpr int max_word_length = 200;
    static constexpr int max_name_length = 100;

    // Lines holding one of these are spoken at once, interrupting.
    std::vector<std::string> urgent_words;
    // Lines holding one of these are shown but never spoken.
    std::vector<std::string> ignored_words;
    // -100 ... 100; 0 is the desktop's own, never sent.
    int rate = 0;
    int pitch = 0;
    int volume = 0;
    // Empty: the desktop's own. The voice is a name as the speech service
    // lists it (UTF-8, blanks allowed).
    std::string voice;
    std::string language;
    // Percent of the maximum below which a bar is announced; 0 never.
    int hp_alert = 0;
    int mana_alert = 0;
    int move_alert = 0;
    // Speak text the server puts into popup windows.
    int speak_popups = 0;
    // Sending a command drops what is still waiting to be said.
    int cancel_on_send = 1;
    // The prompt is spoken never, when it differs from the last one
    // spoken, or always.
    static constexpr int prompt_never = 0, prompt_changes = 1, prompt_always = 2;
    int speak_prompt = prompt_changes;
    // A flood: when what waits would take longer than this many seconds
    // to say, speech skips to the newest text.
    static constexpr int min_skip_after = 5, max_skip_after = 600;
    int skip_after = 30;

    // Brings every value into its range and cuts lists and texts.
    void normalize();
    // A word or phrase as the lists keep it: blanks squeezed, cut to size;
    // empty when nothing is left.
    static std::string clean_word(const std::string& word);
    // A voice's name as the service is given it: valid UTF-8 (bytes that
    // are not are read as Latin-1), no control characters, blanks squeezed,
    // cut to size.
    static std::string clean_voice_name(const std::string& name);
};

class tarv_xml_reader;
class tarv_xml_writer;

// Reads the children of a "speech" element whose opening tag was just read,
// up to its closing tag; unknown children are skipped. Normalizes.
void tarv_read_speech_config(tarv_xml_reader& reader, tarv_speech_config& config);
// Writes one complete "speech" element.
void tarv_write_speech_config(tarv_xml_writer& writer, const tarv_speech_config& config);
