#include "connection/client_status.h"
#include "connection/game_connection.h"
#include "common/log_capture.h"
#include "../net/loopback.h"
#include "recording_sink.h"
#include "support/text_buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/tcp.h>

#include <fstream>
#include <sstream>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using loopback::listener;
using loopback::tls_server_context;
using ::testing::ElementsAreArray;
using strings = std::vector<std::string>;

// Writes down every call in order.
struct recording_host : tarv_connection_host {
    strings calls;
    std::string host_name = "127.0.0.1";
    int port = 0;
    std::string identity = "DFLT0123456789abcdef0123456789ab";
    int state = 0;

    // The time a loss or a return is stamped with is the wall clock's: it
    // is written down as [hh:mm:ss].
    void main_print_text(const char* text) override
    {
        static const std::regex stamp(R"(\[\d\d:\d\d:\d\d\] )");
        calls.push_back("P:" + std::regex_replace(std::string(text), stamp, "[hh:mm:ss] "));
    }
    void main_ansi_code(int p) override { calls.push_back("A:" + std::to_string(p)); }
    void main_reset_color() override { calls.push_back("RESET"); }
    void main_scroll_to_end() override { calls.push_back("SCROLL"); }
    void main_refresh() override { calls.push_back("REFRESH"); }
    void select_history_set(int set) override { calls.push_back("HISTORY:" + std::to_string(set)); }
    int play_state() const override { return state; }
    void set_play_state(int s) override
    {
        state = s;
        calls.push_back("PLAY:" + std::to_string(s));
    }
    void set_title(const char* title) override { calls.push_back(std::string("TITLE:") + title); }
    void clear_hint_buttons() override { calls.push_back("CLEAR_HINTS"); }
    void reset_panels_after_disconnect() override { calls.push_back("RESET_PANELS"); }
    void show_disconnected_buttons() override { calls.push_back("DISCONNECTED_BUTTONS"); }
    void close_popup_windows() override { calls.push_back("CLOSE_POPUPS"); }
    void relayout_main_window() override { calls.push_back("RELAYOUT"); }
    const char* game_host() override { return host_name.c_str(); }
    int game_port() override { return port; }
    const char* client_identity() override { return identity.c_str(); }
    bool reconnect = true;
    int dead_ms = 45000;
    bool auto_reconnect() override { return reconnect; }
    int dead_link_ms() override { return dead_ms; }
    // With `watching`, the host takes the socket's data as it arrives.
    bool watching = false;
    std::vector<int> watched;
    bool watch_socket(int descriptor) override
    {
        watched.push_back(descriptor);
        return watching;
    }

    // The printed text alone, in order.
    std::string printed() const
    {
        std::string out;
        for (const auto& c : calls)
            if (c.rfind("P:", 0) == 0) out += c.substr(2);
        return out;
    }
    bool saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

// What ending a connection must do, worked out by hand from its steps. A
// loss the player did not ask for carries the time.
strings disconnect_calls(const std::string& message, bool asked = false)
{
    return {"HISTORY:0", "PLAY:0", "TITLE:Karthem", "RESET_PANELS",
            "A:0", "A:55", "P:\n", "P:\n", "P:" + std::string(asked ? "" : "[hh:mm:ss] ") + message, "P:\n", "P:\n",
            "P:To log in again, type '",
            "A:1", "A:51", "P:connect", "A:0", "A:55", "P:' or use the ", "A:1", "A:51", "P:File / Connect",
            "A:0", "A:55", "P: menu option.\n", "P:\n", "REFRESH",
            "DISCONNECTED_BUTTONS", "CLOSE_POPUPS", "RELAYOUT"};
}

// The calls of socket_connect before it returns to wait for the network.
strings connect_prologue(const std::string& host, int port)
{
    return {"CLEAR_HINTS", "SCROLL", "RESET", "P:\n", "P:\n",
            "P:Connecting to " + host + ", port " + std::to_string(port) + "...\n"};
}

// The line that announces a reconnect, after the disconnect message.
strings reconnect_calls(int seconds)
{
    return {"P:Connection lost. Reconnecting in " + std::to_string(seconds) + " s - ", "A:1", "A:51", "P:Enter",
            "A:0", "A:55", "P: to try now, ", "A:1", "A:51", "P://disconnect", "A:0", "A:55", "P: to stop.\n",
            "REFRESH"};
}

strings concat(strings a, const strings& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string outgoing_text(const tarv_game_connection& c)
{
    return std::string(c.outgoing().data(), static_cast<size_t>(c.outgoing().length()));
}

class GameConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        loopback::ignore_sigpipe();
        ASSERT_EQ(tarv_ssl_startup(), 1);
    }
    // Ticks until `done` or about five seconds have passed.
    template <typename F>
    void tick_until(tarv_game_connection& c, F done)
    {
        for (int i = 0; i < 500 && !done(); ++i) {
            c.socket_handler();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A connect runs in the ticks that follow it.
    void connect_now(tarv_game_connection& c, int port)
    {
        c.socket_connect(port);
        tick_until(c, [&] { return !c.connecting(); });
    }
    recording_host host;
    recording_sink sink;
};

TEST(OutgoingBuffer, PartialWriteLeavesTheRestInOrderAtTheFront)
{
    tarv_outgoing_buffer b;
    std::string data;
    for (int i = 0; i < 5000; ++i) data += static_cast<char>('A' + i % 23);
    EXPECT_EQ(b.append(data.data(), 5000), 5000);
    b.consume(3000);
    ASSERT_EQ(b.length(), 2000);
    EXPECT_EQ(std::string(b.data(), 2000), data.substr(3000));
    b.consume(2000);
    EXPECT_EQ(b.length(), 0);
}

TEST(OutgoingBuffer, OverflowIsCutAndLogged)
{
    LogCapture log(2);
    tarv_outgoing_buffer b;
    std::string pending(9900, 'p'), more(200, 'm');
    b.append(pending.data(), 9900);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(b.append(more.data(), 200), 100);
    EXPECT_EQ(b.length(), 10000);
    EXPECT_EQ(std::string(b.data() + 9900, 100), std::string(100, 'm'));
    EXPECT_EQ(b.append("\n", 1), 0);
    EXPECT_EQ(log.count("Error in append_outgoing_string() - not enough space in outgoing buffer?\n"), 2);
}

TEST_F(GameConnection, SendLineEndsEveryLineWithOneLineFeedAndNeverCutsOne)
{
    LogCapture log(2);
    tarv_game_connection c(host, sink);
    c.send_line("look");
    c.send_line("");
    c.send_line("\x03");
    EXPECT_EQ(outgoing_text(c), "look\n\n\x03\n");

    // A line that does not fit with its line feed is not sent at all, so a
    // cut command cannot run into the next one.
    std::string filler(9990 - 8, 'f');
    c.append_outgoing_string(filler.c_str());
    ASSERT_EQ(c.outgoing().length(), 9990);
    c.send_line("say 1234567890");
    EXPECT_EQ(c.outgoing().length(), 9990);
    EXPECT_EQ(log.count("Error in append_outgoing_string() - not enough space in outgoing buffer?\n"), 1);
    // The player is told: the command is gone, not merely late.
    EXPECT_EQ(host.printed(), "\nThe command was not sent: the server has not yet taken the 9990 bytes sent before "
                              "it.\n");
    c.send_line("say 12345");  // 9 + 1 bytes fill the buffer exactly
    EXPECT_EQ(c.outgoing().length(), 10000);
    EXPECT_EQ(outgoing_text(c).substr(9990), "say 12345\n");

    // A line too long for the buffer even when it is empty.
    tarv_game_connection fresh(host, sink);
    host.calls.clear();
    fresh.send_line(std::string(10000, 'x').c_str());
    EXPECT_EQ(fresh.outgoing().length(), 0);
    EXPECT_EQ(host.printed(), "\nThe command was not sent: it is longer than the 9999 characters a line may have.\n");
}

TEST_F(GameConnection, DisconnectShowsTheMessageAndResetsEverything)
{
    tarv_game_connection c(host, sink);
    host.state = 2;
    c.send_line("pending");
    recording_sink s;
    c.demux().process_socket_data(";shp;1", 6, s);
    c.disconnect_game("Disconnecting.");
    EXPECT_THAT(host.calls, ElementsAreArray(disconnect_calls("Disconnecting.", true)));
    EXPECT_EQ(host.printed(),
              "\n\nDisconnecting.\n\nTo log in again, type 'connect' or use the File / Connect menu option.\n\n");
    EXPECT_EQ(host.state, 0);
    EXPECT_EQ(c.outgoing().length(), 0);
    EXPECT_EQ(c.demux().state(), DEMUX_TEXT);
    EXPECT_STREQ(c.demux().start_tag_name(), "hp");
}

TEST_F(GameConnection, ClientMessageScrollsResetsAndAbandonsAnOpenTag)
{
    tarv_game_connection c(host, sink);
    recording_sink s;
    c.demux().process_socket_data(";shp;1", 6, s);
    c.begin_client_message();
    EXPECT_THAT(host.calls, ElementsAreArray(strings{"SCROLL", "RESET", "P:\n"}));
    EXPECT_EQ(c.demux().state(), DEMUX_TEXT);
    EXPECT_STREQ(c.demux().start_tag_name(), "");
}

TEST(ClientStatus, LineForTheWorkedExample)
{
    tarv_client_status s;
    for (int* v : {&s.system_audio_enable, &s.cmd_separator, &s.direction_button_enable, &s.hint_button_enable,
                   &s.fkey_button_display, &s.status_bar, &s.sky_bar, &s.exp_display, &s.hpbar_enable,
                   &s.enemy_hpbar_enable, &s.popup_display, &s.automap_display, &s.automap_docked,
                   &s.channel_window_enable, &s.channel_window_dupe, &s.colorflash_enable, &s.voting_reminders})
        *v = 1;
    s.group_status_display = 1;
    tarv_text_buffer line;
    tarv_format_client_status(s, line);
    EXPECT_STREQ(line.c_str(), "tslstatus 1111111111110111110" "1  0  0  0");
    EXPECT_EQ(line.length, 39);
}

TEST(ClientStatus, EachSettingHasItsPlaceAndItsCharacters)
{
    struct status_case {
        const char* name;
        void (*set)(tarv_client_status&);
        const char* expected;
    };
    const status_case cases[] = {
        {"all off", [](tarv_client_status&) {}, "tslstatus 00000000000000000000  0  0  0"},
        {"any non-zero switch is 1", [](tarv_client_status& s) { s.system_audio_enable = 7; },
         "tslstatus 10000000000000000000  0  0  0"},
        {"group horizontal", [](tarv_client_status& s) { s.group_status_display = 2; },
         "tslstatus 00000000000200000000  0  0  0"},
        {"group out of range", [](tarv_client_status& s) { s.group_status_display = 3; },
         "tslstatus 00000000000000000000  0  0  0"},
        {"layout 2", [](tarv_client_status& s) { s.current_layout = 2; }, "tslstatus 00000000000020000000  0  0  0"},
        {"font colours 3", [](tarv_client_status& s) { s.font_colors_setting = 3; },
         "tslstatus 00000000000000000030  0  0  0"},
        {"font colours out of range", [](tarv_client_status& s) { s.font_colors_setting = 4; },
         "tslstatus 00000000000000000090  0  0  0"},
        {"font colours negative", [](tarv_client_status& s) { s.font_colors_setting = -1; },
         "tslstatus 00000000000000000090  0  0  0"},
        {"voting reminders last", [](tarv_client_status& s) { s.voting_reminders = 1; },
         "tslstatus 00000000000000000001  0  0  0"},
        {"dupe before colour flash", [](tarv_client_status& s) { s.channel_window_dupe = 1; },
         "tslstatus 00000000000000001000  0  0  0"},
        {"themes in order", [](tarv_client_status& s) {
             s.current_theme = 12;
             s.current_background_theme = 3;
             s.theme_bg_setting = 5;
         },
         "tslstatus 00000000000000000000 12  3  5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tarv_client_status s;
        c.set(s);
        tarv_text_buffer line;
        tarv_format_client_status(s, line);
        EXPECT_STREQ(line.c_str(), c.expected);
    }
}

TEST_F(GameConnection, StatusLineAndPingGoOutAsLines)
{
    tarv_game_connection c(host, sink);
    tarv_client_status s;
    s.status_bar = 1;
    c.send_client_status(s);
    EXPECT_EQ(outgoing_text(c), "tslstatus 00000100000000000000  0  0  0\n");

    c.disconnect_game("x");  // empties the buffer
    host.state = 0;
    c.on_ping_timer();
    EXPECT_EQ(c.outgoing().length(), 0);
    host.state = 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_GE(c.ping_stopwatch_ms(), 30);
    c.on_ping_timer();
    EXPECT_EQ(outgoing_text(c), "tsping\n");
    EXPECT_LT(c.ping_stopwatch_ms(), 30);
}

TEST_F(GameConnection, LookupFailureIsReported)
{
    LogCapture log(1);
    host.host_name = "nowhere.invalid";
    tarv_game_connection c(host, sink);
    c.set_resolver([](const std::string&, std::vector<tarv_socket_address>*, std::string* error) {
        *error = "Name or service not known";
        return 0;
    });
    connect_now(c, 4000);
    EXPECT_THAT(host.calls,
                ElementsAreArray(concat(concat(connect_prologue("nowhere.invalid", 4000),
                                               disconnect_calls("Unable to look up address for game server.")),
                                        {"REFRESH"})));
    EXPECT_EQ(log.count("Warning in tarv_mw::socket_connect(), lookup of 'nowhere.invalid' failed: Name or service "
                        "not known.\n"),
              1);
}

TEST_F(GameConnection, FirstTickConnectsToTheConfiguredPortAndReportsRefusal)
{
    host.port = loopback::closed_port();
    tarv_game_connection c(host, sink);
    EXPECT_FALSE(c.first_connect_done());
    c.socket_handler();
    EXPECT_TRUE(c.first_connect_done());
    tick_until(c, [&] { return !c.connecting(); });
    EXPECT_THAT(host.calls, ElementsAreArray(concat(concat(connect_prologue("127.0.0.1", host.port),
                                                           disconnect_calls("Unable to connect to server.")),
                                                    {"REFRESH"})));
    // Later ticks neither connect again nor report anything.
    host.calls.clear();
    c.socket_handler();
    c.socket_handler();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(c.connection_seen());
}

TEST_F(GameConnection, SilentServerEndsInUnableToConnect)
{
    listener server([](int fd) {
        loopback::read_all(fd, 3000);
        close(fd);
    });
    tarv_game_connection c(host, sink);
    c.set_connect_time_limit_ms(300);
    // The connect returns at once; the handshake that never ends runs out
    // in the ticks that follow.
    c.socket_connect(server.port());
    EXPECT_TRUE(c.connecting());
    EXPECT_THAT(host.calls, ElementsAreArray(connect_prologue("127.0.0.1", server.port())));
    tick_until(c, [&] { return !c.connecting(); });
    EXPECT_THAT(host.calls, ElementsAreArray(concat(concat(connect_prologue("127.0.0.1", server.port()),
                                                           disconnect_calls("Unable to connect to server.")),
                                                    {"REFRESH"})));
    EXPECT_FALSE(c.is_connected());
}

// A scripted TLS game server in a thread: greets, records what arrives, then
// sends the farewell and ends the way it is told.
struct scripted_server {
    scripted_server() = default;
    explicit scripted_server(const loopback::test_identity& identity) : ctx(identity) {}
    tls_server_context ctx;
    std::string greeting = "Welcome to Karthem!\r\n";
    std::string farewell = "Bye.;tbye;";
    bool reset = false;
    std::string received;
    // How much of it has arrived, for the test's thread to wait on.
    std::atomic<std::size_t> received_bytes{0};
    std::atomic<bool> hang_up{false};
    // After the hang-up, keep reading until the client has closed.
    bool read_to_end = false;
    std::unique_ptr<listener> l;
    int family = AF_INET;

    void start(int port = 0)
    {
        l = std::make_unique<listener>([this](int fd) {
            SSL* ssl = ctx.accept(fd);
            if (!ssl) {
                close(fd);
                return;
            }
            loopback::ssl_write_all(ssl, greeting);
            char buffer[4096];
            // Reads what the client sends until told to hang up.
            int flags = fcntl(fd, F_GETFL);
            fcntl(fd, F_SETFL, flags | O_NONBLOCK);
            while (!hang_up) {
                int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n > 0)
                {
                    received.append(buffer, static_cast<size_t>(n));
                    received_bytes += static_cast<size_t>(n);
                }
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            fcntl(fd, F_SETFL, flags);
            if (read_to_end) received += loopback::ssl_read_all(ssl);
            loopback::ssl_write_all(ssl, farewell);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            SSL_free(ssl);
            if (reset)
                loopback::close_with_reset(fd);
            else
                close(fd);
        }, port, family);
    }
    int port() const { return l->port(); }
    void finish() { l.reset(); }
};

TEST_F(GameConnection, SessionFromIdentificationToServerClose)
{
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        recording_host h;
        recording_sink s;
        scripted_server server;
        server.reset = reset;
        server.start();
        h.port = server.port();
        tarv_game_connection c(h, s);

        // The first tick starts the connect, later ones finish it; the tick
        // that finds it done queues the identification line and reads nothing.
        tick_until(c, [&] { return c.connection_seen(); });
        EXPECT_TRUE(h.saw("HISTORY:1"));
        EXPECT_EQ(outgoing_text(c), "_tessel DFLT0123456789abcdef0123456789ab 1.095-gtk-test2\n");
        EXPECT_TRUE(c.connection_seen());
        EXPECT_TRUE(s.events.empty());

        tick_until(c, [&] { return c.outgoing().length() == 0 && !s.events.empty(); });
        EXPECT_THAT(s.merged(), ElementsAreArray(strings{"T:Welcome to Karthem!\r\n"}));
        c.send_line("look");
        tick_until(c, [&] { return c.outgoing().length() == 0; });

        h.calls.clear();
        server.hang_up = true;
        tick_until(c, [&] { return !c.connection_seen(); });
        server.finish();
        EXPECT_EQ(server.received, "_tessel DFLT0123456789abcdef0123456789ab 1.095-gtk-test2\nlook\n");
        EXPECT_THAT(s.merged(), ElementsAreArray(strings{"T:Welcome to Karthem!\r\nBye.", "TAG:bye||0"}));
        // A reset is a loss the player did not ask for: a reconnect is due.
        // An orderly close while not playing is the end.
        EXPECT_THAT(h.calls, ElementsAreArray(reset ? concat(disconnect_calls("Connection to server lost."),
                                                              reconnect_calls(2))
                                                     : disconnect_calls("Connection closed by server.")));
        h.calls.clear();
        c.socket_handler();
        EXPECT_TRUE(h.calls.empty());
    }
}

TEST_F(GameConnection, GivenPortWinsOverTheConfiguredOne)
{
    scripted_server server;
    server.start();
    host.port = loopback::closed_port();
    tarv_game_connection c(host, sink);
    connect_now(c, server.port());
    EXPECT_TRUE(c.is_connected());
    server.hang_up = true;
    c.disconnect_game("done");
    server.finish();
}

TEST_F(GameConnection, EmptyIdentityGivesTwoBlanks)
{
    scripted_server server;
    server.start();
    host.port = server.port();
    host.identity = "";
    tarv_game_connection c(host, sink);
    connect_now(c, 0);
    EXPECT_EQ(outgoing_text(c), "_tessel  1.095-gtk-test2\n");
    server.hang_up = true;
    c.disconnect_game("done");
    server.finish();
}

TEST_F(GameConnection, SocketFoundClosedAfterBeingSeenIsAnAbnormalFailure)
{
    LogCapture log(1);
    scripted_server server;
    server.start();
    host.port = server.port();
    tarv_game_connection c(host, sink);
    c.socket_handler();
    tick_until(c, [&] { return c.connection_seen(); });
    ASSERT_TRUE(c.connection_seen());
    c.socket().close_socket();
    host.calls.clear();
    c.socket_handler();
    EXPECT_THAT(host.calls,
                ElementsAreArray(concat(disconnect_calls("Connection to server lost."), reconnect_calls(2))));
    EXPECT_EQ(log.count("tarv_mw::socket_handler() - abnormal connection failure?\n"), 1);
    server.hang_up = true;
    server.finish();
}

// "connect" while connected: the socket refuses, the old connection is
// closed, and the loss is reported once only.
TEST_F(GameConnection, ConnectWhileConnectedReportsOnce)
{
    scripted_server server;
    server.start();
    host.port = server.port();
    tarv_game_connection c(host, sink);
    c.socket_handler();
    tick_until(c, [&] { return c.is_connected(); });
    ASSERT_TRUE(c.is_connected());
    host.calls.clear();
    c.socket_connect(0);
    EXPECT_THAT(host.calls, ElementsAreArray(concat(concat(connect_prologue("127.0.0.1", server.port()),
                                                           disconnect_calls("Unable to connect to server.")),
                                                    {"REFRESH"})));
    EXPECT_FALSE(c.is_connected());
    host.calls.clear();
    c.socket_handler();
    c.socket_handler();
    EXPECT_TRUE(host.calls.empty()) << host.printed();
    server.hang_up = true;
    server.finish();
}

TEST_F(GameConnection, ReadingStopsAtTheBudgetAndResumesNextTick)
{
    scripted_server server;
    server.greeting = std::string(35000, 'g');
    server.start();
    host.port = server.port();
    tarv_game_connection c(host, sink);
    c.set_read_budget_ms(0);
    c.socket_handler();
    tick_until(c, [&] { return c.connection_seen(); });
    auto text_bytes = [&] {
        size_t n = 0;
        for (int len : sink.run_lengths) n += static_cast<size_t>(len);
        return n;
    };
    size_t before = 0;
    for (int i = 0; i < 500 && text_bytes() < 35000; ++i) {
        c.socket_handler();
        EXPECT_LE(text_bytes() - before, static_cast<size_t>(tarv_game_connection::read_buffer_size));
        before = text_bytes();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(text_bytes(), 35000u);
    server.hang_up = true;
    c.disconnect_game("done");
    server.finish();
}

// ---------------------------------------------------------------- not waiting, coming back

// The connection's clock, turned by hand: countdowns and silences pass in
// no time, while the network still takes its real time.
struct hand_clock {
    std::int64_t now = 1000000;
    std::function<std::int64_t()> get() { return [this] { return now; }; }
};

const std::string identification_line = "_tessel DFLT0123456789abcdef0123456789ab 1.095-gtk-test2\n";

// Every wait exactly its nominal length.
double no_jitter()
{
    return 0.5;
}

class Reconnect : public GameConnection {
protected:
    // Connects to `server` and ticks until the greeting has been read.
    void connect_and_greet(tarv_game_connection& c, scripted_server& server)
    {
        host.port = server.port();
        c.socket_connect(0);
        tick_until(c, [&] { return c.connection_seen(); });
        ASSERT_TRUE(c.connection_seen());
        tick_until(c, [&] { return !sink.events.empty() && c.outgoing().length() == 0; });
    }
    // Ends the connection from the server's side and ticks until the
    // client has seen it.
    void server_hangs_up(tarv_game_connection& c, scripted_server& server)
    {
        host.calls.clear();
        server.hang_up = true;
        tick_until(c, [&] { return !c.connection_seen(); });
        server.finish();
    }
    hand_clock clock;
};

// A server restart while playing: the loss is reported with the countdown,
// nothing happens before it runs out, then the client connects again
// without moving the view or printing until it is back, says so in one line
// with the time, and identifies itself as on a first connect. The sequence
// is not over until a character has played on the new connection a while.
TEST_F(Reconnect, ServerRestartWhilePlayingComesBackAfterTheCountdown)
{
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    c.set_reconnect_random(no_jitter);
    // The restarted server presents the key it had before.
    loopback::test_identity identity("IP:127.0.0.1");
    scripted_server first(identity);
    first.start();
    const int port = first.port();
    connect_and_greet(c, first);
    host.state = 2;
    c.send_line("north");
    tick_until(c, [&] { return c.outgoing().length() == 0; });
    server_hangs_up(c, first);
    EXPECT_THAT(host.calls,
                ElementsAreArray(concat(disconnect_calls("Connection closed by server."), reconnect_calls(2))));
    EXPECT_TRUE(c.reconnect_waiting());
    EXPECT_EQ(c.status().text(), "Reconnecting in 2 s (attempt 1) - Enter to try now");

    scripted_server second(identity);
    second.read_to_end = true;
    second.start(port);
    host.calls.clear();
    clock.now += 1999;
    c.socket_handler();
    EXPECT_TRUE(host.calls.empty());
    clock.now += 1;
    c.socket_handler();
    const std::size_t before = sink.events.size();
    tick_until(c, [&] { return c.connection_seen() && c.outgoing().length() == 0 && sink.events.size() > before; });
    EXPECT_THAT(sink.events.back(), "T:Welcome to Karthem!\r\n");
    EXPECT_THAT(host.calls,
                ElementsAreArray(strings{"CLEAR_HINTS", "RESET", "P:\n",
                                         "P:[hh:mm:ss] Connected to 127.0.0.1, port " + std::to_string(port) +
                                             " again.\n",
                                         "REFRESH", "HISTORY:1"}));
    EXPECT_EQ(c.status().text(), "Connected to 127.0.0.1, port " + std::to_string(port));
    // Greeted, not yet played: this connection does not count as working.
    EXPECT_TRUE(c.reconnect_schedule().active());
    EXPECT_EQ(c.reconnect_schedule().failures(), 1);
    c.disconnect_game("done");
    second.hang_up = true;
    second.finish();
    // Nothing of the old connection is sent again: the identification only.
    EXPECT_EQ(second.received, "_tessel DFLT0123456789abcdef0123456789ab 1.095-gtk-test2\n");
}

// A server in a crash loop: it greets, the character logs in, and it falls
// over again. Each return waits longer, and each costs the game text two
// lines and never moves the view; once a character has played long enough
// the next loss starts again at the shortest wait, as a first loss does.
TEST_F(Reconnect, CrashLoopWaitsLongerEachTimeUntilACharacterPlaysAWhile)
{
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    c.set_reconnect_random(no_jitter);
    loopback::test_identity identity("IP:127.0.0.1");
    int port = 0;
    // One life of the server: a connection on which the character plays
    // `play_ms` before the server falls over.
    auto one_life = [&](std::int64_t play_ms) {
        scripted_server server(identity);
        server.reset = true;
        server.start(port);
        port = server.port();
        if (!c.first_connect_done()) {
            connect_and_greet(c, server);
        } else {
            clock.now = c.reconnect_schedule().due_ms();
            const std::size_t before = sink.events.size();
            tick_until(c, [&] { return c.connection_seen() && sink.events.size() > before; });
        }
        host.state = 2;
        c.socket_handler();
        clock.now += play_ms;
        c.socket_handler();
        server.hang_up = true;
        tick_until(c, [&] { return !c.connection_seen(); });
        server.finish();
    };

    one_life(1000);
    EXPECT_EQ(c.status().text(), "Reconnecting in 2 s (attempt 1) - Enter to try now");
    const int waits[] = {4, 8, 16, 30, 30};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        host.calls.clear();
        one_life(1000);
        const std::string wait = std::to_string(waits[i]);
        EXPECT_EQ(c.status().text(), "Reconnecting in " + wait + " s (attempt " + std::to_string(i + 2) +
                                         ") - Enter to try now");
        EXPECT_EQ(host.printed(), "\n[hh:mm:ss] Connected to 127.0.0.1, port " + std::to_string(port) +
                                      " again.\n\n[hh:mm:ss] Connection to server lost. Reconnecting in " + wait +
                                      " s.\n");
        EXPECT_FALSE(host.saw("SCROLL"));
    }

    host.calls.clear();
    one_life(tarv_reconnect_schedule::working_after_ms);
    EXPECT_EQ(c.reconnect_schedule().failures(), 1);
    EXPECT_EQ(c.status().text(), "Reconnecting in 2 s (attempt 1) - Enter to try now");
    const std::string returned =
        "P:[hh:mm:ss] Connected to 127.0.0.1, port " + std::to_string(port) + " again.\n";
    ASSERT_TRUE(host.saw(returned));
    const auto loss = std::find(host.calls.begin(), host.calls.end(), returned) + 3;
    EXPECT_THAT(strings(loss, host.calls.end()),
                ElementsAreArray(concat(disconnect_calls("Connection to server lost."), reconnect_calls(2))));
    c.disconnect_game("done");
}

// The endings the player asked for (or the server announced) stay ended,
// whether the server then closes in order or the connection breaks.
TEST_F(Reconnect, NoComingBackAfterQuitLogoffOrDisconnect)
{
    struct ending_case {
        const char* name;
        int state_at_close;
        const char* last_line;
        bool reset;
    };
    const ending_case cases[] = {
        {"quit while playing", 2, "quit", false},
        {"quit while playing, then a reset", 2, "quit", true},
        {"quit, abbreviated", 2, "QUI", false},
        {"logged off by the server", 3, nullptr, false},
        {"logged off by the server, then a reset", 3, nullptr, true},
    };
    for (const auto& e : cases) {
        SCOPED_TRACE(e.name);
        recording_sink s;
        sink = s;
        tarv_game_connection c(host, sink);
        c.set_clock(clock.get());
        scripted_server server;
        server.reset = e.reset;
        server.start();
        connect_and_greet(c, server);
        host.state = e.state_at_close;
        if (e.last_line) c.send_line(e.last_line);
        // Closed with the line unread, the server's kernel would reset the
        // connection instead of closing it.
        const std::size_t sent = identification_line.size() + (e.last_line ? std::strlen(e.last_line) + 1 : 0);
        tick_until(c, [&] { return server.received_bytes >= sent; });
        server_hangs_up(c, server);
        EXPECT_THAT(host.calls, ElementsAreArray(disconnect_calls(e.reset ? "Connection to server lost."
                                                                          : "Connection closed by server.")));
        EXPECT_FALSE(c.reconnect_waiting());
        EXPECT_EQ(c.status().text(), "Offline");
        host.calls.clear();
        clock.now += 100000;
        c.socket_handler();
        EXPECT_TRUE(host.calls.empty()) << host.printed();
    }
}

// A quit the server refused ("not while fighting") is no goodbye: the game
// goes on, and a loss later on is a loss to come back from.
TEST_F(Reconnect, RefusedQuitDoesNotStopALaterReturn)
{
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        recording_sink s;
        sink = s;
        tarv_game_connection c(host, sink);
        c.set_clock(clock.get());
        scripted_server server;
        server.reset = reset;
        server.start();
        connect_and_greet(c, server);
        host.state = 2;
        c.send_line("quit");
        tick_until(c, [&] { return server.received_bytes >= identification_line.size() + 5; });
        // The server answers with game text and plays on.
        clock.now += tarv_game_connection::quit_answer_ms + 1;
        c.socket_handler();
        server_hangs_up(c, server);
        EXPECT_TRUE(c.reconnect_waiting());
        c.disconnect_game("done");
    }
}

// Asking before quitting is not a quit: a restart after it still comes back.
TEST_F(Reconnect, QuitCheckIsNotAQuit)
{
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    scripted_server server;
    server.start();
    connect_and_greet(c, server);
    host.state = 2;
    c.send_line("quit -check");
    tick_until(c, [&] { return c.outgoing().length() == 0; });
    server_hangs_up(c, server);
    EXPECT_TRUE(c.reconnect_waiting());
    c.disconnect_game("done");
}

TEST_F(Reconnect, PlayerStopsOrHurriesTheCountdown)
{
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    c.set_reconnect_random(no_jitter);
    scripted_server server;
    server.reset = true;
    server.start();
    connect_and_greet(c, server);
    server_hangs_up(c, server);
    ASSERT_TRUE(c.reconnect_waiting());

    // Enter: at once. Nobody listens any more: the attempt fails, without a
    // word in the game text, and the countdown goes on, twice as long.
    host.calls.clear();
    EXPECT_TRUE(c.reconnect_now());
    tick_until(c, [&] { return !c.connecting(); });
    EXPECT_TRUE(host.calls.empty()) << host.printed();
    EXPECT_TRUE(c.reconnect_waiting());
    EXPECT_EQ(c.status().text(), "Reconnecting in 4 s (attempt 2) - Enter to try now");
    // "//disconnect": the countdown ends and nothing comes of it.
    c.disconnect_game("Disconnecting.");
    EXPECT_FALSE(c.reconnect_waiting());
    EXPECT_EQ(c.status().text(), "Offline");
    host.calls.clear();
    clock.now += 100000;
    c.socket_handler();
    EXPECT_TRUE(host.calls.empty()) << host.printed();
    EXPECT_FALSE(c.reconnect_now());
}

// Reconnect Automatically switched off while a countdown runs: the
// countdown ends at once, the game text says so, the status says offline,
// and nothing is attempted any more.
TEST_F(Reconnect, SwitchedOffDuringTheCountdownEndsIt)
{
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    scripted_server server;
    server.reset = true;
    server.start();
    connect_and_greet(c, server);
    server_hangs_up(c, server);
    ASSERT_TRUE(c.reconnect_waiting());
    host.calls.clear();
    host.reconnect = false;
    c.socket_handler();
    EXPECT_FALSE(c.reconnect_waiting());
    EXPECT_EQ(c.status().text(), "Offline");
    EXPECT_EQ(host.printed(), "\nReconnecting stopped: Reconnect Automatically is switched off.\n");
    EXPECT_FALSE(host.saw("SCROLL"));
    host.calls.clear();
    clock.now += 100000;
    c.socket_handler();
    EXPECT_TRUE(host.calls.empty()) << host.printed();
}

// What the status tells, change by change, from the first connect through
// a loss, its countdown (once a second) and the return.
TEST_F(Reconnect, StatusFollowsEveryStateOnce)
{
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    c.set_reconnect_random(no_jitter);
    strings told;
    c.status().set_listener([&] { told.push_back(c.status().text()); });
    loopback::test_identity identity("IP:127.0.0.1");
    scripted_server first(identity);
    first.reset = true;
    first.start();
    const int port = first.port();
    const std::string where = "127.0.0.1, port " + std::to_string(port);
    connect_and_greet(c, first);
    host.state = 2;
    server_hangs_up(c, first);
    scripted_server second(identity);
    second.start(port);
    for (int i = 0; i < 4; ++i) {
        clock.now += 500;
        c.socket_handler();
    }
    tick_until(c, [&] { return c.connection_seen(); });
    EXPECT_THAT(told, ElementsAreArray(strings{
                          "Connecting to " + where + "...", "Connected to " + where,
                          "Reconnecting in 2 s (attempt 1) - Enter to try now",
                          "Reconnecting in 1 s (attempt 1) - Enter to try now",
                          "Reconnecting to " + where + " (attempt 1)...", "Connected to " + where}));
    c.disconnect_game("done");
    EXPECT_EQ(told.back(), "Offline");
    second.hang_up = true;
    second.finish();
}

TEST_F(Reconnect, SwitchedOffTheLossIsFinal)
{
    host.reconnect = false;
    tarv_game_connection c(host, sink);
    scripted_server server;
    server.reset = true;
    server.start();
    connect_and_greet(c, server);
    server_hangs_up(c, server);
    EXPECT_THAT(host.calls, ElementsAreArray(disconnect_calls("Connection to server lost.")));
    EXPECT_FALSE(c.reconnect_waiting());
}

// A server that stops answering (its process paused) while its kernel still
// acknowledges: a ping goes out after a third of the silence, and after
// the whole of it the link counts as lost, logged with the reason.
TEST_F(Reconnect, SilentLinkIsProbedThenLost)
{
    LogCapture log(1);
    host.dead_ms = 3000;
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    scripted_server server;
    server.start();
    connect_and_greet(c, server);
    host.state = 2;
    clock.now += 999;
    c.socket_handler();
    EXPECT_EQ(c.outgoing().length(), 0);
    clock.now += 1;
    c.socket_handler();
    tick_until(c, [&] { return server.received.find("tsping\n") != std::string::npos; });
    EXPECT_NE(server.received.find("tsping\n"), std::string::npos);
    host.calls.clear();
    clock.now += 1999;
    c.socket_handler();
    EXPECT_TRUE(c.connection_seen());
    clock.now += 1;
    c.socket_handler();
    EXPECT_FALSE(c.connection_seen());
    EXPECT_THAT(host.calls,
                ElementsAreArray(concat(disconnect_calls("Connection to server lost."), reconnect_calls(2))));
    EXPECT_EQ(log.count("tarv_mw::socket_handler() - nothing received for 3000 ms although pinged, connection "
                        "lost.\n"),
              1)
        << log.text();
    c.disconnect_game("done");
    server.hang_up = true;
    server.finish();
}

// While not playing nothing is pinged, so a quiet login prompt is no dead
// link.
TEST_F(Reconnect, QuietLoginPromptIsNotADeadLink)
{
    host.dead_ms = 3000;
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    scripted_server server;
    server.start();
    connect_and_greet(c, server);
    clock.now += 60000;
    c.socket_handler();
    c.socket_handler();
    EXPECT_TRUE(c.connection_seen());
    EXPECT_EQ(c.outgoing().length(), 0);
    c.disconnect_game("done");
    server.hang_up = true;
    server.finish();
}

// The look-up runs on its own: the connect returns at once, and a
// disconnect meanwhile leaves nothing behind when the answer comes.
TEST_F(Reconnect, SlowLookupNeverHoldsTheCallerAndCanBeCancelled)
{
    struct gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    auto g = std::make_shared<gate>();
    host.host_name = "slow.example";
    tarv_game_connection c(host, sink);
    c.set_resolver([g](const std::string&, std::vector<tarv_socket_address>* out, std::string*) {
        std::unique_lock<std::mutex> lock(g->mutex);
        g->changed.wait(lock, [&] { return g->open; });
        tarv_socket_address a;
        tarv_parse_address_literal("127.0.0.1", &a);
        out->push_back(a);
        return 1;
    });
    c.socket_connect(loopback::closed_port());
    EXPECT_TRUE(c.connecting());
    for (int i = 0; i < 5; ++i) c.socket_handler();
    EXPECT_TRUE(c.connecting());
    EXPECT_FALSE(c.is_connected());
    c.disconnect_game("Disconnecting.");
    EXPECT_FALSE(c.connecting());
    host.calls.clear();
    {
        std::lock_guard<std::mutex> lock(g->mutex);
        g->open = true;
    }
    g->changed.notify_all();
    for (int i = 0; i < 20; ++i) {
        c.socket_handler();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(host.calls.empty()) << host.printed();
    EXPECT_FALSE(c.connection_seen());
}

// A name whose first address (IPv6) never answers and whose second is the
// server: connected to the second, through the real sockets.
TEST_F(Reconnect, UnreachableFirstAddressStillConnects)
{
    if (!loopback::ipv6_available()) GTEST_SKIP() << "no IPv6 loopback";
    scripted_server server;
    server.start();
    loopback::unanswering_port silent(AF_INET6, server.port());
    host.host_name = "eyeballs.example";
    tarv_game_connection c(host, sink);
    c.set_resolver([](const std::string&, std::vector<tarv_socket_address>* out, std::string*) {
        tarv_socket_address six, four;
        tarv_parse_address_literal("::1", &six);
        tarv_parse_address_literal("127.0.0.1", &four);
        *out = {six, four};
        return 1;
    });
    connect_and_greet(c, server);
    EXPECT_TRUE(c.is_connected());
    EXPECT_EQ(c.socket().peer().text(), "127.0.0.1");
    c.disconnect_game("done");
    server.hang_up = true;
    server.finish();
}

// A name whose first address (IPv6) takes the TCP connect but never speaks
// TLS, and whose second is the server: the stalled handshake gives way to
// the next address instead of ending the connect.
TEST_F(Reconnect, StalledHandshakeMovesOnToTheNextAddress)
{
    if (!loopback::ipv6_available()) GTEST_SKIP() << "no IPv6 loopback";
    LogCapture log(2);
    scripted_server server;
    server.start();
    listener silent(
        [](int fd) {
            loopback::read_all(fd, 3000);
            close(fd);
        },
        server.port(), AF_INET6);
    host.host_name = "eyeballs.example";
    tarv_game_connection c(host, sink);
    c.set_connect_time_limit_ms(300);
    c.set_resolver([](const std::string&, std::vector<tarv_socket_address>* out, std::string*) {
        tarv_socket_address six, four;
        tarv_parse_address_literal("::1", &six);
        tarv_parse_address_literal("127.0.0.1", &four);
        *out = {six, four};
        return 1;
    });
    connect_and_greet(c, server);
    EXPECT_TRUE(c.is_connected());
    EXPECT_EQ(c.socket().peer().text(), "127.0.0.1");
    EXPECT_EQ(host.printed().find("Unable to connect"), std::string::npos) << host.printed();
    EXPECT_EQ(log.count("Error in tarv_mw::socket_connect(), TLS handshake with ::1 timed out.\n"), 1) << log.text();
    c.disconnect_game("done");
    server.hang_up = true;
    server.finish();
}

// A name service that never answers: the look-up has its time limit like
// the connect and the handshake.
TEST_F(Reconnect, LookupThatNeverAnswersRunsOutOfTime)
{
    LogCapture log(1);
    struct gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    auto g = std::make_shared<gate>();
    host.host_name = "silent-dns.example";
    tarv_game_connection c(host, sink);
    c.set_clock(clock.get());
    c.set_resolver([g](const std::string&, std::vector<tarv_socket_address>*, std::string* error) {
        std::unique_lock<std::mutex> lock(g->mutex);
        g->changed.wait(lock, [&] { return g->open; });
        *error = "late";
        return 0;
    });
    c.socket_connect(4000);
    clock.now += tarv_game_connection::lookup_time_limit_ms - 1;
    c.socket_handler();
    EXPECT_TRUE(c.connecting());
    clock.now += 1;
    c.socket_handler();
    EXPECT_FALSE(c.connecting());
    EXPECT_NE(host.printed().find("[hh:mm:ss] Unable to look up address for game server.\n"), std::string::npos)
        << host.printed();
    EXPECT_EQ(log.count("Warning in tarv_mw::socket_connect(), lookup of 'silent-dns.example' gave no answer within "
                        "10000 ms.\n"),
              1)
        << log.text();
    {
        std::lock_guard<std::mutex> lock(g->mutex);
        g->open = true;
    }
    g->changed.notify_all();
}

// The hidden typing of a password prompt ends with its connection: the next
// connection starts with typing shown, whoever ended the last one.
TEST_F(Reconnect, HiddenPasswordModeEndsWithTheConnection)
{
    for (bool by_server : {true, false}) {
        SCOPED_TRACE(by_server);
        recording_sink s;
        sink = s;
        tarv_game_connection c(host, sink);
        c.set_clock(clock.get());
        scripted_server server;
        server.greeting = "Password: \xff\xfe\x01";
        server.start();
        connect_and_greet(c, server);
        tick_until(c, [&] { return std::count(sink.events.begin(), sink.events.end(), "PW:hide") > 0; });
        ASSERT_EQ(sink.events.back(), "PW:hide");
        if (by_server) {
            server_hangs_up(c, server);
        } else {
            c.disconnect_game("Disconnecting.");
            server.hang_up = true;
            server.finish();
        }
        EXPECT_EQ(sink.events.back(), "PW:show");
        EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "PW:show"), 1);
    }
}

// TLS is switched on once: connecting again logs nothing about it.
TEST_F(Reconnect, ConnectingAgainLogsNothingAboutTls)
{
    LogCapture log(1);
    tarv_game_connection c(host, sink);
    for (int i = 0; i < 2; ++i) {
        scripted_server server;
        server.start();
        connect_and_greet(c, server);
        c.disconnect_game("done");
        server.hang_up = true;
        server.finish();
    }
    EXPECT_EQ(log.text().find("ssl already enabled"), std::string::npos) << log.text();
}

TEST_F(Reconnect, Ipv6LiteralPlays)
{
    if (!loopback::ipv6_available()) GTEST_SKIP() << "no IPv6 loopback";
    scripted_server server;
    server.family = AF_INET6;
    server.read_to_end = true;
    server.start();
    host.host_name = "::1";
    tarv_game_connection c(host, sink);
    connect_and_greet(c, server);
    EXPECT_EQ(host.calls[5], "P:Connecting to ::1, port " + std::to_string(server.port()) + "...\n");
    EXPECT_EQ(c.socket().peer().text(), "::1");
    EXPECT_THAT(sink.merged(), ElementsAreArray(strings{"T:Welcome to Karthem!\r\n"}));
    c.disconnect_game("done");
    server.hang_up = true;
    server.finish();
    EXPECT_EQ(server.received, "_tessel DFLT0123456789abcdef0123456789ab 1.095-gtk-test2\n");
}

// The game socket tells the kernel to give up on a dead peer within about
// half a minute.
TEST_F(Reconnect, GameSocketHasKeepaliveAndUserTimeout)
{
    scripted_server server;
    server.start();
    tarv_game_connection c(host, sink);
    connect_and_greet(c, server);
    auto option = [&](int level, int name) {
        int value = -1;
        socklen_t length = sizeof value;
        getsockopt(c.socket().descriptor(), level, name, &value, &length);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), tarv_game_connection::user_timeout_ms);
    EXPECT_LE(tarv_game_connection::keepalive_idle_s +
                  tarv_game_connection::keepalive_interval_s * tarv_game_connection::keepalive_count,
              30);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), tarv_game_connection::keepalive_idle_s);
    c.disconnect_game("done");
    server.hang_up = true;
    server.finish();
}

// With a host that watches the socket, data is read when the watch says
// so, not by the tick; the watch follows the connection.
TEST_F(Reconnect, WatchedSocketIsReadAsDataArrives)
{
    host.watching = true;
    scripted_server server;
    server.start();
    host.port = server.port();
    tarv_game_connection c(host, sink);
    c.socket_connect(0);
    tick_until(c, [&] { return c.connection_seen(); });
    ASSERT_EQ(host.watched.size(), 1u);
    EXPECT_EQ(host.watched[0], c.socket().descriptor());
    for (int i = 0; i < 20; ++i) {
        c.socket_handler();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(sink.events.empty());
    for (int i = 0; i < 200 && sink.events.empty(); ++i) {
        c.on_socket_readable();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_THAT(sink.merged(), ElementsAreArray(strings{"T:Welcome to Karthem!\r\n"}));
    // The end of the connection comes the same way; the watch goes with it.
    server.hang_up = true;
    for (int i = 0; i < 400 && c.connection_seen(); ++i) {
        c.on_socket_readable();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.finish();
    EXPECT_FALSE(c.connection_seen());
    EXPECT_EQ(host.watched, (std::vector<int>{host.watched[0], -1}));
}

// ---------------------------------------------------------------- server keys

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ServerIdentity : public GameConnection {
protected:
    // Connects to a server with this identity on `port` (0: any) and ends
    // it; returns what the server received and the connection's state right
    // after the connect.
    struct outcome {
        std::string printed;
        strings calls;
        std::string queued;
        bool connected = false;
        std::string received;
        int port = 0;
    };
    outcome connect_to(tarv_game_connection& c, const loopback::test_identity& identity, int port)
    {
        scripted_server server(identity);
        server.read_to_end = true;
        server.start(port);
        host.calls.clear();
        host.port = server.port();
        // The first tick makes the first connect.
        if (c.first_connect_done())
            c.socket_connect(0);
        else
            c.socket_handler();
        tick_until(c, [&] { return !c.connecting(); });
        outcome o;
        o.port = server.port();
        o.printed = host.printed();
        o.calls = host.calls;
        o.queued = outgoing_text(c);
        o.connected = c.is_connected();
        tick_until(c, [&] { return c.outgoing().length() == 0; });
        c.disconnect_game("done");
        server.hang_up = true;
        server.finish();
        o.received = server.received;
        return o;
    }
    static std::string fingerprint_of(const loopback::test_identity& identity)
    {
        return tarv_format_fingerprint(identity.key_sha256());
    }
    static std::string hex_of(const loopback::test_identity& identity)
    {
        return tarv_fingerprint_hex(identity.key_sha256());
    }
    TempDir dir;
    std::string keys_path = dir / "server_keys.txt";
};

TEST_F(ServerIdentity, FirstUseRemembersThenOnlyThatKeyConnectsUntilTrusted)
{
    const std::string identification = "_tessel DFLT0123456789abcdef0123456789ab 1.095-gtk-test2\n";
    loopback::test_identity first("IP:127.0.0.1"), second("IP:127.0.0.1");
    tarv_game_connection c(host, sink);
    c.set_server_keys_path(keys_path);

    outcome o = connect_to(c, first, 0);
    const int port = o.port;
    EXPECT_TRUE(o.connected);
    EXPECT_EQ(o.received, identification);
    EXPECT_NE(o.printed.find("is not vouched for by a known authority"), std::string::npos) << o.printed;
    EXPECT_NE(o.printed.find("  SHA-256 " + fingerprint_of(first) + "\n"), std::string::npos) << o.printed;
    EXPECT_NE(file_text(keys_path).find("127.0.0.1 " + std::to_string(port) + " " + hex_of(first) + "\n"),
              std::string::npos);

    // The same key again: silent.
    o = connect_to(c, first, port);
    EXPECT_TRUE(o.connected);
    EXPECT_EQ(o.received, identification);
    EXPECT_EQ(o.printed.find("SHA-256"), std::string::npos) << o.printed;

    // Another key on the same port: not a byte is sent, and the player sees
    // both keys and how to accept the new one.
    const std::string remembered = file_text(keys_path);
    o = connect_to(c, second, port);
    EXPECT_FALSE(o.connected);
    EXPECT_EQ(o.queued, "");
    EXPECT_EQ(o.received, "");
    EXPECT_NE(o.printed.find("presented a different key"), std::string::npos) << o.printed;
    EXPECT_NE(o.printed.find("Remembered key: SHA-256 " + fingerprint_of(first)), std::string::npos) << o.printed;
    EXPECT_NE(o.printed.find("Presented key:  SHA-256 " + fingerprint_of(second)), std::string::npos) << o.printed;
    EXPECT_NE(o.printed.find("//trust"), std::string::npos);
    // The warning in bright red, what to type in bright yellow, the rest plain.
    auto run_of = [&](const strings& run) {
        return std::search(o.calls.begin(), o.calls.end(), run.begin(), run.end()) != o.calls.end();
    };
    EXPECT_TRUE(run_of({"A:1", "A:49", "P:WARNING: the server at 127.0.0.1 port " + std::to_string(port) +
                                           " presented a different key from the one remembered for it!\n",
                        "A:0", "A:55"}));
    EXPECT_TRUE(run_of({"A:1", "A:51", "P://trust", "A:0", "A:55"}));
    EXPECT_TRUE(run_of({"A:1", "A:51", "P:connect", "A:0", "A:55", "P:'.\n"}));
    EXPECT_EQ(file_text(keys_path), remembered);

    host.calls.clear();
    c.trust_presented_key();
    EXPECT_NE(host.printed().find("is now trusted"), std::string::npos) << host.printed();
    EXPECT_NE(file_text(keys_path).find(hex_of(second)), std::string::npos);
    EXPECT_EQ(file_text(keys_path).find(hex_of(first)), std::string::npos);

    o = connect_to(c, second, port);
    EXPECT_TRUE(o.connected);
    EXPECT_EQ(o.received, identification);
    EXPECT_EQ(o.printed.find("SHA-256"), std::string::npos) << o.printed;
    // A refused key is trusted only right after its refusal.
    host.calls.clear();
    c.trust_presented_key();
    EXPECT_NE(host.printed().find("There is no refused server key to trust."), std::string::npos);
}

TEST_F(ServerIdentity, DamagedKeyFileNeverTakesANewKeyOnItsOwn)
{
    LogCapture log(1);
    loopback::test_identity identity("IP:127.0.0.1");
    tarv_game_connection c(host, sink);
    c.set_server_keys_path(keys_path);
    // Cut short in the middle of a line: whichever server it named, its key is lost.
    const std::string torn = "other.example 3102 " + hex_of(identity).substr(0, 20);
    std::ofstream(keys_path, std::ios::binary) << torn;

    outcome o = connect_to(c, identity, 0);
    EXPECT_FALSE(o.connected);
    EXPECT_EQ(o.received, "");
    EXPECT_NE(o.printed.find("the file of remembered server keys is damaged (the file is cut short)"),
              std::string::npos)
        << o.printed;
    EXPECT_NE(o.printed.find("Presented key:  SHA-256 " + fingerprint_of(identity)), std::string::npos);
    EXPECT_EQ(file_text(keys_path), torn);

    // The torn line is carried forward: whichever server it named still
    // cannot be met "for the first time", and the file is still reported.
    c.trust_presented_key();
    EXPECT_NE(file_text(keys_path).find("\n" + torn + "\nend\n"), std::string::npos) << file_text(keys_path);
    o = connect_to(c, identity, o.port);
    EXPECT_TRUE(o.connected);
    EXPECT_NE(o.received, "");
    EXPECT_EQ(o.printed.find("SHA-256"), std::string::npos) << o.printed;
    EXPECT_NE(o.printed.find("The file of remembered server keys is damaged"), std::string::npos) << o.printed;
}

}  // namespace
