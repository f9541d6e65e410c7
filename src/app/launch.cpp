/*
 * Handles start-up work done before the window exists. It scans the command line for help, version
 * and demo requests and supplies the usage and version texts. It also runs the demo world, a
 * python3 script started as a child process that writes its listening port into a file in a fresh
 * temporary folder. start polls that file until it holds a port, the child exits or the timeout
 * passes. stop terminates and reaps the child, then removes the port files and the folder.
 */
#include "app/launch.h"

#include "connection/game_connection.h"
#include "support/debug_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#ifndef TESSEL_VERSION
// Used when the build defines no version string.
#define TESSEL_VERSION "unknown"
#endif

namespace {

// Options whose following argument is a value, so that the scan copies that value without reading
// it as an option.
bool takes_value(const std::string& arg)
{
    return arg == "-l" || arg == "-L" || arg == "--host" || arg == "--port" || arg == "--soundpack-host" ||
           arg == "--ca-file";
}

bool is_file(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A port number written whole by the child, or 0.
int read_port(const std::string& path)
{
    std::ifstream in(path);
    int port = 0;
    // An empty or half-written file makes the read fail and gives 0; only 1 to 65535 counts as a
    // port.
    return in >> port && port > 0 && port < 65536 ? port : 0;
}

// Examples: "/usr/bin/tessel" gives "/usr/bin", "tessel" gives ".", and "/tessel" gives "/".
std::string folder_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// argv[0] is copied but never read as an option, and null entries become empty strings. Only the
// first of help or version sets the mode, because both tests need the mode still to be play.
// --demo is the only word left out of args. A value after a value-taking option is copied unread,
// so in "--host --demo" the text --demo is the host.
tarv_early_command_line tarv_read_early_command_line(int argc, const char* const* argv)
{
    tarv_early_command_line result;
    bool value_next = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (i > 0 && !value_next) {
            if (result.mode == tarv_launch_mode::play && (arg == "--help" || arg == "-h"))
                result.mode = tarv_launch_mode::help;
            else if (result.mode == tarv_launch_mode::play && arg == "--version")
                result.mode = tarv_launch_mode::version;
            if (arg == "--demo") {
                result.demo = true;
                continue;
            }
            value_next = takes_value(arg);
        } else {
            value_next = false;
        }
        result.args.push_back(arg);
    }
    return result;
}

std::string tarv_usage_text()
{
    return "Usage: tessel [OPTION]...\n"
           "The desktop client for Karthem, a text-based multiplayer online game.\n"
           "\n"
           "  --host NAME                  connect to this game server for this run only\n"
           "  --port N                     connect on this port for this run only\n"
           "  --soundpack-host HOST[:PORT] fetch the sound pack from this web server for this run only\n"
           "  --demo                       start the bundled demo world on 127.0.0.1 and play there;\n"
           "                               it stops when the client ends (needs python3 and openssl)\n"
           "  --ca-file FILE               also trust the certificate authorities in FILE (a test aid)\n"
           "  --speech                     speak the game text for this run (Alt+S switches it)\n"
           "  -l VERSION                   launcher version, shown by //version\n"
           "  -n                           started by an old launcher\n"
           "  --help                       show this help and exit\n"
           "  --version                    show the version and exit\n"
           "\n"
           "Settings, remembered server keys and the sound pack live in ~/.Karthem;\n"
           "the debug log is /tmp/karthem_tessel.txt. In the game, //commands lists the\n"
           "client's own commands and //help the keyboard shortcuts.\n";
}

std::string tarv_version_text()
{
    return std::string("tessel ") + TESSEL_VERSION + " (Karthem client version " + client_version + ")\n";
}

std::string tarv_demo_world::find_script(const std::string& executable_path)
{
    // For example, an executable at /usr/bin/tessel looks for /usr/share/tessel/demo_world.py.
    std::string installed = folder_of(folder_of(executable_path)) + "/share/tessel/demo_world.py";
    if (is_file(installed)) return installed;
#ifdef TESSEL_SOURCE_DIR
    std::string source = std::string(TESSEL_SOURCE_DIR) + "/tests/e2e/demo_world.py";
    if (is_file(source)) return source;
#endif
    return "";
}

std::string tarv_demo_world::find_sounds(const std::string& executable_path)
{
    const std::string bin = folder_of(executable_path);
    // The first folder that exists wins: the installed share folder, then demo-sounds beside the
    // executable.
    for (const std::string& folder : {folder_of(bin) + "/share/tessel/sounds", bin + "/demo-sounds"})
        if (is_folder(folder)) return folder;
    return "";
}

tarv_demo_world::~tarv_demo_world()
{
    stop();
}

int tarv_demo_world::start(const std::string& script, int timeout_ms, const std::string& key_dir,
                           const std::string& sounds_dir)
{
    // A second start first ends the previous child and removes its folder.
    stop();
    // mkdtemp replaces the X's in place, so pattern then holds the created folder's name.
    char pattern[] = "/tmp/tessel-demo-XXXXXX";
    if (!mkdtemp(pattern)) {
        TARV_LOG(1, "Error in tarv_demo_world::start(), no temporary folder: %s.\n", std::strerror(errno));
        return 0;
    }
    folder_ = pattern;
    const std::string port_file = folder_ + "/port";
    const std::string sound_port_file = folder_ + "/sound_port";
    // The arguments point into strings that live until start returns, which covers the child's use
    // of them up to exec; execvp needs the terminating null pointer.
    std::vector<const char*> args{"python3", script.c_str(), "--port-file", port_file.c_str()};
    if (!key_dir.empty()) args.insert(args.end(), {"--key-dir", key_dir.c_str()});
    if (!sounds_dir.empty()) args.insert(args.end(), {"--sounds", sounds_dir.c_str(), "--sound-port-file", sound_port_file.c_str()});
    args.push_back(nullptr);
    // The pid is taken before fork so the child can tell whether the client died before the death
    // signal was armed.
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
        TARV_LOG(1, "Error in tarv_demo_world::start(), fork failed: %s.\n", std::strerror(errno));
        return 0;
    }
    if (child == 0) {
        // The demo world must not outlive the client, even one that is killed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent has already gone, the child has a new parent and exits instead of running
        // unwatched.
        if (getppid() != parent) _exit(1);
        // Standard input comes from /dev/null, while output and errors stay inherited.
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        execvp("python3", const_cast<char* const*>(args.data()));
        // Reached only when exec fails; 127 is the usual shell status for a command that cannot be
        // run.
        _exit(127);
    }
    pid_ = child;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // Polled every 20 ms; read_port gives 0 until the file holds a whole valid number.
        if (int port = read_port(port_file)) {
            TARV_LOG(2, "tarv_demo_world::start() - demo world %d listens on port %d.\n", static_cast<int>(pid_), port);
            // The sound pack's port is written first.
            if (!sounds_dir.empty()) {
                sound_port_ = read_port(sound_port_file);
                if (sound_port_)
                    TARV_LOG(2, "tarv_demo_world::start() - its sounds are served on port %d.\n", sound_port_);
                else
                    TARV_LOG(1, "Warning in tarv_demo_world::start(), the sounds in '%s' are not served.\n",
                             sounds_dir.c_str());
            }
            return port;
        }
        int status = 0;
        // The child is reaped here, so pid_ is cleared before stop to keep stop from signalling a
        // finished process; stop still removes the folder.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            TARV_LOG(1, "Error in tarv_demo_world::start(), '%s' ended at start (status %d).\n", script.c_str(),
                     status);
            pid_ = -1;
            stop();
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    TARV_LOG(1, "Error in tarv_demo_world::start(), '%s' gave no port in time.\n", script.c_str());
    // On timeout, stop ends the still-running child and removes the folder, and 0 reports the
    // failure.
    stop();
    return 0;
}

void tarv_demo_world::stop()
{
    // The child gets SIGTERM, then up to 150 polls of 20 ms, about 3 s, to exit before SIGKILL and
    // a blocking wait.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        bool ended = false;
        for (int i = 0; i < 150 && !ended; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                ended = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    sound_port_ = 0;
    if (!folder_.empty()) {
        // The port files and their .part names are removed first, since rmdir only deletes an
        // empty folder.
        for (const char* name : {"/port", "/port.part", "/sound_port", "/sound_port.part"})
            unlink((folder_ + name).c_str());
        rmdir(folder_.c_str());
        folder_.clear();
    }
}
