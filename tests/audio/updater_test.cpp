/*
 * Tests the sound pack updater from end to end against a local HTTP test server and a temporary
 * folder, then checks the files, the saved local manifest, the server's request log and the
 * captured log. The UpdaterTest fixture publishes a gzipped manifest and its files, and run()
 * configures a qdu_updater in a fixed order before calling run_update. Several tests drive the
 * server's misbehaviour by placing empty marker files beside a served resource, as the case names
 * describe. Standalone tests call the manifest line parser, the name checks and the host splitter
 * directly. UpdaterThreadTest covers the pass wrapper, the lock file and the background thread.
 */
#include "audio/file_manifest.h"
#include "audio/remote_manifest.h"
#include "audio/soundpack_updater.h"
#include "audio/updater.h"
#include "support/thread.h"

#include "common/http_test_server.h"
#include "common/log_capture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Builds a repeatable fake hash from the CRC32 of the bytes, the byte count and a fixed constant.
// Each of the three %08x fields is eight hex digits, so the text is 24 characters and fits the
// 48-byte buffer; a later test depends on that length.
std::string hash_of(const std::string& bytes)
{
    // Any text will do: the client only compares hashes.
    char text[48];
    std::snprintf(text, sizeof text, "%08x%08x%08x",
                  static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size())),
                  static_cast<unsigned>(bytes.size()), 0xabcdefu);
    return text;
}

// A path relative to the served soundpack folder, and the exact bytes served there.
struct served_file {
    std::string name;
    std::string bytes;
};

// Each test gets a fresh log capture, server root and local temporary folder, so request counts
// and files start empty.
struct UpdaterTest : ::testing::Test {
    LogCapture log{3};
    TestHttpServer server;
    TempDir local;

    // The destination folder for every pass; it also holds the local manifest, the exclude list
    // and tmp/ with the temp file.
    std::string pack() const { return local / "soundpack"; }

    // Writes the given text gzipped as the served manifest, overwriting any earlier one; ASSERT_NE
    // returns early from this void helper if gzopen fails.
    void publish_manifest(const std::string& text)
    {
        fs::create_directories(server.root() + "/soundpack");
        std::string path = server.root() + "/soundpack/file_manifest_audio.txt.gz";
        gzFile gz = gzopen(path.c_str(), "wb");
        ASSERT_NE(gz, nullptr);
        // With empty text nothing is written, but gzclose still finishes a valid gzip stream with
        // no content, which the empty-manifest test relies on.
        if (!text.empty()) gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
        gzclose(gz);
    }

    // Serves the files and a manifest listing them with their true sizes.
    void publish(const std::vector<served_file>& files, const std::string& extra_lines = "")
    {
        // The leading comment and blank line make every published manifest also exercise the
        // skipping of such lines.
        std::string manifest = "# sound pack\n\n";
        for (const served_file& f : files) {
            server.put("soundpack/" + f.name, f.bytes);
            // A manifest line is the hash, the decimal size and the name, separated by single
            // blanks; the name runs to the end of the line, so "rain drop.ogg" keeps its blank.
            manifest += hash_of(f.bytes) + " " + std::to_string(f.bytes.size()) + " " + f.name + "\n";
        }
        // extra_lines go after the true entries, for instance a malformed line that should spoil
        // the whole manifest.
        publish_manifest(manifest + extra_lines);
    }

    // Forwards updater messages to tarv_debug_log so that LogCapture sees them; the user pointer
    // is ignored.
    static void log_messages(qdu_updater& updater)
    {
        updater.set_message_callback([](void*, const char* text) { tarv_debug_log("%s\n", text); });
    }

    // Sets the updater up in the order every test expects: messages, wait, destination folder,
    // temp file, local manifest, exclude list, then run_update. On a first pass the manifest and
    // exclude files do not exist yet, so their load results are ignored.
    int run(qdu_updater& updater)
    {
        log_messages(updater);
        updater.set_wait_ms(2000);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from functions
        // returning void.
        EXPECT_EQ(updater.set_destination_dir(pack().c_str()), 1);
        EXPECT_EQ(updater.set_temp_file((pack() + "/tmp/update.tmp").c_str()), 1);
        updater.load_manifest((pack() + "/update_manifest.lst").c_str());
        updater.load_exclude_list((pack() + "/update_exclude.lst").c_str());
        return updater.run_update(server.host_port().c_str(), "/soundpack", "file_manifest_audio.txt.gz");
    }

    // For passes whose counters the test does not inspect.
    int run()
    {
        qdu_updater updater;
        return run(updater);
    }

    // Counts how often a path appears as a whole line of the server's newline-separated request
    // log. The match needs a newline after it and either the start of the log or a newline before
    // it. With "/soundpack/a.ogg\n/soundpack/b.ogg\n", "/soundpack/b.ogg" is found at offset 17
    // after a newline, giving 1, and "/soundpack/a.ogg.trickle" would not count as
    // "/soundpack/a.ogg".
    int requests_for(const std::string& path) const
    {
        std::string all = server.requests();
        int n = 0;
        for (size_t at = all.find(path + "\n"); at != std::string::npos; at = all.find(path + "\n", at + 1))
            if (at == 0 || all[at - 1] == '\n') ++n;
        return n;
    }
};

// A first pass fetches every listed file, and a second pass against the same server fetches only
// the manifest.
TEST_F(UpdaterTest, FetchesEveryFileAndSavesTheManifestExactly)
{
    std::string rain(3000, 'r'), hit(70000, 'h');
    publish({{"rain drop.ogg", rain}, {"combat/hit.ogg", hit}});
    qdu_updater updater;
    ASSERT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.files_to_update(), 2);
    EXPECT_EQ(updater.updated(), 2);
    EXPECT_EQ(read_file(pack() + "/rain drop.ogg"), rain);
    EXPECT_EQ(read_file(pack() + "/combat/hit.ogg"), hit);
    // The blank in the name is sent as %20. The saved manifest is a fixed header, a blank line,
    // then one line per entry: hash, a blank, the size right-aligned in ten columns, a blank and
    // the name, so 70000 becomes six blanks plus five digits after the hash.
    EXPECT_EQ(requests_for("/soundpack/rain%20drop.ogg"), 1);
    // Entries are added at the front, so the later file comes first.
    EXPECT_EQ(read_file(pack() + "/update_manifest.lst"),
              "# This is an automatically generated file - do not modify\n"
              "# It contains a list of the files currently managed by the\n"
              "# updater.  Changing or deleting it may cause your next\n"
              "# update to download far more things than it needs.\n"
              "\n" +
                  hash_of(hit) + "      70000 combat/hit.ogg\n" + hash_of(rain) + "       3000 rain drop.ogg\n");
    EXPECT_TRUE(log.contains("2 files to update."));

    // Up to date: the next pass fetches only the manifest.
    qdu_updater again;
    // The server and its request log are shared, so the counts below add up both passes: one
    // request for hit.ogg and two for the manifest.
    ASSERT_EQ(run(again), QDU_OK);
    EXPECT_EQ(again.files_to_update(), 0);
    EXPECT_EQ(requests_for("/soundpack/combat/hit.ogg"), 1);
    EXPECT_EQ(requests_for("/soundpack/file_manifest_audio.txt.gz"), 2);
}

// A manifest that inflates to nothing is still a success; with nothing recorded, no local manifest
// file is created.
TEST_F(UpdaterTest, EmptyManifestIsASuccessWithNothingToDo)
{
    publish_manifest("");
    qdu_updater updater;
    EXPECT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.remote_records(), 0);
    EXPECT_EQ(updater.files_to_update(), 0);
    EXPECT_FALSE(fs::exists(pack() + "/update_manifest.lst"));
}

// The exclude list skips blank lines and comment lines and trims the leading blanks before
// "mine.ogg". Excluded entries count as skipped and are never requested.
TEST_F(UpdaterTest, ExcludedNameIsNeverDownloaded)
{
    publish({{"a.ogg", "aaaa"}, {"mine.ogg", "server version"}});
    fs::create_directories(pack());
    std::FILE* f = std::fopen((pack() + "/update_exclude.lst").c_str(), "w");
    std::fputs("# my own sounds\n\n   mine.ogg\n", f);
    std::fclose(f);
    qdu_updater updater;
    ASSERT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.skipped(), 1);
    EXPECT_EQ(requests_for("/soundpack/mine.ogg"), 0);
    EXPECT_FALSE(fs::exists(pack() + "/mine.ogg"));
    EXPECT_TRUE(fs::exists(pack() + "/a.ogg"));
    EXPECT_TRUE(log.contains("Skipping file 'mine.ogg'."));
}

// Even though the local manifest still lists b.ogg with the right hash, its absence on disk makes
// the updater fetch it again. Counts are cumulative over both passes.
TEST_F(UpdaterTest, LocallyDeletedFileIsFetchedAgain)
{
    publish({{"a.ogg", "aaaa"}, {"b.ogg", "bbbb"}});
    ASSERT_EQ(run(), QDU_OK);
    fs::remove(pack() + "/b.ogg");
    qdu_updater updater;
    ASSERT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.files_to_update(), 1);
    EXPECT_EQ(read_file(pack() + "/b.ogg"), "bbbb");
    EXPECT_EQ(requests_for("/soundpack/b.ogg"), 2);
    EXPECT_EQ(requests_for("/soundpack/a.ogg"), 1);
}

// A six-character hash is shorter than the ten accepted by the parser test, and it rejects the
// whole manifest. The valid a.ogg line before it is never fetched, so the manifest is fully parsed
// before any download starts.
TEST_F(UpdaterTest, ShortHashAbortsThePass)
{
    publish({{"a.ogg", "aaaa"}}, "abc123 4 b.ogg\n");
    qdu_updater updater;
    EXPECT_EQ(run(updater), QDU_NO_REMOTE_MANIFEST);
    EXPECT_EQ(requests_for("/soundpack/a.ogg"), 0);
    EXPECT_TRUE(log.contains("Syntax error in downloaded data - bad or missing hash field for line:\nabc123 4 b.ogg\n"));
    EXPECT_TRUE(log.contains("Error fetching update file 'file_manifest_audio.txt.gz' from remote server, aborting "
                             "update."));
}

// A failed download leaves the installed file and the saved manifest exactly as they were, and the
// pass still ends with QDU_OK.
TEST_F(UpdaterTest, FailedDownloadLeavesTheOldFileAndEntry)
{
    publish({{"a.ogg", "version one"}});
    ASSERT_EQ(run(), QDU_OK);
    std::string saved = read_file(pack() + "/update_manifest.lst");
    // A new version is announced, but the file is gone from the server.
    publish({{"a.ogg", "version two!"}});
    // The manifest announces the new hash while the file itself is missing from the server.
    fs::remove(server.root() + "/soundpack/a.ogg");
    qdu_updater updater;
    EXPECT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.download_failures(), 1);
    EXPECT_EQ(read_file(pack() + "/a.ogg"), "version one");
    EXPECT_EQ(read_file(pack() + "/update_manifest.lst"), saved);
    EXPECT_TRUE(log.contains("Unable to update file 'a.ogg' - download failed."));

    // Once it is back, the new version is renamed onto the old one.
    server.put("soundpack/a.ogg", "version two!");
    // The manifest published above still names "version two!", so this pass installs it and
    // records its hash.
    ASSERT_EQ(run(), QDU_OK);
    EXPECT_EQ(read_file(pack() + "/a.ogg"), "version two!");
    EXPECT_NE(read_file(pack() + "/update_manifest.lst").find(hash_of("version two!")), std::string::npos);
}

// Replacing a file must happen as a single rename into the folder, never as a delete followed by a
// write.
TEST_F(UpdaterTest, NewVersionIsRenamedOntoTheOldWithoutDeletingIt)
{
    publish({{"a.ogg", "version one"}});
    ASSERT_EQ(run(), QDU_OK);
    publish({{"a.ogg", "version two!"}});
    // Watch the folder: a delete of a.ogg would be a moment with no sound.
    int watch = inotify_init1(IN_NONBLOCK);
    // IN_NONBLOCK makes the read loop below end once the queued events are used up, instead of
    // waiting for more.
    ASSERT_GE(watch, 0);
    // Only the top folder is watched, so a download into tmp/ and its rename out of it show up
    // only as IN_MOVED_TO for a.ogg.
    ASSERT_GE(inotify_add_watch(watch, pack().c_str(), IN_DELETE | IN_MOVED_TO), 0);
    ASSERT_EQ(run(), QDU_OK);
    EXPECT_EQ(read_file(pack() + "/a.ogg"), "version two!");
    int deletes = 0, moves = 0;
    // The buffer is aligned for inotify_event because records are read by casting pointers into
    // it.
    alignas(inotify_event) char events[8192];
    // Events vary in length: each is a header followed by e->len bytes of name, so the pointer
    // advances by both.
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
        for (char* p = events; p < events + n;) {
            inotify_event* e = reinterpret_cast<inotify_event*>(p);
            // Events about the watched folder itself carry no name (len 0) and are ignored.
            if (e->len && std::string(e->name) == "a.ogg") {
                if (e->mask & IN_DELETE) ++deletes;
                if (e->mask & IN_MOVED_TO) ++moves;
            }
            p += sizeof(inotify_event) + e->len;
        }
    }
    close(watch);
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(moves, 1);
}

// Names in the manifest are made plain before use, and any name that is unsafe or reaches the
// updater's own files or the custom sounds is refused.
TEST_F(UpdaterTest, NamesAreMadePlainAndNeverReachTheUpdatersOwnFilesOrTheCustomSounds)
{
    // What the player and the updater keep in the sound pack folder.
    fs::create_directories(pack() + "/custom");
    fs::create_directories(pack() + "/tmp");
    // Local files with known contents that the updater must never overwrite, each also offered by
    // the server at the place its name resolves to.
    const std::vector<served_file> own = {{"download.lck", ""},
                                          {"update_exclude.lst", "# mine\n"},
                                          {"custom/hit.ogg", "my own hit"},
                                          {"custom/bell.ogg", "my own bell"}};
    for (const served_file& f : own) {
        std::FILE* out = std::fopen((pack() + "/" + f.name).c_str(), "wb");
        std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
        std::fclose(out);
        // The server offers its own version of each at the place the name
        // resolves to.
        server.put("soundpack/" + f.name, "HOSTILE");
    }
    // The updater's own manifest, temp file and other reserved names, served so that a wrong
    // request would fetch real content.
    server.put("soundpack/update_manifest.lst", "HOSTILE");
    server.put("soundpack/tmp/update.tmp", "HOSTILE");
    server.put("soundpack/tmp/abs.ogg", "HOSTILE");
    server.put("soundpack/xx-rw-test.qqq", "HOSTILE");
    // Covers parent escapes, a control character, the updater's own files in several spellings,
    // the custom folder, a suffixed manifest name, backslash escapes, and a name that is empty
    // once plain ("/./"). That makes sixteen names in all.
    const char* refused[] = {
        "../escape.ogg",       "sub/../../up.ogg",        "ctl\x01.ogg",       "download.lck",
        "./download.lck",      "tmp//update.tmp",         "./update_exclude.lst", "/update_manifest.lst",
        "update_manifest.lst.AbC123", "custom/hit.ogg",   "./custom//bell.ogg", "custom",
        "/tmp/abs.ogg",        "a\\..\\..\\x.ogg",  "xx-rw-test.qqq",     "/./",
    };
    std::string lines;
    // Every refused line carries the true hash and size of "HOSTILE", so only the name can cause
    // the refusal.
    for (const char* name : refused) lines += hash_of("HOSTILE") + " 7 " + name + "\n";
    // Names that are fine once plain are fetched and kept under that form.
    const std::string good = "fine", hit = "a hit!", door = "creak";
    server.put("soundpack/good.ogg", good);
    server.put("soundpack/combat/hit.ogg", hit);
    server.put("soundpack/sfx/door.ogg", door);
    // The sizes 4, 6 and 5 are the true lengths of "fine", "a hit!" and "creak". The names become
    // good.ogg, combat/hit.ogg and sfx/door.ogg once leading slashes and "./" are dropped, double
    // slashes are collapsed and backslashes are turned into slashes.
    lines += hash_of(good) + " 4 ./good.ogg\n" + hash_of(hit) + " 6 /combat//./hit.ogg\n" + hash_of(door) +
             " 5 sfx\\door.ogg\n";
    publish_manifest(lines);

    qdu_updater updater;
    ASSERT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.updated(), 3);
    // Every refused name counts as skipped rather than as a download failure.
    EXPECT_EQ(updater.skipped(), static_cast<int>(std::size(refused)));
    // The streamed name identifies which protected file was changed if the check fails.
    for (const served_file& f : own) EXPECT_EQ(read_file(pack() + "/" + f.name), f.bytes) << f.name;
    EXPECT_FALSE(fs::exists(pack() + "/tmp/abs.ogg"));
    EXPECT_FALSE(fs::exists(pack() + "/xx-rw-test.qqq"));
    // local is the parent of the pack, where "../escape.ogg" would have landed.
    EXPECT_FALSE(fs::exists(local / "escape.ogg"));
    EXPECT_EQ(read_file(pack() + "/good.ogg"), good);
    EXPECT_EQ(read_file(pack() + "/combat/hit.ogg"), hit);
    EXPECT_EQ(read_file(pack() + "/sfx/door.ogg"), door);
    // Only the manifest and the three good files were asked for.
    EXPECT_EQ(server.requests(), "/soundpack/file_manifest_audio.txt.gz\n/soundpack/good.ogg\n"
                                 "/soundpack/combat/hit.ogg\n/soundpack/sfx/door.ogg\n");
    EXPECT_NE(read_file(pack() + "/update_manifest.lst").find(" combat/hit.ogg\n"), std::string::npos);
    EXPECT_TRUE(log.contains("refusing file name '../escape.ogg'"));
    // Sixteen names are refused while the log ends with a count of six, so not every refusal is
    // logged by name.
    EXPECT_TRUE(log.contains("6 more file names refused."));
}

// Each case gives a raw name, its plain form or nullptr for a refusal, and whether the updater may
// write there. tmp and custom are forbidden only as the first component, and so is the manifest
// name with any suffix; the same names deeper down, or as prefixes such as "customs", are allowed.
// ".." is refused only as a whole component, so "..d.ogg" passes.
TEST(FileManifest, PlainNames)
{
    struct name_case {
        const char* name;
        const char* plain; // nullptr: refused
        bool writable;
    } cases[] = {
        {"a.ogg", "a.ogg", true},
        {"/a//b/./c.ogg", "a/b/c.ogg", true},
        {"a\\b.ogg", "a/b.ogg", true},
        {"a/b c/..d.ogg", "a/b c/..d.ogg", true},
        {"..", nullptr, false},
        {"a/../b", nullptr, false},
        {"a\\..", nullptr, false},
        {"", nullptr, false},
        {"./", nullptr, false},
        {"a\x7f", nullptr, false},
        {"a/\tb", nullptr, false},
        {"./tmp/x.ogg", "tmp/x.ogg", false},
        {"tmpfile.ogg", "tmpfile.ogg", true},
        {"custom", "custom", false},
        {"customs/x.ogg", "customs/x.ogg", true},
        {"sub/custom/x.ogg", "sub/custom/x.ogg", true},
        {"update_manifest.lst.x", "update_manifest.lst.x", false},
        {"sub/download.lck", "sub/download.lck", true},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused name must leave the output untouched, which this sentinel value detects.
        std::string plain = "unchanged";
        // ASSERT stops at the first wrong verdict, since the checks after it depend on that
        // verdict.
        ASSERT_EQ(qdu_plain_file_name(c.name, &plain), c.plain != nullptr);
        if (!c.plain) {
            EXPECT_EQ(plain, "unchanged");
            continue;
        }
        EXPECT_EQ(plain, c.plain);
        EXPECT_EQ(qdu_updater_may_write(plain), c.writable);
        // qdu_safe_file_name holds only for names that are already plain and writable: "a.ogg"
        // passes, while "/a//b/./c.ogg" fails because its plain form differs.
        EXPECT_EQ(qdu_safe_file_name(c.name), c.writable && plain == c.name);
    }
}

// Only the first of many lines naming one file counts, whatever its spelling.
TEST_F(UpdaterTest, RepeatedNameIsFetchedOnce)
{
    // A hostile manifest can name one file over and over, in every spelling.
    std::string a = "aaaa";
    server.put("soundpack/a.ogg", a);
    std::string lines;
    // Four spellings of a.ogg, repeated in turn over the 1000 lines.
    const char* spellings[] = {"a.ogg", "./a.ogg", "/a.ogg", "a.ogg"};
    for (int i = 0; i < 1000; ++i) {
        std::string hash = i == 0 ? hash_of(a) : hash_of(std::to_string(i));
        lines += hash + (i == 0 ? " 4 " : " 9 ") + spellings[i % 4] + "\n";
    }
    publish_manifest(lines);
    qdu_updater updater;
    ASSERT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.remote_records(), 1);
    EXPECT_EQ(updater.updated(), 1);
    EXPECT_EQ(read_file(pack() + "/a.ogg"), a);
    EXPECT_EQ(server.requests(), "/soundpack/file_manifest_audio.txt.gz\n/soundpack/a.ogg\n");
    // 1000 lines minus the one that counts gives the 999 in the log.
    EXPECT_TRUE(log.contains("999 lines repeat a file name; only the first counts."));
}

// Extra manifest lines beyond QDU_MAX_MANIFEST_ENTRIES are dropped before they are looked at.
TEST_F(UpdaterTest, ManifestEntriesAreCapped)
{
    const int listed = QDU_MAX_MANIFEST_ENTRIES + 5;
    std::string lines, excluded;
    // Each line is 31 bytes (16-character hash, size 1, an 11-character name and three
    // separators), so 40 per line is room enough.
    lines.reserve(listed * 40);
    for (int i = 0; i < listed; ++i) {
        char name[32];
        // Six zero-padded digits keep all names distinct and of equal length.
        std::snprintf(name, sizeof name, "n%06d.ogg", i);
        lines += "0123456789abcdef 1 " + std::string(name) + "\n";
        excluded += std::string(name) + "\n";
    }
    publish_manifest(lines);
    // Excluded, so that the test fetches nothing; the cap comes first.
    fs::create_directories(pack());
    std::FILE* f = std::fopen((pack() + "/update_exclude.lst").c_str(), "w");
    std::fputs(excluded.c_str(), f);
    std::fclose(f);
    qdu_updater updater;
    ASSERT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.remote_records(), QDU_MAX_MANIFEST_ENTRIES);
    // skipped equals the cap, not the full count, so the five extra lines never reached the
    // exclude check; the log states the cap as 100000.
    EXPECT_EQ(updater.skipped(), QDU_MAX_MANIFEST_ENTRIES);
    EXPECT_EQ(server.requests(), "/soundpack/file_manifest_audio.txt.gz\n");
    EXPECT_TRUE(log.contains("the manifest lists more than 100000 files; the rest are ignored."));
}

// A manifest whose gzip stream does not end properly fails the whole pass, even when the bytes
// received already inflate to whole entries.
TEST_F(UpdaterTest, CutManifestIsAFailedPassThatInstallsNothing)
{
    // Enough different lines that the first half of the compressed bytes
    // holds whole entries.
    std::vector<served_file> files;
    for (int i = 0; i < 300; ++i)
        files.push_back({"s" + std::to_string(i) + ".ogg", "sound " + std::to_string(i * 7919)});
    publish(files);
    const std::string gz_path = server.root() + "/soundpack/file_manifest_audio.txt.gz";
    const std::string whole = read_file(gz_path);
    struct cut_case {
        const char* name;
        std::string body;
        const char* sidecar;
    } cases[] = {
        {"compressed stream cut", whole.substr(0, whole.size() / 2), nullptr},
        {"compressed stream cut, no length", whole.substr(0, whole.size() / 2), ".nolength"},
        {"compressed stream cut before its last bytes", whole.substr(0, whole.size() - 4), nullptr},
        {"connection closed early", whole, ".short"},
        {"connection reset", whole, ".reset"},
        {"nothing at all", "", nullptr},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.name);
        server.put("soundpack/file_manifest_audio.txt.gz", c.body);
        // Removes the markers left by the previous case so that each case sees only its own.
        for (const char* side : {".nolength", ".short", ".reset"}) fs::remove(gz_path + side);
        if (c.sidecar) server.put(std::string("soundpack/file_manifest_audio.txt.gz") + c.sidecar, "");
        qdu_updater updater;
        EXPECT_EQ(run(updater), QDU_NO_REMOTE_MANIFEST);
        EXPECT_EQ(updater.files_to_update(), 0);
        // No case may install a file or create a local manifest.
        EXPECT_FALSE(fs::exists(pack() + "/s0.ogg"));
        EXPECT_FALSE(fs::exists(pack() + "/update_manifest.lst"));
    }
    // Across all cases no sound file is ever requested.
    EXPECT_EQ(server.requests().find(".ogg"), std::string::npos);
    EXPECT_TRUE(log.contains("the manifest is cut short: its compressed stream does not end."));
}

// A sound pack host nobody answers on is a failed connect in the log, not a
// manifest cut short.
TEST_F(UpdaterTest, UnreachableHostIsLoggedAsAFailedConnect)
{
    // Port 1 on loopback has nothing listening, so the failure must be logged as a failed connect
    // rather than taken for a manifest cut short.
    qdu_updater updater;
    log_messages(updater);
    updater.set_wait_ms(2000);
    ASSERT_EQ(updater.set_destination_dir(pack().c_str()), 1);
    ASSERT_EQ(updater.set_temp_file((pack() + "/tmp/update.tmp").c_str()), 1);
    updater.load_manifest((pack() + "/update_manifest.lst").c_str());
    EXPECT_EQ(updater.run_update("127.0.0.1:1", "/soundpack", "file_manifest_audio.txt.gz"), QDU_NO_REMOTE_MANIFEST);
    EXPECT_TRUE(log.contains("Error in tarv_http_downloader::download(), connect to 127.0.0.1 port 1 failed."))
        << log.text();
    EXPECT_FALSE(log.contains("cut short")) << log.text();
}

// Downloads of both the manifest and the sound files are capped in bytes and in time.
TEST_F(UpdaterTest, DownloadsAreBoundedInBytesAndTime)
{
    publish({{"a.ogg", "aaaa"}});
    const std::string gz = read_file(server.root() + "/soundpack/file_manifest_audio.txt.gz");
    // A valid manifest followed by more than any manifest may be, without a
    // length: what follows the compressed stream is not read for ever.
    server.put("soundpack/file_manifest_audio.txt.gz",
               gz + std::string(static_cast<std::size_t>(QDU_MAX_MANIFEST_DOWNLOAD), 'j'));
    server.put("soundpack/file_manifest_audio.txt.gz.nolength", "");
    EXPECT_EQ(run(), QDU_NO_REMOTE_MANIFEST);
    EXPECT_TRUE(log.contains("more data than expected."));

    // A server that sends the manifest a byte at a time, over and over.
    server.put("soundpack/file_manifest_audio.txt.gz", gz);
    // The no-length marker would otherwise carry over into the timing case.
    fs::remove(server.root() + "/soundpack/file_manifest_audio.txt.gz.nolength");
    server.put("soundpack/file_manifest_audio.txt.gz.trickle", "");
    qdu_updater updater;
    // A 100 ms limit is far shorter than a byte-at-a-time transfer of the manifest can take.
    updater.set_time_limit_ms(100);
    EXPECT_EQ(run(updater), QDU_NO_REMOTE_MANIFEST);
    EXPECT_TRUE(log.contains("the download took too long."));
    EXPECT_EQ(requests_for("/soundpack/a.ogg"), 0);

    // The same for a sound file, long before its size is reached: given up,
    // and the pass goes on.
    fs::remove(server.root() + "/soundpack/file_manifest_audio.txt.gz.trickle");
    // Publishing replaces the trickled manifest with a fresh one that lists a 100-byte file.
    publish({{"a.ogg", std::string(100, 'a')}});
    server.put("soundpack/a.ogg.trickle", "");
    qdu_updater slow;
    slow.set_time_limit_ms(100);
    EXPECT_EQ(run(slow), QDU_OK);
    EXPECT_EQ(slow.download_failures(), 1);
    // Only this last part ever asked for a.ogg, since both manifest failures stopped before any
    // downloads.
    EXPECT_EQ(requests_for("/soundpack/a.ogg"), 1);
    EXPECT_FALSE(fs::exists(pack() + "/a.ogg"));
    // One timeout for the manifest and one for the sound file.
    EXPECT_EQ(log.count("the download took too long."), 2);
}

// Entries whose saved line would be too long for the local manifest to read back are refused, and
// so are names that would read back differently.
TEST_F(UpdaterTest, EntriesTheLocalManifestCannotHoldAreRefused)
{
    // The local manifest reads lines of up to 1023 bytes without complaint;
    // a saved line is the hash, the size in ten columns and the name.
    auto name_of_length = [](std::size_t n, char c) {
        // Builds n characters out of components of at most 100 characters joined by slashes, where
        // the slashes count toward n. For n = 205: 100 characters, then a slash and 100 more
        // (201), then a slash and 3 more (205).
        std::string name;
        while (name.size() < n) {
            if (!name.empty()) name += '/';
            name += std::string(std::min<std::size_t>(100, n - name.size()), c);
        }
        return name;
    };
    // A saved line is the hash, a blank, ten columns of size, a blank and the name, so with the
    // 24-character hash the name may take max_line_length minus 36.
    const std::size_t room = qdu_file_manifest::max_line_length - (hash_of("x").size() + 12);
    const std::string fits = name_of_length(room, 'f'), over = name_of_length(room + 1, 'o'),
                      long_name = name_of_length(1110, 'l');
    // A name that starts with a blank once plain would read back without it.
    std::vector<served_file> files = {{"a.ogg", "aaaa"}, {long_name, "long"}, {fits, "fits"}, {over, "over"},
                                      {"./ lead.ogg", "lead"}, {"b.ogg", "bbbb"}};
    // The long names are served too, so only the manifest-line check can keep them out.
    publish(files);
    qdu_updater updater;
    ASSERT_EQ(run(updater), QDU_OK);
    // a.ogg, the name that fits and b.ogg are installed; the long name, the name one byte over and
    // the one with a leading blank are skipped.
    EXPECT_EQ(updater.updated(), 3);
    EXPECT_EQ(updater.skipped(), 3);
    EXPECT_EQ(read_file(pack() + "/" + fits), "fits");
    EXPECT_FALSE(fs::exists(pack() + "/" + long_name));
    EXPECT_FALSE(fs::exists(pack() + "/" + over));
    EXPECT_FALSE(fs::exists(pack() + "/ lead.ogg"));
    EXPECT_TRUE(log.contains("the local manifest cannot hold its line."));

    // Everything saved reads back: the next pass has nothing to fetch.
    qdu_updater again;
    ASSERT_EQ(run(again), QDU_OK);
    EXPECT_EQ(again.files_to_update(), 0);
    // The three saved entries all read back, so nothing is fetched again.
    EXPECT_EQ(again.manifest().size(), 3);
    EXPECT_EQ(requests_for("/soundpack/a.ogg"), 1);
    EXPECT_EQ(requests_for("/soundpack/b.ogg"), 1);
}

// A download that ends early, or whose length differs from the manifest, is never installed.
TEST_F(UpdaterTest, TruncatedOrMisSizedFilesAreNotInstalled)
{
    publish({{"cut.ogg", "old cut"}, {"size.ogg", "old size"}});
    ASSERT_EQ(run(), QDU_OK);
    // The server now closes early on one file and lies about the other's size.
    std::string big(40000, 'n');
    server.put("soundpack/cut.ogg", big);
    server.put("soundpack/cut.ogg.short", "");
    server.put("soundpack/size.ogg", "new");
    // cut.ogg is announced with its true 40000 bytes but the connection closes early; size.ogg is
    // really 3 bytes but is announced as 999.
    publish_manifest(hash_of(big) + " 40000 cut.ogg\n" + hash_of("new") + " 999 size.ogg\n");
    qdu_updater updater;
    ASSERT_EQ(run(updater), QDU_OK);
    EXPECT_EQ(updater.updated(), 0);
    EXPECT_EQ(updater.download_failures(), 2);
    EXPECT_EQ(read_file(pack() + "/cut.ogg"), "old cut");
    EXPECT_EQ(read_file(pack() + "/size.ogg"), "old size");
    // The temp file is removed after each failed download.
    EXPECT_FALSE(fs::exists(pack() + "/tmp/update.tmp"));
    EXPECT_TRUE(log.contains("Unable to update file 'size.ogg' - size does not match the manifest."));
}

// A pass whose downloads succeed but whose local manifest cannot be saved returns
// QDU_MANIFEST_NOT_SAVED.
TEST_F(UpdaterTest, FailedManifestSaveEndsThePassAsAFailure)
{
    publish({{"a.ogg", "aaaa"}});
    qdu_updater updater;
    log_messages(updater);
    updater.set_wait_ms(2000);
    ASSERT_EQ(updater.set_destination_dir(pack().c_str()), 1);
    ASSERT_EQ(updater.set_temp_file((pack() + "/tmp/update.tmp").c_str()), 1);
    // A folder where the manifest should be: it cannot be written.
    std::string manifest = local / "manifest_is_a_folder";
    // A folder with something in it cannot be removed or replaced by a file, so saving at that
    // path must fail.
    fs::create_directories(manifest + "/x");
    updater.load_manifest(manifest.c_str());
    EXPECT_EQ(updater.run_update(server.host_port().c_str(), "/soundpack", "file_manifest_audio.txt.gz"),
              QDU_MANIFEST_NOT_SAVED);
    EXPECT_TRUE(log.contains("Error - unable to save manifest file.  Bailing out."));
}

// A small compressed manifest that inflates to a huge size is refused.
TEST_F(UpdaterTest, ManifestThatInflatesWithoutBoundIsRefused)
{
    // Comment lines only, but far more than any sound pack needs.
    fs::create_directories(server.root() + "/soundpack");
    // Level 9 shrinks this highly repetitive text to a small download.
    gzFile gz = gzopen((server.root() + "/soundpack/file_manifest_audio.txt.gz").c_str(), "wb9");
    std::string block(1 << 20, '#');
    for (std::size_t i = 0; i < block.size(); i += 64) block[i] = '\n';
    // 65 blocks of 1 MiB, each a newline followed by 63 '#' in every 64 bytes, inflate to 65 MiB
    // of comment lines.
    for (int i = 0; i < 65; ++i) gzwrite(gz, block.data(), static_cast<unsigned>(block.size()));
    gzclose(gz);
    EXPECT_EQ(run(), QDU_NO_REMOTE_MANIFEST);
    EXPECT_TRUE(log.contains("manifest inflates beyond its limit."));
}

// parse_line returns 0 for blank or comment lines, 1 for an entry and -1 for a syntax error, which
// it also logs under the given label. As the cases show, leading blanks and tabs are skipped and a
// trailing \r is dropped. The first ten hash characters must be lowercase hex while any further
// ones are not checked, so "0123456789XYZ" passes and "012345678ABCDEF" fails at its tenth
// character. The size accepts a leading '+' but not '-', and a name must follow it.
TEST(FileManifest, LinesAndHostPorts)
{
    LogCapture log;
    struct line_case {
        const char* line;
        int result;
        const char* name;
        int size;
    } cases[] = {
        {"", 0, "", 0},
        {"   # comment", 0, "", 0},
        {"\t0123456789abcdef   42   a name with  blanks.ogg", 1, "a name with  blanks.ogg", 42},
        {"0123456789 7 x.ogg\r", 1, "x.ogg", 7},
        {"0123456789 +7 x.ogg", 1, "x.ogg", 7},
        {"012345678g 7 x.ogg", -1, "", 0},
        {"012345678ABCDEF 7 x.ogg", -1, "", 0},
        {"0123456789XYZ 7 x.ogg", 1, "x.ogg", 7},
        {"0123456789 seven x.ogg", -1, "", 0},
        {"0123456789 -7 x.ogg", -1, "", 0},
        {"0123456789 7", -1, "", 0},
        {"0123456789 7   ", -1, "", 0},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.line);
        qdu_manifest_entry e;
        ASSERT_EQ(qdu_file_manifest::parse_line(c.line, "file manifest", &e), c.result);
        if (c.result == 1) {
            EXPECT_EQ(e.name, c.name);
            EXPECT_EQ(e.size, c.size);
        }
    }
    EXPECT_TRUE(log.contains("Syntax error in file manifest - bad or missing file size for line:\n0123456789 seven"));
    EXPECT_TRUE(log.contains("Syntax error in file manifest - missing file name for line:\n0123456789 7\n"));

    struct host_case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } hosts[] = {{"www.karthem.net", true, "www.karthem.net", 80}, {"127.0.0.1:8123", true, "127.0.0.1", 8123},
                 {"h:65535", true, "h", 65535}, {"h:65536", false, "", 0}, {"h:0", false, "", 0},
                 {"h:", false, "", 0}, {":80", false, "", 0}, {"h:8x", false, "", 0},
                 {"a b", false, "", 0}, {"", false, "", 0}};
    // A host with no port gets 80; a port must be decimal and between 1 and 65535, and an empty
    // host, an empty port or a blank in the text is refused.
    for (const host_case& h : hosts) {
        std::string host;
        int port = 0;
        EXPECT_EQ(qdu_split_host_port(h.text, &host, &port), h.ok) << h.text;
        if (h.ok) {
            EXPECT_EQ(host, h.host);
            EXPECT_EQ(port, h.port);
        }
    }
}

// Saving keeps entries with a short hash but logs a warning about each.
TEST(FileManifest, SavesShortHashesWithAWarningAndLoadsBack)
{
    LogCapture log;
    TempDir dir;
    qdu_file_manifest m;
    m.put({"0123456789abcdef0123", 5, "b.ogg"});
    m.put({"0123456789", 12, "a b.ogg"});
    // A second put under the same name replaces the first entry rather than adding one, so two
    // entries are saved and size 13 wins.
    m.put({"0123456789", 13, "a b.ogg"});
    ASSERT_EQ(m.save_file((dir / "m.lst").c_str()), 1);
    EXPECT_TRUE(log.contains("Error in qdu_file_manifest::save_file(), file 'a b.ogg' had short hash len of 10.\n"));
    qdu_file_manifest back;
    ASSERT_EQ(back.load_file((dir / "m.lst").c_str()), 1);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.find("a b.ogg")->size, 13);
    // The entry put last comes first, matching the newest-first order of the saved manifest.
    EXPECT_EQ(back.entries().front().name, "a b.ogg");
    qdu_file_manifest none;
    // A missing file loads as 0 rather than as an empty success.
    EXPECT_EQ(none.load_file((dir / "none.lst").c_str()), 0);
}

// Settings for one pass: the pack is kept under config_dir in the soundpack folder that pack()
// names. The two sleeps are distinct values, so the return value shows which outcome the pass
// reached.
struct UpdaterThreadTest : UpdaterTest {
    tarv_soundpack_updater_settings settings()
    {
        tarv_soundpack_updater_settings s;
        s.config_dir = local.path();
        s.host = server.host_port();
        s.start_delay_ms = 0;
        s.success_sleep_ms = 111;
        s.failure_sleep_ms = 222;
        s.wait_ms = 2000;
        return s;
    }
};

// A pass returns success_sleep_ms or failure_sleep_ms; the logged wording is fixed and does not
// follow the configured sleeps.
TEST_F(UpdaterThreadTest, PassSucceedsOrFailsWithItsSleep)
{
    publish({{"bell.ogg", "ding"}});
    EXPECT_EQ(tarv_soundpack_update_pass(settings()), 111);
    EXPECT_EQ(read_file(pack() + "/bell.ogg"), "ding");
    EXPECT_TRUE(log.contains("1/1 files successfully updated.\n"));
    EXPECT_TRUE(log.contains("Soundpack update success, sleeping six hours.\n"));

    tarv_soundpack_updater_settings offline = settings();
    offline.host = "127.0.0.1:1";
    EXPECT_EQ(tarv_soundpack_update_pass(offline), 222);
    EXPECT_TRUE(log.contains("Soundpack update failed?  Trying again in ten minutes.\n"));
}

// While another process holds download.lck, a pass does nothing and returns the failure sleep;
// once that process ends, the next pass succeeds.
TEST_F(UpdaterThreadTest, SecondProcessFindsTheLock)
{
    publish({{"bell.ogg", "ding"}});
    fs::create_directories(pack());
    // ready carries the child's 'y' or 'n' for whether it got the lock; release tells the child
    // when to let go.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        int fd = tarv_lock_file((pack() + "/download.lck").c_str());
        char c = fd >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // _exit skips the test framework's exit handlers and stdio flushing in the forked child.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // The parent has seen 'y', so the lock is held elsewhere for the whole of this pass.
    EXPECT_EQ(tarv_soundpack_update_pass(settings()), 222);
    EXPECT_TRUE(log.contains("Soundpack update already in progress, doing nothing.\n"));
    EXPECT_FALSE(fs::exists(pack() + "/bell.ogg"));
    (void)!write(release[1], "x", 1);
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
    // The child has exited and its lock has gone with it.
    EXPECT_EQ(tarv_soundpack_update_pass(settings()), 111);
    EXPECT_TRUE(fs::exists(pack() + "/bell.ogg"));
}

// The background updater runs a pass on its own thread with no start delay.
TEST_F(UpdaterThreadTest, ThreadFetchesThePackInTheBackground)
{
    publish({{"bell.ogg", "ding"}});
    tarv_soundpack_updater_settings s = settings();
    // An hour's sleep after success keeps the thread from starting a second pass while the test
    // runs.
    s.success_sleep_ms = 3600000; // one pass is all this test needs
    ASSERT_EQ(tarv_soundpack_start_updater(s), 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The appearance of the local manifest signals that a pass has finished; the test waits for it
    // for up to ten seconds in 20 ms steps.
    while (!fs::exists(pack() + "/update_manifest.lst") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_file(pack() + "/bell.ogg"), "ding");
}

} // namespace
