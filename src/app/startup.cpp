/*
 * Parses the command line into launch options, records shutdown signals for the main loop to poll,
 * and runs the early boot steps. tarv_parse_command_line walks argv with a small state machine: an
 * option that takes a value sets expect, and the next argument is taken as that value whatever it
 * looks like. The signal handler and tarv_record_shutdown_signal write one shared sig_atomic_t,
 * and tarv_take_shutdown_signal reads and clears it. tarv_boot_early stops at the first failing
 * step and must run before anything needs TLS or the configuration directory.
 */
#include "app/startup.h"

#include <csignal>
#include <cstring>

#include "net/tcp_socket.h"
#include "support/config_dir.h"
#include "support/debug_log.h"
#include "support/random.h"
#include "support/util.h"

// Set by "-l VALUE" (truncated to 256 characters) or by "-n". It stays empty when neither is
// given.
char launcher_version[257] = "";

tarv_launch_options tarv_parse_command_line(int argc, const char* const* argv)
{
    tarv_launch_options result;
    // expect says what the next argument is. Option words are tested only in NORMAL, so "--host
    // --port" sets host to "--port". A trailing "--host" with nothing after it leaves host empty.
    enum { NORMAL, LAUNCHER, HOST, PORT, SOUNDPACK_HOST, CA_FILE } expect = NORMAL;
    for (int i = 0; i < argc; ++i) {
        // A null argv entry is read as an empty string.
        const char* arg = argv[i] ? argv[i] : "";
        if (i == 0) {
            TARV_LOG(2, "DEBUG - Command line executable name:  %s\n", arg);
        } else if (expect == LAUNCHER) {
            TARV_LOG(2, "DEBUG - Command line launcher version: %s\n", arg);
            std::strncpy(launcher_version, arg, sizeof launcher_version - 1);
            // strncpy does not terminate a source of 256 or more characters, so the last byte is
            // set explicitly.
            launcher_version[sizeof launcher_version - 1] = 0;
            expect = NORMAL;
        } else if (expect == HOST) {
            TARV_LOG(2, "DEBUG - Command line game host:        %s\n", arg);
            result.host = arg;
            expect = NORMAL;
        } else if (expect == SOUNDPACK_HOST) {
            TARV_LOG(2, "DEBUG - Command line sound pack host:  %s\n", arg);
            result.soundpack_host = arg;
            expect = NORMAL;
        } else if (expect == CA_FILE) {
            TARV_LOG(2, "DEBUG - Command line trusted authorities: %s\n", arg);
            result.ca_file = arg;
            expect = NORMAL;
        } else if (expect == PORT) {
            int port = 0;
            // Accepted only when parse_leading_int succeeds and the value is 1 to 65535. Otherwise
            // the value is logged and ignored, and port keeps 0 or an earlier "--port".
            if (parse_leading_int(arg, &port) && port > 0 && port < 65536) {
                TARV_LOG(2, "DEBUG - Command line game port:        %s\n", arg);
                result.port = port;
            } else {
                TARV_LOG(1, "Warning in tarv_parse_command_line(), bad port '%s' ignored.\n", arg);
            }
            expect = NORMAL;
        } else if (word_equals(arg, "-l")) {
            TARV_LOG(2, "DEBUG - Command line launcher flag:    %s\n", arg);
            expect = LAUNCHER;
        } else if (word_equals(arg, "-n")) {
            TARV_LOG(2, "DEBUG - Command line old launcher:     %s\n", arg);
            std::strcpy(launcher_version, "(old style launcher)");
        } else if (word_equals(arg, "--host")) {
            expect = HOST;
        } else if (word_equals(arg, "--port")) {
            expect = PORT;
        } else if (word_equals(arg, "--soundpack-host")) {
            expect = SOUNDPACK_HOST;
        } else if (word_equals(arg, "--ca-file")) {
            expect = CA_FILE;
        } else if (word_equals(arg, "--speech")) {
            TARV_LOG(2, "DEBUG - Command line speech for this run.\n");
            result.speech = true;
        } else {
            TARV_LOG(2, "DEBUG - Unknown command line arg:      %s\n", arg);
        }
    }
    return result;
}

namespace {
// Written from a signal handler, hence volatile sig_atomic_t. A second signal before the tick
// reads it replaces the first.
volatile std::sig_atomic_t pending_signal = 0;

extern "C" void record_shutdown_signal(int signal_number)
{
    pending_signal = signal_number;
}
}  // namespace

void tarv_install_shutdown_signals()
{
    struct sigaction action {};
    action.sa_handler = record_shutdown_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

void tarv_record_shutdown_signal(int signal_number)
{
    // Sets the same flag as the handler, so the next take reports it like a received signal.
    pending_signal = signal_number;
}

int tarv_take_shutdown_signal()
{
    // Read, then cleared, so later takes return 0 until another signal is recorded.
    int sig = pending_signal;
    pending_signal = 0;
    return sig;
}

bool tarv_boot_early()
{
    // Set first, so the boot lines below already go to the log file.
    tarv_client_set_autoopen_debug_logfile_name("karthem_tessel.txt");
    TARV_LOG(2, "--------------------------- BOOT START --------------------------\n");
    // With SIGPIPE ignored, writing to a closed socket fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!tarv_ssl_startup()) {
        TARV_LOG(1, "Boot failed, SSL startup is broken.\n");
        return false;
    }
    if (!tarv_client_set_up_config_directory("Karthem")) {
        TARV_LOG(1, "Boot failed, unable to get at system config directory.\n");
        return false;
    }
    tarv_random_seed_from_clock();
    tarv_install_shutdown_signals();
    return true;
}
