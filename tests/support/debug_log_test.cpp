/*
 * Exercises the client's debug log: the level gate of TARV_LOG, the class-bit filter of
 * tarv_debug_log_flagged, the file created only when the first line passes, the time-and-pid
 * prefix on each physical line, and the naming calls (set, autoopen, move, close) with their
 * refusals and failure state. Most tests start from a LogCapture, which sets tarv_debug_level (1
 * by default) and points the log at a file in a temporary folder; its text() gives the file
 * without prefixes and raw_text() with them. Tests that plant paths or use the autoopen name clear
 * the log state themselves with reset_debug_log. A failed open is sticky: lines are dropped until
 * a name is set again. The last test logs from a second thread while the main thread moves the
 * file and changes the level.
 */
#include "support/debug_log.h"

#include "common/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <regex>
#include <vector>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(DebugLog, DefaultLevelSkipsTracesAndCreatesTheFileOnlyOnTheFirstLine)
{
    LogCapture log;  // level 1
    EXPECT_EQ(tarv_debug_level, 1);
    // Levels 2 and 3 are above the default 1, so neither line passes, and nothing opens or creates
    // the file yet.
    TARV_LOG(2, "DEBUG - trace %d\n", 2);
    TARV_LOG(3, "verbose %d\n", 3);
    EXPECT_FALSE(fs::exists(log.path()));
    EXPECT_FALSE(tarv_client_debug_logfile_is_open());

    // The first line that passes creates the file. Arguments are applied printf-style, and one
    // line may be built from several calls: the next call finishes it with "!\n".
    TARV_LOG(1, "Warning in x::y(), %s %d", "bad", 7);
    TARV_LOG(1, "!\n");
    EXPECT_TRUE(tarv_client_debug_logfile_is_open());
    // Written as formatted, after the line's prefix; no added newline.
    EXPECT_EQ(log.text(), "Warning in x::y(), bad 7!\n");
}

TEST(DebugLog, EveryLineBeginsWithTheTimeAndTheProcessId)
{
    LogCapture log;
    const std::time_t before = std::time(nullptr);
    // The embedded newline makes two physical lines. "second" stays open, so the next call
    // continues it without a new prefix, giving "second goes on".
    TARV_LOG(1, "first\nsecond");
    TARV_LOG(1, " goes on\n");
    // A lone newline after a finished line makes an empty line, which still gets its own prefix.
    TARV_LOG(1, "\n");
    // The 3000-character message checks that long lines are not cut. The flagged writer adds the
    // missing line end, as text() shows. An error-class line at level 1 passes at the default
    // level.
    tarv_debug_log_flagged(std::string(3000, 'l').c_str(), LOG_CLASS_ERROR, 1);
    const std::string raw = log.raw_text();
    std::istringstream lines(raw);
    std::vector<std::string> got;
    // Group 1 captures the date and time to the second. Then come a dot, three more digits, the
    // process id in brackets, and the message as group 2.
    const std::regex prefix("(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)\\.\\d{3} \\[" +
                            std::to_string(getpid()) + "\\] (.*)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, prefix)) << line.substr(0, 80);
        got.push_back(m[2]);
        // Local time, within the test's seconds.
        std::tm tm{};
        ASSERT_NE(strptime(m[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr);
        // A value of -1 makes mktime decide daylight saving for the local date itself, instead of
        // taking the zero left by tm{}, which could shift the time by an hour.
        tm.tm_isdst = -1;
        const std::time_t when = std::mktime(&tm);
        // The printed time is truncated to the second, so the lower bound allows one second of
        // slack.
        EXPECT_GE(when + 1, before);
        EXPECT_LE(when, std::time(nullptr));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second goes on", "", std::string(3000, 'l')}));
    EXPECT_EQ(log.text(), "first\nsecond goes on\n\n" + std::string(3000, 'l') + "\n");
}

TEST(DebugLog, LevelThreeAnnouncesTheOpenedFileFirst)
{
    LogCapture log(3);
    TARV_LOG(3, "line\n");
    // At level 3 the open itself is logged, and that announcement reaches the new file before the
    // line that caused the open.
    EXPECT_EQ(log.text(), "tarv_client_try_open_debug_logfile() opened logfile '" + log.path() + "'\nline\n");
}

TEST(DebugLog, NegativeLevelWritesNothingAndLargeLevelWritesEverything)
{
    {
        // At level -1 even level-1 and flagged lines fail the gate, so the file is never created.
        LogCapture log(-1);
        TARV_LOG(1, "error\n");
        tarv_debug_log_flagged("flagged", 1, 1);
        EXPECT_FALSE(fs::exists(log.path()));
    }
    {
        // At level 9 the verbose class passes.
        LogCapture log(9);
        tarv_debug_log_flagged("verbose", LOG_CLASS_VERBOSE, 1);
        EXPECT_NE(log.text().find("verbose\n"), std::string::npos);
    }
}

TEST(DebugLog, FlaggedWriterFiltersByClassBits)
{
    struct Case {
        unsigned bits;
        int level;
        bool written;
    };
    // For example, 0x100 is written at level 3 but not at 2, and 0x2 at level 1 but not at 0. A
    // mask of 0 is never written. The mask 0x104 behaves like 0x100 alone: written at level 3, not
    // at 2.
    const Case cases[] = {
        {0x100, 3, true}, {0x100, 2, false}, {0x2, 1, true},   {0x2, 0, false}, {0x0, 3, false},
        {0x80, 1, true},  {0x1, 1, true},    {0x104, 2, false}, {0x104, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << " level " << c.level);
        LogCapture log(c.level);
        // The last argument leaves no trace in the text, which is only the message plus an added
        // newline.
        tarv_debug_log_flagged("some text", c.bits, 42);
        std::string text = log.text();
        // Strip the open announcement that level 3 adds.
        auto pos = text.find("some text");
        if (c.written) {
            ASSERT_NE(pos, std::string::npos);
            EXPECT_EQ(text.substr(pos), "some text\n");
        } else {
            EXPECT_EQ(pos, std::string::npos);
        }
    }
}

TEST(DebugLog, RenamingWhileOpenIsRefusedAndTheOldFileStaysInUse)
{
    LogCapture log;
    TARV_LOG(1, "first\n");
    std::string other = log.dir() / "other.log";
    // While a file is open, each setter and the explicit open are refused, and each refusal is
    // logged into the file that is still open.
    tarv_client_set_debug_logfile_name(other.c_str());
    tarv_client_set_autoopen_debug_logfile_name("other-auto.log");
    tarv_client_try_open_debug_logfile();
    TARV_LOG(1, "second\n");
    EXPECT_EQ(log.text(),
              "first\n"
              "Error in tarv_client_set_debug_logfile_name(), logfile already open.\n"
              "Error in tarv_client_set_autoopen_debug_logfile_name(), logfile already open.\n"
              "Error in tarv_client_try_open_debug_logfile(), logfile already open.\n"
              "second\n");
    // The refused name never creates its file, and the getter still reports the first path.
    EXPECT_FALSE(fs::exists(other));
    EXPECT_STREQ(tarv_client_get_debug_logfile_name(), log.path().c_str());
}

TEST(DebugLog, FailedOpenIsNotRetriedUntilANameIsSetAgain)
{
    LogCapture log;
    std::string folder = log.dir() / "later";
    std::string path = folder + "/debug.log";
    // The folder does not exist yet, so the open triggered by the first line fails and the line is
    // lost.
    tarv_client_set_debug_logfile_name(path.c_str());
    TARV_LOG(1, "lost\n");
    EXPECT_TRUE(tarv_client_debug_logfile_open_failed());
    EXPECT_FALSE(tarv_client_debug_logfile_is_open());

    // Creating the folder alone does not trigger a retry: the next line is dropped and the file
    // stays absent.
    fs::create_directory(folder);
    TARV_LOG(1, "still lost\n");
    EXPECT_TRUE(tarv_client_debug_logfile_open_failed());
    EXPECT_FALSE(fs::exists(path));

    // Setting the same name again clears the failure flag, so the next line opens the file.
    tarv_client_set_debug_logfile_name(path.c_str());
    EXPECT_FALSE(tarv_client_debug_logfile_open_failed());
    TARV_LOG(1, "kept\n");
    EXPECT_EQ(without_log_prefixes(read_file(path)), "kept\n");
}

TEST(DebugLog, CloseStopsLoggingUntilANewNameIsSet)
{
    LogCapture log;
    TARV_LOG(1, "one\n");
    // Closing also forgets the name, so the getter returns null and later lines find nothing to
    // open.
    tarv_client_debug_logfile_close();
    EXPECT_FALSE(tarv_client_debug_logfile_is_open());
    EXPECT_EQ(tarv_client_get_debug_logfile_name(), nullptr);
    TARV_LOG(1, "dropped\n");
    EXPECT_FALSE(tarv_client_debug_logfile_is_open());

    // Appends across reopenings, as across runs.
    tarv_client_set_debug_logfile_name(log.path().c_str());
    // The file is opened for appending, so "one", written before the close, is kept.
    TARV_LOG(1, "two\n");
    EXPECT_EQ(log.text(), "one\ntwo\n");
}

TEST(DebugLog, AutoOpenNameLivesInTmp)
{
    // The process id in the name keeps parallel test runs from sharing a file.
    std::string name = "tessel-log-test-" + std::to_string(getpid()) + ".txt";
    std::string expected = "/tmp/" + name;
    fs::remove(expected);
    reset_debug_log();
    // The name is given without a folder and is placed under /tmp. Unlike the plain setter, this
    // opens the file at once, before any line is logged.
    tarv_client_set_autoopen_debug_logfile_name(name.c_str());
    const char* path = tarv_client_get_debug_logfile_name();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), expected);
    EXPECT_TRUE(tarv_client_debug_logfile_is_open());
    reset_debug_log();
    fs::remove(expected);
}

TEST(DebugLog, NewFileIsPrivateToItsOwner)
{
    LogCapture log;
    // With a umask of 0 the file's mode shows only what the log code asks for, so 0600 means it
    // asks for owner read and write alone.
    mode_t old_mask = umask(0);
    TARV_LOG(1, "x\n");
    umask(old_mask);
    struct stat st;
    ASSERT_EQ(stat(log.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Anything another local user could plant at the log path must switch
// logging off rather than be written through.
TEST(DebugLog, RefusesPlantedPaths)
{
    struct Case {
        const char* what;
        void (*plant)(const std::string& path, const std::string& victim);
        bool needs_root;
    };
    // Each case plants something at the log path beforehand: a symlink or hard link to the victim,
    // a fifo, a directory, or, as root, a file given to another owner and made writable by all.
    const Case cases[] = {
        {"symlink", [](const std::string& path, const std::string& victim) { fs::create_symlink(victim, path); },
         false},
        {"hard link", [](const std::string& path, const std::string& victim) { fs::create_hard_link(victim, path); },
         false},
        {"fifo", [](const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); },
         false},
        {"directory", [](const std::string& path, const std::string&) { fs::create_directory(path); }, false},
        {"foreign owner",
         [](const std::string& path, const std::string&) {
             std::ofstream(path) << "theirs\n";
             ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
             chmod(path.c_str(), 0666);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_root && geteuid() != 0) continue;  // only root can hand a file to another user
        TempDir dir;
        std::string path = dir / "planted.log";
        std::string victim = dir / "victim.txt";
        std::ofstream(victim) << "keep\n";
        c.plant(path, victim);
        // The reset clears any open file or failure left from the previous case before the planted
        // path is named.
        reset_debug_log();
        tarv_client_set_debug_logfile_name(path.c_str());
        TARV_LOG(1, "secret\n");
        EXPECT_TRUE(tarv_client_debug_logfile_open_failed());
        EXPECT_FALSE(tarv_client_debug_logfile_is_open());
        // An unchanged victim shows that nothing was written through the symlink or the hard link.
        EXPECT_EQ(read_file(victim), "keep\n");
        // symlink_status does not follow links, so only a plain file at the path is read back.
        // This covers the hard link and the foreign-owner cases; reading the fifo would block.
        if (fs::is_regular_file(fs::symlink_status(path))) {
            EXPECT_EQ(read_file(path).find("secret"), std::string::npos);
        }
        reset_debug_log();
    }
}

// The debug-file command: remember the name, close, try the new file, and
// fall back to the remembered name when the new one cannot be opened.
TEST(DebugLog, RememberedNameSurvivesCloseAndRename)
{
    LogCapture log;
    TARV_LOG(1, "before\n");
    // The pointer is kept across the close and the next set. The test needs the text it points to
    // to still hold the old path afterwards.
    const char* remembered = tarv_client_get_debug_logfile_name();
    tarv_client_debug_logfile_close();
    std::string bad = log.dir() / "missing/debug.log";
    tarv_client_set_debug_logfile_name(bad.c_str());
    ASSERT_TRUE(tarv_client_debug_logfile_open_failed());
    ASSERT_NE(remembered, nullptr);
    EXPECT_EQ(std::string(remembered), log.path());
    // Passing the remembered name back reopens the old file for appending and clears the failure.
    tarv_client_set_debug_logfile_name(remembered);
    EXPECT_FALSE(tarv_client_debug_logfile_open_failed());
    TARV_LOG(1, "after\n");
    EXPECT_EQ(log.text(), "before\nafter\n");
}

// The sound pack updater logs from its thread while the player moves the log
// (what //debugfile does: close and rename in one step, then open) and
// changes the level. Every line that reaches a file is whole, and none is
// written twice. Run under ThreadSanitizer by scripts/test.sh, which reports
// any access to the stream or the level that the lock and the atomic do not
// order.
TEST(DebugLog, WorkerThreadLogsWhileTheLogIsMovedAndTheLevelChanges)
{
    // Level 1 lets the worker's lines through, and so does the level 2 the main thread switches to
    // on every other move.
    LogCapture log(1);
    const std::string other = log.dir() / "other.log";
    constexpr int most_lines = 20000;
    std::atomic<int> logged{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        // The stop flag ends the worker once the main thread has made its moves; otherwise
        // most_lines caps it.
        for (int i = 0; !stop && i < most_lines; ++i) {
            TARV_LOG(1, "worker line %07d of the updater thread\n", i);
            logged = i + 1;
        }
    });
    // A move after every few lines, so that the two threads interleave.
    for (int moves = 0, next = 0; moves < 200;) {
        // The main thread waits for at least five new lines after each move, so the moves do not
        // all happen before the worker runs. Once the worker has logged all its lines, it stops
        // waiting, so the loop cannot hang.
        if (logged < next && logged < most_lines) {
            std::this_thread::yield();
            continue;
        }
        // Even moves go to other.log and odd moves back to the first path, so both files collect
        // parts of the run.
        tarv_client_move_debug_logfile(moves % 2 ? log.path().c_str() : other.c_str());
        // The result is discarded: the call is made only so the failure state is read while the
        // worker is logging.
        tarv_client_debug_logfile_open_failed();
        tarv_debug_level = 1 + moves % 2;
        ++moves;
        next = logged + 5;
    }
    stop = true;
    worker.join();
    tarv_debug_level = 1;

    std::set<int> seen;
    // A line torn by a move fails the sscanf or the tail check, and a line written twice fails the
    // strictly rising check.
    for (const std::string& path : {log.path(), other}) {
        std::istringstream in(without_log_prefixes(read_file(path)));
        int last = -1;
        for (std::string line; std::getline(in, line);) {
            int number = -1;
            char tail[64] = {0};
            // %63[a-z ] stops at the first character outside lowercase letters and spaces, so a
            // line cut short or joined to another gives a tail other than "thread".
            ASSERT_EQ(std::sscanf(line.c_str(), "worker line %7d of the updater %63[a-z ]", &number, tail), 2) << line;
            EXPECT_STREQ(tail, "thread") << line;
            EXPECT_GT(number, last) << line;
            last = number;
            seen.insert(number);
        }
    }
    // Lines logged in the moment the log has no name are dropped by design.
    EXPECT_GT(seen.size(), static_cast<std::size_t>(logged / 2));
}
