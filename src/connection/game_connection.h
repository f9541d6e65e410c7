// The one connection to the game server: connecting with TLS and
// identifying, polling the socket each tick, the outgoing buffer, noticing
// the end of the connection, and the client's own lines (identification,
// ping, client status). The main window is reached only through
// tarv_connection_host; received bytes go through the demultiplexer to a
// tarv_demux_sink; where the connection stands is told to its
// tarv_connection_status.
#pragma once

#include "connection/connection_status.h"
#include "connection/outgoing_buffer.h"
#include "connection/reconnect.h"
#include "connection/server_keys.h"
#include "connection/stream_demux.h"
#include "net/connect_race.h"
#include "net/name_lookup.h"
#include "net/tcp_socket.h"
#include "support/play_state.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct tarv_client_status;

// What the connection asks of the main window.
class tarv_connection_host {
public:
    virtual ~tarv_connection_host() = default;

    // The main display: client messages are printed with print_text and
    // coloured with SGR parameters.
    virtual void main_print_text(const char* text) = 0;
    virtual void main_ansi_code(int parameter) = 0;
    virtual void main_reset_color() = 0;
    // Scroll to the bottom and follow new text again.
    virtual void main_scroll_to_end() = 0;
    virtual void main_refresh() = 0;

    // 0 disconnected, 1 connected but not logged in, 2 logged in.
    virtual void select_history_set(int set) = 0;
    virtual int play_state() const = 0;
    virtual void set_play_state(int state) = 0;
    virtual void set_title(const char* title) = 0;

    // Before connecting: all twelve hint buttons lose their labels.
    virtual void clear_hint_buttons() = 0;
    // After a disconnect, in this order: automap visibility updated and
    // function keys disabled, status bar and status display reset (status
    // display redrawn), group display cleared and hidden.
    virtual void reset_panels_after_disconnect() = 0;
    // Direction buttons off; hint row cleared but for "Connect" (first,
    // command "connect") and "Quit" (last, command "quit"); automap cleared.
    virtual void show_disconnected_buttons() = 0;
    // Record the geometry of every popup window and close it.
    virtual void close_popup_windows() = 0;
    virtual void relayout_main_window() = 0;

    // Configuration: the game server's address and the client identity.
    virtual const char* game_host() = 0;
    virtual int game_port() = 0;
    virtual const char* client_identity() = 0;
    // Whether a lost connection is made again by itself, and after how
    // long a silent link counts as dead.
    virtual bool auto_reconnect() { return true; }
    virtual int dead_link_ms() { return tarv_dead_link_watch::default_limit_ms; }

    // The descriptor whose readable data on_socket_readable is to take as
    // it arrives; -1: none any more (it may be closed already). True when
    // it is watched: the tick then leaves the reading to the watch.
    virtual bool watch_socket(int descriptor)
    {
        (void)descriptor;
        return false;
    }
};

class tarv_game_connection {
public:
    static constexpr int read_buffer_size = 10000;
    // The TCP connect (to every address of the host together), and then the
    // TLS handshake, each get this long.
    static constexpr int connect_time_limit_ms = 5000;
    // A name service that does not answer within this long has failed.
    static constexpr int lookup_time_limit_ms = 10000;
    // A close this soon after a "quit" is its answer; later, the quit was
    // refused and a loss is a loss again.
    static constexpr int quit_answer_ms = 10000;
    // The kernel gives up on a link that stays silent to its probes, or
    // leaves written data unacknowledged, within about this long.
    static constexpr int keepalive_idle_s = 15;
    static constexpr int keepalive_interval_s = 5;
    static constexpr int keepalive_count = 3;
    static constexpr int user_timeout_ms = 30000;
    // A flooding server must not keep the tick from returning to the main
    // loop: past this much reading in one tick the rest waits for the next.
    static constexpr int read_budget_ms = 100;
    // Reading as data arrives stops sooner, so that drawing and typing come
    // between the blocks of a flood.
    static constexpr int event_read_budget_ms = 8;

    tarv_game_connection(tarv_connection_host& host, tarv_demux_sink& sink);
    ~tarv_game_connection();
    tarv_game_connection(const tarv_game_connection&) = delete;
    tarv_game_connection& operator=(const tarv_game_connection&) = delete;

    // Port 0 or less: the configured game port. Starts the connect and
    // returns: the look-up, the TCP connect and the handshake go on in the
    // ticks that follow. A connect in progress or a pending reconnect gives
    // way to it.
    void socket_connect(int port);
    // Every tick: the first connect, a connect in progress, a reconnect
    // that is due, then reading, the dead-link check and writing.
    void socket_handler();
    // The watched descriptor has data: read and demultiplex it now. True
    // when more is waiting than one call takes (the tick takes the rest).
    bool on_socket_readable();
    // Writes what is waiting, now (a command or a ping need not wait for
    // the tick).
    void flush_outgoing();

    // Returns the number of bytes copied (the rest is dropped and logged).
    int append_outgoing_string(const char* text);
    // The text and a line feed, or nothing at all when they do not fit
    // together: a cut command must not run into the next one. The player is
    // told of a line that was dropped.
    void send_line(const char* text);
    // The player's (or the client's) own disconnect: a connect in progress
    // and a pending reconnect end too.
    void disconnect_game(const char* message);
    // Enter during a reconnect countdown: true when one was waiting and
    // the connect has started.
    bool reconnect_now();
    // The program is ending: nothing is connected or started any more.
    void stop_connecting();
    void begin_client_message();
    void send_client_status(const tarv_client_status& status);

    // "tsping", and the stopwatch restarts.
    void send_ping();
    // The ping timer: pings only while playing.
    void on_ping_timer();
    void restart_ping_stopwatch();
    std::int64_t ping_stopwatch_ms() const;

    // Connected, the server's key accepted (advancing nothing).
    bool is_connected();
    // A look-up, connect or handshake is in progress.
    bool connecting() const { return phase_ != phase::idle; }
    // A reconnect countdown is running.
    bool reconnect_waiting() const { return reconnect_.waiting(); }
    // A countdown ends within this long: the tick must not idle past it.
    bool reconnect_due_within(int milliseconds) const;
    // Where the connection stands, in the words shown to the player.
    tarv_connection_status& status() { return status_; }
    const tarv_connection_status& status() const { return status_; }
    // Something for the next tick: a connect in progress, bytes to write,
    // or received bytes left for later.
    bool busy() const;

    // "//trust": the key a server presented at the last refused connect is
    // remembered for that server, and the player may connect again.
    void trust_presented_key();
    // The remembered keys; by default the file in the configuration
    // directory (in memory only when there is none).
    tarv_server_keys& server_keys();
    void set_server_keys_path(std::string path);

    tarv_stream_demux& demux() { return demux_; }
    const tarv_reconnect_schedule& reconnect_schedule() const { return reconnect_; }
    tarv_tcp_socket& socket() { return socket_; }
    const tarv_outgoing_buffer& outgoing() const { return outgoing_; }
    bool connection_seen() const { return connection_seen_ != 0; }
    bool first_connect_done() const { return first_connect_done_ != 0; }

    // Tests shorten the time limits, look names up their own way and turn
    // the clock (milliseconds on a steady clock).
    void set_connect_time_limit_ms(int milliseconds) { connect_limit_ms_ = milliseconds; }
    void set_lookup_time_limit_ms(int milliseconds) { lookup_limit_ms_ = milliseconds; }
    // One second of the reconnect waits, the play that makes a connection
    // count as working, and the jitter's numbers in [0, 1).
    void set_reconnect_timing(int second_ms, int working_after_ms);
    void set_reconnect_random(std::function<double()> uniform) { reconnect_.set_random(std::move(uniform)); }
    void set_read_budget_ms(int milliseconds) { read_budget_ms_ = milliseconds; }
    void set_resolver(tarv_name_resolver resolver) { lookup_.set_resolver(std::move(resolver)); }
    void set_clock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

private:
    enum class phase { idle, looking_up, connecting, handshaking };

    // How the end of a connection is shown.
    enum class ending {
        asked,  // the player's own: the message as given
        loss,   // the message with the time
        quiet,  // an attempt of a reconnect sequence: at most one line
    };

    std::int64_t now_ms() const;
    // Every disconnect ends here: socket, state and panels, and the message.
    void end_connection(const char* message, ending how);
    // A connection or an attempt ended without the player asking: the
    // message, then a reconnect if one is due.
    void connection_lost(const char* message, tarv_link_end how);
    // `quiet`: an attempt of the reconnect sequence, which neither moves the
    // view nor prints until it succeeds.
    void start_connect(int port, bool quiet);
    // Client text follows; `scroll`: the view goes to the newest text.
    void start_client_text(bool scroll);
    // Counts the time in play on this connection; once it is long enough,
    // the reconnect sequence is over.
    void note_play(std::int64_t now);
    // Tells the status where the connection stands now.
    void report_status();
    // True when the line went into the outgoing buffer.
    bool queue_line(const char* text);
    void advance_connect();
    void connect_failed(const char* message);
    void finish_connect();
    void cancel_connect();
    // Reads until nothing is left, the budget is spent or the connection
    // ends; false when it ended.
    bool read_available(int budget_ms);
    void check_dead_link();
    void sync_watch();
    // After the handshake, before anything is sent: true when the server may
    // be talked to. Otherwise the connection is closed and the player told.
    bool check_server_identity(const char* host_name, int port);
    void print_key_line(const char* label, const tarv_key_fingerprint& fingerprint);
    // Client messages: back to plain white; one word in bright yellow.
    void print_plain();
    void print_keyword(const char* word);

    tarv_connection_host& host_;
    tarv_demux_sink& sink_;
    tarv_tcp_socket socket_;
    tarv_stream_demux demux_;
    tarv_outgoing_buffer outgoing_;
    int first_connect_done_ = 0;
    int connection_seen_ = 0;
    int connect_limit_ms_ = connect_time_limit_ms;
    int read_budget_ms_ = read_budget_ms;
    std::function<std::int64_t()> clock_;

    phase phase_ = phase::idle;
    tarv_name_lookup lookup_;
    tarv_connect_race race_;
    std::string connect_host_;
    int connect_port_ = 0;
    int last_port_ = 0;
    std::int64_t phase_deadline_ms_ = 0;

    tarv_reconnect_schedule reconnect_;
    tarv_dead_link_watch dead_link_;
    tarv_connection_status status_;
    int lookup_limit_ms_ = lookup_time_limit_ms;
    // The connect in progress was started by the reconnect countdown.
    bool quiet_attempt_ = false;
    // On this connection: when it was made, since when a character plays
    // (-1: not in play), and when the player last sent "quit" (-1: never).
    std::int64_t connected_at_ms_ = 0;
    std::int64_t play_since_ms_ = -1;
    std::int64_t quit_sent_ms_ = -1;
    // The read budget ran out with data still waiting.
    bool read_pending_ = false;
    int watched_descriptor_ = -1;
    bool watch_reads_ = false;
    std::chrono::steady_clock::time_point ping_start_;
    tarv_server_keys server_keys_;
    bool server_keys_path_chosen_ = false;
    // The key of the last refused server, until "//trust" or the next connect.
    struct presented_key {
        bool pending = false;
        std::string host;
        int port = 0;
        tarv_key_fingerprint fingerprint{};
    } presented_;
    char read_buffer_[read_buffer_size];
};

extern const char* const client_version;
