// The main window's side of the player's rules: where their sounds play and
// their tab lines go, the //rule command and the Rules dialog.
#include "app/menus.h"
#include "app/mw.h"
#include "audio/sound_sources.h"
#include "audio/soundpack.h"
#include "config/config.h"
#include "rules/rule_command.h"
#include "rules/rules.h"
#include "panels/channel_window.h"
#include "text/find_bar.h"
#include "text/main_window.h"

namespace {

class mw_rule_outputs : public tarv_rule_outputs {
public:
    explicit mw_rule_outputs(tarv_mw& mw) : mw_(mw) {}

    void play_sound(const std::string& name) override
    {
        // Heard only while sound is on, as the server's sounds are.
        if (!TConfig::instance().GetSystemAudio()) return;
        if (name == tarv_rule_sound_click)
            tarv_audio_play_noise_tick();
        else if (name == tarv_rule_sound_bump)
            tarv_audio_play_wall_bump();
        else
            tarv_soundpack::instance().parse_audio_tag(name.c_str());
    }

    void copy_to_tab(const std::string& tab, const tarv_completed_line& line) override
    {
        mw_.panels().channel_window().copy_line(tab.c_str(), line.text, line.spans);
    }

    // Said by the next tick: the rules tell while a line is being handed on.
    void tell_player(const std::string& text) override { mw_.queue_pending_message(text.c_str()); }

private:
    tarv_mw& mw_;
};

class mw_hidden_lines : public tarv_hidden_lines {
public:
    explicit mw_hidden_lines(tarv_mw& mw) : mw_(mw) {}
    bool hidden_lines_shown() const override { return mw_.show_hidden_lines(); }
    void show_hidden_lines(bool show) override { mw_.set_show_hidden_lines(show); }

private:
    tarv_mw& mw_;
};

}  // namespace

void tarv_mw::create_rules()
{
    rule_outputs_ = std::make_unique<mw_rule_outputs>(*this);
    rules_ = std::make_unique<tarv_rules>(rule_outputs_.get());
    // First of all listeners: the others see what the rules decided.
    line_feed_.add(&rules_->engine());
    load_rules();
}

void tarv_mw::load_rules()
{
    const std::string notice = rules_->book().load();
    if (!notice.empty()) queue_pending_message(notice.c_str());
}

void tarv_mw::rule_command(const char* argument)
{
    begin_client_message();
    mw_hidden_lines hidden(*this);
    main_print_text(tarv_run_rule_command(rules_->book(), argument ? argument : "", &hidden).c_str());
}

void tarv_mw::set_show_hidden_lines(bool show)
{
    panels_->main_display().set_show_hidden(show);
    panels_->channel_window().set_show_hidden(show);
    set_menu_check(MENU_SHOW_HIDDEN, show);
    session_->note_display_changed();
}

bool tarv_mw::show_hidden_lines() const { return panels_->main_display().show_hidden(); }

void tarv_mw::show_rules_dialog()
{
    view_->show_rules_dialog(rules_->book());
}
