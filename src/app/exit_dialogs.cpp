// Which question to ask before the program ends or the connection drops,
// and what each answer sends. The dialogs themselves are toolkit windows.
#include "app/mw.h"
#include "support/debug_log.h"

namespace {

// Logs the character off: the server receives every line in this order.
void send_logoff(tarv_mw& mw, const char* quit, bool echo_last)
{
    mw.process_command("", false);
    mw.process_command("recall", false);
    mw.process_command(quit, false);
    mw.process_command("recall", false);
    mw.process_command(quit, echo_last);
}

}  // namespace

// Asks before the program ends. A connection while a character is being created gives the
// newbie_quit dialog, and a connection while playing gives pgm_exit. Any other case, including a
// connection in another play state, shuts down at once without asking.
void tarv_mw::verify_program_exit()
{
    TARV_LOG(2, "tarv_mw::verify_program_exit()\n");
    const bool connected = session_->connection().is_connected();
    if (connected && session_->play_state() == CREATING_CHARACTER) {
        TARV_LOG(2, "tarv_mw::verify_program_exit() - raising dialog for newbie create mode\n");
        view_->show_exit_dialog(tarv_exit_dialog::newbie_quit);
    } else if (connected && session_->play_state() == PLAYING) {
        // This unechoed check goes to the server before the dialog opens; the player's answer
        // arrives later through exit_dialog_choice.
        process_command("quit -check", false);
        view_->show_exit_dialog(tarv_exit_dialog::pgm_exit);
    } else {
        system_shutdown_handler(this);
    }
}

// The same three cases as verify_program_exit, except that a playing character gets the save_quit
// dialog and no quit -check is sent.
void tarv_mw::menu_file_save_and_quit()
{
    TARV_LOG(2, "tarv_mw::menu_file_save_and_quit()\n");
    if (session_->connection().is_connected() && session_->play_state() == CREATING_CHARACTER)
        view_->show_exit_dialog(tarv_exit_dialog::newbie_quit);
    else if (session_->connection().is_connected() && session_->play_state() == PLAYING)
        view_->show_exit_dialog(tarv_exit_dialog::save_quit);
    else
        system_shutdown_handler(this);
}

void tarv_mw::verify_disconnect()
{
    TARV_LOG(2, "tarv_mw::verify_disconnect\n");
    // Offline there is nothing to confirm: no dialog opens and no command is sent.
    if (!session_->connection().is_connected()) return;
    view_->show_exit_dialog(session_->play_state() == CREATING_CHARACTER ? tarv_exit_dialog::newbie_disconnect
                                                              : tarv_exit_dialog::disconnect);
}

void tarv_mw::exit_dialog_choice(tarv_exit_dialog dialog, tarv_dialog_button button)
{
    // Cancel does nothing for every dialog kind; any other button that is not ok counts as the
    // negative answer below.
    if (button == tarv_dialog_button::cancel) return;
    const bool ok = button == tarv_dialog_button::ok;
    switch (dialog) {
    case tarv_exit_dialog::save_quit:
        if (!ok) return;
        TARV_LOG(2, "tarv_save_quit_dialog::logoff_handler()\n");
        // The server gets an empty line, then recall and the quit command, then recall and quit
        // again; only the final quit may be echoed, and only when echo_last is true.
        send_logoff(*this, "quit -f", false);
        return;
    case tarv_exit_dialog::pgm_exit:
        if (ok) {
            TARV_LOG(2, "tarv_pgm_exit_dialog::logoff_handler()\n");
            send_logoff(*this, "quit -f", false);
        } else {
            TARV_LOG(2, "tarv_pgm_exit_dialog::quit_handler()\n");
            system_shutdown_handler(this);
        }
        return;
    // Ok tries a logoff with plain quit and echoes the last quit; the negative answer drops the
    // link through the interpreter's //disconnect command.
    case tarv_exit_dialog::disconnect:
        if (ok) {
            TARV_LOG(2, "tarv_disconnect_dialog::logoff_handler()\n");
            send_logoff(*this, "quit", true);
        } else {
            TARV_LOG(2, "tarv_disconnect_dialog::disconnect_handler()\n");
            process_command("//disconnect", false);
        }
        return;
    // As with save_quit and newbie_quit, only ok acts here; the wx dialog gives these kinds no
    // negative button, so they never report one.
    case tarv_exit_dialog::newbie_disconnect:
        if (!ok) return;
        TARV_LOG(2, "tarv_newbie_disconnect_dialog::disconnect_handler()\n");
        process_command("//disconnect", false);
        return;
    case tarv_exit_dialog::newbie_quit:
        if (!ok) return;
        TARV_LOG(2, "tarv_newbie_quit_dialog::quit_handler()\n");
        system_shutdown_handler(this);
        return;
    }
}
