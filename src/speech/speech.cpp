#include "speech/speech.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "support/debug_log.h"
#include "support/util.h"

namespace {

constexpr const char* usage_text =
    "\nUsage: //speech [on|off] | urgent|ignore [add|remove PHRASE] | rate|pitch|volume N (-100 to 100)"
    "\n       | voice NAME|default | language CODE|default | voices | alert hp|mana|move PERCENT (0 off)"
    "\n       | popups on|off | cancel on|off";

// -1 for neither.
int on_off(const char* word)
{
    if (!word) return -1;
    if (word_equals(word, "on") || word_equals(word, "yes") || word_equals(word, "1")) return 1;
    if (word_equals(word, "off") || word_equals(word, "no") || word_equals(word, "0")) return 0;
    return -1;
}

bool read_int(const char* word, int low, int high, int* out)
{
    if (!word || !*word) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word, &end, 10);
    if (end == word || errno != 0 || v < low || v > high) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    *out = static_cast<int>(v);
    return true;
}

std::string first_word(const char* text)
{
    std::string out;
    if (!text) return out;
    while (*text == ' ' || *text == '\t') ++text;
    while (*text && *text != ' ' && *text != '\t') out += *text++;
    return out;
}

bool same_text(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::string join(const std::vector<std::string>& words)
{
    if (words.empty()) return "(none)";
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += "; ";
        out += w;
    }
    return out;
}

}  // namespace

bool tarv_speech_wanted_at_start(bool for_this_run, int setting, bool desktop_reader)
{
    return for_this_run || setting == 1 || (setting < 0 && desktop_reader);
}

tarv_speech::tarv_speech(tarv_speech_host& host) : host_(host) {}

tarv_speech::~tarv_speech() = default;

tarv_speech_voice tarv_speech::voice() const
{
    const tarv_speech_config& c = host_.speech_config();
    return tarv_speech_voice{c.rate, c.pitch, c.volume, c.voice, c.language};
}

void tarv_speech::turn_on()
{
    if (on_) return;
    on_ = true;
    for (bool& a : alerted_) a = false;
    service_.start(voice());
    service_.say("Speech on.", tarv_speech_queue::kind::kept);
}

void tarv_speech::turn_off()
{
    if (!on_) return;
    on_ = false;
    forget_held();
    service_.stop();
}

void tarv_speech::line_completed(const tarv_completed_line& line)
{
    if (!on_) return;
    tarv_speech_config& c = host_.speech_config();
    tarv_speech_line_rules rules;
    rules.urgent_words = &c.urgent_words;
    rules.ignored_words = &c.ignored_words;
    rules.speak_popups = c.speak_popups != 0;
    rules.channel_window = host_.channel_window_shown();
    const tarv_speech_choice choice = filter_.choose(line, rules);
    if (choice.kind == tarv_speech_kind::urgent)
        service_.say(choice.said(), tarv_speech_queue::kind::urgent);
    else if (choice.kind == tarv_speech_kind::plain)
        hold_line(choice);
}

void tarv_speech::hold_line(const tarv_speech_choice& choice)
{
    if (held_.empty()) held_.resize(service_.queue_bound());
    std::size_t slot;
    if (held_count_ == held_.size()) {
        slot = held_start_;
        held_start_ = (held_start_ + 1) % held_.size();
        ++held_dropped_;
    } else {
        slot = (held_start_ + held_count_++) % held_.size();
    }
    held_[slot].text.assign(choice.text);
    held_[slot].channel.assign(choice.channel);
}

void tarv_speech::hand_over()
{
    if (held_count_ == 0 && held_dropped_ == 0) return;
    std::vector<std::string> lines;
    lines.reserve(held_count_);
    for (std::size_t i = 0; i < held_count_; ++i) {
        const held_line& h = held_[(held_start_ + i) % held_.size()];
        std::string said = tarv_speech_choice{tarv_speech_kind::plain, h.text, h.channel}.said();
        if (!said.empty()) lines.push_back(std::move(said));
    }
    service_.say_lines(std::move(lines), held_dropped_);
    forget_held();
}

void tarv_speech::reply(std::string text)
{
    forget_held();
    service_.say_now(std::move(text));
}

void tarv_speech::forget_held()
{
    held_start_ = held_count_ = held_dropped_ = 0;
}

void tarv_speech::stop_speaking()
{
    if (!on_) return;
    forget_held();
    service_.silence();
}

void tarv_speech::command_sent()
{
    if (!on_ || !host_.speech_config().cancel_on_send) return;
    forget_held();
    service_.drop_waiting();
}

std::string tarv_speech::line_to_say(int index) const
{
    return tarv_spoken_text(host_.review_line(index));
}

int tarv_speech::step_line(int from, int direction) const
{
    const int count = host_.review_line_count();
    for (int i = from + direction; i >= 0 && i < count; i += direction)
        if (!line_to_say(i).empty()) return i;
    return -1;
}

int tarv_speech::recent_line(int n) const
{
    int at = host_.review_line_count();
    for (int k = 0; k < n; ++k) {
        at = step_line(at, -1);
        if (at < 0) return -1;
    }
    return at;
}

void tarv_speech::say_line_at(int index, int key_id)
{
    const auto now = now_();
    const bool twice = key_id == last_key_ && now - last_key_time_ <= double_press && index == cursor_;
    last_key_ = key_id;
    last_key_time_ = now;
    if (index < 0) return;
    cursor_ = index;
    if (twice) {
        // The line as the display shows it, symbols and all.
        host_.copy_to_clipboard(host_.review_line(index));
        reply("Copied.");
        last_key_ = 0;
        return;
    }
    reply(line_to_say(index));
}

void tarv_speech::review_recent(int n)
{
    if (!on_) return;
    const int index = recent_line(std::clamp(n, 1, 10));
    if (index < 0) {
        reply("No text.");
        return;
    }
    say_line_at(index, n);
}

void tarv_speech::review(tarv_review_key key)
{
    if (!on_) return;
    const int count = host_.review_line_count();
    // The cursor starts on the newest line, and goes back there when the
    // scrollback was cleared under it.
    if (cursor_ < 0 || cursor_ >= count) cursor_ = step_line(count, -1);
    int index = -1;
    const char* edge = nullptr;
    switch (key) {
    case tarv_review_key::first: index = step_line(-1, 1); break;
    case tarv_review_key::last: index = step_line(count, -1); break;
    case tarv_review_key::previous:
        index = cursor_ < 0 ? -1 : step_line(cursor_, -1);
        if (index < 0) {
            index = cursor_ < 0 ? -1 : cursor_;
            edge = "Top.";
        }
        break;
    case tarv_review_key::next:
        index = cursor_ < 0 ? -1 : step_line(cursor_, 1);
        if (index < 0) {
            index = cursor_;
            edge = "Bottom.";
        }
        break;
    }
    if (index < 0) {
        reply("No text.");
        return;
    }
    if (edge) {
        cursor_ = index;
        reply(edge + std::string(" ") + line_to_say(index));
        last_key_ = 0;
        return;
    }
    say_line_at(index, 100 + static_cast<int>(key));
}

void tarv_speech::read_panel(tarv_panel_readout which)
{
    if (!on_) return;
    std::string text;
    switch (which) {
    case tarv_panel_readout::status: text = tarv_readout_status(host_.status()); break;
    case tarv_panel_readout::area: text = tarv_readout_area(host_.area_name(), host_.exit_mask(), host_.in_game()); break;
    case tarv_panel_readout::group: text = tarv_readout_group(host_.group()); break;
    case tarv_panel_readout::windows: text = tarv_readout_windows(host_.windows()); break;
    }
    reply(std::move(text));
}

void tarv_speech::check_alerts()
{
    const tarv_speech_config& c = host_.speech_config();
    const tarv_speech_status s = host_.status();
    const struct {
        int threshold, value, maximum;
        const char* name;
    } bars[3] = {{c.hp_alert, s.hp, s.hp_max, "Hit points"},
                 {c.mana_alert, s.mana, s.mana_max, "Mana"},
                 {c.move_alert, s.move, s.move_max, "Movement"}};
    for (int i = 0; i < 3; ++i) {
        const auto& b = bars[i];
        const int percent = tarv_readout_percent(b.value, b.maximum);
        if (b.threshold <= 0 || percent < 0) {
            alerted_[i] = false;
            continue;
        }
        if (percent >= b.threshold) {
            alerted_[i] = false;
        } else if (!alerted_[i]) {
            alerted_[i] = true;
            service_.say(std::string(b.name) + " low: " + std::to_string(b.value) + " of " +
                             std::to_string(b.maximum < 1 ? 1 : b.maximum) + ".",
                         tarv_speech_queue::kind::urgent);
        }
    }
}

void tarv_speech::tick()
{
    if (!on_) return;
    if (std::optional<std::string> failure = service_.take_failure()) {
        TARV_LOG(1, "Warning in tarv_speech::tick(), speech switched off: %s.\n", failure->c_str());
        on_ = false;
        host_.speech_message("Speech is off: the speech service could not be reached (" + *failure + ").");
        host_.switch_speech(false);
        return;
    }
    hand_over();
    check_alerts();
}

bool tarv_speech::needs_tick() const
{
    return on_ && (held_count_ > 0 || held_dropped_ > 0 || !service_.connected());
}

void tarv_speech::voice_changed()
{
    if (on_) service_.set_voice(voice());
}

std::string tarv_speech::settings_text() const
{
    const tarv_speech_config& c = host_.speech_config();
    auto alert = [](int v) { return v > 0 ? std::to_string(v) + "%" : std::string("off"); };
    std::string out = "\nSpeech is ";
    out += on_ ? "on" : "off";
    out += ". Rate " + std::to_string(c.rate) + ", pitch " + std::to_string(c.pitch) + ", volume " +
           std::to_string(c.volume) + ", voice " + (c.voice.empty() ? std::string("default") : c.voice) +
           ", language " + (c.language.empty() ? std::string("default") : c.language) + ".";
    out += "\nAlerts: hit points " + alert(c.hp_alert) + ", mana " + alert(c.mana_alert) + ", movement " +
           alert(c.move_alert) + ". Popup text " + (c.speak_popups ? "spoken" : "not spoken") +
           ". Sending a command " + (c.cancel_on_send ? "drops" : "keeps") + " what waits to be said.";
    out += "\nUrgent: " + join(c.urgent_words);
    out += "\nIgnored: " + join(c.ignored_words);
    return out;
}

std::string tarv_speech::list_command(std::vector<std::string>& list, const char* name, const char* rest)
{
    const std::string action = first_word(rest);
    const char* phrase_text = rest ? next_arg(rest) : nullptr;
    const std::string phrase = tarv_speech_config::clean_word(phrase_text ? phrase_text : "");
    if (action.empty()) return std::string("\n") + name + ": " + join(list);
    if (word_equals(action.c_str(), "add")) {
        if (phrase.empty()) return usage_text;
        if (std::any_of(list.begin(), list.end(), [&](const std::string& w) { return same_text(w, phrase); }))
            return "\nAlready listed: " + phrase;
        if (static_cast<int>(list.size()) >= tarv_speech_config::max_words) return "\nThe list is full.";
        list.push_back(phrase);
        return std::string("\n") + name + ": " + join(list);
    }
    if (word_equals(action.c_str(), "remove") || word_equals(action.c_str(), "delete")) {
        auto it = std::find_if(list.begin(), list.end(), [&](const std::string& w) { return same_text(w, phrase); });
        if (phrase.empty() || it == list.end()) return "\nNot listed: " + phrase;
        list.erase(it);
        return std::string("\n") + name + ": " + join(list);
    }
    return usage_text;
}

std::string tarv_speech::command(const char* argument)
{
    tarv_speech_config& c = host_.speech_config();
    const std::string word = first_word(argument);
    const char* rest = argument ? next_arg(argument) : nullptr;
    if (word.empty()) return settings_text() + usage_text;
    const char* w = word.c_str();
    const int flag = on_off(w);
    if (flag >= 0) {
        host_.switch_speech(flag == 1);
        return flag ? "\nSpeech switched on." : "\nSpeech switched off.";
    }
    if (word_equals(w, "urgent")) return list_command(c.urgent_words, "Urgent", rest);
    if (word_equals(w, "ignore") || word_equals(w, "ignored")) return list_command(c.ignored_words, "Ignored", rest);
    if (word_equals(w, "rate") || word_equals(w, "pitch") || word_equals(w, "volume")) {
        int value = 0;
        if (!read_int(rest, -100, 100, &value)) return usage_text;
        (word_equals(w, "rate") ? c.rate : word_equals(w, "pitch") ? c.pitch : c.volume) = value;
        voice_changed();
        return "\nSpeech " + word + " " + std::to_string(value) + ".";
    }
    if (word_equals(w, "voice") || word_equals(w, "language")) {
        std::string value = first_word(rest);
        if (value.empty()) return usage_text;
        if (word_equals(value.c_str(), "default")) value.clear();
        std::string& field = word_equals(w, "voice") ? c.voice : c.language;
        field = value;
        c.normalize();
        voice_changed();
        return "\nSpeech " + word + " " + (field.empty() ? std::string("default") : field) + ".";
    }
    if (word_equals(w, "voices")) {
        if (!on_ || !service_.connected()) return "\nThe voices are known once speech is on.";
        return "\nVoices: " + join(service_.voices());
    }
    if (word_equals(w, "alert")) {
        const std::string bar = first_word(rest);
        int value = 0;
        if (!read_int(rest ? next_arg(rest) : nullptr, 0, 100, &value)) return usage_text;
        int* field = word_equals(bar.c_str(), "hp")     ? &c.hp_alert
                     : word_equals(bar.c_str(), "mana") ? &c.mana_alert
                     : word_equals(bar.c_str(), "move") ? &c.move_alert
                                                        : nullptr;
        if (!field) return usage_text;
        *field = value;
        return "\nAlert for " + bar + (value ? " below " + std::to_string(value) + "%." : " off.");
    }
    if (word_equals(w, "popups") || word_equals(w, "cancel")) {
        const int value = on_off(first_word(rest).c_str());
        if (value < 0) return usage_text;
        (word_equals(w, "popups") ? c.speak_popups : c.cancel_on_send) = value;
        return "\n" + settings_text();
    }
    return usage_text;
}
