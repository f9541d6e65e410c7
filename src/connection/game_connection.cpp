/*
 * Drives one game connection through its phases, each with its own deadline: looking up the host,
 * racing its addresses for a TCP connect, and the TLS handshake. Those phases are advanced a step
 * at a time by socket_handler ticks, and the connection ends idle with connection_seen_ set.
 * Before anything is sent, finish_connect checks the server's key against the remembered keys,
 * then queues the identity line. Once connected, each tick or readable event reads into the demux
 * within a time budget, watches for a dead link and flushes the outgoing buffer. Every loss goes
 * through connection_lost, which asks the reconnect policy for a delay, and then through
 * end_connection, which resets the state and the host's display. After each change, report_status
 * hands a report to status_, whose printers write to the host's main display.
 */
#include "connection/game_connection.h"

#include "connection/client_status.h"
#include "net/net_error.h"
#include "support/config_dir.h"
#include "support/debug_log.h"
#include "support/text_buffer.h"
#include "support/util.h"
#include "text/ansi_display.h"

#include <cstdio>
#include <cstring>
#include <ctime>

const char* const client_version = "1.095-gtk-test2";

namespace {


}  // namespace

// The ping stopwatch starts here, so ping_stopwatch_ms has a base before any ping is sent.
tarv_game_connection::tarv_game_connection(tarv_connection_host& host, tarv_demux_sink& sink)
    : host_(host), sink_(sink), ping_start_(std::chrono::steady_clock::now())
{
    // The connection's texts go to the main display, as the host prints them.
    status_.set_printer([this](const char* text) { host_.main_print_text(text); },
                        [this](int sgr) { host_.main_ansi_code(sgr); }, [this] { host_.main_reset_color(); });
}

tarv_game_connection::~tarv_game_connection()
{
    // A look-up or race still running is abandoned first; the socket is then closed whatever its
    // state.
    cancel_connect();
    socket_.close_socket();
}

void tarv_game_connection::begin_client_message()
{
    start_client_text(true);
}

// The reconnect paths pass false, so the view stays where the player left it.
void tarv_game_connection::start_client_text(bool scroll)
{
    if (scroll) host_.main_scroll_to_end();
    status_.reset_style();
    status_.print("\n");
    demux_.reset_for_client_message();
}

void tarv_game_connection::set_reconnect_timing(int second_ms, int working_after_ms)
{
    reconnect_.set_second_ms(second_ms);
    reconnect_.set_working_after_ms(working_after_ms);
}

bool tarv_game_connection::reconnect_due_within(int milliseconds) const
{
    // A countdown due in 1500 ms, asked about 2000 ms, gives true; an overdue one gives a negative
    // difference and is true as well. When no countdown waits, the result is false.
    return reconnect_.waiting() && reconnect_.due_ms() - now_ms() <= milliseconds;
}

std::int64_t tarv_game_connection::now_ms() const
{
    // When clock_ is set it replaces the steady clock, and every deadline and countdown in this
    // class follows it.
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// This is a connect the player asked for, so the reconnect policy is told first and the attempt is
// not quiet: the "Connecting" line is shown.
void tarv_game_connection::socket_connect(int port)
{
    // A connect made before the first tick makes that tick's unneeded.
    first_connect_done_ = 1;
    reconnect_.connect_requested();
    start_connect(port, false);
}

void tarv_game_connection::start_connect(int port, bool quiet)
{
    // A port of 0 or less takes the host's game port; the first tick of socket_handler passes 0.
    if (port <= 0) port = host_.game_port();
    // An older look-up or race is ended before a new one starts, so the two never run side by
    // side.
    cancel_connect();
    // TLS stays switched on from the first connect.
    if (!socket_.ssl_enabled()) socket_.enable_ssl();
    quiet_attempt_ = quiet;
    const char* host_name = host_.game_host();
    if (!quiet) {
        host_.clear_hint_buttons();
        begin_client_message();
        status_.print("\n");
        tarv_text_buffer line;
        line.append_format("Connecting to %s, port %d...\n", host_name, port);
        status_.print(line.c_str());
    }

    // This check comes after the "Connecting" line is printed, so the player sees the attempt
    // followed by its failure.
    if (socket_.get_state() != SOCKET_UNCONNECTED) {
        // A connect while connected is refused and ends the old connection.
        TARV_LOG(2, "tarv_mw::socket_connect() - already connected.\n");
        connect_failed("Unable to connect to server.");
        return;
    }
    connect_host_ = host_name;
    connect_port_ = port;
    last_port_ = port;
    phase_ = phase::looking_up;
    // Each phase gets its own deadline counted from when that phase starts; the look-up's deadline
    // is lookup_limit_ms_.
    phase_deadline_ms_ = now_ms() + lookup_limit_ms_;
    lookup_.start(connect_host_);
    // The first report shows "connecting". advance_connect may then finish or fail at once, and
    // the second report shows where it ended.
    report_status();
    // An address literal needs no look-up: the TCP connect starts at once.
    advance_connect();
    sync_watch();
    report_status();
}

void tarv_game_connection::cancel_connect()
{
    if (phase_ == phase::idle) return;
    lookup_.cancel();
    race_.cancel();
    if (phase_ == phase::handshaking) socket_.close_socket();
    phase_ = phase::idle;
}

void tarv_game_connection::connect_failed(const char* message)
{
    cancel_connect();
    socket_.close_socket();
    connection_lost(message, tarv_link_end::connect_failed);
    // A failed attempt of a running countdown has shown nothing.
    if (!(quiet_attempt_ && reconnect_.waiting())) host_.main_refresh();
}

// Each call moves through as many phases as are ready. It returns at the first phase that is still
// waiting and whose deadline has not passed.
void tarv_game_connection::advance_connect()
{
    const std::int64_t now = now_ms();
    if (phase_ == phase::looking_up) {
        std::vector<tarv_socket_address> addresses;
        std::string error;
        // The result is 0 while no answer has come, negative on failure with error filled, and
        // positive when addresses arrived.
        int r = lookup_.poll(&addresses, &error);
        if (r == 0 && now < phase_deadline_ms_) return;
        // A result of 0 gets here only once the deadline has passed, so it counts as a timeout.
        if (r == 0) {
            TARV_LOG(1, "Warning in tarv_mw::socket_connect(), lookup of '%s' gave no answer within %d ms.\n",
                     connect_host_.c_str(), lookup_limit_ms_);
            connect_failed("Unable to look up address for game server.");
            return;
        }
        if (r < 0) {
            TARV_LOG(1, "Warning in tarv_mw::socket_connect(), lookup of '%s' failed: %s.\n", connect_host_.c_str(),
                     error.c_str());
            connect_failed("Unable to look up address for game server.");
            return;
        }
        TARV_LOG(2, "tarv_mw::socket_connect() - dns lookup ok, address '%s', port %d.\n", connect_host_.c_str(),
                 connect_port_);
        race_.start(addresses, connect_port_, now);
        phase_ = phase::connecting;
        phase_deadline_ms_ = now + connect_limit_ms_;
    }
    if (phase_ == phase::connecting) {
        // The result is 0 while no address has connected yet, and negative when the race failed,
        // with last_error giving the cause.
        int r = race_.poll(now);
        if (r == 0 && now < phase_deadline_ms_) return;
        if (r <= 0) {
            TARV_LOG(1, "Error in tarv_mw::socket_connect(), no address of '%s' port %d answered: %s.\n",
                     connect_host_.c_str(), connect_port_,
                     r == 0 ? "timeout" : tarv_net_error_text(race_.last_error()));
            connect_failed("Unable to connect to server.");
            return;
        }
        tarv_socket_address peer;
        // The winning descriptor passes into socket_, and TLS runs on it from here.
        int descriptor = race_.take_winner(&peer);
        TARV_LOG(2, "tarv_mw::socket_connect() - TCP connected to %s.\n", peer.text().c_str());
        socket_.set_peer_name(connect_host_.c_str());
        if (socket_.attach_connected(descriptor, peer) < 0) {
            connect_failed("Unable to connect to server.");
            return;
        }
        // Dead-peer limits are set at once, so a silent server is noticed during play as well.
        socket_.set_dead_peer_limits(keepalive_idle_s, keepalive_interval_s, keepalive_count, user_timeout_ms);
        phase_ = phase::handshaking;
        // The handshake gets a fresh connect_limit_ms_ of its own.
        phase_deadline_ms_ = now + connect_limit_ms_;
    }
    if (phase_ == phase::handshaking) {
        int state = socket_.get_state();
        if (state & SOCKET_CONNECTED) {
            finish_connect();
            return;
        }
        // UNCONNECTED during the handshake means it failed; any other state that is not yet
        // connected waits until the deadline.
        const bool failed = state == SOCKET_UNCONNECTED;
        if (!failed && now < phase_deadline_ms_) return;
        const std::string peer = socket_.peer().text();
        if (!failed)
            TARV_LOG(1, "Error in tarv_mw::socket_connect(), TLS handshake with %s timed out.\n", peer.c_str());
        socket_.close_socket();
        // The address that answered first may not be the one that works.
        if (race_.resume(now)) {
            TARV_LOG(2, "tarv_mw::socket_connect() - no TLS from %s, trying the next address.\n", peer.c_str());
            phase_ = phase::connecting;
            phase_deadline_ms_ = now + connect_limit_ms_;
            return;
        }
        connect_failed("Unable to connect to server.");
    }
}

void tarv_game_connection::finish_connect()
{
    // The phase goes idle before the key check, so a refused key is reported as an ended
    // connection rather than one still connecting.
    phase_ = phase::idle;
    TARV_LOG(2, "tarv_mw::socket_connect() - socket connect ok.\n");
    // An address is remembered in one spelling ("[::1]" and "::1" are one server).
    tarv_socket_address literal;
    const std::string key_host =
        tarv_parse_address_literal(connect_host_.c_str(), &literal) ? literal.text() : connect_host_;
    // On refusal the socket is already closed and the loss reported; connection_seen_ stays 0 and
    // nothing is queued.
    if (!check_server_identity(key_host.c_str(), connect_port_)) return;
    demux_.reset_to_text();
    // Anything left from an earlier connection is dropped, so none of it reaches the new server.
    outgoing_.clear();
    read_pending_ = false;
    const std::int64_t now = now_ms();
    connected_at_ms_ = now;
    // A value of -1 means no play has started and no quit has been sent yet.
    play_since_ms_ = -1;
    quit_sent_ms_ = -1;
    dead_link_.set_limit_ms(host_.dead_link_ms());
    dead_link_.reset(now);
    // quiet_attempt_ is set only for connects started by the countdown or by reconnect_now.
    if (quiet_attempt_) {
        // Back after a loss: one line with the time, and the view stays
        // where the player left it.
        host_.clear_hint_buttons();
        start_client_text(false);
        char text[600];
        std::snprintf(text, sizeof text, "Connected to %s, port %d again.", connect_host_.c_str(), connect_port_);
        status_.print((tarv_connection_status::stamped(text, std::time(nullptr)) + "\n").c_str());
    }

    // The identity line is the first line queued; it goes out with the next tick's flush.
    tarv_text_buffer line;
    line.append("_tessel ");
    line.append(host_.client_identity());
    line.append(" ");
    line.append(client_version);
    queue_line(line.c_str());

    host_.main_refresh();
    host_.select_history_set(1);
    // Seen at once: nothing is read or written before the next tick.
    connection_seen_ = 1;
    report_status();
}

tarv_server_keys& tarv_game_connection::server_keys()
{
    // The path is chosen once, at first use, unless set_server_keys_path came first. With no
    // config directory it stays unset and is not looked for again.
    if (!server_keys_path_chosen_) {
        const char* directory = tarv_client_get_config_directory();
        if (directory) server_keys_.set_path(std::string(directory) + "/" + tarv_server_keys::file_name);
        server_keys_path_chosen_ = true;
    }
    return server_keys_;
}

void tarv_game_connection::set_server_keys_path(std::string path)
{
    server_keys_.set_path(std::move(path));
    server_keys_path_chosen_ = true;
}

void tarv_game_connection::print_plain()
{
    status_.style(SGR_PLAIN);
    status_.style(colour_white);
}

void tarv_game_connection::print_keyword(const char* word)
{
    status_.style(SGR_BRIGHT);
    status_.style(colour_yellow);
    status_.print(word);
    print_plain();
}

void tarv_game_connection::print_key_line(const char* label, const tarv_key_fingerprint& fingerprint)
{
    status_.print(label);
    status_.print("SHA-256 ");
    status_.print(tarv_format_fingerprint(fingerprint).c_str());
    status_.print("\n");
}

// Returns true when the certificate was verified, the key matches the remembered one, or a first
// key was remembered. Otherwise it closes the socket, keeps the key as pending for //trust, prints
// a warning and returns false. pending is cleared first, so a refusal from an earlier connect can
// no longer be trusted.
bool tarv_game_connection::check_server_identity(const char* host_name, int port)
{
    presented_.pending = false;
    if (socket_.peer_verified()) return true;

    tarv_key_fingerprint presented{};
    if (!socket_.peer_key_fingerprint(&presented)) {
        TARV_LOG(1, "Warning in tarv_mw::socket_connect(), the server presented no key.\n");
        socket_.close_socket();
        connection_lost("The server did not identify itself; nothing was sent to it.", tarv_link_end::key_refused);
        return false;
    }
    tarv_server_keys& keys = server_keys();
    // readable records whether the whole file could be read; find still answers from the keys that
    // could be read.
    bool readable = keys.load();
    const tarv_key_fingerprint* known = keys.find(host_name, port);
    char where[400];
    std::snprintf(where, sizeof where, "%s port %d", host_name, port);

    // A match is accepted even from a damaged file, with a note that the file is damaged.
    if (known && *known == presented) {
        if (!readable) {
            std::string note = "\nThe file of remembered server keys is damaged (" + keys.problem() + "):\n  " +
                               keys.path() + "\nThe keys that can be read are still used.\n";
            status_.print(note.c_str());
        }
        return true;
    }
    presented_.host = host_name;
    presented_.port = port;
    presented_.fingerprint = presented;
    // A key is remembered on first use only while the file reads whole. An unknown host with a
    // damaged file falls to the refusal below, since its key "cannot be checked".
    if (!known && readable) {
        TARV_LOG(1, "tarv_mw::socket_connect() - first use of %s, key %s remembered.\n", where,
                 tarv_format_fingerprint(presented).c_str());
        bool saved = keys.remember(host_name, port, presented);
        std::string text = std::string("\nThe identity of this server (") + where +
                           ") is not vouched for by a known authority.\nIts key has been remembered; from now on the "
                           "client connects only if the server presents this same key:\n";
        status_.print(text.c_str());
        print_key_line("  ", presented);
        if (!saved)
            status_.print("(The key could not be saved, see the debug log: it is remembered until the client "
                                  "ends.)\n");
        return true;
    }

    // pending lets trust_presented_key remember exactly this host, port and key.
    presented_.pending = true;
    TARV_LOG(1, "Warning in tarv_mw::socket_connect(), %s presented the key %s and was refused.\n", where,
             tarv_format_fingerprint(presented).c_str());
    socket_.close_socket();
    // The loss is reported before the red warning, so its message and any reconnect notice come
    // first; the policy is also told key_refused.
    connection_lost("The server's identity could not be confirmed; nothing was sent to it.",
                    tarv_link_end::key_refused);
    status_.style(SGR_BRIGHT);
    status_.style(colour_red);
    if (known) {
        std::string text = std::string("WARNING: the server at ") + where +
                           " presented a different key from the one remembered for it!\n";
        status_.print(text.c_str());
        print_plain();
        status_.print("Someone may be listening in on the connection, or the server's operators may have "
                              "changed its key.\n");
        print_key_line("  Remembered key: ", *known);
        print_key_line("  Presented key:  ", presented);
    } else {
        std::string text = "WARNING: the file of remembered server keys is damaged (" + keys.problem() + "):\n";
        status_.print(text.c_str());
        print_plain();
        text = "  " + keys.path() + "\nso the key of the server at " + where + " cannot be checked.\n";
        status_.print(text.c_str());
        print_key_line("  Presented key:  ", presented);
    }
    status_.print("If you are sure that the presented key is the server's own (ask the game's staff), type '");
    print_keyword("//trust");
    status_.print("' to accept it, then '");
    print_keyword("connect");
    status_.print("'.\n");
    host_.main_refresh();
    return false;
}

// Acts only on the key of the latest refusal. remember is tried even when the file is unreadable,
// and the notes below tell apart the two ways it can fail.
void tarv_game_connection::trust_presented_key()
{
    begin_client_message();
    if (!presented_.pending) {
        status_.print("There is no refused server key to trust.\n");
        host_.main_refresh();
        return;
    }
    presented_.pending = false;
    bool saved = server_keys().remember(presented_.host, presented_.port, presented_.fingerprint);
    char text[600];
    std::snprintf(text, sizeof text, "The key of the server at %s port %d is now trusted:\n", presented_.host.c_str(),
                  presented_.port);
    status_.print(text);
    print_key_line("  ", presented_.fingerprint);
    // unreadable_file marks a file left untouched because it could not be read, as opposed to any
    // other failure to save.
    if (!saved && server_keys().unreadable_file()) {
        std::string note = "(The file of remembered server keys cannot be read (" + server_keys().problem() +
                           "), so it was left as it is and the key is trusted only until the client ends. Mend or "
                           "delete it to remember keys again:\n  " +
                           server_keys().path() + ")\n";
        status_.print(note.c_str());
    } else if (!saved) {
        status_.print("(The key could not be saved, see the debug log: it is trusted until the client "
                              "ends.)\n");
    }
    status_.print("Type 'connect' to connect again.\n");
    host_.main_refresh();
}

// play_since_ms_ marks when the current spell of play began. With working_after at 30000 and play
// since 1000, a call at 31000 marks the reconnect sequence as established.
void tarv_game_connection::note_play(std::int64_t now)
{
    const int state = host_.play_state();
    if (state != CREATING_CHARACTER && state != PLAYING) {
        play_since_ms_ = -1;
        return;
    }
    if (play_since_ms_ < 0) play_since_ms_ = now;
    if (reconnect_.active() && now - play_since_ms_ >= reconnect_.working_after()) reconnect_.established();
}

void tarv_game_connection::connection_lost(const char* message, tarv_link_end how)
{
    const std::int64_t now = now_ms();
    // connection_seen_ is still set at this point, because end_connection clears it later.
    const bool had_connection = connection_seen_ != 0;
    if (had_connection) note_play(now);
    tarv_link_context context;
    const int state = host_.play_state();
    context.in_play = state == CREATING_CHARACTER || state == PLAYING;
    context.logged_off = state == LOGGED_OFF;
    // A quit the server refused is forgotten once its answer is overdue.
    context.quit_sent = quit_sent_ms_ >= 0 && now - quit_sent_ms_ <= quit_answer_ms;
    context.connected_ms = had_connection ? now - connected_at_ms_ : 0;
    // A quiet attempt that lasted less than working_after counts as failed. This is worked out
    // before ended changes the sequence.
    const bool attempt_failed = quiet_attempt_ && reconnect_.attempting() &&
                                context.connected_ms < reconnect_.working_after();
    // The option is read again at each loss, so switching it on or off takes effect at the next
    // loss.
    reconnect_.set_enabled(host_.auto_reconnect());
    // A delay above 0 means a countdown has started.
    const std::int64_t delay = reconnect_.ended(how, context, now);
    // An attempt of the sequence that fails is told by the status alone,
    // and by one line if its server had said something.
    const bool quiet = attempt_failed && delay > 0;
    end_connection(message, quiet ? ending::quiet : ending::loss);
    if (delay > 0) {
        TARV_LOG(2, "tarv_mw::socket_handler() - reconnecting in %lld ms.\n", static_cast<long long>(delay));
        tarv_text_buffer line;
        if (!quiet) {
            line.append_format("Connection lost. Reconnecting in %d s - ", reconnect_.delay_seconds());
            status_.print(line.c_str());
            print_keyword("Enter");
            status_.print(" to try now, ");
            print_keyword("//disconnect");
            status_.print(" to stop.\n");
            host_.main_refresh();
        } else if (had_connection) {
            start_client_text(false);
            line.append_format("%s Reconnecting in %d s.", message, reconnect_.delay_seconds());
            status_.print((tarv_connection_status::stamped(line.c_str(), std::time(nullptr)) + "\n").c_str());
            host_.main_refresh();
        }
    }
    report_status();
}

void tarv_game_connection::report_status()
{
    tarv_link_report report;
    // Connecting takes precedence, then connected, then waiting; anything else stays offline, the
    // report's default.
    if (phase_ != phase::idle) {
        report.state = tarv_link_state::connecting;
        report.host = connect_host_;
        report.port = connect_port_;
        // Only quiet attempts carry an attempt number; connects the player asked for show none.
        report.attempt = quiet_attempt_ ? reconnect_.failures() : 0;
    } else if (connection_seen_) {
        report.state = tarv_link_state::connected;
        report.host = connect_host_;
        report.port = connect_port_;
    } else if (reconnect_.waiting()) {
        report.state = tarv_link_state::waiting;
        report.attempt = reconnect_.failures();
        report.seconds_left = reconnect_.seconds_left(now_ms());
    }
    status_.report(report);
}

// Each tick does one thing: the first connect, a due reconnect, a connect step, or reading,
// dead-link checks and flushing.
void tarv_game_connection::socket_handler()
{
    // A tick that starts or finishes a connect neither reads nor writes.
    if (!first_connect_done_) {
        socket_connect(0);
        return;
    }
    if (reconnect_.waiting() && !host_.auto_reconnect()) {
        // Switched off during a countdown: the countdown ends, and says so.
        reconnect_.stop();
        start_client_text(false);
        status_.print("Reconnecting stopped: Reconnect Automatically is switched off.\n");
        host_.main_refresh();
    }
    // A due countdown starts a quiet connect, and the tick ends there.
    if (phase_ == phase::idle && !connection_seen_ && reconnect_.due(now_ms())) {
        start_connect(last_port_, true);
        return;
    }
    if (phase_ != phase::idle) {
        advance_connect();
        sync_watch();
        report_status();
        return;
    }
    if (!connection_seen_) {
        report_status();
        return;
    }
    int state = socket_.get_state();
    // The socket left the connected state between ticks.
    if (!(state & SOCKET_CONNECTED)) {
        TARV_LOG(1, "tarv_mw::socket_handler() - abnormal connection failure?\n");
        connection_lost("Connection to server lost.", tarv_link_end::lost);
        sync_watch();
        return;
    }
    // A watched socket is read as its data arrives; the tick takes only
    // what one reading left for later.
    if (!watch_reads_ || read_pending_) {
        // false means the read ended the connection, so nothing else is done with it.
        if (!read_available(read_budget_ms_)) {
            sync_watch();
            return;
        }
    }
    note_play(now_ms());
    check_dead_link();
    flush_outgoing();
    sync_watch();
}

bool tarv_game_connection::on_socket_readable()
{
    // Acts only on an established connection. It returns true when the budget ran out with data
    // perhaps left, so the caller knows more may wait.
    if (phase_ != phase::idle || !connection_seen_) return false;
    read_available(event_read_budget_ms);
    sync_watch();
    return read_pending_;
}

bool tarv_game_connection::read_available(int budget_ms)
{
    auto started = std::chrono::steady_clock::now();
    auto budget = std::chrono::milliseconds(budget_ms);
    read_pending_ = false;
    for (;;) {
        // The loop reads until nothing is available (0), an error occurs, or the time budget is
        // spent.
        int n = socket_.nonblocking_read(read_buffer_, read_buffer_size);
        if (n == 0) break;
        if (n < 0) {
            // A read_error of 0 is taken as the server closing the connection, and any other value
            // as a loss.
            if (socket_.read_error() == 0)
                connection_lost("Connection closed by server.", tarv_link_end::closed_by_server);
            else
                connection_lost("Connection to server lost.", tarv_link_end::lost);
            return false;
        }
        dead_link_.data_arrived(now_ms());
        demux_.process_socket_data(read_buffer_, n, sink_);
        // A handler may have ended the connection from inside the block.
        if (!connection_seen_) return false;
        if (std::chrono::steady_clock::now() - started >= budget) {
            read_pending_ = true;
            break;
        }
    }
    return true;
}

void tarv_game_connection::check_dead_link()
{
    // Dead-link checks run only while PLAYING; when a probe is due, a ping is queued.
    if (host_.play_state() != PLAYING) return;
    const std::int64_t now = now_ms();
    if (dead_link_.dead(now)) {
        TARV_LOG(1, "tarv_mw::socket_handler() - nothing received for %lld ms although pinged, connection lost.\n",
                 static_cast<long long>(dead_link_.silent_ms(now)));
        connection_lost("Connection to server lost.", tarv_link_end::lost);
        return;
    }
    if (dead_link_.probe_due(now)) send_ping();
}

void tarv_game_connection::flush_outgoing()
{
    if (!connection_seen_ || phase_ != phase::idle || outgoing_.length() <= 0) return;
    // A nonblocking write may take only part; consume drops just those n bytes, and the rest waits
    // for the next tick.
    int n = socket_.nonblocking_write(outgoing_.data(), outgoing_.length());
    if (n < 0) {
        connection_lost("Connection to server lost.", tarv_link_end::lost);
        sync_watch();
        return;
    }
    outgoing_.consume(n);
}

bool tarv_game_connection::busy() const
{
    // True while work remains that a prompt next tick should do.
    return phase_ != phase::idle || read_pending_ || (connection_seen_ && outgoing_.length() > 0);
}

void tarv_game_connection::sync_watch()
{
    // Only a connected socket with a descriptor is watched, and the host hears of each change
    // once. watch_reads_ is true only when the host accepted a real descriptor; otherwise ticks do
    // the reading.
    const int wanted = connection_seen_ && socket_.descriptor() >= 0 ? socket_.descriptor() : -1;
    if (wanted == watched_descriptor_) return;
    watched_descriptor_ = wanted;
    watch_reads_ = host_.watch_socket(wanted) && wanted >= 0;
}

bool tarv_game_connection::reconnect_now()
{
    // When try_now refuses, no connect starts and false tells the caller so.
    if (!reconnect_.try_now()) return false;
    start_connect(last_port_, true);
    return true;
}

void tarv_game_connection::stop_connecting()
{
    reconnect_.stop();
    cancel_connect();
    sync_watch();
    report_status();
}

int tarv_game_connection::append_outgoing_string(const char* text)
{
    if (!text) return 0;
    // Unlike queue_line, this adds no newline and does not check for space first; it returns
    // append's result.
    return outgoing_.append(text, static_cast<int>(std::strlen(text)));
}

bool tarv_game_connection::queue_line(const char* text)
{
    int length = static_cast<int>(std::strlen(text));
    // The line and its newline fit together or nothing is queued, so no half line is sent: a
    // 10-character line needs 11 free bytes.
    if (length + 1 > outgoing_.free_space()) {
        TARV_LOG(2, "Error in append_outgoing_string() - not enough space in outgoing buffer?\n");
        return false;
    }
    outgoing_.append(text, length);
    outgoing_.append("\n", 1);
    return true;
}

void tarv_game_connection::send_line(const char* text)
{
    if (!text) text = "";
    // A quit answered by the server's close is no loss to come back from;
    // asking whether one may quit is not a quit.
    const char* argument = next_arg(text);
    if (word_abbrev(text, "quit", 3) && !(argument && word_equals(argument, "-check"))) quit_sent_ms_ = now_ms();
    if (queue_line(text)) return;
    // The command is not cut short and not sent later: the player decides.
    const int length = static_cast<int>(std::strlen(text));
    char line[200];
    // The two messages tell a line that can never fit apart from a buffer that is full for now.
    if (length + 1 > tarv_outgoing_buffer::capacity)
        std::snprintf(line, sizeof line,
                      "The command was not sent: it is longer than the %d characters a line may have.\n",
                      tarv_outgoing_buffer::capacity - 1);
    else
        std::snprintf(line, sizeof line,
                      "The command was not sent: the server has not yet taken the %d bytes sent before it.\n",
                      outgoing_.length());
    begin_client_message();
    status_.print(line);
    host_.main_refresh();
}

void tarv_game_connection::disconnect_game(const char* message)
{
    // The countdown is stopped first, so a disconnect the player asked for starts no reconnect.
    reconnect_.stop();
    cancel_connect();
    end_connection(message, ending::asked);
    sync_watch();
    report_status();
}

// The connection state is reset in every case. A quiet ending puts back the display without moving
// it or printing, while a loss or a requested end prints the message and the way to log in again.
void tarv_game_connection::end_connection(const char* message, ending how)
{
    const bool had_connection = connection_seen_ != 0;
    const int old_state = host_.play_state();
    socket_.close_socket();
    read_pending_ = false;
    // Whoever disconnects, the next tick must not report the loss again.
    connection_seen_ = 0;
    play_since_ms_ = -1;
    demux_.reset_to_text();
    // Typing is shown again: the next server asks for a password anew.
    demux_.end_password_mode(sink_);
    outgoing_.clear();
    // A failed attempt changes nothing the player sees.
    if (how == ending::quiet && !had_connection) return;
    host_.select_history_set(0);
    host_.set_play_state(NOT_PLAYING);
    host_.set_title("Karthem");
    host_.reset_panels_after_disconnect();
    if (how == ending::quiet) {
        // An attempt that connected puts back what its server changed,
        // without moving the view.
        host_.show_disconnected_buttons();
        host_.close_popup_windows();
        if (old_state != NOT_PLAYING) host_.relayout_main_window();
        return;
    }

    // A loss is stamped with the local time; a disconnect the player asked for is shown as given.
    const std::string shown = how == ending::loss ? tarv_connection_status::stamped(message ? message : "",
                                                                                     std::time(nullptr))
                                                  : std::string(message ? message : "");
    print_plain();
    status_.print("\n");
    status_.print("\n");
    status_.print(shown.c_str());
    status_.print("\n");
    status_.print("\n");
    status_.print("To log in again, type '");
    print_keyword("connect");
    status_.print("' or use the ");
    print_keyword("File / Connect");
    status_.print(" menu option.\n");
    status_.print("\n");
    host_.main_refresh();

    host_.show_disconnected_buttons();
    host_.close_popup_windows();
    host_.relayout_main_window();
}

void tarv_game_connection::send_client_status(const tarv_client_status& status)
{
    tarv_text_buffer line;
    tarv_format_client_status(status, line);
    queue_line(line.c_str());
}

void tarv_game_connection::send_ping()
{
    // The ping is queued and the stopwatch restarted, and the dead-link watch is told so it waits
    // for an answer.
    queue_line("tsping");
    restart_ping_stopwatch();
    dead_link_.ping_sent();
}

void tarv_game_connection::on_ping_timer()
{
    if (host_.play_state() == PLAYING) send_ping();
}

void tarv_game_connection::restart_ping_stopwatch()
{
    ping_start_ = std::chrono::steady_clock::now();
}

std::int64_t tarv_game_connection::ping_stopwatch_ms() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - ping_start_).count();
}

bool tarv_game_connection::is_connected()
{
    // All three must hold, so a socket still in its handshake or one not yet accepted does not
    // count.
    return connection_seen_ && phase_ == phase::idle && (socket_.get_state() & SOCKET_CONNECTED) != 0;
}
