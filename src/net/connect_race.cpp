/*
 * Runs a staggered connection race. start copies the addresses with the port set and opens the
 * first non-blocking connect. Each poll checks the pending sockets without waiting, keeps the
 * first that connects, and starts the next address once every pending attempt has failed or
 * attempt_delay_ms has passed since the last start. winner_ holds the connected descriptor until
 * take_winner hands it over or cancel closes it; spent_ marks winners that were given up, so
 * resume skips them.
 */
#include "net/connect_race.h"

#include "net/net_error.h"
#include "net/tcp_socket.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

tarv_connect_race::~tarv_connect_race()
{
    cancel();
}

// Closes the pending attempts only; winner_ is left open.
void tarv_connect_race::close_attempts()
{
    for (const attempt& a : attempts_) ::close(a.descriptor);
    attempts_.clear();
}

void tarv_connect_race::cancel()
{
    close_attempts();
    if (winner_ >= 0) ::close(winner_);
    winner_ = -1;
    addresses_.clear();
    spent_.clear();
    next_ = 0;
}

void tarv_connect_race::start(const std::vector<tarv_socket_address>& addresses, int port, std::int64_t now_ms)
{
    cancel();
    addresses_ = addresses;
    spent_.assign(addresses_.size(), false);
    for (auto& a : addresses_) a.set_port(port);
    // With no address, start_next does nothing and poll returns -1 with NET_ERR_BAD_ARGUMENT.
    last_error_ = addresses_.empty() ? NET_ERR_BAD_ARGUMENT : 0;
    start_next(now_ms);
}

// Starts attempts until one is pending or connected, or none is left: an
// address that fails at once (no route, refused) gives way to the next.
void tarv_connect_race::start_next(std::int64_t now_ms)
{
    while (next_ < addresses_.size()) {
        const std::size_t index = next_++;
        if (spent_[index]) continue;
        const tarv_socket_address& address = addresses_[index];
        last_start_ms_ = now_ms;
        int fd = socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            last_error_ = NET_ERR_NO_DESCRIPTORS;
            continue;
        }
        // A connect that completes at once wins outright, and the attempts still pending are
        // closed.
        if (::connect(fd, address.get(), address.length) == 0) {
            close_attempts();
            winner_ = fd;
            winner_index_ = index;
            winner_peer_ = address;
            return;
        }
        int code = tarv_net_last_error();
        // These codes mean the connect is under way: it waits for poll, and no further address
        // starts now.
        if (code == NET_ERR_IN_PROGRESS || code == NET_ERR_INTERRUPTED || code == NET_ERR_WOULD_BLOCK) {
            attempts_.push_back({fd, index});
            return;
        }
        last_error_ = code;
        ::close(fd);
    }
}

int tarv_connect_race::poll(std::int64_t now_ms)
{
    if (winner_ >= 0) return 1;
    if (!attempts_.empty()) {
        std::vector<pollfd> fds;
        for (const attempt& a : attempts_) fds.push_back({a.descriptor, POLLOUT, 0});
        int n = ::poll(fds.data(), fds.size(), 0);
        if (n > 0) {
            std::vector<attempt> still;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                const attempt& a = attempts_[i];
                // Once a winner is found in this pass, the remaining sockets are kept unchecked
                // and closed just after.
                if (winner_ >= 0 || !(fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
                    still.push_back(a);
                    continue;
                }
                // A refused or unreachable connect also reports writable:
                // the socket's pending error tells which.
                int error = 0;
                socklen_t length = sizeof error;
                if (getsockopt(a.descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
                if (error == 0 && (fds[i].revents & POLLOUT)) {
                    winner_ = a.descriptor;
                    winner_index_ = a.index;
                    winner_peer_ = addresses_[a.index];
                    continue;
                }
                // A hang-up with no pending error code still fails, reported as a reset.
                last_error_ = error ? tarv_net_error_from_errno(error) : NET_ERR_RESET;
                ::close(a.descriptor);
            }
            attempts_ = std::move(still);
            if (winner_ >= 0) {
                close_attempts();
                return 1;
            }
        }
    }
    // Example: with the latest attempt started at 1000 ms, a poll at 1249 ms only waits, and one
    // at 1250 ms starts the next address.
    if (next_ < addresses_.size() && (attempts_.empty() || now_ms - last_start_ms_ >= attempt_delay_ms)) {
        start_next(now_ms);
        if (winner_ >= 0) return 1;
    }
    return attempts_.empty() && next_ >= addresses_.size() ? -1 : 0;
}

int tarv_connect_race::take_winner(tarv_socket_address* peer)
{
    if (winner_ < 0) return -1;
    int fd = winner_;
    winner_ = -1;
    if (peer) *peer = winner_peer_;
    // next_ is set to the end so that no more attempts start; resume can reopen the race.
    spent_[winner_index_] = true;
    close_attempts();
    next_ = addresses_.size();
    return fd;
}

bool tarv_connect_race::resume(std::int64_t now_ms)
{
    close_attempts();
    if (winner_ >= 0) {
        spent_[winner_index_] = true;
        ::close(winner_);
        winner_ = -1;
    }
    // start_next skips spent addresses, so resume retries only those that never won, starting
    // again from the first.
    if (std::find(spent_.begin(), spent_.end(), false) == spent_.end()) return false;
    next_ = 0;
    start_next(now_ms);
    return true;
}
