// Keeps what a library prints on stderr off the player's terminal: while a
// capture is alive, the process's standard error (descriptor 2) goes to a
// private temporary file; when it ends, standard error is put back and each
// line written meanwhile goes to the debug log at the given level, after the
// source's name. Main thread; captures do not nest.
#pragma once

#include <cstdio>

class tarv_stderr_capture {
public:
    // At most this much of the captured text is logged; the rest is counted.
    static constexpr long max_logged = 16384;

    tarv_stderr_capture(const char* source, int level);
    ~tarv_stderr_capture();
    tarv_stderr_capture(const tarv_stderr_capture&) = delete;
    tarv_stderr_capture& operator=(const tarv_stderr_capture&) = delete;

private:
    const char* source_;
    int level_;
    int saved_fd_ = -1;
    std::FILE* capture_ = nullptr;
};
