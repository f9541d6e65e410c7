// Tessel speaks the game: the listener that hears every completed line, the
// review keys, the spoken panels and the bar alerts. It decides what is said
// and when; tarv_speech_service says it. Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/speech_config.h"
#include "speech/speech_readout.h"
#include "speech/speech_service.h"
#include "speech/speech_text.h"
#include "text/line_listener.h"

// What speech reads from the rest of the window, through narrow getters.
class tarv_speech_host {
public:
    virtual ~tarv_speech_host() = default;
    // The current character's settings ("//speech" changes them).
    virtual tarv_speech_config& speech_config() = 0;
    // "//speech on" and "off": the window's switch, as the menu item.
    virtual void switch_speech(bool on) = 0;
    // The channel window is shown (channel lines are said from there).
    virtual bool channel_window_shown() const = 0;
    virtual bool in_game() const = 0;
    virtual tarv_speech_status status() const = 0;
    virtual std::string area_name() const = 0;
    virtual int exit_mask() const = 0;
    virtual std::vector<tarv_speech_member> group() const = 0;
    virtual std::vector<tarv_speech_window> windows() const = 0;
    // The main display's lines, oldest first.
    virtual int review_line_count() const = 0;
    virtual std::string review_line(int index) const = 0;
    // The CLIPBOARD selection.
    virtual void copy_to_clipboard(const std::string& text) = 0;
    // A message to the player in the game text (queued for the next tick).
    virtual void speech_message(const std::string& text) = 0;
    // Hands text to the desktop's screen reader to say now: what the
    // player's keys ask for when Tessel's own voice is off. Latin-1.
    virtual void announce(const std::string& text) { (void)text; }
    // The channel window's selected tab: its name (empty when there is no
    // tab) and its lines as they came, oldest first (a line the display
    // wraps is one line here).
    virtual std::string channel_tab_name() const { return {}; }
    virtual std::vector<std::string> channel_lines() const { return {}; }
    // Selects the channel tab `step` (-1 or 1) from the selected one, round
    // the ends; false when there is no tab to select.
    virtual bool select_channel_tab(int step)
    {
        (void)step;
        return false;
    }
    // The popup window opened last among those open: its name and its
    // lines as they came; false when none is open.
    virtual bool open_popup(std::string* name, std::vector<std::string>* lines) const
    {
        (void)name;
        (void)lines;
        return false;
    }
    // The speech service died: a sound, since speech cannot say it.
    virtual void speech_lost_sound() {}
};

// Whether speech starts with the program: asked for this run, or chosen in
// the system setting (-1 never chosen, 0, 1). A desktop screen reader that
// runs does not switch it on: two voices would talk over each other.
bool tarv_speech_wanted_at_start(bool for_this_run, int setting);

enum class tarv_review_key {
    previous,  // Alt+Up
    next,      // Alt+Down
    first,     // Alt+Home
    last,      // Alt+End
};

enum class tarv_panel_readout { status, area, group, windows };

enum class tarv_channel_review {
    previous,  // Alt+Page Up: the newest line first, then older ones
    next,      // Alt+Page Down
};

class tarv_speech : public tarv_line_listener {
public:
    using clock_type = std::chrono::steady_clock;
    // Two presses of a review key within this put the line on the CLIPBOARD.
    static constexpr auto double_press = std::chrono::milliseconds(600);

    // The back-end factory is the tests'; without it, speech-dispatcher.
    explicit tarv_speech(tarv_speech_host& host, tarv_speech_backend_factory backend = {});
    ~tarv_speech() override;

    // Connects in the background and says "Speech on.".
    void turn_on();
    // Says nothing more.
    void turn_off();
    bool is_on() const { return on_; }

    void line_completed(const tarv_completed_line& line) override;

    // Ctrl alone: silence at once.
    void stop_speaking();
    // The player sent a command: what still waits is dropped (a setting).
    void command_sent();
    // Alt+1 ... Alt+9, Alt+0: n = 1 ... 10, the n-th latest line.
    void review_recent(int n);
    void review(tarv_review_key key);
    void read_panel(tarv_panel_readout which);
    // The channel window's selected tab, line by line.
    void review_channel(tarv_channel_review key);
    // Alt+Left / Alt+Right: the previous / next channel tab is selected and
    // its name and newest line said; the channel review walks it from there.
    void switch_channel_tab(int step);
    // Alt+O: the open popup window's text.
    void read_popup();
    // Every tick: held lines to the service, bar alerts, news from the
    // service.
    void tick();
    // The lines held so far go to the service now (a block of the server's
    // text has been read).
    void hand_over_lines();
    // True while the tick has work even in an idle window: lines are held,
    // or the service has not answered yet.
    bool needs_tick() const;
    // The voice settings changed.
    void voice_changed();
    // Another character's settings are current: its voice and its limits.
    void character_changed();

    // The "//speech" command; returns the reply to print.
    std::string command(const char* argument);

    // For tests and the benchmark.
    tarv_speech_service& service() { return service_; }
    void set_clock(std::function<clock_type::time_point()> now) { now_ = std::move(now); }

private:
    // Index of the n-th spoken line counting back from the newest, or -1.
    int recent_line(int n) const;
    int step_line(int from, int direction) const;
    std::string line_to_say(int index) const;
    void say_line_at(int index, int key_id);
    void check_alerts();
    tarv_speech_voice voice() const;
    std::string list_command(std::vector<std::string>& list, const char* name, const char* rest);
    std::string settings_text() const;
    void hold_line(const tarv_speech_choice& choice);
    void hand_over();
    void forget_held();
    void report_service();
    // What the player asked for, said at once.
    void reply(std::string text);
    std::string voices_command(const char* words) const;
    std::string voice_command(const char* name);
    // Seconds past which held lines of one tick are a flood of their own.
    double hold_limit() const;

    tarv_speech_host& host_;
    tarv_speech_service service_;
    tarv_speech_line_filter filter_;
    bool on_ = false;
    // Plain lines wait here until the tick hands them to the service in one
    // go: in a flood each line costs a copy into a reused slot, and only the
    // newest (what can be said in the flood limit) survive to be shaped
    // and queued.
    struct held_line {
        std::string text;
        std::string channel;
        double seconds = 0;
    };
    std::vector<held_line> held_;
    std::size_t held_start_ = 0;
    std::size_t held_count_ = 0;
    std::size_t held_dropped_ = 0;
    double held_seconds_ = 0;
    // "When it changes": the last prompt handed on.
    std::string last_prompt_;
    int cursor_ = -1;
    // The channel review: the tab and the line the cursor is on.
    std::string channel_tab_;
    int channel_cursor_ = -1;
    int last_key_ = 0;
    clock_type::time_point last_key_time_{};
    bool alerted_[3] = {false, false, false};
    std::function<clock_type::time_point()> now_ = [] { return clock_type::now(); };
};
