/*
 * Redirects stderr into a temporary file for an object's lifetime, then restores it and copies
 * what was written into the debug log, line by line after the source's name. When the file or
 * redirect cannot be had, stderr is left alone and nothing is logged later.
 */
#include "support/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "support/debug_log.h"

tarv_stderr_capture::tarv_stderr_capture(const char* source, int level) : source_(source ? source : "?"), level_(level)
{
    // Text already buffered goes to the real stderr, not into the capture.
    std::fflush(stderr);
    capture_ = std::tmpfile();
    if (!capture_) {
        TARV_LOG(1, "Warning in tarv_stderr_capture(), no temporary file; '%s' may print on the terminal.\n", source_);
        return;
    }
    // Saved at descriptor 3 or above and closed on exec, so child programs do not inherit it.
    saved_fd_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_fd_ < 0 || dup2(fileno(capture_), STDERR_FILENO) < 0) {
        TARV_LOG(1, "Warning in tarv_stderr_capture(), cannot redirect stderr; '%s' may print on the terminal.\n",
                 source_);
        if (saved_fd_ >= 0) close(saved_fd_);
        saved_fd_ = -1;
        std::fclose(capture_);
        capture_ = nullptr;
    }
}

tarv_stderr_capture::~tarv_stderr_capture()
{
    if (!capture_) return;
    std::fflush(stderr);
    dup2(saved_fd_, STDERR_FILENO);
    close(saved_fd_);

    // The file holds what was written meanwhile.
    const int fd = fileno(capture_);
    // The end offset gives how much was written; pread from 0 does not depend on the file
    // position.
    const off_t size = lseek(fd, 0, SEEK_END);
    const off_t wanted = size < max_logged ? size : max_logged;
    auto text = std::make_unique<char[]>(static_cast<std::size_t>(wanted > 0 ? wanted : 0) + 1);
    const ssize_t got = wanted > 0 ? pread(fd, text.get(), static_cast<std::size_t>(wanted), 0) : 0;
    std::fclose(capture_);
    // Checked only after stderr is restored, so it is given back whatever the level.
    if (got <= 0 || tarv_debug_level < level_) return;
    text[static_cast<std::size_t>(got)] = '\0';
    for (char* line = text.get(); *line;) {
        char* end = std::strchr(line, '\n');
        if (end) *end = '\0';
        // Empty lines are skipped.
        if (*line) tarv_debug_log("%s: %s\n", source_, line);
        if (!end) break;
        line = end + 1;
    }
    // Bytes past max_logged are counted, not written.
    if (size > got) tarv_debug_log("%s: (%lld more bytes not logged)\n", source_, static_cast<long long>(size - got));
}
