/*
 * Opens the game's web pages in an external browser and collects the browser processes afterwards.
 * Menu links are looked up by id in a fixed table and turned into an http URL on the configured
 * web or help host. launch_browser then spawns the configured browser program with posix_spawnp. A
 * link clicked in game text only goes through open_url, which stores it in pending_url;
 * launch_pending_url, called each tick, starts the browser on it. Each started pid is kept in
 * browsers and reaped without blocking before the next start and on ticks while any remain.
 */
#include "app/web_links.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "support/debug_log.h"
#include "text/main_window.h"

// Passed to posix_spawnp, so the browser inherits this process's environment.
extern char** environ;

// Filled by open_url, truncated to 1023 characters. While pending_url_flag is set, the URL is
// still waiting to be launched.
char pending_url[1024] = "";
int pending_url_flag = 0;

namespace {

const tarv_web_link web_links[] = {
    {79, false, "/?ts", "\nOpening the main Karthem web page in your browser..."},
    {80, false, "/forum", "\nOpening the Karthem Player Forums in your browser..."},
    {81, false, "/guides?ts", "\nOpening the Karthem Player Guides page in your browser..."},
    {82, true, ":8080/help", "\nOpening the help page search engine in your browser..."},
    {83, false, "/maps?ts", "\nOpening the Karthem Maps page in your web browser..."},
    {84, true, ":8080/shops", "\nOpening the Karthem Stores and Shops page in your web browser..."},
    {85, true, ":8080/spells", "\nOpening the Karthem Spells and Skills page in your web browser..."},
    {86, false, "/quests?ts", "\nOpening the Karthem Quest Guides in your web browser..."},
    {87, true, ":8080/areas", "\nOpening the Karthem Area list in your web browser..."},
    {88, true, ":8080/rules", "\nOpening the Karthem Rules in your web browser..."},
    {89, true, ":8080/commands", "\nOpening the Karthem Command list in your web browser..."},
    {90, true, ":8080/socials", "\nOpening the Karthem Social list in your web browser..."},
    {91, true, ":8080/faq", "\nOpening the Karthem FAQ in your web browser..."},
    {92, true, ":8080/changes", "\nOpening the Karthem Changelog in your web browser..."},
};

// Browsers started and not yet collected.
std::vector<pid_t> browsers;

void reap_browsers()
{
    for (std::size_t i = 0; i < browsers.size();) {
        // With WNOHANG, waitpid returns 0 while the child still runs. Any other result (reaped, or
        // -1 such as ECHILD) drops the pid.
        pid_t r = waitpid(browsers[i], nullptr, WNOHANG);
        if (r == 0) {
            ++i;
            continue;
        }
        // Ended, or not ours to wait for any more.
        browsers[i] = browsers.back();
        // Swap-remove: the last pid moves into slot i, which is checked again without advancing,
        // so order is not kept.
        browsers.pop_back();
    }
}

bool has_scheme(const char* url)
{
    const char* p = url;
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return false;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '+' ||
           *p == '-' || *p == '.')
        ++p;
    return std::strncmp(p, "://", 3) == 0;
}

// The browser process: its own session, default signal handling, no input.
int spawn_browser(const char* program, const std::string& argument, pid_t* pid)
{
    // Standard input comes from /dev/null and the signal mask is empty. SIGPIPE is reset to
    // default, because the ignored disposition set at boot would otherwise be inherited across
    // exec. Where supported, the child starts a new session. Returns posix_spawnp's error number,
    // or 0.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // ignored here, not in the browser
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attributes, flags);
    // Copied because argv needs non-const char pointers.
    std::string name = program;
    std::string arg = argument;
    char* argv[] = {name.data(), arg.data(), nullptr};
    int rc = posix_spawnp(pid, program, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

const tarv_web_link* tarv_find_web_link(int id)
{
    for (const auto& link : web_links)
        if (link.id == id) return &link;
    return nullptr;
}

std::string tarv_web_link_url(const tarv_web_link& link)
{
    const TConfig& c = TConfig::instance();
    return std::string("http://") + (link.help_server ? c.help_server_host() : c.web_site_host()) + link.path;
}

bool tarv_start_program(const char* program, const std::string& argument)
{
    // Reaping before each spawn keeps browsers from growing with already ended pids.
    reap_browsers();
    pid_t pid = 0;
    int rc = spawn_browser(program, argument, &pid);
    if (rc == 0) {
        TARV_LOG(2, "tarv_start_program() - started '%s' on '%s'.\n", program, argument.c_str());
        browsers.push_back(pid);
        return true;
    }
    // posix_spawnp returns an error number rather than setting errno, hence strerror(rc).
    TARV_LOG(2, "Warning in tarv_start_program(), unable to start '%s': %s.\n", program, std::strerror(rc));
    return false;
}

bool launch_browser(tarv_link_messages& out, const char* url)
{
    // A null URL is treated as empty. An empty URL is never started, so it produces the sorry text
    // with an empty address.
    if (!url) url = "";
    const char* program = TConfig::instance().browser();
    // The address is one argument that starts with its scheme, so the
    // browser can never take it for one of its options.
    std::string argument = has_scheme(url) ? std::string(url) : std::string("http://") + url;
    if (*url && tarv_start_program(program, argument)) return true;
    // All of these are queued rather than printed, so they appear on the next tick.
    out.queue_pending_message("\n");
    out.queue_pending_message("\n");
    out.queue_pending_message(
        "Sorry, but I can't seem invoke the FireFox browser.  This is the only browser I currently trust.\n");
    out.queue_pending_message("You can try to get to the link manually by going to:\n");
    out.queue_pending_message("\n");
    out.queue_pending_message(url);
    out.queue_pending_message("\n");
    out.queue_pending_message("\n");
    return false;
}

void open_url(tarv_link_messages& out, const char* url)
{
    (void)out;
    // The copy is cut to 1023 bytes and always terminated. A null URL stores an empty string, and
    // the flag is set either way.
    std::size_t n = url ? std::min(std::strlen(url), sizeof pending_url - 1) : 0;
    if (n) std::memcpy(pending_url, url, n);
    pending_url[n] = 0;
    TARV_LOG(2, "open_url() - '%s'.\n", pending_url);
    pending_url_flag = 1;
}

void launch_pending_url(tarv_link_messages& out)
{
    if (pending_url_flag) {
        // Cleared before launching, so each open_url leads to at most one launch.
        pending_url_flag = 0;
        launch_browser(out, pending_url);
    }
    // Also reaps on ticks without a launch, so ended browsers are collected while any remain.
    if (!browsers.empty()) reap_browsers();
}

bool open_web_link(tarv_link_messages& out, int id)
{
    const tarv_web_link* link = tarv_find_web_link(id);
    if (!link) return false;
    std::string url = tarv_web_link_url(*link);
    // Returns true even when the start failed, because the id was known. The link's message is
    // printed only after a successful start.
    if (!launch_browser(out, url.c_str())) return true;  // the sorry text follows at the next tick
    out.print_client_message(link->message);
    return true;
}

bool tarv_logo_hit(const tarv_logo_block& b, int x, int y)
{
    // Strict comparisons leave out the border. With b.x 10 and width 100, x must be 11 to 109.
    return x > b.x && x < b.x + b.width && y > b.y && y < b.y + b.height;
}

bool logo_click(tarv_link_messages& out, const tarv_logo_block& block, int x, int y)
{
    if (!tarv_logo_hit(block, x, y)) return false;
    // 79 is the table entry for the main web page.
    return open_web_link(out, 79);
}
