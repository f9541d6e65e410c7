// What the screen reader gets of a text display: a reader that keeps its own
// copy of the text from the removals and insertions alone ends with the
// shown text; each insertion carries only what is new; new lines are said
// once, in order, without the rules' hidden lines or the player's echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/ansi_display.h"
#include "text/reader_text.h"
#include "text_test_util.h"

namespace {

// The other side: a copy of the text kept from what it is told, checking
// that every removal names text that is there.
class Mirror : public tarv_reader_sink {
public:
    void reader_removed(std::size_t offset, std::string_view text) override
    {
        ASSERT_LE(offset + text.size(), copy.size());
        EXPECT_EQ(copy.substr(offset, text.size()), text);
        copy.erase(offset, text.size());
        removed.emplace_back(text);
    }
    void reader_inserted(std::size_t offset, std::string_view text) override
    {
        ASSERT_LE(offset, copy.size());
        copy.insert(offset, text);
        inserted.emplace_back(text);
    }
    void reader_announce(std::string_view text) override { said.emplace_back(text); }
    void reader_pending() override { ++pending; }

    std::string copy;
    std::vector<std::string> removed;
    std::vector<std::string> inserted;
    std::vector<std::string> said;
    int pending = 0;
};

class HideSecrets : public tarv_line_listener {
public:
    void line_completed(const tarv_completed_line& line) override
    {
        if (line.text.find("secret") != std::string_view::npos) line.marks->hidden = true;
    }
};

struct Fixture {
    explicit Fixture(tarv_reader_text::options options = {}) : display(nullptr, 0, 0, 400, 200)
    {
        feed.add(&rule);
        display.set_line_feed(&feed, tarv_line_place::main);
        reader = std::make_unique<tarv_reader_text>(display, mirror, std::move(options));
    }
    // One received block, then the sync the bridge makes after it.
    void block(const std::string& bytes, bool flush_partial = false)
    {
        display.process_ansi_text(bytes.data(), bytes.size());
        reader->sync(flush_partial);
    }

    tarv_ansi_display display;
    HideSecrets rule;
    tarv_line_feed feed;
    Mirror mirror;
    std::unique_ptr<tarv_reader_text> reader;
};

tarv_reader_text::options keeping(std::size_t lines, std::size_t said)
{
    tarv_reader_text::options options;
    options.max_lines = lines;
    options.max_announced = said;
    return options;
}

TEST(ReaderText, EachInsertionCarriesOnlyTheNewTextAndTheCopyIsTheShownText)
{
    Fixture f;
    f.block("\x1b[33mLantern Square\x1b[0m\nPaper lanterns sway.\n");
    f.block("Exits: \x1b[32mnorth\x1b[0m east\n<40hp> ");
    f.block("\nA rat arrives.\n");
    EXPECT_EQ(f.mirror.inserted, (std::vector<std::string>{"Lantern Square\nPaper lanterns sway.\n",
                                                           "Exits: north east\n<40hp> ", "\nA rat arrives.\n"}));
    EXPECT_TRUE(f.mirror.removed.empty());
    const std::string shown = "Lantern Square\nPaper lanterns sway.\nExits: north east\n<40hp> \nA rat arrives.\n";
    EXPECT_EQ(f.mirror.copy, shown);
    EXPECT_EQ(f.reader->text(), shown);
    // Told once per block, however many pieces the block was appended in.
    EXPECT_EQ(f.mirror.pending, 3);
}

TEST(ReaderText, NewLinesAreSaidOnceInOrderAndAPartialLineWhenItStopsGrowing)
{
    Fixture f;
    f.block("Welcome to Karthem.\n==========\nBy what name are you known? ");
    EXPECT_EQ(f.mirror.said, (std::vector<std::string>{"Welcome to Karthem."}));
    // The prompt is said once nothing more came to its line.
    EXPECT_TRUE(f.reader->sync(false));
    EXPECT_FALSE(f.reader->sync(true));
    EXPECT_EQ(f.mirror.said.back(), "By what name are you known?");
    f.block("\nA line in two ");
    f.block("pieces.\n");
    EXPECT_EQ(f.mirror.said, (std::vector<std::string>{"Welcome to Karthem.", "By what name are you known?",
                                                       "A line in two pieces."}));
}

TEST(ReaderText, TheEchoOfTheOwnCommandIsReadButNotSaid)
{
    Fixture f;
    f.block("<40hp> ", true);
    f.display.set_line_origin(tarv_line_origin::command);
    const std::string echo = "\n>look<";
    f.display.print_text(echo.data(), echo.size());
    f.display.set_line_origin(tarv_line_origin::game);
    f.block("\nLantern Square\n");
    EXPECT_EQ(f.mirror.said, (std::vector<std::string>{"<40hp>", "Lantern Square"}));
    EXPECT_EQ(f.reader->text(), "<40hp> \n>look<\nLantern Square\n");
}

// Something that hears a line prints the player's echo in the middle of a
// received block (an alias or a rule sending a command): the echo is still
// told as the player's, and the game's text around it as the game's.
class EchoOnDoor : public tarv_line_listener {
public:
    explicit EchoOnDoor(tarv_ansi_display& d) : display(d) {}
    void line_completed(const tarv_completed_line& line) override
    {
        if (line.text.find("door") == std::string_view::npos) return;
        display.set_line_origin(tarv_line_origin::command);
        display.print_text(">open door<\n");
        display.set_line_origin(tarv_line_origin::game);
    }
    tarv_ansi_display& display;
};

TEST(ReaderText, AnEchoPrintedWhileABlockIsTakenInIsReadButNotSaid)
{
    Fixture f;
    EchoOnDoor echo(f.display);
    f.feed.add(&echo);
    f.block("A \x1b[33mdoor\x1b[0m here.\nIt \x1b[32mcreaks\x1b[0m.\n");
    EXPECT_EQ(f.mirror.said, (std::vector<std::string>{"A door here.", "It creaks."}));
    EXPECT_EQ(f.reader->text(), "A door here.\n>open door<\nIt creaks.\n");
}

TEST(ReaderText, HiddenLinesAreNeitherReadNorSaidAndShowingThemInsertsThem)
{
    Fixture f;
    f.block("before\na secret word\nafter\n");
    EXPECT_EQ(f.mirror.copy, "before\nafter\n");
    EXPECT_EQ(f.mirror.said, (std::vector<std::string>{"before", "after"}));
    // Hidden after it was read: it is removed from the reader's text.
    f.display.text.hide_text(0, 7);
    f.reader->sync();
    EXPECT_EQ(f.mirror.copy, "after\n");
    EXPECT_EQ(f.mirror.removed.back(), "before\n");
    f.display.set_show_hidden(true);
    f.reader->sync();
    EXPECT_EQ(f.mirror.copy, "before\na secret word\nafter\n");
    EXPECT_EQ(f.mirror.said.size(), 2u);
}

TEST(ReaderText, AClearRemovesTheTextAndWhatFollowsIsNew)
{
    Fixture f;
    f.block("old line\n");
    f.display.clear_display();
    f.block("new line\n");
    EXPECT_EQ(f.mirror.removed, (std::vector<std::string>{"old line\n"}));
    EXPECT_EQ(f.mirror.copy, "new line\n");
    EXPECT_EQ(f.mirror.said, (std::vector<std::string>{"old line", "new line"}));
}

TEST(ReaderText, TheTextKeepsTheNewestLinesAndAFloodIsToldOnlyAsFarAsItIsKept)
{
    Fixture f(keeping(3, 2));
    f.block("one\ntwo\n");
    f.block("three\nfour\n");
    EXPECT_EQ(f.mirror.copy, "two\nthree\nfour\n");
    EXPECT_EQ(f.mirror.removed.back(), "one\n");
    std::string flood;
    for (int i = 1; i <= 9; ++i) flood += "flood " + std::to_string(i) + "\n";
    f.block(flood + "tail", true);
    EXPECT_EQ(f.mirror.copy, "flood 7\nflood 8\nflood 9\ntail");
    EXPECT_EQ(f.mirror.inserted.back(), "flood 7\nflood 8\nflood 9\ntail");
    EXPECT_EQ(f.reader->text(), f.mirror.copy);
    // Said: the newest lines, after saying how many were skipped.
    const std::vector<std::string> last(f.mirror.said.end() - 3, f.mirror.said.end());
    EXPECT_EQ(last, (std::vector<std::string>{"skipped 8 lines", "flood 9", "tail"}));
}

// Between two syncs a flood can be megabytes: the reader keeps only about
// what it tells while reading it, and tells the same as for a small block.
TEST(ReaderText, AFloodManyTimesWhatIsKeptEndsAsTheNewestShownLines)
{
    Fixture f(keeping(3, 2));
    f.block("before\n");
    std::string flood;
    for (int i = 1; i <= 1000; ++i) flood += "flood " + std::to_string(i) + (i % 7 == 0 ? " secret\n" : "\n");
    f.block(flood);
    EXPECT_EQ(f.mirror.copy, "flood 998\nflood 999\nflood 1000\n");
    EXPECT_EQ(f.reader->text(), f.mirror.copy);
    EXPECT_EQ(f.mirror.removed.back(), "before\n");
    const std::vector<std::string> last(f.mirror.said.end() - 3, f.mirror.said.end());
    EXPECT_EQ(last, (std::vector<std::string>{"skipped 856 lines", "flood 999", "flood 1000"}));

    // A reader that comes to a display holding many lines starts from the
    // newest ones, and tells nothing of what it left out.
    Mirror late;
    tarv_reader_text reader(f.display, late, keeping(3, 2));
    EXPECT_EQ(reader.text(), "flood 998\nflood 999\nflood 1000\n");
    EXPECT_TRUE(late.removed.empty());
}

TEST(ReaderText, ServerBytesBecomeCharactersAReaderCanTake)
{
    Fixture f;
    // As stored: Latin-1, with whatever control bytes came through.
    const std::string bytes("caf\xe9\x01\tau\x85lait\x7f\r\n", 16);
    f.display.text.append_text(bytes.data(), bytes.size());
    f.reader->sync();
    EXPECT_EQ(f.mirror.copy, "caf\xe9 aulait\n");
}

TEST(ReaderText, NothingIsSaidWhileSayingIsNotWantedButTheTextFollows)
{
    bool wanted = false;
    tarv_reader_text::options options;
    options.announce = [&] { return wanted; };
    Fixture f(options);
    f.block("quiet line\n");
    wanted = true;
    f.block("loud line\n");
    EXPECT_EQ(f.mirror.said, (std::vector<std::string>{"loud line"}));
    EXPECT_EQ(f.mirror.copy, "quiet line\nloud line\n");
}

TEST(ReaderText, TextTheDisplayHeldBeforeIsReadButNotSaid)
{
    tarv_ansi_display display(nullptr, 0, 0, 400, 200);
    display.process_ansi_text("\n\nearlier\n", 10);
    Mirror mirror;
    tarv_reader_text reader(display, mirror, {});
    EXPECT_EQ(reader.text(), "earlier\n");
    mirror.copy = reader.text();
    display.process_ansi_text("later\n", 6);
    reader.sync();
    EXPECT_EQ(mirror.inserted, (std::vector<std::string>{"later\n"}));
    EXPECT_EQ(mirror.said, (std::vector<std::string>{"later"}));
}

}  // namespace

namespace {

// A display's window may learn only from the base of the display that it is
// being destroyed, when its text is gone: the reader then lets go without
// touching it (the address sanitizer sees any touch).
TEST(ReaderText, AReaderOfADisplayAlreadyGoneLetsGoWithoutTouchingIt)
{
    auto display = std::make_unique<tarv_ansi_display>(nullptr, 0, 0, 400, 200);
    Mirror mirror;
    auto reader = std::make_unique<tarv_reader_text>(*display, mirror, tarv_reader_text::options{});
    display->process_ansi_text("line\n", 5);
    reader->display_gone();
    display.reset();
    reader->sync(true);
    EXPECT_TRUE(mirror.said.empty());
    reader.reset();
}

}  // namespace
