// The main window's side of the player's aliases: what typed lines and
// function keys become, the //alias command and the Aliases dialog.
#include "aliases/alias_book.h"
#include "aliases/alias_command.h"
#include "app/mw.h"
#include "speech/speech.h"
#include "support/debug_log.h"

void tarv_mw::create_aliases()
{
    aliases_ = std::make_unique<tarv_alias_book>();
    aliases_->load();
}

void tarv_mw::process_typed_line(const char* text)
{
    run_player_command(text, true);
}

void tarv_mw::process_key_command(const char* text)
{
    run_player_command(text, false);
}

void tarv_mw::run_player_command(const char* text, bool echo)
{
    if (!text) text = "";
    // Aliases belong to the character in play; before that, and whenever
    // the server asks for a secret, the line goes exactly as typed.
    if (session_->play_state() != PLAYING || password_mode()) {
        process_command(text, echo);
        return;
    }
    if (echo && speech_) speech_->command_sent();
    const tarv_alias_expansion expansion = aliases_->expand(text);
    if (!expansion.problem.empty()) {
        TARV_LOG(2, "Warning in tarv_mw::run_player_command(), %s\n", expansion.problem.c_str());
        begin_client_message();
        main_print_text(("\n" + expansion.problem + "\n").c_str());
        main_refresh();
        return;
    }
    for (const tarv_expanded_command& command : expansion.commands) {
        if (command.as_typed)
            commands_.send_as_typed(command.text.c_str(), echo);
        else
            commands_.process_command(command.text.c_str(), echo);
        session_->connection().flush_outgoing();
    }
    view_->wake_tick();
}

void tarv_mw::alias_command(const char* argument)
{
    begin_client_message();
    main_print_text(tarv_run_alias_command(*aliases_, argument ? argument : "").c_str());
}

std::string tarv_mw::command_separator() const
{
    return aliases_->separator();
}

void tarv_mw::show_aliases_dialog()
{
    view_->show_aliases_dialog(*aliases_);
}
