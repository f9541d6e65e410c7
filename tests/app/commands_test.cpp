// The command interpreter against a recording host: which text does what,
// in which order the keywords are tried, the words that work while
// disconnected, local echo, the screens and the debug commands.
#include "app/commands.h"
#include "common/log_capture.h"
#include "support/config_dir.h"
#include "support/debug_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// Play states as returned by play_state(); the ping cases show that only playing (2) lets the ping
// words act, and creating (1) behaves like not playing for them.
constexpr int not_playing = 0;
constexpr int creating = 1;
constexpr int playing = 2;

// Records each host call as a tagged string in calls, in order, so a test can compare the exact
// sequence: "P:" holds printed text, "A:" an ANSI parameter, and the other tags name the action
// with its argument; the getters just return the fields a test sets beforehand.
struct command_host : tarv_command_host {
    strings calls;
    bool connected = false;
    int state = not_playing;
    bool password = false;
    bool echo_on = false;
    bool separator_on = false;
    // Left empty by default; the version screen prints its launcher line only when this is
    // non-empty.
    std::string launcher;
    // Returned verbatim by history_listing(); the "//hi" case looks for exactly this text in the
    // printed output.
    std::string listing = "\nRecent Command History:\n 1 - look\n";

    void main_print_text(const char* text) override { calls.push_back(std::string("P:") + text); }
    void main_ansi_code(int p) override { calls.push_back("A:" + std::to_string(p)); }
    void main_reset_color() override { calls.push_back("RESET"); }
    void main_scroll_to_end() override { calls.push_back("SCROLL_END"); }
    void main_refresh() override { calls.push_back("REFRESH"); }
    void main_clear() override { calls.push_back("CLEAR"); }
    void main_debug_fill() override { calls.push_back("FILL"); }
    bool is_connected() override { return connected; }
    void send_line(const char* text) override { calls.push_back(std::string("SEND:") + text); }
    void socket_connect(int port) override { calls.push_back("CONNECT:" + std::to_string(port)); }
    void disconnect_game(const char* message) override { calls.push_back(std::string("DISCONNECT:") + message); }
    void begin_client_message() override { calls.push_back("BEGIN"); }
    void send_ping() override { calls.push_back("PING"); }
    void trust_presented_key() override { calls.push_back("TRUST"); }
    // A reconnect countdown is running.
    bool countdown = false;
    // Returns false and records nothing unless a test has set countdown; when it fires it clears
    // the flag, so a second call in the same test would return false.
    bool reconnect_now() override
    {
        if (!countdown) return false;
        calls.push_back("RECONNECT_NOW");
        countdown = false;
        return true;
    }
    int play_state() const override { return state; }
    bool password_mode() const override { return password; }
    std::string history_listing() const override { return listing; }
    bool local_echo() const override { return echo_on; }
    bool cmd_separator() const override { return separator_on; }
    const char* launcher_version_text() const override { return launcher.c_str(); }
    void request_shutdown() override { calls.push_back("SHUTDOWN"); }
    void clear_channels() override { calls.push_back("CHANCLEAR"); }
    void session_log_command(const char* argument) override
    {
        // A null argument is recorded as "(none)", which is how "//log" with no word after it
        // differs from "//log on" in the cases.
        calls.push_back(std::string("LOG:") + (argument ? argument : "(none)"));
    }
    void dispatch_tag(const char* name, const char* data, int length) override
    {
        // Joins name, data and length with "|" so a case checks all three; for "//soundtest bell
        // 50" the tag is "sound" with data "bell 50" of length 7, and for a bare "//icons" the
        // data arrives empty with length 0.
        calls.push_back(std::string("TAG:") + name + "|" + data + "|" + std::to_string(length));
    }

    // Everything but the printing and the refreshes.
    strings actions() const
    {
        strings out;
        for (const auto& c : calls)
            if (c.rfind("P:", 0) != 0 && c.rfind("A:", 0) != 0 && c != "RESET" && c != "REFRESH") out.push_back(c);
        return out;
    }
    std::string printed() const
    {
        std::string out;
        for (const auto& c : calls)
            if (c.rfind("P:", 0) == 0) out += c.substr(2);
        return out;
    }
};

struct run_result {
    strings calls;
    strings actions;
    std::string printed;
};

// A fresh host per call keeps one case from leaking state into the next; echo_on stays false, so
// nothing is echoed even though the line is passed as typed.
run_result run(const std::string& text, bool connected, int state = not_playing)
{
    command_host host;
    host.connected = connected;
    host.state = state;
    // The true marks a line the player typed; the countdown test shows that false (a line issued
    // by the client) neither echoes nor triggers an immediate reconnect.
    tarv_command_interpreter(host).process_command(text.c_str(), true);
    return {host.calls, host.actions(), host.printed()};
}

struct command_case {
    const char* text;
    bool connected;
    int state;
    strings actions;
    // An empty string here means the exact check that nothing at all was printed, not a substring
    // match of "".
    const char* printed;  // a piece of the printed text, or "" for nothing printed
};

TEST(Commands, EachTextDoesWhatItsFirstMatchingKeywordSays)
{
    const char* list = "Tessel Control Commands";
    const char* keys = "Keyboard controls you can use with this client:";
    // Keyword prefixes are tried in a fixed order, and the word ends at a space: "//c", "//co" and
    // "//commands and more" all list the commands, "//cl" clears and "//ch" or "//cc" clear the
    // channels, while "//cx" or "//commandsx" match no keyword and go to the server unchanged.
    const command_case cases[] = {
        // The command list before anything else that starts with "//c".
        {"//c", false, not_playing, {}, list},
        {"//C", true, playing, {}, list},
        {"//co", true, not_playing, {}, list},
        {"//commands and more", true, not_playing, {}, list},
        {"//cx", true, not_playing, {"SEND://cx"}, ""},
        {"//commandsx", true, not_playing, {"SEND://commandsx"}, ""},
        {"//", true, not_playing, {"SEND://"}, ""},
        {"//cl", true, not_playing, {"CLEAR"}, ""},
        {"//CLEAR", true, not_playing, {"CLEAR"}, ""},
        {"//ch", true, not_playing, {"CHANCLEAR"}, ""},
        {"//chanclear", true, not_playing, {"CHANCLEAR"}, ""},
        {"//cc", true, not_playing, {"CHANCLEAR"}, ""},
        {"//cclear", true, not_playing, {"CHANCLEAR"}, ""},
        {"//cha", true, not_playing, {"CHANCLEAR"}, ""},
        // Help before history.
        {"//h", true, not_playing, {"BEGIN"}, keys},
        {"//he", true, not_playing, {"BEGIN"}, keys},
        {"//hi", true, not_playing, {"BEGIN"}, "\nRecent Command History:\n 1 - look\n"},
        {"//History", false, not_playing, {"BEGIN"}, "Recent Command History"},
        {"//v", true, not_playing, {"BEGIN"}, "Karthem Client Version: 1.095-gtk-test2"},
        {"//ver", true, playing, {"BEGIN", "SEND:version"}, "Karthem Client Version"},
        {"//b", true, playing, {"SEND:\x03", "SCROLL_END"}, ""},
        {"//break", false, not_playing, {"SEND:\x03", "SCROLL_END"}, ""},
        {"//bx", true, playing, {"SEND://bx"}, ""},
        // The exit words need their whole word; "//e" is the echo.
        {"//qu", true, playing, {"SEND://qu"}, ""},
        {"//qu", false, not_playing, {}, ""},
        {"//QUIT", true, playing, {"SHUTDOWN"}, ""},
        {"//quit now", false, not_playing, {"SHUTDOWN"}, ""},
        {"//exit", true, playing, {"SHUTDOWN"}, ""},
        {"//exi", true, playing, {"SEND://exi"}, ""},
        {"//e", true, playing, {}, "\n"},
        {"//echo hello  world", false, not_playing, {}, "\nhello  world"},
        {"//disc", true, playing, {"DISCONNECT:Disconnecting."}, ""},
        {"//disconnect", false, not_playing, {"DISCONNECT:Disconnecting."}, ""},
        {"//dis", true, playing, {"SEND://dis"}, ""},
        // Accepting a server's key takes the whole word.
        {"//trust", false, not_playing, {"TRUST"}, ""},
        {"//TRUST", true, playing, {"TRUST"}, ""},
        {"//trus", true, playing, {"SEND://trus"}, ""},
        {"//t", false, not_playing, {}, ""},
        // The session log's command takes its whole word too.
        {"//log", true, playing, {"LOG:(none)"}, ""},
        {"//LOG off", false, not_playing, {"LOG:off"}, ""},
        {"//log on", true, playing, {"LOG:on"}, ""},
        {"//lo", true, playing, {"SEND://lo"}, ""},
        {"//logs", true, playing, {"SEND://logs"}, ""},
        // The ping words count only while playing.
        {"tsping", true, playing, {"PING"}, ""},
        {"TSPING", true, playing, {"PING"}, ""},
        {"tsping x", true, playing, {"PING"}, ""},
        {"tspin", true, playing, {"SEND:tspin"}, ""},
        {"tsping", true, not_playing, {"SEND:tsping"}, ""},
        {"tsping", true, creating, {"SEND:tsping"}, ""},
        {"//ping", true, playing, {"PING"}, ""},
        {"//p", true, playing, {"PING"}, ""},
        {"//ping", true, not_playing, {"SEND://ping"}, ""},
        {"//ping", false, not_playing, {}, ""},
        // The debug words.
        {"//deb", true, playing, {}, "To change the debug level"},
        {"//debug", true, playing, {}, "To change the debug level"},
        {"//debuglevel", true, playing, {}, "To change the debug level"},
        {"//debugf", true, playing, {}, "You must give a filename"},
        {"//debugfile", true, playing, {}, "You must give a filename"},
        {"//debugfil", true, playing, {}, "You must give a filename"},
        {"//debugfill", true, playing, {"FILL"}, ""},
        {"//DEBUGFILL", false, not_playing, {"FILL"}, ""},
        {"//debugfillx", true, playing, {"SEND://debugfillx"}, ""},
        {"//de", true, playing, {"SEND://de"}, ""},
        // Local tests of tags.
        {"//icons 10", true, playing, {"TAG:icons|10|2"}, ""},
        {"//icons", false, not_playing, {"TAG:icons||0"}, ""},
        {"//icon 1", true, playing, {"SEND://icon 1"}, ""},
        {"//soundtest bell 50", true, playing, {"TAG:sound|bell 50|7"}, ""},
        {"//sound", true, playing, {"SEND://sound"}, ""},
        // Everything else goes to the server while connected.
        {"look", true, playing, {"SEND:look"}, ""},
        {"", true, playing, {"SEND:"}, ""},
        {" //c", true, playing, {"SEND: //c"}, ""},
        {"c", true, not_playing, {"SEND:c"}, ""},
        {"quit", true, playing, {"SEND:quit"}, ""},
    };
    // SCOPED_TRACE labels any failure with the text, the connection flag and the state, since all
    // cases share one test.
    for (const command_case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' connected " + std::to_string(c.connected) + " state " +
                     std::to_string(c.state));
        run_result r = run(c.text, c.connected, c.state);
        EXPECT_EQ(r.actions, c.actions);
        // A non-empty expected piece is a substring check against the whole printed text;
        // otherwise the output must be empty.
        if (*c.printed)
            EXPECT_NE(r.printed.find(c.printed), std::string::npos) << r.printed;
        else
            EXPECT_EQ(r.printed, "");
    }
}

// While disconnected, only the connect and exit words act and nothing is printed; an unknown word,
// including a too-short abbreviation, is dropped silently rather than sent.
TEST(Commands, DisconnectedWords)
{
    // Minimum lengths differ by word: "c", "re", "st" and "logi" connect, but "r", "s" and "log"
    // do not; "qui" and "ex" exit, but "qu", "e" and the longer "exits" do not. A missing or
    // non-numeric port becomes 0, and "-5" is passed through as given.
    const command_case cases[] = {
        {"c", false, not_playing, {"CONNECT:0"}, ""},
        {"CONNECT", false, not_playing, {"CONNECT:0"}, ""},
        {"co 4000", false, not_playing, {"CONNECT:4000"}, ""},
        {"connect 0", false, not_playing, {"CONNECT:0"}, ""},
        {"connect abc", false, not_playing, {"CONNECT:0"}, ""},
        {"connect -5", false, not_playing, {"CONNECT:-5"}, ""},
        {"connect 65535", false, not_playing, {"CONNECT:65535"}, ""},
        {"connectx", false, not_playing, {}, ""},
        {"re", false, not_playing, {"CONNECT:0"}, ""},
        {"restart 4000", false, not_playing, {"CONNECT:4000"}, ""},
        {"r", false, not_playing, {}, ""},
        {"st", false, not_playing, {"CONNECT:0"}, ""},
        {"s", false, not_playing, {}, ""},
        {"log", false, not_playing, {}, ""},
        {"logi", false, not_playing, {"CONNECT:0"}, ""},
        {"login", false, not_playing, {"CONNECT:0"}, ""},
        {"qu", false, not_playing, {}, ""},
        {"qui", false, not_playing, {"SHUTDOWN"}, ""},
        {"QUIT", false, not_playing, {"SHUTDOWN"}, ""},
        {"ex", false, not_playing, {"SHUTDOWN"}, ""},
        {"e", false, not_playing, {}, ""},
        {"exits", false, not_playing, {}, ""},
        {"look", false, not_playing, {}, ""},
        {"", false, not_playing, {}, ""},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.text);
        run_result r = run(c.text, c.connected, c.state);
        EXPECT_EQ(r.actions, c.actions);
        // Even the connecting words print nothing here; any refusal output would fail this check.
        EXPECT_EQ(r.printed, "");
    }
}

// During a reconnect countdown a line the player enters connects at once
// (and is not kept); the words of their own, and lines the client issues
// from buttons or dialogs, keep their meaning.
TEST(Commands, EnterDuringACountdownConnectsNow)
{
    // typed separates lines the player entered from lines the client issues itself, such as
    // "recall" from a button.
    struct countdown_case {
        const char* text;
        bool typed;
        strings actions;
    };
    const countdown_case cases[] = {
        {"", true, {"RECONNECT_NOW"}},
        {"north", true, {"RECONNECT_NOW"}},
        {"connect", true, {"CONNECT:0"}},
        {"quit", true, {"SHUTDOWN"}},
        {"//disconnect", true, {"DISCONNECT:Disconnecting."}},
        {"recall", false, {}},
        {"", false, {}},
    };
    // Each case uses a fresh host with the countdown running and no connection, so the connect and
    // exit words are the disconnected ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.typed ? " typed" : " issued"));
        command_host host;
        host.countdown = true;
        // A typed line that is not a word of its own is swallowed by reconnect_now() and never
        // sent; an issued line, even an empty one, does nothing at all.
        tarv_command_interpreter(host).process_command(c.text, c.typed);
        EXPECT_EQ(host.actions(), c.actions);
        EXPECT_EQ(host.printed(), "");
    }
}

// The connecting words and plain server lines end with no REFRESH, while client commands print,
// act and then end with exactly one REFRESH.
TEST(Commands, ConnectWordsReturnWithoutARefreshClientCommandsEndWithOne)
{
    EXPECT_EQ(run("c 4000", false).calls, strings{"CONNECT:4000"});
    EXPECT_EQ(run("look", true).calls, strings{"SEND:look"});
    EXPECT_EQ(run("//clear", true).calls, (strings{"CLEAR", "REFRESH"}));
    EXPECT_EQ(run("//break", true).calls, (strings{"SEND:\x03", "SCROLL_END", "REFRESH"}));
    // Echo prints its argument after a newline; nothing else is recorded between the two prints
    // and the refresh.
    EXPECT_EQ(run("//echo hi", true).calls, (strings{"P:\n", "P:hi", "REFRESH"}));
}

// 70000 is refused rather than wrapped to 16 bits, where it would have become 70000 - 65536 =
// 4464; nothing is connected, the player sees the allowed range and a warning is logged.
TEST(Commands, PortBeyondSixteenBitsIsRefusedNotCut)
{
    // Captures log output for the duration of the test, so the warning text can be checked below.
    LogCapture log(1);
    run_result r = run("connect 70000", false);
    EXPECT_EQ(r.actions, strings{});
    EXPECT_NE(r.printed.find("The port must be a number from 1 to 65535."), std::string::npos);
    EXPECT_TRUE(log.contains("Warning in process_command(), port 70000 is out of range.\n"));
}

// A null pointer behaves like "": while connected it sends an empty line, and with echo off
// nothing else is recorded.
TEST(Commands, NullTextIsAnEmptyCommand)
{
    command_host host;
    host.connected = true;
    tarv_command_interpreter(host).process_command(nullptr, true);
    EXPECT_EQ(host.calls, strings{"SEND:"});
}

// ---------------------------------------------------------------- local echo

const std::string rule = "\n" + std::string(73, '-');

// With local echo and the separator both on, the sequence is: reset, a newline, an extra newline
// for the separator, ">" in one colour pair, the text in the default colour, "<", then the rule of
// 73 dashes in another pair, a reset and a refresh, and only then the line is sent.
TEST(Commands, LocalEchoWithTheSeparatorLine)
{
    command_host host;
    host.connected = true;
    host.echo_on = true;
    host.separator_on = true;
    tarv_command_interpreter(host).process_command("look", true);
    // The separator adds both the second "P:\n" near the start and the coloured rule before the
    // final RESET.
    const strings expected = {"RESET", "P:\n", "P:\n", "A:1", "A:51", "P:>", "RESET", "P:look", "A:1", "A:51",
                              "P:<", "A:1", "A:55", "P:" + rule, "RESET", "REFRESH", "SEND:look"};
    EXPECT_EQ(host.calls, expected);
}

// For an empty command the separator is left out entirely, both the extra newline and the rule,
// even though the separator option is on.
TEST(Commands, LocalEchoOfAnEmptyCommandHasNoSeparator)
{
    command_host host;
    host.connected = true;
    host.echo_on = true;
    host.separator_on = true;
    tarv_command_interpreter(host).process_command("", true);
    // The empty text is still printed between the markers, as "P:".
    const strings expected = {"RESET", "P:\n", "A:1", "A:51", "P:>", "RESET", "P:", "A:1", "A:51", "P:<",
                              "RESET", "REFRESH", "SEND:"};
    EXPECT_EQ(host.calls, expected);
}

// Without the separator the echo is just the newline and the two markers around the text.
TEST(Commands, LocalEchoWithoutTheSeparator)
{
    command_host host;
    host.connected = true;
    host.echo_on = true;
    tarv_command_interpreter(host).process_command("look", true);
    const strings expected = {"RESET", "P:\n", "A:1", "A:51", "P:>", "RESET", "P:look", "A:1", "A:51", "P:<",
                              "RESET", "REFRESH", "SEND:look"};
    EXPECT_EQ(host.calls, expected);
}

// Any one of password mode, a false echo argument or local echo being off suppresses the echo
// completely; not even the RESET or REFRESH is recorded, only the send.
TEST(Commands, NothingIsEchoedInPasswordModeOrWhenNotAsked)
{
    struct {
        bool echo_arg, local_echo, password;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        command_host host;
        host.connected = true;
        host.echo_on = c.local_echo;
        host.separator_on = true;
        host.password = c.password;
        tarv_command_interpreter(host).process_command("secret", c.echo_arg);
        EXPECT_EQ(host.calls, strings{"SEND:secret"});
    }
}

// Client commands are echoed before they act, and this holds while disconnected, since the host's
// connected flag stays false here.
TEST(Commands, ClientCommandsAreEchoedToo)
{
    command_host host;
    host.echo_on = true;
    tarv_command_interpreter(host).process_command("//clear", true);
    EXPECT_EQ(host.printed(), "\n>//clear<");
    EXPECT_EQ(host.actions(), strings{"CLEAR"});
}

// ---------------------------------------------------------------- screens

const std::string separator = "\n=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=";
// The framing pattern the screens print before and after their body: a colour pair, the dashed
// line, then a second pair.
const strings separator_calls = {"A:1", "A:51", "P:" + separator, "A:0", "A:55"};

// Appends the lists in the order given, so a test can assemble an expected call sequence from
// shared pieces.
strings concat(std::initializer_list<strings> parts)
{
    strings out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The printed text must match exactly, including the column padding and the blank lines around the
// two sections.
TEST(Commands, CommandListText)
{
    run_result r = run("//commands", true);
    const std::string expected =
        "\n"
        "\nTessel Control Commands -------------------------------"
        "\n//commands               - this help screen"
        "\n//help                   - show keyboard shortcuts"
        "\n//version                - show client/server versions"
        "\n//break                  - send TTY *break*"
        "\n//history                - show recent client history"
        "\n//ping                   - check/update ping time"
        "\n//debug                  - display/change debug level"
        "\n//debugfile              - change name of debug file"
        "\n//cclear                 - quick clear of channel windows"
        "\n//clear                  - quick clear of all backscroll"
        "\n//quit                   - quick program exit"
        "\n//disconnect             - quick disconnect"
        "\n//trust                  - accept the new key of a refused server"
        "\n//rule                   - highlight, hide, sound or route lines (//rule: how)"
        "\n//rule hidden [on|off]   - show the lines rules hid, or leave them out again"
        "\n//speech                 - speech on/off, voice, alerts, urgent and ignored words"
        "\n//log [on|off]           - where today's session log is; logging on/off"
        "\n//alias                  - your own commands: //alias add k kill $*, list, remove"
        "\n"
        "\nCommands Used While Disconnected -----------------------"
        "\nconnect <port>           - connect on a specified port"
        "\nquit                     - quick program exit"
        "\n";
    EXPECT_EQ(r.printed, expected);
    EXPECT_EQ(r.calls.front(), "RESET");
    EXPECT_EQ(r.calls.back(), "REFRESH");
    // 27 calls: the opening RESET, 25 prints (a leading newline, the heading, 18 command lines,
    // then 5 for the disconnected section) and the closing REFRESH.
    EXPECT_EQ(r.calls.size(), 27u);  // one print a line
}

// The two function-key lines are the only difference between the two states; they sit between the
// shared keys and the tail.
TEST(Commands, KeyboardHelpShowsTheFunctionKeysOnlyWhilePlaying)
{
    const strings keys = {
        "P:\nPgUp/PgDn         - lock and scroll the screen (any other key to unlock)",
        "P:\nEscape            - erase current line",
        "P:\nControl C         - (break) erase current line and stop all aliases",
        "P:\nControl \\         - (abort) erase current line and stop all aliases",
        "P:\nControl K         - erase/kill current line",
        "P:\nControl M         - toggle automap window",
        "P:\nControl P         - toggle hitpoint display bar",
        "P:\nControl S         - freeze screen scrolling",
        "P:\nControl Z         - freeze screen scrolling",
        "P:\nControl Q         - unfreeze screen scrolling",
        "P:\nControl -         - decrease font size",
        "P:\nControl +         - increase font size",
        "P:\nControl [         - decrease automap size",
        "P:\nControl ]         - increase automap size",
        "P:\nControl {         - decrease input window size",
        "P:\nControl }         - increase input window size",
        "P:\nControl 1-9       - quick open/close of popup windows",
        "P:\nControl-Shift 1-9 - quick enable/disable of various features",
    };
    // BEGIN comes first, then a newline, the framing line and the heading, then the keys shown in
    // every state.
    const strings head = concat({{"BEGIN", "P:\n"}, separator_calls,
                                 {"P:\nKeyboard controls you can use with this client:", "P:\n"}, keys});
    // Keys printed after the function-key lines, closed by the framing line, a blank line and the
    // refresh.
    const strings tail = concat({{"P:\nUp/Down           - look through previous commands",
                                  "P:\n;;                - between commands: send them one after the other "
                                  "(look;;score)",
                                  "P:\n\\ (first)         - send the line as typed, past your aliases (//alias: yours)",
                                  "P:\nControl F         - find text in the scrollback (Enter/F3 older, Shift newer, "
                                  "Escape closes)",
                                  "P:\nControl C         - with text selected: copy it to the clipboard",
                                  "P:\nShift Insert      - paste the clipboard (Control V pastes the selection)",
                                  "P:\nTab               - complete a word seen in the game (again: the next, Shift "
                                  "Tab: back)",
                                  "P:\n//log             - where today's session log is (//log off, //log on for "
                                  "this session)",
                                  "P:\nAlt S             - speech on/off (Preferences / Speak Game Text; //speech for "
                                  "settings)",
                                  "P:\nControl           - (alone) stop speaking",
                                  "P:\nAlt 1-9, Alt 0    - speak the latest line ... the tenth latest (twice: copy it to "
                                  "the clipboard)",
                                  "P:\nAlt Up/Down       - speak the previous/next line of the scrollback",
                                  "P:\nAlt Home/End      - speak the first/newest line of the scrollback",
                                  "P:\nAlt B             - speak the bars: hit points, mana, movement, experience, enemy",
                                  "P:\nAlt E             - speak the area name and the exits",
                                  "P:\nAlt G             - speak the group",
                                  "P:\nAlt W             - speak the popup windows and channel tabs",
                                  "P:\nAlt Left/Right    - select the previous/next channel tab; speak its name and "
                                  "newest line",
                                  "P:\nAlt PgUp/PgDn     - speak the channel tab's previous/next line (first: its newest)",
                                  "P:\nAlt O             - speak the text of the popup window opened last"},
                                 separator_calls,
                                 {"P:\n", "REFRESH"}});
    EXPECT_EQ(run("//help", true, not_playing).calls, concat({head, tail}));
    EXPECT_EQ(run("//help", true, playing).calls,
              concat({head,
                      {"P:\nF1-F12            - trigger aliases 'f01' through 'f12'",
                       "P:\nShift, Control F1 - trigger aliases 'sf01', 'cf01' (and so on to F12)"},
                      tail}));
}

// All six combinations of an empty or set launcher version and three connection states:
// disconnected, connected but not playing, and playing.
TEST(Commands, VersionScreen)
{
    // A null directory is treated as empty, so the expected line then ends with an empty print.
    const char* directory = tarv_client_get_config_directory();
    const std::string dir = directory ? directory : "";
    const std::string notice = "\nTessel is the Karthem desktop client; report problems to the game's staff.";
    for (const char* launcher : {"", "2.4"}) {
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(launcher) + " mode " + std::to_string(mode));
            command_host host;
            host.launcher = launcher;
            host.connected = mode != 0;
            host.state = mode == 2 ? playing : not_playing;
            tarv_command_interpreter(host).show_version_screen();
            strings expected = concat({{"BEGIN", "P:\n"}, separator_calls,
                                       {"P:\nKarthem Client Version: ", "P:1.095-gtk-test2"}});
            // The launcher line is expected only when a launcher version is set.
            if (*launcher) expected.insert(expected.end(), {"P:\nLauncher Version:          ", "P:2.4"});
            expected = concat({expected, {"P:\nClient config directory:   ", "P:" + dir, "P:\n", "P:" + notice},
                               separator_calls, {"P:\n"}});
            // Only while playing is the server asked with "version"; connected but not playing
            // prints the same refusal as disconnected.
            expected.push_back(mode == 2 ? "SEND:version" : "P:\nUnable to retrieve server version.");
            expected.push_back("REFRESH");
            EXPECT_EQ(host.calls, expected);
        }
    }
}

// Connected and playing, the help request is only sent, "help me" when more is asked, with nothing
// printed; otherwise a framed message explains why.
TEST(Commands, InGameHelp)
{
    for (bool more : {false, true}) {
        command_host host;
        host.connected = true;
        host.state = playing;
        tarv_command_interpreter(host).show_ingame_help(more);
        EXPECT_EQ(host.calls, strings{more ? "SEND:help me" : "SEND:help"});
    }
    struct {
        bool connected;
        int state;
        const char* message;
    } cases[] = {
        {true, not_playing, "\nSorry, but in-game help isn't available until after you have logged in."},
        {true, creating, "\nSorry, but in-game help isn't available until after you have logged in."},
        {false, playing, "\nYou must be connected to the server to view the in-game help."},
    };
    // Not playing and creating share the login message; the disconnected message wins even when
    // the state says playing.
    for (const auto& c : cases) {
        command_host host;
        host.connected = c.connected;
        host.state = c.state;
        tarv_command_interpreter(host).show_ingame_help(false);
        strings expected = concat({{"BEGIN", "P:\n"}, separator_calls,
                                   {"P:\n", std::string("P:") + c.message,
                                    "P:\n(The on-line help is the same, you could try there instead.)", "P:\n"},
                                   separator_calls, {"P:\n", "REFRESH"}});
        EXPECT_EQ(host.calls, expected);
    }
}

// ---------------------------------------------------------------- debug commands

// A private folder; the debug log is left closed with no name afterwards.
class DebugCommands : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in the buffer in place with a new private directory; the global
    // debug level is saved because these tests change it.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessel-commands-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        saved_level = tarv_debug_level;
        forget_log();
    }
    // Owner permissions are added before removal and any error goes into the ignored error_code,
    // so cleanup never throws.
    void TearDown() override
    {
        forget_log();
        tarv_debug_level = saved_level;
        std::error_code ignored;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(dir, ignored);
    }
    // Closes the log if it is open; otherwise only the stored name is cleared, so each test starts
    // with no log and no name.
    static void forget_log()
    {
        if (tarv_client_debug_logfile_is_open())
            tarv_client_debug_logfile_close();
        else
            tarv_client_set_debug_logfile_name(nullptr);
    }
    // Reads the whole file as bytes; a missing file gives an empty string, which the find checks
    // treat as absent.
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Runs the command on a disconnected host with echo off and returns only the printed text, so
    // the screens can be compared exactly.
    std::string command(const std::string& text)
    {
        command_host host;
        tarv_command_interpreter(host).process_command(text.c_str(), false);
        return host.printed();
    }

    std::string dir;
    int saved_level = 1;
};

// The level is stored as parsed with no range check: -2 is kept, 99999999999999 saturates to
// 2147483647, and non-numeric "x" becomes 0.
TEST_F(DebugCommands, LevelIsStoredWithoutARangeCheck)
{
    tarv_debug_level = 1;
    EXPECT_EQ(command("//debuglevel 7"), "\nDebug level changed from 1 to 7.\n\n");
    EXPECT_EQ(tarv_debug_level, 7);
    EXPECT_EQ(command("//deb -2"), "\nDebug level changed from 7 to -2.\n\n");
    EXPECT_EQ(tarv_debug_level, -2);
    EXPECT_EQ(command("//deb 99999999999999"), "\nDebug level changed from -2 to 2147483647.\n\n");
    EXPECT_EQ(command("//deb x"), "\nDebug level changed from 2147483647 to 0.\n\n");
}

// Without an argument the command prints the current level and file name, then the usage line.
TEST_F(DebugCommands, LevelWithoutArgumentShowsTheInformation)
{
    std::string log = dir + "/log.txt";
    tarv_client_set_debug_logfile_name(log.c_str());
    tarv_debug_level = 2;
    EXPECT_EQ(command("//debuglevel"), "\nThe current debug level is:     2\nThe current debug filename is:  " + log +
                                           "\n\nTo change the debug level, you must give a number between 0 and 3.\n\n");
}

// The parent directory does not exist, so the file cannot open; the information reports logging as
// disabled and names the failed file.
TEST_F(DebugCommands, InformationTellsWhenLoggingIsDisabled)
{
    std::string bad = dir + "/missing/log.txt";
    tarv_client_set_debug_logfile_name(bad.c_str());
    EXPECT_EQ(command("//debugfilename"),
              "\n\nDebug logging is currently DISABLED - unable to open debug file.\nThe failed filename is:  " + bad +
                  "\n\nYou must give a filename to change the debug file.\n\n");
}

// After the change, writes go to the new file only: "before" stays in the first file and "after"
// appears in the second alone.
TEST_F(DebugCommands, FileChangeMovesTheLog)
{
    std::string first = dir + "/first.txt", second = dir + "/second.txt";
    tarv_client_set_debug_logfile_name(first.c_str());
    tarv_debug_log("before\n");
    EXPECT_EQ(command("//debugfilename " + second), "\nDebug logfile changed.\n\n");
    EXPECT_STREQ(tarv_client_get_debug_logfile_name(), second.c_str());
    tarv_debug_log("after\n");
    EXPECT_NE(read(first).find("before"), std::string::npos);
    EXPECT_EQ(read(first).find("after"), std::string::npos);
    EXPECT_NE(read(second).find("after"), std::string::npos);
}

// A new file that cannot be opened leaves the old name in place, and logging still goes to the old
// file.
TEST_F(DebugCommands, UnopenableFileKeepsTheOldLog)
{
    std::string first = dir + "/first.txt";
    tarv_client_set_debug_logfile_name(first.c_str());
    EXPECT_EQ(command("//debugf " + dir + "/no/such/dir.txt"), "\nUnable to open new logfile, old logfile not changed.\n\n");
    EXPECT_STREQ(tarv_client_get_debug_logfile_name(), first.c_str());
    tarv_debug_log("still here\n");
    EXPECT_NE(read(first).find("still here"), std::string::npos);
}

// With no earlier log the failure message asks for another name instead of mentioning an old
// logfile.
TEST_F(DebugCommands, UnopenableFileWithoutAnOldOne)
{
    EXPECT_EQ(command("//debugfile " + dir + "/no/such/dir.txt"),
              "\nUnable to open logfile.  Please try again with a different name/path.\n\n");
}

// The old file's directory is removed after a write, so falling back to the old log also fails and
// no logfile is left set.
TEST_F(DebugCommands, NeitherNewNorOldFileOpens)
{
    std::string old_dir = dir + "/old";
    std::filesystem::create_directory(old_dir);
    std::string first = old_dir + "/first.txt";
    tarv_client_set_debug_logfile_name(first.c_str());
    tarv_debug_log("x\n");
    std::filesystem::remove_all(old_dir);
    EXPECT_EQ(command("//debugfile " + dir + "/no/such/dir.txt"),
              "\nUnable to open new logfile, and could not re-open old logfile.  No logfile currently set.\n\n");
}

}  // namespace
