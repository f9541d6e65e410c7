/*
 * Handles each line the player sends. process_command first tries the client commands, which begin
 * with // and are handled here without reaching the server; otherwise the line goes to the game
 * when connected, and while disconnected only the connect and quit words act. send_as_typed skips
 * the client-command check. All effects go through host_, which provides echo, printing, the
 * connection, logging and the other subsystems. The help, version and debug screens print fixed
 * blocks of text, most framed by a yellow separator, and end with a refresh of the main window.
 */
#include "app/commands.h"

#include "connection/game_connection.h"
#include "support/config_dir.h"
#include "support/debug_log.h"
#include "support/text_buffer.h"
#include "support/util.h"
#include "text/ansi_display.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Highest TCP port number; connect_command refuses anything above it.
constexpr int max_port = 65535;

const char* const separator_text = "\n=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";

// Printed as it stands by show_command_list; each entry begins with a newline, and the entries
// holding only a newline give blank lines.
const char* const command_list[] = {
    "\n",
    "\nTessel Control Commands -------------------------------",
    "\n//commands               - this help screen",
    "\n//help                   - show keyboard shortcuts",
    "\n//version                - show client/server versions",
    "\n//break                  - send TTY *break*",
    "\n//history                - show recent client history",
    "\n//ping                   - check/update ping time",
    "\n//debug                  - display/change debug level",
    "\n//debugfile              - change name of debug file",
    "\n//cclear                 - quick clear of channel windows",
    "\n//clear                  - quick clear of all backscroll",
    "\n//quit                   - quick program exit",
    "\n//disconnect             - quick disconnect",
    "\n//trust                  - accept the new key of a refused server",
    "\n//rule                   - highlight, hide, sound or route lines (//rule: how)",
    "\n//rule hidden [on|off]   - show the lines rules hid, or leave them out again",
    "\n//speech                 - speech on/off, voice, alerts, urgent and ignored words",
    "\n//log [on|off]           - where today's session log is; logging on/off",
    "\n//alias                  - your own commands: //alias add k kill $*, list, remove",
    "\n",
    "\nCommands Used While Disconnected -----------------------",
    "\nconnect <port>           - connect on a specified port",
    "\nquit                     - quick program exit",
    "\n",
};

// Printed by show_keyboard_help ahead of the lines that depend on the play state and on the
// command separator.
const char* const keyboard_help[] = {
    "\nPgUp/PgDn         - lock and scroll the screen (any other key to unlock)",
    "\nEscape            - erase current line",
    "\nControl C         - (break) erase current line and stop all aliases",
    "\nControl \\         - (abort) erase current line and stop all aliases",
    "\nControl K         - erase/kill current line",
    "\nControl M         - toggle automap window",
    "\nControl P         - toggle hitpoint display bar",
    "\nControl S         - freeze screen scrolling",
    "\nControl Z         - freeze screen scrolling",
    "\nControl Q         - unfreeze screen scrolling",
    "\nControl -         - decrease font size",
    "\nControl +         - increase font size",
    "\nControl [         - decrease automap size",
    "\nControl ]         - increase automap size",
    "\nControl {         - decrease input window size",
    "\nControl }         - increase input window size",
    "\nControl 1-9       - quick open/close of popup windows",
    "\nControl-Shift 1-9 - quick enable/disable of various features",
};

// Speech: the keys work from the command line, before login too.
constexpr const char* speech_keys_help[] = {
    "\nAlt S             - speech on/off (Preferences / Speak Game Text; //speech for settings)",
    "\nControl           - (alone) stop speaking",
    "\nAlt 1-9, Alt 0    - speak the latest line ... the tenth latest (twice: copy it to the clipboard)",
    "\nAlt Up/Down       - speak the previous/next line of the scrollback",
    "\nAlt Home/End      - speak the first/newest line of the scrollback",
    "\nAlt B             - speak the bars: hit points, mana, movement, experience, enemy",
    "\nAlt E             - speak the area name and the exits",
    "\nAlt G             - speak the group",
    "\nAlt W             - speak the popup windows and channel tabs",
    "\nAlt Left/Right    - select the previous/next channel tab; speak its name and newest line",
    "\nAlt PgUp/PgDn     - speak the channel tab's previous/next line (first: its newest)",
    "\nAlt O             - speak the text of the popup window opened last",
};

// The scrollback tools beyond the keys above.
constexpr const char* scrollback_tools_help[] = {
    "\nControl F         - find text in the scrollback (Enter/F3 older, Shift newer, Escape closes)",
    "\nControl C         - with text selected: copy it to the clipboard",
    "\nShift Insert      - paste the clipboard (Control V pastes the selection)",
    "\nTab               - complete a word seen in the game (again: the next, Shift Tab: back)",
    "\n//log             - where today's session log is (//log off, //log on for this session)",
};

// Abbreviation with a minimum length; 0 asks for the exact word.
bool matches(const char* text, const char* keyword, int minimum)
{
    // With minimum 0 the whole word must match; otherwise word_abbrev decides, with minimum as the
    // shortest abbreviation it accepts.
    if (minimum == 0) return word_equals(text, keyword) != 0;
    return word_abbrev(text, keyword, minimum) != 0;
}

// A decimal argument as strtol reads it (no number gives 0), clamped to int.
long read_long(const char* text)
{
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    // The clamp keeps the later casts to int in range. For example, on a platform with 64-bit
    // long, "99999999999" becomes INT_MAX, which connect_command then refuses as above 65535.
    return std::clamp<long>(v, INT_MIN, INT_MAX);
}

const char* or_none(const char* text)
{
    // Keeps a null logfile name away from the printing calls.
    return text ? text : "(none)";
}

}  // namespace

void tarv_command_interpreter::process_command(const char* text, bool echo)
{
    // A null text is treated as an empty line.
    if (!text) text = "";
    // No echo in password mode, so a typed password never appears in the main window.
    if (echo && host_.local_echo() && !host_.password_mode()) local_echo(text);
    if (client_command(text)) return;
    if (host_.is_connected()) {
        host_.send_line(text);
        return;
    }
    disconnected_word(text, echo);
}

void tarv_command_interpreter::send_as_typed(const char* text, bool echo)
{
    // Like process_command but without the client-command check, so a line beginning with // still
    // goes to the server when connected.
    if (!text) text = "";
    if (echo && host_.local_echo() && !host_.password_mode()) local_echo(text);
    if (host_.is_connected()) {
        host_.send_line(text);
        return;
    }
    disconnected_word(text, echo);
}

void tarv_command_interpreter::local_echo(const char* text)
{
    // The extra blank line and the dashed rule below the echo appear only when cmd_separator is
    // set and the text is not empty.
    bool rule = host_.cmd_separator() && *text;
    host_.main_reset_color();
    host_.main_echo_text("\n");
    if (rule) host_.main_echo_text("\n");
    host_.main_ansi_code(SGR_BRIGHT);
    host_.main_ansi_code(colour_yellow);
    host_.main_echo_text(">");
    host_.main_reset_color();
    host_.main_echo_text(text);
    host_.main_ansi_code(SGR_BRIGHT);
    host_.main_ansi_code(colour_yellow);
    host_.main_echo_text("<");
    if (rule) {
        host_.main_ansi_code(SGR_BRIGHT);
        host_.main_ansi_code(colour_white);
        // echo_rule_length dashes on a line of their own, in bright white.
        std::string line = "\n" + std::string(echo_rule_length, '-');
        host_.main_echo_text(line.c_str());
    }
    host_.main_reset_color();
    host_.main_refresh();
}

// True when the text was a client command (never sent to the server).
bool tarv_command_interpreter::client_command(const char* text)
{
    // The argument may be null, and each branch below handles that before using it.
    const char* argument = next_arg(text);
    // The first three commands return at once; the branches after //version share the refresh at
    // the end.
    if (matches(text, "//commands", 3)) {
        show_command_list();
        return true;
    }
    if (matches(text, "//help", 3)) {
        show_keyboard_help();
        return true;
    }
    if (matches(text, "//version", 3)) {
        show_version_screen();
        return true;
    }
    if (matches(text, "//break", 3)) {
        // Sends the break line, then scrolls the main window to its end.
        host_.send_line("\x03");
        host_.main_scroll_to_end();
    } else if (matches(text, "//history", 3)) {
        host_.begin_client_message();
        std::string listing = host_.history_listing();
        host_.main_print_text(listing.c_str());
    } else if (matches(text, "//quit", 6) || matches(text, "//exit", 6)) {
        host_.request_shutdown();
    } else if (matches(text, "//trust", 0)) {
        // The whole word only: accepting a server's key is never a slip.
        host_.trust_presented_key();
    } else if (matches(text, "//disconnect", 6)) {
        host_.disconnect_game("Disconnecting.");
    } else if (matches(text, "//clear", 4)) {
        host_.main_clear();
    } else if (matches(text, "//chanclear", 4) || matches(text, "//cclear", 4)) {
        host_.clear_channels();
    } else if (host_.play_state() == PLAYING && (matches(text, "tsping", 0) || matches(text, "//ping", 3))) {
        host_.send_ping();
    } else if (matches(text, "//echo", 3)) {
        host_.main_print_text("\n");
        host_.main_print_text(argument ? argument : "");
    } else if (matches(text, "//log", 0)) {
        // The argument is passed on as it is, possibly null.
        host_.session_log_command(argument);
    } else if (matches(text, "//debuglevel", 5)) {
        debug_level_command(argument);
    } else if (matches(text, "//debugfilename", 8)) {
        debug_file_command(argument);
    } else if (matches(text, "//debugfill", 0)) {
        host_.main_debug_fill();
    } else if (matches(text, "//rule", 0) || matches(text, "//rules", 0)) {
        host_.rule_command(argument ? argument : "");
    } else if (matches(text, "//alias", 0) || matches(text, "//aliases", 0)) {
        host_.alias_command(argument ? argument : "");
    } else if (matches(text, "//speech", 4)) {
        host_.begin_client_message();
        host_.main_print_text(host_.speech_command(argument).c_str());
        host_.main_print_text("\n");
    } else if (matches(text, "//icons", 0) || matches(text, "//soundtest", 0)) {
        const char* data = argument ? argument : "";
        // One branch serves both words: the tag name depends on which one matched, and the length
        // is the argument's byte count.
        host_.dispatch_tag(matches(text, "//icons", 0) ? "icons" : "sound", data, static_cast<int>(std::strlen(data)));
    } else {
        return false;
    }
    host_.main_refresh();
    return true;
}

void tarv_command_interpreter::disconnected_word(const char* text, bool typed)
{
    const char* argument = next_arg(text);
    // Any of these words starts a connection, with the optional argument as the port.
    if (matches(text, "connect", 1) || matches(text, "restart", 2) || matches(text, "start", 2) ||
        matches(text, "login", 4)) {
        connect_command(argument);
        return;
    }
    if (matches(text, "quit", 3) || matches(text, "exit", 2)) {
        host_.request_shutdown();
    } else if (typed && host_.reconnect_now()) {
        // Enter during a countdown; what was typed is not kept for later.
        return;
    }
    host_.main_refresh();
}

void tarv_command_interpreter::connect_command(const char* argument)
{
    // No argument, or text that is not a number, gives 0. Only values above 65535 are refused
    // here, for example 70000; every other value is passed on to socket_connect.
    long port = argument ? read_long(argument) : 0;
    if (port > max_port) {
        // A port the socket would silently cut to 16 bits connects somewhere
        // the player never asked for.
        TARV_LOG(1, "Warning in process_command(), port %ld is out of range.\n", port);
        host_.main_print_text("\nThe port must be a number from 1 to 65535.\n");
        host_.main_refresh();
        return;
    }
    host_.socket_connect(static_cast<int>(port));
}

void tarv_command_interpreter::print_separator()
{
    host_.main_ansi_code(SGR_BRIGHT);
    host_.main_ansi_code(colour_yellow);
    host_.main_print_text(separator_text);
    // Back to plain white, so the text that follows is not left in bright yellow.
    host_.main_ansi_code(SGR_PLAIN);
    host_.main_ansi_code(colour_white);
}

void tarv_command_interpreter::show_command_list()
{
    host_.main_reset_color();
    for (const char* line : command_list) host_.main_print_text(line);
    host_.main_refresh();
}

void tarv_command_interpreter::show_keyboard_help()
{
    host_.begin_client_message();
    host_.main_print_text("\n");
    print_separator();
    host_.main_print_text("\nKeyboard controls you can use with this client:");
    host_.main_print_text("\n");
    for (const char* line : keyboard_help) host_.main_print_text(line);
    // The function-key alias lines are listed only while playing.
    if (host_.play_state() == PLAYING) {
        host_.main_print_text("\nF1-F12            - trigger aliases 'f01' through 'f12'");
        host_.main_print_text("\nShift, Control F1 - trigger aliases 'sf01', 'cf01' (and so on to F12)");
    }
    host_.main_print_text("\nUp/Down           - look through previous commands");
    const std::string separator = host_.command_separator();
    // Shown only when a separator is set. The key column is padded to 19 characters including the
    // newline, matching the fixed lines: with ";;", "\n;;" is padded with spaces to 19 and
    // followed by the description with "look;;score". A separator longer than 18 characters is not
    // padded.
    if (!separator.empty()) {
        std::string line = "\n" + separator;
        line.resize(std::max<std::size_t>(line.size(), 19), ' ');
        line += "- between commands: send them one after the other (look" + separator + "score)";
        host_.main_print_text(line.c_str());
    }
    host_.main_print_text("\n\\ (first)         - send the line as typed, past your aliases (//alias: yours)");
    for (const char* line : scrollback_tools_help) host_.main_print_text(line);
    for (const char* line : speech_keys_help) host_.main_print_text(line);
    print_separator();
    host_.main_print_text("\n");
    host_.main_refresh();
}

void tarv_command_interpreter::show_version_screen()
{
    host_.begin_client_message();
    host_.main_print_text("\n");
    print_separator();
    host_.main_print_text("\nKarthem Client Version: ");
    host_.main_print_text(client_version);
    const char* launcher = host_.launcher_version_text();
    // The launcher line appears only when the host reports a non-empty version text.
    if (launcher && *launcher) {
        host_.main_print_text("\nLauncher Version:          ");
        host_.main_print_text(launcher);
    }
    host_.main_print_text("\nClient config directory:   ");
    const char* directory = tarv_client_get_config_directory();
    host_.main_print_text(directory ? directory : "");
    host_.main_print_text("\n");
    host_.main_print_text("\nTessel is the Karthem desktop client; report problems to the game's staff.");
    print_separator();
    host_.main_print_text("\n");
    // Only when logged in is the server asked with a version command; otherwise a note says its
    // version cannot be had.
    if (host_.is_connected() && host_.play_state() == PLAYING)
        host_.send_line("version");
    else
        host_.main_print_text("\nUnable to retrieve server version.");
    host_.main_refresh();
}

void tarv_command_interpreter::show_ingame_help(bool more)
{
    bool connected = host_.is_connected();
    // When logged in, the server's help is asked for ("help me" when more is set). Otherwise a
    // local note is printed, worded by whether there is a connection.
    if (connected && host_.play_state() == PLAYING) {
        host_.send_line(more ? "help me" : "help");
        return;
    }
    host_.begin_client_message();
    host_.main_print_text("\n");
    print_separator();
    host_.main_print_text("\n");
    host_.main_print_text(connected ? "\nSorry, but in-game help isn't available until after you have logged in."
                                    : "\nYou must be connected to the server to view the in-game help.");
    host_.main_print_text("\n(The on-line help is the same, you could try there instead.)");
    host_.main_print_text("\n");
    print_separator();
    host_.main_print_text("\n");
    host_.main_refresh();
}

void tarv_command_interpreter::print_debug_information()
{
    host_.main_print_text("\n");
    tarv_text_buffer line;
    // When the log could not be opened, the failed file name is shown in place of the current
    // level.
    if (tarv_client_debug_logfile_open_failed()) {
        host_.main_print_text("\n");
        host_.main_print_text("Debug logging is currently DISABLED - unable to open debug file.\n");
        host_.main_print_text("The failed filename is:  ");
        line.assign(or_none(tarv_client_get_debug_logfile_name()));
        host_.main_print_text(line.c_str());
    } else {
        line.append_format("The current debug level is:     %d\n", tarv_debug_level.load());
        host_.main_print_text(line.c_str());
        host_.main_print_text("The current debug filename is:  ");
        line.assign(or_none(tarv_client_get_debug_logfile_name()));
        host_.main_print_text(line.c_str());
    }
    host_.main_print_text("\n");
}

void tarv_command_interpreter::debug_level_command(const char* argument)
{
    if (argument) {
        // Any number is accepted as the new level, limited only to the int range; for example,
        // "//debuglevel 2" at level 1 prints "changed from 1 to 2".
        int old_level = tarv_debug_level;
        tarv_debug_level = static_cast<int>(read_long(argument));
        tarv_text_buffer line;
        line.append_format("Debug level changed from %d to %d.\n", old_level, tarv_debug_level.load());
        host_.main_print_text("\n");
        host_.main_print_text(line.c_str());
    } else {
        print_debug_information();
        host_.main_print_text("\n");
        host_.main_print_text("To change the debug level, you must give a number between 0 and 3.\n");
    }
    host_.main_print_text("\n");
}

void tarv_command_interpreter::debug_file_command(const char* argument)
{
    if (!argument) {
        print_debug_information();
        host_.main_print_text("\n");
        host_.main_print_text("You must give a filename to change the debug file.\n");
        host_.main_print_text("\n");
        return;
    }
    tarv_text_buffer old_path;
    const char* current = tarv_client_get_debug_logfile_name();
    // A cut path would name some other file: only a whole one is kept.
    bool had_old = current && old_path.append(current);
    // Moves the log to the new path. If that fails and the old path was saved whole, the old path
    // is opened again, so logging goes on where it was.
    tarv_client_move_debug_logfile(argument);
    const char* message;
    if (!tarv_client_debug_logfile_open_failed()) {
        message = "Debug logfile changed.\n";
    } else if (had_old) {
        tarv_client_move_debug_logfile(old_path.c_str());
        message = tarv_client_debug_logfile_open_failed()
                      ? "Unable to open new logfile, and could not re-open old logfile.  No logfile currently set.\n"
                      : "Unable to open new logfile, old logfile not changed.\n";
    } else {
        message = "Unable to open logfile.  Please try again with a different name/path.\n";
    }
    host_.main_print_text("\n");
    host_.main_print_text(message);
    host_.main_print_text("\n");
}
