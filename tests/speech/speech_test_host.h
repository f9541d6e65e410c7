// The window as speech sees it, for the speech tests: a real display's lines,
// settings and panel values the test sets, and what speech asked of it.
#pragma once

#include <string>
#include <vector>

#include "speech/speech.h"
#include "text/ansi_display.h"

class test_speech_host : public tarv_speech_host {
public:
    using lines_t = std::vector<std::string>;

    explicit test_speech_host(tarv_ansi_display& display) : display_(display) {}
    // Returns the config the pointer names. By default that is the host's own, and a test can
    // point it at another character's settings.
    tarv_speech_config& speech_config() override { return *config_in_use; }
    void switch_speech(bool on) override { switches.push_back(on); }
    bool channel_window_shown() const override { return false; }
    bool in_game() const override { return true; }
    tarv_speech_status status() const override { return bars; }
    std::string area_name() const override { return area; }
    int exit_mask() const override { return 1 | 512; }
    std::vector<tarv_speech_member> group() const override { return {}; }
    std::vector<tarv_speech_window> windows() const override { return {}; }
    // Review reads the real display's text, so its line count and lines are those the test sent.
    int review_line_count() const override { return display_.text.line_count(); }
    std::string review_line(int index) const override { return display_.text.line_text(index); }
    void copy_to_clipboard(const std::string& text) override { clipboard.push_back(text); }
    void speech_message(const std::string& text) override { messages.push_back(text); }
    void announce(const std::string& text) override { announced.push_back(text); }
    std::string channel_tab_name() const override { return tab; }
    lines_t channel_lines() const override { return tab_lines; }
    bool select_channel_tab(int step) override
    {
        // The step is recorded before checking for tabs, so presses that find no tab are counted
        // too.
        tab_steps.push_back(step);
        // With no tabs queued, it returns false and leaves the current tab and its lines as they
        // were.
        if (tabs.empty()) return false;
        // The window's order is the test's: it names the tab chosen next.
        tab = tabs.front().first;
        tab_lines = tabs.front().second;
        // Each call uses up the front entry whatever the sign of the step, so the queue alone
        // decides which tab comes next.
        tabs.erase(tabs.begin());
        return true;
    }
    bool open_popup(std::string* name, lines_t* lines) const override
    {
        // An empty popup name means no popup is open. The outputs are written only when it returns
        // true.
        if (popup.empty()) return false;
        *name = popup;
        *lines = popup_lines;
        return true;
    }
    void speech_lost_sound() override { ++lost_sounds; }

    tarv_speech_config config;
    tarv_speech_config* config_in_use = &config;
    tarv_speech_status bars;
    std::string area = "Lantern Square";
    std::string tab;
    lines_t tab_lines;
    // The tabs the next switches select, in turn.
    std::vector<std::pair<std::string, lines_t>> tabs;
    std::vector<int> tab_steps;
    std::string popup;
    lines_t popup_lines;
    lines_t clipboard, messages, announced;
    std::vector<bool> switches;
    int lost_sounds = 0;

private:
    // This holds a reference, so the display must outlive the host. The fixtures declare the
    // display before the host.
    tarv_ansi_display& display_;
};
