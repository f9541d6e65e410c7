/*
 * Carries game text and key presses to a speech service. Completed lines pass through filter_:
 * urgent ones are said at once, and plain ones wait in a ring of held lines bounded by their
 * estimated speaking time. tick hands that ring over as one batch, together with a count of lines
 * dropped. Review keys step through the scrollback and the channel tab, skipping lines with
 * nothing to speak, and reply through the service, or through the host's announce when speech is
 * off. The //speech command edits the host's speech_config and pushes voice changes to the
 * service; tick also reports service loss, switches speech off on failure and raises low-bar
 * alerts.
 */
#include "speech/speech.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <glib.h>

#include "support/debug_log.h"
#include "support/util.h"

namespace {

// Returned for any subcommand that is unknown or has a malformed argument.
constexpr const char* usage_text =
    "\nUsage: //speech [on|off] | urgent|ignore [add|remove PHRASE]"
    "\n       | rate|pitch|volume N (-100 to 100, 0 the desktop's own) | voice NAME|default | language CODE|default | voices [WORDS] | alert hp|mana|move PERCENT (0 off)"
    "\n       | prompt always|changes|never | skip SECONDS | popups on|off | cancel on|off";

// Lines of a list this long are not read out one by one.
constexpr std::size_t longest_voice_list = 40;

// Indexed by the speak_prompt values that the prompt command stores: 0 never, 1 when it changes, 2
// always.
const char* const prompt_words[] = {"never", "when it changes", "always"};

// -1 for neither.
int on_off(const char* word)
{
    // A null word counts as unrecognised, so a missing argument falls through to the usage text.
    if (!word) return -1;
    if (word_equals(word, "on") || word_equals(word, "yes") || word_equals(word, "1")) return 1;
    if (word_equals(word, "off") || word_equals(word, "no") || word_equals(word, "0")) return 0;
    return -1;
}

// Accepts a base-10 integer within [low, high] followed only by blanks; for -100..100, "40 " gives
// 40, while "40x" and "120" fail and leave *out untouched.
bool read_int(const char* word, int low, int high, int* out)
{
    if (!word || !*word) return false;
    // Cleared so that only an ERANGE from this strtol, on overflow, rejects the word.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word, &end, 10);
    // end == word means no digits were read at all.
    if (end == word || errno != 0 || v < low || v > high) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return false;
    *out = static_cast<int>(v);
    return true;
}

// Skips leading blanks and copies up to the next blank; a null or all-blank text gives an empty
// word.
std::string first_word(const char* text)
{
    std::string out;
    if (!text) return out;
    while (*text == ' ' || *text == '\t') ++text;
    while (*text && *text != ' ' && *text != '\t') out += *text++;
    return out;
}

// Case folds ASCII letters only, so "Orc" equals "ORC", but bytes above 127 must match exactly.
bool same_text(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// Text the service gave (UTF-8) as the display and the speech of the game
// text take it: plain ASCII, accents dropped ("Maori" for "M\u0101ori").
std::string plain_ascii(const std::string& utf8)
{
    if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
        std::string out;
        for (char ch : utf8) out += static_cast<unsigned char>(ch) < 128 ? ch : '?';
        return out;
    }
    // Transliterated in the C locale; the GLib result must be released with g_free.
    gchar* ascii = g_str_to_ascii(utf8.c_str(), "C");
    std::string out = ascii ? ascii : "";
    g_free(ascii);
    return out;
}

// For comparing names: plain ASCII, lower case, blanks squeezed.
std::string folded(const std::string& utf8)
{
    std::string out;
    for (char ch : plain_ascii(utf8)) {
        // A space at the start or after another space is skipped, and a trailing one is trimmed
        // below: "  Anna  Smith " folds to "anna smith". Tabs are kept.
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string describe_voice(const tarv_speech_voice_info& v)
{
    std::string out = plain_ascii(v.name);
    if (!v.language.empty()) out += " (" + plain_ascii(v.language) + ")";
    return out;
}

std::string join(const std::vector<std::string>& words, const char* between = "; ")
{
    // An empty list reads as "(none)" rather than as nothing.
    if (words.empty()) return "(none)";
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += between;
        out += w;
    }
    return out;
}

}  // namespace

// The run's own request forces speech on; otherwise only a setting of exactly 1 does.
bool tarv_speech_wanted_at_start(bool for_this_run, int setting)
{
    return for_this_run || setting == 1;
}

tarv_speech::tarv_speech(tarv_speech_host& host, tarv_speech_backend_factory backend)
    : host_(host), service_(std::move(backend))
{
}

tarv_speech::~tarv_speech() = default;

tarv_speech_voice tarv_speech::voice() const
{
    const tarv_speech_config& c = host_.speech_config();
    return tarv_speech_voice{c.rate, c.pitch, c.volume, c.voice, c.language};
}

// Does nothing if already on. Clearing last_prompt_ makes the next prompt speak again, and
// clearing alerted_ re-announces a bar that is already low. The service starts with the current
// voice before the greeting is queued.
void tarv_speech::turn_on()
{
    if (on_) return;
    on_ = true;
    last_prompt_.clear();
    for (bool& a : alerted_) a = false;
    service_.start(voice(), host_.speech_config().skip_after);
    service_.say("Speech on.", tarv_speech_queue::kind::kept);
}

void tarv_speech::turn_off()
{
    // Held lines are forgotten before the stop, so nothing held is handed to a stopped service.
    if (!on_) return;
    on_ = false;
    forget_held();
    service_.stop();
}

void tarv_speech::line_completed(const tarv_completed_line& line)
{
    if (!on_) return;
    tarv_speech_config& c = host_.speech_config();
    // The rules are rebuilt for every line, so an edited word list or popup setting applies from
    // the next line.
    tarv_speech_line_rules rules;
    rules.urgent_words = &c.urgent_words;
    rules.ignored_words = &c.ignored_words;
    rules.speak_popups = c.speak_popups != 0;
    rules.channel_window = host_.channel_window_shown();
    const tarv_speech_choice choice = filter_.choose(line, rules);
    // Urgent text bypasses both the hold ring and the prompt rule.
    if (choice.kind == tarv_speech_kind::urgent) {
        service_.say(choice.said(), tarv_speech_queue::kind::urgent);
        return;
    }
    // Every kind other than plain or urgent is dropped here.
    if (choice.kind != tarv_speech_kind::plain) return;
    // The server's prompt, as the player chose: in a fight it comes every
    // round and would crowd out the rounds themselves.
    if (line.prompt && line.origin == tarv_line_origin::game) {
        if (c.speak_prompt == tarv_speech_config::prompt_never) return;
        // With "changes", an identical spoken prompt is skipped: "100H 50M" twice in a row is said
        // once. turn_on, the prompt command and character_changed reset the memory.
        if (c.speak_prompt == tarv_speech_config::prompt_changes) {
            std::string said = choice.said();
            if (said == last_prompt_) return;
            last_prompt_ = std::move(said);
        }
    }
    hold_line(choice);
}

double tarv_speech::hold_limit() const
{
    // The queue's piece_limit times the configured skip seconds: the most estimated speaking time
    // the ring may hold.
    return static_cast<double>(tarv_speech_queue::piece_limit) * host_.speech_config().skip_after;
}

void tarv_speech::hold_line(const tarv_speech_choice& choice)
{
    // More than one tick can say is a flood: the oldest held lines go.
    static constexpr std::size_t most_held = 1 << 16;
    // Estimated from the length of the text and channel at the pace of the configured rate.
    const double seconds =
        tarv_speech_seconds(choice.text.size() + choice.channel.size(), tarv_speech_pace(host_.speech_config().rate));
    const double limit = hold_limit();
    auto drop_oldest = [this] {
        held_seconds_ -= held_[held_start_].seconds;
        held_start_ = (held_start_ + 1) % held_.size();
        --held_count_;
        ++held_dropped_;
    };
    while (held_count_ > 0 && held_seconds_ + seconds > limit) drop_oldest();
    // The ring is full: it grows while it is below most_held, and otherwise the oldest line gives
    // up its slot.
    if (held_count_ == held_.size()) {
        if (held_.size() < most_held) {
            // Grown in place: the ring is turned to start at its first slot.
            std::rotate(held_.begin(), held_.begin() + static_cast<long>(held_start_), held_.end());
            held_start_ = 0;
            // Grows to at least 16 slots, then doubles each time up to most_held.
            held_.resize(std::max<std::size_t>(16, held_.size() * 2));
        } else {
            drop_oldest();
        }
    }
    held_line& slot = held_[(held_start_ + held_count_++) % held_.size()];
    // assign reuses the slot's existing string storage.
    slot.text.assign(choice.text);
    slot.channel.assign(choice.channel);
    slot.seconds = seconds;
    held_seconds_ += seconds;
}

void tarv_speech::hand_over()
{
    // Runs even with no lines left when some were dropped, so the service still learns of the
    // loss.
    if (held_count_ == 0 && held_dropped_ == 0) return;
    std::vector<std::string> lines;
    lines.reserve(held_count_);
    for (std::size_t i = 0; i < held_count_; ++i) {
        const held_line& h = held_[(held_start_ + i) % held_.size()];
        // Each held line is rebuilt as a plain choice to get its spoken form; lines that speak as
        // empty are left out.
        std::string said = tarv_speech_choice{tarv_speech_kind::plain, h.text, h.channel}.said();
        if (!said.empty()) lines.push_back(std::move(said));
    }
    service_.say_lines(std::move(lines), held_dropped_);
    forget_held();
}

// When on, held lines are discarded so the reply is not buried behind them, and the reply is said
// at once.
void tarv_speech::reply(std::string text)
{
    // Without Tessel's own voice the keys still work: the desktop's screen
    // reader says what they read.
    if (!on_) {
        host_.announce(text);
        return;
    }
    forget_held();
    service_.say_now(std::move(text));
}

void tarv_speech::forget_held()
{
    // Only indices and totals reset; the slots and their string storage stay for reuse.
    held_start_ = held_count_ = held_dropped_ = 0;
    held_seconds_ = 0;
}

void tarv_speech::stop_speaking()
{
    if (!on_) return;
    forget_held();
    service_.silence();
}

void tarv_speech::command_sent()
{
    // Only while on and with cancel_on_send set; the queued text is dropped without silencing the
    // line being spoken.
    if (!on_ || !host_.speech_config().cancel_on_send) return;
    forget_held();
    service_.drop_waiting();
}

std::string tarv_speech::line_to_say(int index) const
{
    // An empty result means the line has nothing to speak; the stepping helpers skip such lines.
    return tarv_spoken_text(host_.review_line(index));
}

// Searches outward from from+direction, so -1 or count starts at an end. Returns -1 when no
// speakable line lies that way.
int tarv_speech::step_line(int from, int direction) const
{
    const int count = host_.review_line_count();
    for (int i = from + direction; i >= 0 && i < count; i += direction)
        if (!line_to_say(i).empty()) return i;
    return -1;
}

// The n-th newest speakable line (n = 1 is the newest), or -1 when there are fewer than n.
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
    // A second press of the same key within double_press on the line the cursor already holds;
    // cursor_ is compared before it is updated.
    const bool twice = key_id == last_key_ && now - last_key_time_ <= double_press && index == cursor_;
    last_key_ = key_id;
    last_key_time_ = now;
    // A missing line still records the press time but leaves the cursor where it was.
    if (index < 0) return;
    cursor_ = index;
    if (twice) {
        // The line as the display shows it, symbols and all.
        host_.copy_to_clipboard(host_.review_line(index));
        reply("Copied.");
        // Reset so that a third press speaks the line instead of copying it again.
        last_key_ = 0;
        return;
    }
    reply(line_to_say(index));
}

void tarv_speech::review_recent(int n)
{
    // n is clamped to 1..10 for the search, but the unclamped n serves as the key id.
    const int index = recent_line(std::clamp(n, 1, 10));
    if (index < 0) {
        reply("No text.");
        return;
    }
    say_line_at(index, n);
}

void tarv_speech::review(tarv_review_key key)
{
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
        // At the top, the cursor line itself is repeated after "Top."; the bottom works the same
        // way with next.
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
        // An edge reply never pairs with the next press into a copy.
        last_key_ = 0;
        return;
    }
    // Review key ids start at 100, so they never equal review_recent's ids of 1..10.
    say_line_at(index, 100 + static_cast<int>(key));
}

void tarv_speech::read_panel(tarv_panel_readout which)
{
    std::string text;
    switch (which) {
    case tarv_panel_readout::status: text = tarv_readout_status(host_.status()); break;
    case tarv_panel_readout::area: text = tarv_readout_area(host_.area_name(), host_.exit_mask(), host_.in_game()); break;
    case tarv_panel_readout::group: text = tarv_readout_group(host_.group()); break;
    case tarv_panel_readout::windows: text = tarv_readout_windows(host_.windows()); break;
    }
    reply(std::move(text));
}

void tarv_speech::review_channel(tarv_channel_review key)
{
    const std::string tab = host_.channel_tab_name();
    if (tab.empty()) {
        reply("No channel tab.");
        return;
    }
    // The tab's lines are fetched again on every press; only the cursor and the name of the tab it
    // belongs to persist.
    const std::vector<std::string> lines = host_.channel_lines();
    const int count = static_cast<int>(lines.size());
    auto spoken = [&lines](int i) { return tarv_spoken_text(lines[static_cast<std::size_t>(i)]); };
    auto step = [&](int from, int direction) {
        for (int i = from + direction; i >= 0 && i < count; i += direction)
            if (!spoken(i).empty()) return i;
        return -1;
    };
    // A new tab, or a tab cleared under the cursor: start from its newest
    // line, with its name.
    const bool fresh = tab != channel_tab_ || channel_cursor_ < 0 || channel_cursor_ >= count;
    std::string prefix;
    int index = -1;
    if (fresh) {
        channel_tab_ = tab;
        index = step(count, -1);
        const std::string name = tarv_spoken_text(tab);
        prefix = (name.empty() ? std::string("channel") : name) + ": ";
    } else {
        index = step(channel_cursor_, key == tarv_channel_review::previous ? -1 : 1);
        if (index < 0) {
            index = channel_cursor_;
            prefix = key == tarv_channel_review::previous ? "Top. " : "Bottom. ";
        }
    }
    if (index < 0) {
        // An empty tab resets the cursor, so the next press counts as fresh again.
        channel_cursor_ = -1;
        reply(prefix + "No text.");
        return;
    }
    channel_cursor_ = index;
    reply(prefix + spoken(index));
}

void tarv_speech::switch_channel_tab(int step)
{
    if (!host_.select_channel_tab(step)) {
        reply("No channel tab.");
        return;
    }
    // From the newest line of the tab now selected, with its name, even
    // when it is the one selected before (a single tab).
    channel_tab_.clear();
    review_channel(tarv_channel_review::previous);
}

void tarv_speech::read_popup()
{
    std::string name;
    std::vector<std::string> lines;
    if (!host_.open_popup(&name, &lines)) {
        reply("No popup window open.");
        return;
    }
    reply(tarv_readout_popup(name, lines));
}

// Each bar is announced once when its percent falls below its threshold, and re-armed when it
// returns to or above it, or when the alert is off or the percent is negative. For example,
// threshold 30 and 50 of 200 hit points (25%) speaks "Hit points low: 50 of 200." once.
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
            // A maximum below 1 is shown as 1.
            service_.say(std::string(b.name) + " low: " + std::to_string(b.value) + " of " +
                             std::to_string(b.maximum < 1 ? 1 : b.maximum) + ".",
                         tarv_speech_queue::kind::urgent);
        }
    }
}

void tarv_speech::report_service()
{
    for (tarv_speech_news news : service_.take_news()) {
        // Any news other than lost is taken to mean that the service is back.
        if (news == tarv_speech_news::lost) {
            // Speech cannot say that it is gone: a sound says it.
            host_.speech_lost_sound();
            host_.speech_message("Speech service lost; connecting to it again.\n");
        } else {
            host_.speech_message("Speech service back.\n");
        }
    }
}

void tarv_speech::tick()
{
    if (!on_) return;
    // A failure ends speech on the first tick that sees it: on_ is cleared before the host is
    // told, and that tick neither reports, hands over nor checks alerts.
    if (std::optional<std::string> failure = service_.take_failure()) {
        TARV_LOG(1, "Warning in tarv_speech::tick(), speech switched off: %s.\n", failure->c_str());
        on_ = false;
        host_.speech_message("Speech is off: the speech service could not be reached (" + *failure + ").\n");
        host_.switch_speech(false);
        return;
    }
    report_service();
    hand_over();
    check_alerts();
}

void tarv_speech::hand_over_lines()
{
    // Lets the caller push held lines out between ticks.
    if (on_) hand_over();
}

bool tarv_speech::needs_tick() const
{
    // True while lines or a dropped count wait, or while the service is connecting; while speech
    // is off it is never true.
    return on_ && (held_count_ > 0 || held_dropped_ > 0 ||
                   service_.current_phase() == tarv_speech_service::phase::connecting);
}

void tarv_speech::voice_changed()
{
    // Only while on; turn_on reads the config itself.
    if (!on_) return;
    service_.set_voice(voice());
    service_.set_skip_after(host_.speech_config().skip_after);
}

void tarv_speech::character_changed()
{
    // Forgets the prompt memory and the channel cursor, then re-sends the voice from the host's
    // config.
    last_prompt_.clear();
    channel_cursor_ = -1;
    voice_changed();
}

std::string tarv_speech::settings_text() const
{
    const tarv_speech_config& c = host_.speech_config();
    auto alert = [](int v) { return v > 0 ? std::to_string(v) + "%" : std::string("off"); };
    std::string out = "\nSpeech is ";
    out += on_ ? "on" : "off";
    out += ". Rate " + std::to_string(c.rate) + ", pitch " + std::to_string(c.pitch) + ", volume " +
           std::to_string(c.volume) + ", voice " + (c.voice.empty() ? std::string("default") : plain_ascii(c.voice)) +
           ", language " + (c.language.empty() ? std::string("default") : c.language) + ".";
    out += "\nAlerts: hit points " + alert(c.hp_alert) + ", mana " + alert(c.mana_alert) + ", movement " +
           alert(c.move_alert) + ". Popup text " + (c.speak_popups ? "spoken" : "not spoken") +
           ". Sending a command " + (c.cancel_on_send ? "drops" : "keeps") + " what waits to be said.";
    // speak_prompt is used directly as an index into prompt_words.
    out += "\nThe prompt is spoken " + std::string(prompt_words[c.speak_prompt]) +
           ". A flood is skipped once more than " + std::to_string(c.skip_after) + " seconds wait.";
    out += "\nUrgent: " + join(c.urgent_words);
    out += "\nIgnored: " + join(c.ignored_words);
    return out;
}

// An empty action lists the entries. add rejects an empty phrase, a case-insensitive duplicate, or
// a list already at max_words. remove (or delete) erases the first case-insensitive match.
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
        // An empty phrase is reported as "Not listed: " followed by nothing.
        if (phrase.empty() || it == list.end()) return "\nNot listed: " + phrase;
        list.erase(it);
        return std::string("\n") + name + ": " + join(list);
    }
    return usage_text;
}

std::string tarv_speech::voices_command(const char* words) const
{
    if (!on_ || !service_.connected()) return "\nThe voices are known once speech is on.";
    const std::vector<tarv_speech_voice_info> voices = service_.voices();
    std::string filter = tarv_speech_config::clean_voice_name(tarv_speech_utf8(words ? words : ""));
    const std::string wanted = folded(filter);
    std::vector<std::string> found;
    std::size_t count = 0;
    for (const auto& v : voices) {
        // A voice matches when its folded name contains the words, or its folded language equals
        // them or starts with them plus "-": "en" matches "en-gb" but not "ben".
        if (!wanted.empty() && folded(v.name).find(wanted) == std::string::npos && folded(v.language) != wanted &&
            folded(v.language).rfind(wanted + "-", 0) != 0)
            continue;
        // All matches are counted but only longest_voice_list are described; past that, only the
        // count and a hint are returned.
        ++count;
        if (found.size() < longest_voice_list) found.push_back(describe_voice(v));
    }
    const std::string what = wanted.empty() ? std::string() : " matching " + plain_ascii(filter);
    if (count == 0) return "\nNo voices" + what + ".";
    if (count > longest_voice_list)
        return "\n" + std::to_string(count) + " voices" + what +
               "; //speech voices WORDS lists those whose name or language holds the words.";
    return "\nVoices" + what + ": " + join(found, ", ");
}

// "default" clears the voice. When speech is off or the service lists no voices, the typed name is
// stored unchecked.
std::string tarv_speech::voice_command(const char* rest)
{
    tarv_speech_config& c = host_.speech_config();
    // Typed text is Latin-1; the service's names are UTF-8.
    const std::string typed = tarv_speech_config::clean_voice_name(tarv_speech_utf8(rest ? rest : ""));
    if (typed.empty()) return usage_text;
    std::string chosen;
    if (!word_equals(typed.c_str(), "default")) {
        chosen = typed;
        std::vector<tarv_speech_voice_info> voices;
        if (on_) voices = service_.voices();
        if (!voices.empty()) {
            // The whole name, any case and without its accents, or else
            // a part of one name only.
            const std::string wanted = folded(typed);
            std::vector<const tarv_speech_voice_info*> whole, part;
            for (const auto& v : voices) {
                const std::string name = folded(v.name);
                if (name == wanted)
                    whole.push_back(&v);
                else if (name.find(wanted) != std::string::npos)
                    part.push_back(&v);
            }
            // Whole-name matches take precedence; substring matches are used only when none exist.
            const auto& pick = !whole.empty() ? whole : part;
            if (pick.empty()) return "\nNo voice is called " + plain_ascii(typed) + "; //speech voices lists them.";
            auto exact = std::find_if(pick.begin(), pick.end(), [&](const auto* v) { return v->name == typed; });
            // A byte-exact name wins among several candidates; otherwise several candidates are
            // listed (at most 10, with "; ..." when more exist) and nothing changes.
            if (exact == pick.end() && pick.size() > 1) {
                std::vector<std::string> names;
                for (const auto* v : pick)
                    if (names.size() < 10) names.push_back(describe_voice(*v));
                return "\n" + std::to_string(pick.size()) + " voices match " + plain_ascii(typed) + ": " +
                       join(names, ", ") + (pick.size() > names.size() ? "; ..." : "");
            }
            chosen = (exact != pick.end() ? *exact : pick.front())->name;
        }
    }
    c.voice = chosen;
    // The reply reads c.voice after normalize, so it shows what was actually kept.
    c.normalize();
    voice_changed();
    return "\nSpeech voice " + (c.voice.empty() ? std::string("default") : plain_ascii(c.voice)) + ".";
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
        // On and off go through the host rather than turn_on or turn_off directly.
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
    if (word_equals(w, "voice")) return voice_command(rest);
    if (word_equals(w, "language")) {
        std::string value = first_word(rest);
        if (value.empty()) return usage_text;
        if (word_equals(value.c_str(), "default")) value.clear();
        c.language = value;
        c.normalize();
        voice_changed();
        return "\nSpeech language " + (c.language.empty() ? std::string("default") : c.language) + ".";
    }
    if (word_equals(w, "voices")) return voices_command(rest);
    if (word_equals(w, "prompt")) {
        const std::string choice = first_word(rest);
        int value = -1;
        if (word_equals(choice.c_str(), "never") || word_equals(choice.c_str(), "off")) value = 0;
        // The checks do not stop at the first match, so a later matching test would override
        // value.
        if (word_abbrev(choice.c_str(), "changes", 6) || word_equals(choice.c_str(), "changed")) value = 1;
        if (word_equals(choice.c_str(), "always") || word_equals(choice.c_str(), "on")) value = 2;
        if (value < 0) return usage_text;
        c.speak_prompt = value;
        last_prompt_.clear();
        return "\nThe prompt is spoken " + std::string(prompt_words[value]) + ".";
    }
    if (word_equals(w, "skip")) {
        int value = 0;
        if (!read_int(rest, tarv_speech_config::min_skip_after, tarv_speech_config::max_skip_after, &value))
            return "\nUsage: //speech skip SECONDS (" + std::to_string(tarv_speech_config::min_skip_after) + " to " +
                   std::to_string(tarv_speech_config::max_skip_after) + ")";
        c.skip_after = value;
        voice_changed();
        return "\nA flood is skipped once more than " + std::to_string(value) + " seconds wait.";
    }
    if (word_equals(w, "alert")) {
        const std::string bar = first_word(rest);
        int value = 0;
        // The number is the second word after the bar; it is read before the bar is checked, so a
        // bad bar and a bad number both give the usage text. 0 turns the alert off.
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
