/*
 * Tests tarv_stderr_capture, which while it lives takes descriptor 2 away from the terminal and
 * passes what arrives there to the debug log. Each line is prefixed with the capture's name, and
 * lines are logged only when the debug level reaches the capture's level; otherwise they are
 * swallowed. fake_terminal first redirects descriptor 2 to a file, so the tests can compare what
 * reached the "terminal" with what reached the log. The capture must be destroyed before the
 * terminal is checked, because only then is descriptor 2 back.
 */
#include "support/stderr_capture.h"

#include "common/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Stands in for the player's terminal: descriptor 2 goes to a file for the
// length of a test.
class fake_terminal {
public:
    explicit fake_terminal(const TempDir& dir) : path_(dir / "terminal")
    {
        // The flush sends anything still buffered by stdio to the real stderr before descriptor 2
        // is swapped for the file.
        std::fflush(stderr);
        // The duplicate keeps the real stderr open so the destructor can put it back on descriptor
        // 2.
        saved_ = dup(STDERR_FILENO);
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~fake_terminal()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    std::string text() const
    {
        std::fflush(stderr);
        return read_file(path_);
    }

private:
    std::string path_;
    int saved_ = -1;
};

void say(const std::string& text)
{
    // A raw write on the descriptor bypasses stdio buffering, so each byte reaches whatever
    // descriptor 2 is at that moment.
    ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    (void)written;
}

TEST(StderrCapture, WhatALibraryPrintsGoesToTheLogNotTheTerminal)
{
    LogCapture log(2);
    fake_terminal terminal(log.dir());
    say("before\n");
    {
        // The capture's level 2 equals the log level, so its lines are logged. The blank line from
        // the doubled newline is not logged, and the unfinished last line is logged with a newline
        // added.
        tarv_stderr_capture capture("sound library", 2);
        say("Cannot connect to server socket\n\n");
        std::fprintf(stderr, "jack server is not running");  // no line end
    }
    say("after\n");
    EXPECT_EQ(terminal.text(), "before\nafter\n");
    EXPECT_EQ(log.text(), "sound library: Cannot connect to server socket\n"
                          "sound library: jack server is not running\n");
}

TEST(StderrCapture, BelowItsLevelNothingIsLoggedAndTheTerminalStaysQuiet)
{
    LogCapture log(1);
    fake_terminal terminal(log.dir());
    {
        // At log level 1 this capture's output goes nowhere: not to the log, and not through to
        // the terminal either.
        tarv_stderr_capture capture("sound library", 2);
        say("ALSA lib pcm.c: unknown PCM\n");
    }
    EXPECT_EQ(terminal.text(), "");
    EXPECT_EQ(log.text(), "");
    {
        tarv_stderr_capture capture("quiet library", 2);
    }
    // Descriptor 2 reaches the terminal again after a capture that got no output.
    say("back\n");
    EXPECT_EQ(terminal.text(), "back\n");
}

TEST(StderrCapture, AFloodIsLoggedOnlyInPart)
{
    LogCapture log(2);
    fake_terminal terminal(log.dir());
    const long extra = 1000;
    {
        tarv_stderr_capture capture("chatty", 2);
        // Only max_logged bytes are logged, followed by one line that counts the 1000 bytes left
        // out.
        say(std::string(tarv_stderr_capture::max_logged + extra, 'a'));
    }
    EXPECT_EQ(terminal.text(), "");
    EXPECT_EQ(log.text(), "chatty: " + std::string(tarv_stderr_capture::max_logged, 'a') + "\n" +
                              "chatty: (" + std::to_string(extra) + " more bytes not logged)\n");
}

}  // namespace
