/*
 * Drives tarv_http_downloader against a local TestHttpServer in two modes: file mode writes the
 * body to a destination path, and callback mode hands it to a data callback. The fixture gives
 * each test a fresh server, temp dir, log capture and downloader, already connected to the
 * server's port. The server is told how to answer by an empty companion resource named after the
 * file plus a suffix such as .chunked, .reset or .stall. Failures are checked three ways:
 * download() returning 0, no file left at the destination, and the lines it logs.
 */
#include "net/http_downloader.h"

#include "common/http_test_server.h"
#include "common/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The pattern includes zero bytes and every byte value, so any byte changed or cut short at a NUL
// breaks the comparison. The i/256 term shifts the pattern per block: i=1 gives 131, while i=256
// gives (33536+1)&0xff = 1.
std::string binary_body(int n)
{
    std::string s(n, '\0');
    for (int i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 256) & 0xff);
    return s;
}

struct DownloaderTest : ::testing::Test {
    LogCapture log;
    TestHttpServer server;
    TempDir out;
    tarv_http_downloader downloader;

    void SetUp() override
    {
        // Every test's connection goes to this address and port. The host passed to download()
        // later, such as "h", is not used for connecting, since those calls reach the server too.
        ASSERT_EQ(downloader.set_connection("127.0.0.1", server.port(), 0), 1);
        downloader.set_wait_ms(2000);
    }
};

TEST_F(DownloaderTest, FileModeWritesExactlyTheBody)
{
    // Plain length, chunked and until-close bodies all land byte for byte,
    // and so does a response after an interim "100 Continue".
    const char* modes[] = {"", ".chunked", ".nolength", ".continue"};
    std::string body = binary_body(70000);
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        std::string name = std::string("f") + mode + ".ogg";
        server.put(name, body);
        // The companion name is the file name plus the mode, e.g. "f.chunked.ogg.chunked". The
        // plain "" mode adds none and gets an ordinary length-framed reply.
        if (*mode) server.put(name + mode, "");
        std::string dest = out / name;
        ASSERT_EQ(downloader.download(server.host_port().c_str(), ("/" + name).c_str(), dest.c_str()), 1);
        EXPECT_EQ(read_file(dest), body);
        // received() counts body bytes only, so it is 70000 under every framing, whether
        // chunk-size lines or an interim 100 come first.
        EXPECT_EQ(downloader.received(), 70000);
    }
    EXPECT_NE(server.requests().find("/f.ogg\n"), std::string::npos);
}

TEST_F(DownloaderTest, NotFoundCreatesNoFile)
{
    std::string dest = out / "missing.ogg";
    EXPECT_EQ(downloader.download("127.0.0.1", "/missing.ogg", dest.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dest));
    // The non-success status is first reported from the message callback, then as a fetch failure
    // from download(). The destination is never created.
    EXPECT_TRUE(log.contains("Warning in tarv_http_downloader::callback_message_received(), download failed for file '" +
                             dest + "'.  Aborting download."));
    EXPECT_TRUE(log.contains("Error in tarv_http_downloader::download(), http data fetch failed."));
}

TEST_F(DownloaderTest, ResetMidBodyRemovesThePartialFile)
{
    // 200000 bytes, so the reset arrives after part of the body is already on disk. That partial
    // file must be removed.
    server.put("r.ogg", binary_body(200000));
    server.put("r.ogg.reset", "");
    std::string dest = out / "r.ogg";
    EXPECT_EQ(downloader.download("h", "/r.ogg", dest.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_TRUE(log.contains("blocking read failed, unknown file state.  Deleting file."));
}

TEST_F(DownloaderTest, OrderlyCloseBeforeTheLengthIsAFailure)
{
    server.put("s.ogg", binary_body(50000));
    // An orderly close before Content-Length is reached counts as failure, not as the end of the
    // body.
    server.put("s.ogg.short", "");
    std::string dest = out / "s.ogg";
    EXPECT_EQ(downloader.download("h", "/s.ogg", dest.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_TRUE(log.contains("connection closed before the whole response arrived."));
}

TEST_F(DownloaderTest, DataCallbackGetsTheBodyAndMayStopIt)
{
    std::string body = binary_body(30000);
    server.put("d.bin", body);
    // calls_left is a countdown of data callbacks still to accept. progress_calls and
    // last_expected record what the progress callback saw.
    struct sink {
        std::string got;
        int calls_left;
        int progress_calls = 0;
        long long last_expected = 0;
    } s{"", 1000};
    downloader.set_user_data(&s);
    downloader.set_progress_callback([](void* u, long long, long long expected) {
        ++static_cast<sink*>(u)->progress_calls;
        static_cast<sink*>(u)->last_expected = expected;
    });
    downloader.set_data_callback([](void* u, const char* data, int n) {
        sink* k = static_cast<sink*>(u);
        // Post-decrement: with 1000, the first thousand calls are accepted. With 0, the very first
        // call returns 0 and nothing is appended.
        if (k->calls_left-- <= 0) return 0;
        k->got.append(data, n);
        return 1;
    });
    ASSERT_EQ(downloader.download("h", "/d.bin"), 1);
    EXPECT_EQ(s.got, body);
    EXPECT_GE(s.progress_calls, 2);
    // The expected total passed to progress equals the 30000-byte body, so it comes from the
    // response's length.
    EXPECT_EQ(s.last_expected, 30000);

    // A file download is refused while a data callback is set.
    EXPECT_EQ(downloader.download("h", "/d.bin", (out / "x").c_str()), 0);
    EXPECT_TRUE(log.contains("attempt to do file based download after setting data callback."));

    s.got.clear();
    s.calls_left = 0;
    // Refusing the first block makes the whole download fail.
    EXPECT_EQ(downloader.download("h", "/d.bin"), 0);
    EXPECT_TRUE(s.got.empty());
    EXPECT_TRUE(log.contains("Error in tarv_http_downloader::download(), http data fetch failed."));
}

TEST_F(DownloaderTest, InterimResponseIsSkippedInCallbackMode)
{
    server.put("m.gz", "manifest bytes");
    server.put("m.gz.continue", "");
    std::string got;
    downloader.set_user_data(&got);
    downloader.set_data_callback([](void* u, const char* data, int n) {
        static_cast<std::string*>(u)->append(data, n);
        return 1;
    });
    ASSERT_EQ(downloader.download("h", "/m.gz"), 1);
    EXPECT_EQ(got, "manifest bytes");
    // The final status is 200, not the interim 100.
    EXPECT_EQ(downloader.status(), 200);
}

TEST_F(DownloaderTest, TricklingServerIsCutByTheTimeLimit)
{
    // One byte every 20 ms keeps the idle timer content; only the total
    // limit ends it.
    server.put("t.ogg", "slow");
    server.put("t.ogg.trickle", "");
    downloader.set_wait_ms(200);
    downloader.set_idle_limit_ms(1000);
    // The idle limit (1000 ms) is far above the 20 ms gap between bytes, so only the 700 ms total
    // limit can stop this.
    downloader.set_time_limit_ms(700);
    std::string dest = out / "t.ogg";
    EXPECT_EQ(downloader.download("h", "/t.ogg", dest.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_TRUE(log.contains("Error in tarv_http_downloader::download(), the download took too long."));

    // The same in callback mode, where a body without a length would run on.
    int bytes = 0;
    downloader.set_user_data(&bytes);
    downloader.set_data_callback([](void* u, const char*, int n) {
        *static_cast<int*>(u) += n;
        return 1;
    });
    EXPECT_EQ(downloader.download("h", "/t.ogg"), 0);
    EXPECT_GT(bytes, 0);
    // At one byte per 20 ms, 700 ms allows roughly 35 bytes, so anything from 1 to 199 shows the
    // time limit cut a body that would otherwise run on.
    EXPECT_LT(bytes, 200);
}

TEST_F(DownloaderTest, LimitsAndRefusals)
{
    server.put("big.ogg", binary_body(5000));
    std::string dest = out / "big.ogg";
    // A limit one byte below the 5000-byte body is enough to fail the download and leave no file.
    downloader.set_max_body(4999);
    EXPECT_EQ(downloader.download("h", "/big.ogg", dest.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dest));
    downloader.set_max_body(-1);

    // A server that goes silent mid-body is given up after the idle limit.
    server.put("stall.ogg", binary_body(100));
    server.put("stall.ogg.stall", "");
    downloader.set_wait_ms(100);
    downloader.set_idle_limit_ms(300);
    // The body stalls partway, so nothing arrives for longer than the 300 ms idle limit.
    EXPECT_EQ(downloader.download("h", "/stall.ogg", (out / "stall.ogg").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out / "stall.ogg"));
    EXPECT_TRUE(log.contains("server sent nothing for too long."));

    // Each null argument makes download() return 0. Only the message for the null destination is
    // checked.
    EXPECT_EQ(downloader.download(nullptr, "/x", dest.c_str()), 0);
    EXPECT_EQ(downloader.download("h", nullptr, dest.c_str()), 0);
    EXPECT_EQ(downloader.download("h", "/x", nullptr), 0);
    EXPECT_TRUE(log.contains("Error in tarv_http_downloader::download(), NULL destination file name."));
    EXPECT_EQ(downloader.set_connection(nullptr, 80, 0), 0);
    EXPECT_TRUE(log.contains("Error in tarv_http_downloader::set_connection(), NULL host name."));
}

TEST(Downloader, ConnectFailureIsReported)
{
    LogCapture log;
    TempDir out;
    // A port nobody listens on: bind one, note it, close it.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    tarv_http_downloader d;
    ASSERT_EQ(d.set_connection("127.0.0.1", ntohs(a.sin_port), 0), 1);
    EXPECT_EQ(d.download("h", "/x", (out / "x").c_str()), 0);
    EXPECT_TRUE(log.contains("Error in tarv_http_downloader::download(), connect to 127.0.0.1 port " +
                             std::to_string(ntohs(a.sin_port)) + " failed."));
    EXPECT_FALSE(std::filesystem::exists(out / "x"));
}

} // namespace
