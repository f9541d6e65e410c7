/*
 * Tests the work done before the window opens. The early command-line scan picks help, version or
 * play and strips the demo flag, and the usage and version texts are checked. The demo world
 * helper finds its script and sounds, starts a server process, serves sounds over HTTP, keeps its
 * key folder between runs, and stops and reaps its child. Loopback sockets show whether a port is
 * listening, and temporary folders build the file layouts that the lookups search.
 */
#include "app/launch.h"
#include "common/log_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The reader treats args[0] as the program name and hands it back as the first element of args, so
// a fixed name is put in front. The vector is taken by value, so each case's own list stays as it
// was.
tarv_early_command_line read(std::vector<const char*> args)
{
    args.insert(args.begin(), "tessel");
    return tarv_read_early_command_line(static_cast<int>(args.size()), args.data());
}

// One row of the table: the arguments after the program name, the mode and demo flag expected, and
// the arguments the reader should pass on.
struct early_case {
    std::vector<const char*> args;
    tarv_launch_mode mode;
    bool demo;
    std::vector<std::string> passed;  // after the program name
};

TEST(EarlyCommandLine, HelpVersionAndDemoAreFoundButNeverInAnOptionsValue)
{
    using m = tarv_launch_mode;
    // An option that takes a value swallows the next word, whatever it looks like. In {"--port",
    // "4000", "--version", "--help"}, "4000" is the port, so --version is met before --help and
    // wins. In {"--host", "--version"}, "--version" is the host, so the mode stays play. --demo is
    // dropped from the passed list only when it stands as an option. "--helpme" is not "--help".
    const early_case cases[] = {
        {{}, m::play, false, {}},
        {{"--help"}, m::help, false, {"--help"}},
        {{"-h"}, m::help, false, {"-h"}},
        {{"--version"}, m::version, false, {"--version"}},
        {{"--port", "4000", "--version", "--help"}, m::version, false, {"--port", "4000", "--version", "--help"}},
        {{"-l", "--help"}, m::play, false, {"-l", "--help"}},
        {{"--host", "--version"}, m::play, false, {"--host", "--version"}},
        {{"--ca-file", "--demo"}, m::play, false, {"--ca-file", "--demo"}},
        {{"--demo", "-n", "--help"}, m::help, true, {"-n", "--help"}},
        {{"--host", "x", "--demo", "--port", "5"}, m::play, true, {"--host", "x", "--port", "5"}},
        {{"--helpme", "version"}, m::play, false, {"--helpme", "version"}},
    };
    for (const early_case& c : cases) {
        std::string trace;
        for (const char* a : c.args) trace += std::string(a) + " ";
        // All cases share one test body, so each failure is labelled with its argument list.
        SCOPED_TRACE(trace);
        tarv_early_command_line r = read(c.args);
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.demo, c.demo);
        // The reader's list always starts with the name that read() put in front.
        std::vector<std::string> expected{"tessel"};
        expected.insert(expected.end(), c.passed.begin(), c.passed.end());
        EXPECT_EQ(r.args, expected);
    }
}

TEST(EarlyCommandLine, UsageNamesEveryOptionAndVersionTheProgram)
{
    std::string usage = tarv_usage_text();
    // rfind with a start position of 0 can match only at the very beginning, so this checks the
    // prefix.
    EXPECT_EQ(usage.rfind("Usage: tessel", 0), 0u);
    // Each option must follow two spaces, as an indented line of the usage list. "-n " keeps its
    // trailing space so that a longer option beginning with -n cannot satisfy it.
    for (const char* option : {"--host NAME", "--port N", "--soundpack-host HOST[:PORT]", "--demo", "--ca-file FILE",
                               "-l VERSION", "-n ", "--help", "--version"})
        EXPECT_NE(usage.find(std::string("  ") + option), std::string::npos) << option;
    EXPECT_EQ(tarv_version_text(), std::string("tessel ") + TESSEL_VERSION + " (Karthem client version 1.095-gtk-test2)\n");
}

TEST(DemoWorld, ScriptIsFoundBesideTheInstalledProgramFirst)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "bin").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "share").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "share/tessel").c_str(), 0700), 0);
    // The script only has to exist; its content is never read here.
    std::ofstream(dir / "share/tessel/demo_world.py") << "# demo\n";
    // A program at dir/bin/<name> is matched with dir/share/<name>/demo_world.py, a sibling of its
    // folder. A program path with no such file falls back to the test data copy.
    EXPECT_EQ(tarv_demo_world::find_script(dir / "bin/tessel"), dir / "share/tessel/demo_world.py");
    // Not installed: the source tree's copy.
    std::string fallback = tarv_demo_world::find_script("/nonexistent/bin/tessel");
    EXPECT_EQ(fallback, std::string(TESSEL_TEST_DATA) + "/e2e/demo_world.py");
}

TEST(DemoWorld, SoundsAreFoundBesideTheInstalledProgramThenInTheBuild)
{
    TempDir dir;
    for (const char* folder : {"bin", "share", "share/tessel", "build"})
        ASSERT_EQ(mkdir((dir / folder).c_str(), 0700), 0);
    // The lookup order is the installed share/<name>/sounds folder, then demo-sounds beside the
    // program. When neither exists, the result is an empty string.
    EXPECT_EQ(tarv_demo_world::find_sounds(dir / "bin/tessel"), "");
    ASSERT_EQ(mkdir((dir / "build/demo-sounds").c_str(), 0700), 0);
    // A program in the build folder finds the demo-sounds folder beside it.
    EXPECT_EQ(tarv_demo_world::find_sounds(dir / "build/tessel"), dir / "build/demo-sounds");
    ASSERT_EQ(mkdir((dir / "share/tessel/sounds").c_str(), 0700), 0);
    // Once the installed folder exists, it is found for the program in bin.
    EXPECT_EQ(tarv_demo_world::find_sounds(dir / "bin/tessel"), dir / "share/tessel/sounds");
    // A file of that name is no folder of sounds.
    std::ofstream(dir / "bin/demo-sounds") << "x";
    // Only a directory counts, so a plain file named demo-sounds changes nothing.
    EXPECT_EQ(tarv_demo_world::find_sounds(dir / "bin/tessel"), dir / "share/tessel/sounds");
}

bool accepts_connections(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

TEST(DemoWorld, StartsOnAFreePortAndStopsForGood)
{
    LogCapture log(1);
    tarv_demo_world demo;
    // The second argument is the port the search starts from. The result is the port in use, or 0
    // on failure.
    int port = demo.start(std::string(TESSEL_TEST_DATA) + "/e2e/demo_world.py", 20000);
    ASSERT_GT(port, 0) << log.text();
    pid_t pid = demo.pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(accepts_connections(port));
    demo.stop();
    EXPECT_EQ(demo.pid(), -1);
    // Reaped and gone: no such process any more.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(accepts_connections(port));
}

// Reads the whole file as bytes. A missing file gives an empty string.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DemoWorld, KeyFolderKeepsTheSameKeyForTheNextRun)
{
    LogCapture log(1);
    TempDir dir;
    const std::string keys = dir / "demo_world";
    const std::string script = std::string(TESSEL_TEST_DATA) + "/e2e/demo_world.py";
    tarv_demo_world demo;
    ASSERT_GT(demo.start(script, 20000, keys), 0) << log.text();
    demo.stop();
    const std::string key = file_text(keys + "/key.pem");
    ASSERT_NE(key.find("PRIVATE KEY"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(keys.c_str(), &st), 0);
    // None of the group or other permission bits may be set on the key folder.
    EXPECT_EQ(st.st_mode & 077, 0u);
    ASSERT_GT(demo.start(script, 20000, keys), 0) << log.text();
    demo.stop();
    // The second start reuses the stored key rather than making a new one.
    EXPECT_EQ(file_text(keys + "/key.pem"), key);
}

// What a plain HTTP GET of `path` on 127.0.0.1:port answers, whole.
std::string http_get(int port, const std::string& path)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        // The request uses HTTP/1.0, so the server closes the connection after answering, and the
        // read loop below ends at end of file.
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Reads until end of file or an error. The answer holds the status line, the headers
            // and the body.
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return answer;
}

TEST(DemoWorld, ServesItsSoundsAsTheSoundPack)
{
    LogCapture log(1);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "combat").c_str(), 0700), 0);
    // The length is given explicitly so the embedded NUL is kept. This checks that the file is
    // served byte for byte.
    const std::string sound("OggS\0 a thump", 13);
    std::ofstream(dir / "combat/hit.ogg", std::ios::binary) << sound;
    tarv_demo_world demo;
    // The third argument, the key folder, is left empty. The fourth is the folder whose sounds are
    // served.
    ASSERT_GT(demo.start(std::string(TESSEL_TEST_DATA) + "/e2e/demo_world.py", 20000, "", dir.path()), 0) << log.text();
    const int port = demo.sound_port();
    ASSERT_GT(port, 0) << log.text();
    const std::string answer = http_get(port, "/soundpack/combat/hit.ogg");
    EXPECT_EQ(answer.rfind("HTTP/1.", 0), 0u) << answer;
    EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;
    // The body is the tail of the answer, so the last sound.size() bytes must equal the file.
    EXPECT_EQ(answer.substr(answer.size() - sound.size()), sound);
    // The test never wrote this path, yet it is answered with 200.
    EXPECT_NE(http_get(port, "/soundpack/file_manifest_audio.txt.gz").find(" 200 "), std::string::npos);
    demo.stop();
    // stop() also ends the sound server and resets its port to 0.
    EXPECT_EQ(demo.sound_port(), 0);
    EXPECT_FALSE(accepts_connections(port));
}

TEST(DemoWorld, PlaysOnWhenItsSoundsCannotBeServed)
{
    LogCapture log(1);
    TempDir dir;
    tarv_demo_world demo;
    // A sound folder that does not exist does not stop the game server from starting. Only the
    // sound port stays 0, and a warning is logged.
    const int port = demo.start(std::string(TESSEL_TEST_DATA) + "/e2e/demo_world.py", 20000, "", dir / "gone");
    ASSERT_GT(port, 0) << log.text();
    EXPECT_TRUE(accepts_connections(port));
    EXPECT_EQ(demo.sound_port(), 0);
    EXPECT_NE(log.text().find("Warning in tarv_demo_world::start(), the sounds in '" + dir / "gone" + "' are not served.\n"),
              std::string::npos)
        << log.text();
}

TEST(DemoWorld, ScriptThatCannotRunGivesNoPort)
{
    LogCapture log(1);
    TempDir dir;
    // The script exits at once with status 3. start() returns 0, leaves no pid and logs an error.
    std::ofstream(dir / "broken.py") << "import sys\nsys.exit(3)\n";
    tarv_demo_world demo;
    EXPECT_EQ(demo.start(dir / "broken.py", 20000), 0);
    EXPECT_EQ(demo.pid(), -1);
    EXPECT_NE(log.text().find("Error in tarv_demo_world::start()"), std::string::npos) << log.text();
}

}  // namespace
