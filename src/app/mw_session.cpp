// Session logs: the log listens to every display's lines; the window tells it
// the setting, the character, the end of a session, and answers "//log" and
// File / Open Log Folder.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/mw.h"
#include "app/web_links.h"
#include "config/config.h"
#include "session/session_log.h"
#include "support/config_dir.h"
#include "support/debug_log.h"
#include "support/util.h"

namespace {

// Opens a folder in the desktop's file manager.
constexpr const char* folder_opener = "xdg-open";

tarv_session_format format_setting(const TConfig& c)
{
    return std::strcmp(c.session_log_format(), "txt") == 0 ? tarv_session_format::text : tarv_session_format::html;
}

}  // namespace

void tarv_mw::start_session_log()
{
    const TConfig& c = TConfig::instance();
    session_log_ = std::make_unique<tarv_session_log>();
    if (const char* dir = tarv_client_get_config_directory()) session_log_->set_folder(std::string(dir) + "/logs");
    session_log_->set_server(c.game_host(), c.game_port());
    session_log_->set_format(format_setting(c));
    session_log_->set_keep_days(c.session_log_keep_days());
    session_log_->set_logging_setting(c.session_logging() != 0);
    // Printed by the next tick: the failure may come in the middle of a flush.
    session_log_->set_failure_handler([this](const std::string& message) { queue_pending_message(message.c_str()); });
    line_feed_.add(session_log_.get());
}

void tarv_mw::close_session_log()
{
    // A prompt still waiting for its line end belongs in the log too.
    panels_->main_display().flush_partial_line();
    session_log_->close();
}

void tarv_mw::set_session_logging(bool on)
{
    TConfig::instance().set_session_logging(on ? 1 : 0);
    session_log_->set_logging_setting(on);
}

void tarv_mw::session_log_command(const char* argument)
{
    if (argument && *argument) {
        if (word_equals(argument, "on")) {
            session_log_->switch_for_session(true);
        } else if (word_equals(argument, "off")) {
            session_log_->switch_for_session(false);
        } else {
            main_print_text("\nUse //log to see where today's session log is, //log on or //log off to switch it.\n");
            return;
        }
    }
    const std::string path = session_log_->current_path();
    if (path.empty()) {
        main_print_text("\nSession logs need a configuration directory, and there is none.\n");
        return;
    }
    main_print_text(session_log_->logging()
                        ? "\nSession logging is on. Today's log: "
                        : "\nSession logging is off; //log on switches it on for this session. Today's log: ");
    main_print_text(path.c_str());
    main_print_text("\n");
}

void tarv_mw::open_log_folder()
{
    const std::string& folder = session_log_->folder();
    if (folder.empty()) {
        session_->print_client_lines({"\nSession logs need a configuration directory, and there is none.\n"});
        return;
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        TARV_LOG(1, "Warning in tarv_mw::open_log_folder(), cannot create '%s': %s.\n", folder.c_str(),
                 std::strerror(errno));
    if (tarv_start_program(folder_opener, folder)) return;
    session_->print_client_lines({"\nUnable to start the file manager; the session logs are in ", folder.c_str(), "\n"});
}
