// What speech reads of the main window: the panels' state through their
// getters, the main display's lines, the clipboard and the client messages.
#pragma once

#include "speech/speech.h"

class tarv_mw;

class tarv_mw_speech_host : public tarv_speech_host {
public:
    explicit tarv_mw_speech_host(tarv_mw& mw) : mw_(mw) {}

    tarv_speech_config& speech_config() override;
    void switch_speech(bool on) override;
    bool channel_window_shown() const override;
    bool in_game() const override;
    tarv_speech_status status() const override;
    std::string area_name() const override;
    int exit_mask() const override;
    std::vector<tarv_speech_member> group() const override;
    std::vector<tarv_speech_window> windows() const override;
    int review_line_count() const override;
    std::string review_line(int index) const override;
    void copy_to_clipboard(const std::string& text) override;
    void speech_message(const std::string& text) override;
    void announce(const std::string& text) override;
    std::string channel_tab_name() const override;
    std::vector<std::string> channel_lines() const override;
    bool select_channel_tab(int step) override;
    bool open_popup(std::string* name, std::vector<std::string>* lines) const override;
    void speech_lost_sound() override;

private:
    tarv_mw& mw_;
    // Where each of the main display's lines as they came begins among its
    // rows (a wrapped line takes several): taken afresh by
    // review_line_count(), which every review key asks first.
    mutable std::vector<int> review_starts_;
    tarv_speech_config fallback_;
};
