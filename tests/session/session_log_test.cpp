// Session logs: what reaches the file and when, that the HTML is whole after
// every write, the same classes as Save Logfile, file names from hostile
// names, and a folder or disk that refuses the text.
#include "session/session_log.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <vector>

#include <gtest/gtest.h>

#include "common/log_capture.h"
#include "text/ansi_display.h"
#include "text/html_log.h"
#include "text/text_test_util.h"

namespace {

namespace fs = std::filesystem;

// 2025-12-13 21:04:05 UTC.
constexpr std::time_t t0 = 1765659845;

// Why a document is not well formed, or "" when it is: every element closed
// in order except html, head and body (whose end tags HTML lets a document
// leave out), no stray '<', '>' or '&' in the text.
std::string html_problems(const std::string& html)
{
    // Holds the names of elements opened but not yet closed, innermost last. Each closing tag must
    // match the innermost one, so "<pre><span></pre>" fails with "</pre> does not close <span>".
    std::vector<std::string> open;
    std::size_t i = 0;
    // Tags and entities are consumed whole, so this loop only ever stops on text characters or on
    // the '<' that starts a tag.
    while (i < html.size()) {
        char c = html[i];
        // The tag branch jumps past each tag's own '>', so a '>' seen here is sitting in the text
        // unescaped.
        if (c == '>') return "stray '>' at " + std::to_string(i);
        if (c == '&') {
            // An '&' with no ';' after it gives an empty entity, which none of the four accepted
            // ones matches, so it is reported as stray.
            std::size_t semi = html.find(';', i);
            std::string entity = semi == std::string::npos ? "" : html.substr(i, semi - i + 1);
            // Only these four entities are accepted: "&nbsp;" or "&#60;" count as a stray '&',
            // just as a bare one does.
            if (entity != "&lt;" && entity != "&gt;" && entity != "&amp;" && entity != "&quot;")
                return "stray '&' at " + std::to_string(i);
            // Jumps past the semicolon so the entity's letters are not scanned again as text.
            i = semi + 1;
            continue;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        // With no '>' left the document stops in the middle of a tag, which is what a write cut
        // short would leave.
        std::size_t end = html.find('>', i);
        if (end == std::string::npos) return "tag cut off at " + std::to_string(i);
        std::string tag = html.substr(i + 1, end - i - 1);
        i = end + 1;
        // The doctype has no end tag, so it is neither pushed nor checked.
        if (tag.rfind("!DOCTYPE", 0) == 0) continue;
        bool closing = !tag.empty() && tag[0] == '/';
        // For a closing tag the leading '/' is dropped so "/span" and "span" compare equal.
        std::string name = tag.substr(closing ? 1 : 0);
        // The name ends at the first space or line feed, so `span class="red"` gives "span".
        name = name.substr(0, name.find_first_of(" \n"));
        // meta has no end tag, so it is skipped like the doctype.
        if (name == "meta") continue;
        if (!closing) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return "</" + name + "> does not close <" + (open.empty() ? "" : open.back()) + ">";
        } else {
            open.pop_back();
        }
        // Checked only as head closes: once it is popped, html must be the only element still
        // open.
        if (name == "head" && closing && open.size() != 1) return "head not directly in html";
    }
    // html and body may be left open at the end; an open pre or span means the document was cut
    // off mid-write.
    for (const auto& name : open)
        if (name != "html" && name != "body") return "<" + name + "> left open";
    return "";
}

// Takes the text by value and returns the changed copy.
std::string unescape(std::string text)
{
    // "&amp;" comes last so an escaped entity is not unescaped twice: "&amp;lt;" holds no "&lt;"
    // at first, then becomes "&lt;" and stays that way.
    for (auto [entity, plain] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
        // Each replacement leaves a one-character result, so resuming at at + 1 starts just past
        // it.
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), plain);
    }
    return text;
}

// The text of every <pre> block as a browser shows it (the line feed right
// after <pre> is not part of it).
std::string pre_text(const std::string& html)
{
    // Collects the text of every pre block in document order.
    std::string out;
    // Each search resumes where the previous block ended, so several blocks, as several sessions
    // in one file give, are joined in order.
    for (std::size_t at = html.find("<pre>"); at != std::string::npos; at = html.find("<pre>", at)) {
        // Five is the length of "<pre>".
        at += 5;
        // A browser drops a line feed right after <pre>, so it is left out here too.
        if (at < html.size() && html[at] == '\n') ++at;
        const std::size_t end = html.find("</pre>", at);
        std::string text;
        // Tags inside the block, such as colour spans, are skipped by jumping to their '>'. The
        // loop's ++i then steps past it, and only the text is kept.
        for (std::size_t i = at; i < end && i < html.size(); ++i) {
            if (html[i] == '<')
                i = html.find('>', i);
            else
                text += html[i];
        }
        // Unescaping comes after the tags are removed, so an escaped "&lt;b&gt;" shows as "<b>"
        // and is never taken for a tag.
        out += unescape(text);
        // Moves on from this block's "</pre>", so the next find cannot hit this block's own start
        // tag again.
        at = end;
    }
    return out;
}

// The styled text of a document: one (class, text) per run of the text
// inside spans of one colour class, runs of one class run together, the text
// unescaped. Text outside colour spans is "white", as the <pre> shows it.
std::vector<std::pair<std::string, std::string>> styled_runs(const std::string& html)
{
    // One entry per run of text in one colour class.
    std::vector<std::pair<std::string, std::string>> runs;
    // Spans are pushed on opening and popped on closing, so the last entry is always the innermost
    // span.
    std::vector<std::string> open;  // class of every open span, wrappers included
    // A character takes the class of the innermost span that is not a "client" or "popup" wrapper.
    // With open spans {"client", "red"} that is "red"; with {"popup"} alone it is "white".
    auto add = [&](char c) {
        std::string cls = "white";
        for (const auto& name : open)
            if (name != "client" && name != "popup") cls = name;
        // A new run starts only when the class changes. Neighbouring spans of one class merge, so
        // the comparison is about what a reader sees, not about how the spans were split.
        if (runs.empty() || runs.back().first != cls) runs.emplace_back(cls, "");
        runs.back().second += c;
    };
    // Only text inside pre counts: the head, headings and title add nothing.
    bool in_pre = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '<') {
            if (in_pre) add(html[i]);
            continue;
        }
        const std::size_t end = html.find('>', i);
        // i is left on the '>', so the loop's ++i goes on just after the tag.
        const std::string tag = html.substr(i + 1, end - i - 1);
        i = end;
        if (tag == "pre") {
            in_pre = true;
            // Drops the line feed after <pre>, the same rule pre_text keeps.
            if (i + 1 < html.size() && html[i + 1] == '\n') ++i;
        } else if (tag == "/pre") {
            in_pre = false;
        } else if (tag.rfind("span class=\"", 0) == 0) {
            // Twelve is the length of `span class="`. The class is the text up to the next quote,
            // so a span with a title after its class still gives just the class.
            open.push_back(tag.substr(12, tag.find('"', 12) - 12));
        } else if (tag == "/span") {
            // Each "</span>" ends the innermost recorded span, wrappers included.
            open.pop_back();
        }
    }
    // Unescaping waits until the runs are built. An entity holds no tag, so it is never split
    // between two runs.
    for (auto& run : runs) run.second = unescape(run.second);
    return runs;
}

// Returns the text from "<style" up to "</style>", or "" if either is missing. A test uses this to
// compare rule lists as a prefix.
std::string style_block(const std::string& html)
{
    std::size_t from = html.find("<style"), to = html.find("</style>");
    return from == std::string::npos || to == std::string::npos ? "" : html.substr(from, to - from);
}

// Mirrors the fields of a completed line, plus hidden, in the order the tests list them in brace
// initialisers. The defaults describe a shown game line in the main display, heard for the first
// time.
struct line_input {
    std::string text;
    std::vector<tarv_line_span> spans;
    tarv_line_origin origin = tarv_line_origin::game;
    tarv_line_place place = tarv_line_place::main;
    std::string where{};
    bool prompt = false;
    bool hidden = false;
    // False marks a copy of a line already delivered in another place, as the gossip test does
    // with a channel line repeated in the main display.
    bool first_hearing = true;
};

class SessionLogTest : public ::testing::Test {
protected:
    // Sets TZ to UTC so headings and the day in file names follow from t0 the same way on every
    // machine. The old value is saved for the destructor.
    SessionLogTest()
    {
        const char* tz = std::getenv("TZ");
        had_tz_ = tz != nullptr;
        if (tz) saved_tz_ = tz;
        setenv("TZ", "UTC", 1);
        // setenv alone does not change how local time is worked out until tzset is called.
        tzset();
        // The folder does not exist yet, so opening the first log also has to create it.
        log.set_folder(folder);
        log.set_server("game.example.net", 3102);
        // The clock reads the member now, so a test moves time forward by adding seconds to it.
        log.set_wall_clock([this] { return now; });
        // Failures are collected here for the tests to count and search, not shown to anyone.
        log.set_failure_handler([this](const std::string& message) { failures.push_back(message); });
        log.set_logging_setting(true);
        // Through the feed, each line the display completes reaches the log.
        feed.add(&log);
        display.set_line_feed(&feed, tarv_line_place::main);
    }
    ~SessionLogTest() override
    {
        // Puts TZ back exactly: restored if it was set, removed if it was not.
        if (had_tz_)
            setenv("TZ", saved_tz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // Builds a completed line by hand, bypassing the display, so a test can hand the log spans no
    // display would produce.
    void deliver(const line_input& in)
    {
        // marks lives on this frame, so the pointer placed in the line is valid only until
        // line_completed returns.
        tarv_line_marks marks;
        marks.hidden = in.hidden;
        tarv_completed_line line;
        line.text = in.text;
        line.spans = in.spans;
        line.origin = in.origin;
        line.place = in.place;
        line.where = in.where;
        line.prompt = in.prompt;
        line.first_hearing = in.first_hearing;
        line.marks = &marks;
        log.line_completed(line);
    }
    // One line in one style.
    void deliver(const std::string& text, tarv_line_origin origin = tarv_line_origin::game,
                 tarv_line_place place = tarv_line_place::main, const std::string& where = "")
    {
        // One span covers the whole text with code 0 and no attributes. The span fields are start,
        // length, code and attributes, as everywhere in this file.
        deliver(line_input{text, {{0, static_cast<std::uint32_t>(text.size()), 0, 0}}, origin, place, where});
    }
    // Raw bytes go to the display, which splits them into lines and hands each completed line
    // through the feed to the log.
    void ansi(const std::string& bytes) { display.process_ansi_text(bytes.data(), bytes.size()); }
    std::string file(const std::string& name) const { return read_file(folder + "/" + name); }

    TempDir dir;
    // A subfolder of the temporary directory, so the tests that count files or check modes see
    // only what the log made.
    std::string folder = dir / "logs";
    std::time_t now = t0;
    tarv_session_log log;
    std::vector<std::string> failures;
    std::unique_ptr<tarv_font> font = make_test_font(8, 10);
    tarv_ansi_display display{font.get(), 0, 0, 300, 200};
    tarv_line_feed feed;

private:
    std::string saved_tz_;
    bool had_tz_ = false;
};

// The name the log uses before any character is set: the server's host and t0's day, in HTML.
const std::string server_file = "game.example.net-2025-12-13.html";

TEST_F(SessionLogTest, StylesAreWrittenWithTheClassesAndRulesOfSaveLogfile)
{
    const std::string expected_dir = std::string(TESSEL_TEST_DATA) + "/text/log_export/";
    // The same text Save Logfile's expected files were made from.
    ansi("x\n\x1b[31ma<b & c>d");
    display.flush_partial_line();
    // Each two-letter stretch has its own code and attribute mix, so the text covers the classes
    // file. The final true sets prompt.
    deliver(line_input{"wrbgdcbblpuyezz",
                       {{0, 1, 0, 0},
                        {1, 2, 49, ATTR_BRIGHT | ATTR_DIM},
                        {3, 2, 50, ATTR_DIM},
                        {5, 2, 54, ATTR_BRIGHT},
                        {7, 2, 52, ATTR_REVERSE},
                        {9, 2, 53, ATTR_BLINK},
                        {11, 2, 51, 0},
                        {13, 2, 60, 0}},
                       tarv_line_origin::game,
                       tarv_line_place::main,
                       "",
                       true});
    // Writes what is pending now rather than waiting for a tick.
    log.flush();
    const std::string html = file(server_file);
    // Save Logfile's own line feeds around the text are no part of it.
    auto text_of = [&](const std::string& name) {
        std::string document = read_file(expected_dir + name);
        for (auto [with, without] : {std::pair{"<pre><tt>\n", "<pre><tt>"}, {"\n</tt></pre>", "</tt></pre>"}})
            if (std::size_t at = document.find(with); at != std::string::npos)
                document.replace(at, std::strlen(with), without);
        return document;
    };
    const std::string escaping = text_of("escaping.html");
    ASSERT_FALSE(escaping.empty());

    // The expected runs are the escaping file's followed by the classes file's, the order in which
    // the log received the same text.
    auto want = styled_runs(escaping);
    for (const auto& run : styled_runs(text_of("classes.html"))) want.push_back(run);
    EXPECT_EQ(styled_runs(html), want);
    // Text in the display's own colour is written without a span.
    EXPECT_NE(html.find("<pre>\nx\n<span class=\"red\">"), std::string::npos);
    // Every rule of Save Logfile's head, in its order, and then the log's own.
    const std::string rules = style_block(escaping);
    ASSERT_FALSE(rules.empty());
    // Only a prefix is compared, so the log may add rules of its own after Save Logfile's.
    EXPECT_EQ(style_block(html).substr(0, rules.size()), rules);
    EXPECT_EQ(html_problems(html), "");
}

TEST_F(SessionLogTest, NothingIsWrittenPerLineOnlyFromTheTick)
{
    ansi("\x1b[32mfirst line\nsecond line\n");
    // The display has completed two lines and the log has been told of them, yet no file exists.
    EXPECT_FALSE(fs::exists(folder + "/" + server_file));
    // The first tick is at 1000 ms, and one short of flush_interval_ms after it still writes
    // nothing. The tick at exactly the interval writes both lines.
    log.tick(1000);
    log.tick(1000 + tarv_session_log::flush_interval_ms - 1);
    EXPECT_FALSE(fs::exists(folder + "/" + server_file));
    log.tick(1000 + tarv_session_log::flush_interval_ms);
    // pre_text drops the green span and leaves only the text.
    EXPECT_EQ(pre_text(file(server_file)), "first line\nsecond line\n");
    // After the tick's write nothing is left waiting.
    EXPECT_FALSE(log.has_pending());
}

TEST_F(SessionLogTest, TheFileIsWellFormedAfterEveryWriteAndHoldsEverythingSoFar)
{
    // The plain text of every piece so far, which the pre must hold in full after each write.
    std::string sent;
    // The pieces cover characters to escape, a half line with no line feed, an empty line, and a
    // prompt whose line is finished by the next piece.
    const char* pieces[] = {"\x1b[1m\x1b[33mWelcome\x1b[0m\x1b[37m <to> the & world\n",
                            "By what name are you known? ",
                            "\x1b[31mthe rat bites\n\n",
                            "a prompt> ",
                            "and the rest of its line\n"};
    for (const char* piece : pieces) {
        ansi(piece);
        // Both flushes run on every piece, so the file is read after each single write.
        display.flush_partial_line();
        log.flush();
        // Removes sequences of ESC '[' digits 'm', the only kind these pieces use, leaving what
        // the pre should show.
        std::string plain = std::regex_replace(std::string(piece), std::regex("\x1b\\[[0-9]*m"), "");
        sent += plain;
        const std::string html = file(server_file);
        // After every write the whole file must parse, its pre and spans closed, not just after
        // the last one.
        EXPECT_EQ(html_problems(html), "") << piece;
        EXPECT_EQ(pre_text(html), sent) << piece;
    }
}

TEST_F(SessionLogTest, AFloodIsWrittenWholeInManyWrites)
{
    // Megabytes, written as the tick writes them.
    std::string sent;
    // The "<&>" in each line makes every line carry escapes, so the output grows beyond the text.
    const std::string words = " of the flood, <&> and some more words to make the line longer";
    // 50000 lines of about eighty bytes, a few megabytes of text in all.
    for (int i = 0; i < 50000; ++i) {
        const std::string text = "line " + std::to_string(i) + words;
        // The first half takes one of six codes in turn, and the second half is code 0, bright.
        const auto split = static_cast<std::uint32_t>(text.size() / 2);
        deliver(line_input{text,
                           {{0, split, static_cast<std::uint8_t>(49 + i % 6), 0},
                            {split, static_cast<std::uint32_t>(text.size()) - split, 0, ATTR_BRIGHT}}});
        sent += text + "\n";
        // The tick gets i as its millisecond count, one per line. Only the ticks and close write
        // here, never an explicit flush.
        log.tick(i);
    }
    // close writes whatever the last ticks left pending.
    log.close();
    const std::string html = file(server_file);
    // More than four times flush_size, so the text had to go out in several writes.
    EXPECT_GT(html.size(), 4 * tarv_session_log::flush_size);
    EXPECT_EQ(html_problems(html), "");
    EXPECT_EQ(pre_text(html), sent);
}

TEST_F(SessionLogTest, AFloodIsWrittenAsItComesWithoutWaitingForTheTick)
{
    // A tick held up, or a flood read in one long go: whole pieces still go
    // out as they fill.
    std::string sent;
    // Lines are delivered until three flush_size worth of text is waiting, with no tick and no
    // flush at all.
    for (int i = 0; sent.size() < 3 * tarv_session_log::flush_size; ++i) {
        const std::string text = "line " + std::to_string(i) + " of a flood that does not let the tick run";
        deliver(line_input{text, {{0, 5, static_cast<std::uint8_t>(49 + i % 6), ATTR_BRIGHT},
                                  {5, static_cast<std::uint32_t>(text.size()) - 5, 0, 0}}});
        sent += text + "\n";
    }
    const std::string html = file(server_file);
    EXPECT_EQ(html_problems(html), "");
    const std::string so_far = pre_text(html);
    // At least two whole pieces went out on their own; what remains may still wait for a flush.
    EXPECT_GE(so_far.size(), 2 * tarv_session_log::flush_size);
    // What is on disk is an exact prefix of what was sent, written in order with nothing skipped.
    EXPECT_EQ(sent.compare(0, so_far.size(), so_far), 0);
    log.flush();
    // The explicit flush writes the rest, so the file then holds every line.
    EXPECT_EQ(pre_text(file(server_file)), sent);
}

TEST_F(SessionLogTest, EveryStretchKeepsItsClassWhateverItsLengthOrPlace)
{
    // Stretches of every colour and flag, of lengths around the sizes the
    // writer moves text in, in lines long and short; some lines with bytes
    // to escape.
    const int codes[] = {0, 49, 50, 51, 52, 53, 54, 55, 60};
    // Blink and reverse change no class in the expected runs, so they test that such pairs still
    // merge.
    const int flags[] = {0, ATTR_BRIGHT, ATTR_DIM, ATTR_BRIGHT | ATTR_DIM, ATTR_BLINK, ATTR_REVERSE};
    // The lengths sit around 16, 32 and 64 bytes, on both sides of each.
    const std::size_t lengths[] = {1, 3, 15, 16, 17, 31, 32, 33, 40, 64, 65, 100};
    std::vector<std::pair<std::string, std::string>> want;
    // Builds the expected runs with the same merging rule as styled_runs.
    auto expect = [&](const std::string& cls, const std::string& text) {
        if (want.empty() || want.back().first != cls) want.emplace_back(cls, "");
        want.back().second += text;
    };
    std::string sent;
    std::size_t n = 0;
    for (int line = 0; line < 120; ++line) {
        line_input in;
        // A line has from one to five stretches, in turn.
        const int stretches = 1 + line % 5;
        for (int k = 0; k < stretches; ++k, ++n) {
            // Two stretches of a code in a row: some pairs differ only in
            // what the classes do not show (blink, reverse).
            const int code = codes[(n / 2) % std::size(codes)], attributes = flags[n % std::size(flags)];
            std::string piece;
            for (std::size_t c = 0; c < lengths[(n * 7 + line) % std::size(lengths)]; ++c)
                piece += static_cast<char>('a' + (n + c) % 26);
            if (line % 7 == 3 && k == 0) piece += " <&> ";
            in.spans.push_back({static_cast<std::uint32_t>(in.text.size()), static_cast<std::uint32_t>(piece.size()),
                                static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(attributes)});
            in.text += piece;
            // The expected class is whatever render_get_html_color gives for the stretch's code
            // and attributes.
            expect(render_get_html_color(code, attributes), piece);
        }
        // The test expects each line feed in the class of the line's last stretch.
        expect(want.back().first, "\n");
        sent += in.text + "\n";
        deliver(in);
    }
    log.flush();
    const std::string html = file(server_file);
    EXPECT_EQ(html_problems(html), "");
    EXPECT_EQ(pre_text(html), sent);
    EXPECT_EQ(styled_runs(html), want);
    // A span only where the class changes.
    std::size_t spans = 0;
    // Counts opening span tags; the search resumes one past each hit.
    for (std::size_t at = html.find("<span"); at != std::string::npos; at = html.find("<span", at + 1)) ++spans;
    // One span per run whose class is not white, so a span opens only where the class changes and
    // white text goes without one.
    EXPECT_EQ(spans, static_cast<std::size_t>(std::count_if(want.begin(), want.end(),
                                                            [](const auto& run) { return run.first != "white"; })));
}

TEST_F(SessionLogTest, LinesWhoseStretchesDoNotCoverThemLoseNoText)
{
    // Not what a display hands over, but nothing of the text may go.
    const std::vector<line_input> lines = {
        {"red before", {{0, 10, 49, 0}}},
        {"no stretches at all", {}},
        {"first stretch later", {{6, 13, 50, 0}}},
        {"a gap between two", {{0, 2, 50, 0}, {2, 0, 0, 0}, {6, 11, 52, 0}}},
        {"a stretch past the end", {{0, 100, 53, 0}, {50, 4, 54, 0}}},
        {"stretches out of order", {{10, 12, 49, 0}, {0, 10, 50, 0}}},
        {"escaped <b> & gap", {{2, 3, 51, 0}}},
        {"", {{0, 4, 49, 0}}},
    };
    // The lines cover an unstyled line, a late first stretch, a gap, a zero-length stretch,
    // stretches past the end or out of order, and one on empty text.
    std::string sent;
    for (const line_input& in : lines) {
        deliver(in);
        sent += in.text + "\n";
    }
    log.flush();
    const std::string html = file(server_file);
    EXPECT_EQ(html_problems(html), "");
    // However the stretches fall, every character and line feed reaches the pre.
    EXPECT_EQ(pre_text(html), sent);
    const auto runs = styled_runs(html);
    ASSERT_GE(runs.size(), 3u);
    // Text before the first stretch is the display's own colour.
    const std::vector<std::pair<std::string, std::string>> first_runs = {
        {"red", "red before\n"}, {"white", "no stretches at all\nfirst "}, {"green", "stretch later\na "}};
    // The unstyled line and the "first " before the late stretch merge into one white run. The
    // green continues into "a ", the next line's first stretch of the same code.
    EXPECT_EQ(std::vector(runs.begin(), runs.begin() + 3), first_runs);
}

TEST_F(SessionLogTest, SessionsOfADayShareAFileEachWithItsHeading)
{
    // Before any character is set, lines go to the server's file.
    ansi("before login\n");
    log.set_character("Bob");
    ansi("Bob's first session\n");
    // By the expectations, "Connection closed." still lands in the character's file, and
    // "Connecting..." after the flush goes to the server's.
    log.session_ended();
    ansi("Connection closed.\n");
    log.flush();
    EXPECT_EQ(pre_text(file("Bob-2025-12-13.html")), "Bob's first session\nConnection closed.\n");
    // The next session, later that day, in a new run of the program.
    ansi("Connecting...\n");
    log.flush();
    // An hour later, a second log object with the same folder and character stands for the next
    // run of the program.
    now += 3600;
    tarv_session_log again;
    again.set_folder(folder);
    again.set_server("game.example.net", 3102);
    again.set_wall_clock([this] { return now; });
    again.set_logging_setting(true);
    again.set_character("Bob");
    tarv_line_feed second_feed;
    second_feed.add(&again);
    // Points the display at the new feed, so the first log gets no more lines.
    display.set_line_feed(&second_feed, tarv_line_place::main);
    ansi("Bob again\n");
    again.close();

    const std::string html = file("Bob-2025-12-13.html");
    EXPECT_EQ(pre_text(html), "Bob's first session\nConnection closed.\nBob again\n");
    EXPECT_EQ(html_problems(html), "");
    EXPECT_EQ(html.find("<!DOCTYPE"), 0u);
    // The second session is added inside the existing document, not as a second document after it.
    EXPECT_EQ(html.find("<!DOCTYPE", 1), std::string::npos) << "one head only";
    // Each session has its own heading with its start time; the two are an hour apart.
    EXPECT_NE(html.find("<h3>Bob on game.example.net:3102, 2025-12-13 21:04:05</h3>"), std::string::npos);
    EXPECT_NE(html.find("<h3>Bob on game.example.net:3102, 2025-12-13 22:04:05</h3>"), std::string::npos);
    // Before login and after the disconnect: the server's file.
    EXPECT_EQ(pre_text(file(server_file)), "before login\nConnecting...\n");
}

TEST_F(SessionLogTest, ANewDayGoesOnInTheNewDaysFile)
{
    log.set_character("Bob");
    ansi("late\n");
    log.flush();
    // t0 is 21:04:05 UTC, so three hours on is past midnight and the day in the file name changes.
    now += 3 * 3600;  // past midnight
    ansi("early\n");
    log.flush();
    EXPECT_EQ(pre_text(file("Bob-2025-12-13.html")), "late\n");
    const std::string next = file("Bob-2025-12-14.html");
    EXPECT_EQ(pre_text(next), "early\n");
    // The new day's file opens with a heading marked as continued, with the time the day started
    // in it.
    EXPECT_NE(next.find("2025-12-14 00:04:05 (continued)</h3>"), std::string::npos);
}

TEST_F(SessionLogTest, ClientLinesAreMarkedAndHiddenPopupAndChannelLinesKept)
{
    // A client line, a line the rules hide, a popup line whose name holds quotes, and a channel
    // line first heard in its tab.
    deliver("Connecting to server...", tarv_line_origin::client);
    deliver(line_input{"a line the rules hide", {{0, 21, 0, 0}}, tarv_line_origin::game, tarv_line_place::main, "",
                       false, true});
    deliver("Health 40/40", tarv_line_origin::game, tarv_line_place::popup, "Score \"sheet\"");
    deliver("[gossip] shown twice", tarv_line_origin::game, tarv_line_place::channel, "gossip");
    // Its copy in the main display is no first hearing.
    deliver(line_input{"[gossip] shown twice", {{0, 20, 0, 0}}, tarv_line_origin::game, tarv_line_place::main, "",
                       false, false, false});
    deliver("[gossip] only in its tab", tarv_line_origin::game, tarv_line_place::channel, "gossip");
    log.flush();
    const std::string html = file(server_file);
    EXPECT_EQ(html_problems(html), "");
    // The hidden line is kept, while the repeated gossip line appears only once: the copy that is
    // no first hearing is left out.
    EXPECT_EQ(pre_text(html), "Connecting to server...\na line the rules hide\nHealth 40/40\n[gossip] shown twice\n"
                              "[gossip] only in its tab\n");
    // The client line and its line feed sit inside a client span, which styled_runs treats as a
    // wrapper, not a colour.
    EXPECT_NE(html.find("<span class=\"client\">Connecting to server...\n</span>"), std::string::npos);
    // The popup's name becomes a title, its quotes escaped as "&quot;".
    EXPECT_NE(html.find("<span class=\"popup\" title=\"Score &quot;sheet&quot;\">"), std::string::npos);

    // The same in plain text.
    log.set_format(tarv_session_format::text);
    deliver("Scrollback cleared.", tarv_line_origin::client);
    deliver("Health 41/41", tarv_line_origin::game, tarv_line_place::popup, "Score");
    deliver("prompt> ", tarv_line_origin::game);
    log.close();
    const std::string text = file("game.example.net-2025-12-13.txt");
    // In plain text a client line carries the client's own bracketed prefix and a popup line its
    // name. A heading line is framed by equals signs.
    EXPECT_EQ(text,
              "===== game.example.net:3102, 2025-12-13 21:04:05 =====\n"
              "[Tessel] Scrollback cleared.\n"
              "[Score] Health 41/41\n"
              "prompt> \n");
}

TEST_F(SessionLogTest, APromptLineJoinsWhatFollowsInPlainText)
{
    log.set_format(tarv_session_format::text);
    // The prompt is handed to the log as a line before its line feed arrives.
    ansi("Password: ");
    display.flush_partial_line();
    log.flush();
    // The leading line feed only finishes the prompt's line, so no empty line appears after
    // "Password: ".
    ansi("\nWelcome.\n");
    log.flush();
    // A minute on, so the character's heading shows a time one minute after t0.
    now += 60;
    log.session_ended();
    log.set_character("Bob");
    // A half line left open when the log closes.
    ansi("a half line");
    display.flush_partial_line();
    log.close();
    // A heading after a half line starts a line of its own.
    tarv_session_log again;
    again.set_folder(folder);
    again.set_server("game.example.net", 3102);
    again.set_wall_clock([this] { return now; });
    again.set_format(tarv_session_format::text);
    again.set_logging_setting(true);
    again.set_character("Bob");
    // A completed line built by hand, with only its text set.
    tarv_completed_line line;
    line.text = "more";
    again.line_completed(line);
    again.close();
    EXPECT_EQ(file("game.example.net-2025-12-13.txt"),
              "===== game.example.net:3102, 2025-12-13 21:04:05 =====\nPassword: \nWelcome.\n");
    EXPECT_EQ(file("Bob-2025-12-13.txt"),
              "===== Bob on game.example.net:3102, 2025-12-13 21:05:05 =====\na half line\n"
              "===== Bob on game.example.net:3102, 2025-12-13 21:05:05 =====\nmore\n");
}

TEST_F(SessionLogTest, NamesFromTheNetworkStayInsideTheFolderAndNeverShareAFile)
{
    // One hundred 'a's, so two names alike for a hundred characters must still get two files.
    const std::string long_start(100, 'a');
    struct name_case {
        std::string name;
        std::string file;
    } cases[] = {
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd-2025-12-13.html"},
        {"/abs", "%2Fabs-2025-12-13.html"},
        {".hidden", "%2Ehidden-2025-12-13.html"},
        {"-rf", "%2Drf-2025-12-13.html"},  // no file name an option
        {"", "game.example.net-2025-12-13.html"},  // no character: the server's file
        {std::string("tab\tnul\0x", 9), "tab%09nul%00x-2025-12-13.html"},
        {"\xe9l\xe8ve", "%E9l%E8ve-2025-12-13.html"},
        // Names once written alike each keep their own file.
        {"Bob_", "Bob_-2025-12-13.html"},
        {"Bob?", "Bob?-2025-12-13.html"},
        {"50%", "50%25-2025-12-13.html"},
        {long_start + "x", long_start + "x-2025-12-13.html"},
        {long_start + "y", long_start + "y-2025-12-13.html"},
        {"Sir-Robin_2.0", "Sir-Robin_2.0-2025-12-13.html"},
    };
    // Each name gets a line and a flush, and must then be a regular file at exactly the path the
    // log reports.
    for (const auto& c : cases) {
        log.set_character(c.name);
        deliver("hello " + c.file);
        log.flush();
        EXPECT_TRUE(fs::is_regular_file(folder + "/" + c.file)) << c.file;
        EXPECT_EQ(log.current_path(), folder + "/" + c.file);
        // Ending the session keeps thirteen names from running into the per-connection limit on
        // characters.
        log.session_ended();  // each its own connection
    }
    std::size_t files = 0;
    // Every regular file under the temporary directory counts, so a name reaching outside the
    // folder would still be found.
    for (auto& entry : fs::recursive_directory_iterator(dir.path())) files += entry.is_regular_file();
    // One file per case, so no two names shared a file.
    EXPECT_EQ(files, std::size(cases));
    // An empty name on its own gives "unknown", while the empty-name case above, with no
    // character, used the server's file.
    EXPECT_EQ(tarv_session_file_base(""), "unknown");
    // A name's bytes in the heading and the title are printable only.
    EXPECT_EQ(file("%E9l%E8ve-2025-12-13.html").find('\xe9'), std::string::npos);
}

TEST_F(SessionLogTest, ANameTooLongForAFileNameKeepsItsStartAndADigest)
{
    // Two names alike for far longer than a file name: a file each, each
    // named within the 255 bytes a file name may have.
    const std::string start(300, '\xe9');
    std::vector<std::string> paths;
    for (const std::string& name : {start + "1", start + "2"}) {
        log.set_character(name);
        deliver("hello");
        log.flush();
        const std::string path = log.current_path();
        // The file name alone, after the folder and its slash.
        const std::string base = path.substr(folder.size() + 1);
        EXPECT_LE(base.size(), 255u) << base;
        EXPECT_EQ(base.rfind("%E9%E9%E9", 0), 0u) << base;
        // The shortened name carries the sequence "%~"; the two bases must still differ.
        EXPECT_NE(base.find("%~"), std::string::npos) << base;
        EXPECT_TRUE(fs::is_regular_file(path)) << path;
        paths.push_back(path);
        log.session_ended();
    }
    EXPECT_NE(paths[0], paths[1]);
    // The name comes from tarv_session_file_base, so the same name always maps to the same file.
    EXPECT_EQ(tarv_session_file_base(start + "1") + "-2025-12-13.html", paths[0].substr(folder.size() + 1));
}

TEST_F(SessionLogTest, TheFolderAndTheFilesArePrivate)
{
    // Whatever the process's mask allows.
    const mode_t saved_mask = umask(0);
    log.set_character("Bob");
    deliver("a private tell");
    log.flush();
    log.set_format(tarv_session_format::text);
    deliver("in plain text");
    log.close();
    umask(saved_mask);
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the owner may enter the folder, and only the owner may read or write the files, in both
    // formats.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const char* name : {"Bob-2025-12-13.html", "Bob-2025-12-13.txt"}) {
        ASSERT_EQ(stat((folder + "/" + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
}

TEST_F(SessionLogTest, ALinkOrAPipeAtTheLogsPlaceIsRefusedAndNothingWaits)
{
    // Something planted at the path today's log would take: a link to a
    // file elsewhere, a link to nowhere, a FIFO that would hold every write.
    struct plant_case {
        const char* what;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"a link to a file", [&](const std::string& at) {
             std::ofstream(dir / "elsewhere") << "someone else's";
             ASSERT_EQ(symlink((dir / "elsewhere").c_str(), at.c_str()), 0);
         }},
        {"a link to nowhere", [&](const std::string& at) {
             ASSERT_EQ(symlink((dir / "nowhere").c_str(), at.c_str()), 0);
         }},
        {"a FIFO", [&](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
    };
    // The folder must exist before anything can be planted in it.
    fs::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder + "/" + server_file;
        // Clears the previous case's plant and its target so each case starts alike.
        fs::remove(path);
        fs::remove(dir / "elsewhere");
        failures.clear();
        c.plant(path);
        // Each case ends with logging stopped, so it is switched on again for the next.
        log.switch_for_session(true);
        deliver("not for a stranger's file");
        log.flush();
        // Exactly one failure, naming the path that could not be opened.
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("unable to open '" + path + "'"), std::string::npos) << failures[0];
        EXPECT_FALSE(log.logging());
        // A link to nowhere must not lead to a file being created at its target.
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        if (fs::exists(dir / "elsewhere")) {
            EXPECT_EQ(read_file(dir / "elsewhere"), "someone else's");
        }
        // What was planted is left where it was.
        EXPECT_TRUE(fs::is_symlink(path) || fs::is_fifo(path));
    }
}

TEST_F(SessionLogTest, ALogDeletedOrMovedWhileOpenGoesOnInANewFileAndIsToldOnce)
{
    log.set_character("Bob");
    const std::string path = folder + "/Bob-2025-12-13.html";
    deliver("before");
    log.flush();
    ASSERT_TRUE(fs::exists(path));
    // The file vanishes while the log holds it open.
    fs::remove(path);
    deliver("after the delete");
    log.flush();
    std::string html = file("Bob-2025-12-13.html");
    // The new file holds only what came after the delete, under a continued heading.
    EXPECT_EQ(pre_text(html), "after the delete\n");
    EXPECT_EQ(html_problems(html), "");
    EXPECT_NE(html.find("(continued)</h3>"), std::string::npos);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("The session log '" + path + "' was deleted or moved"), std::string::npos)
        << failures[0];
    // Told once, logging goes on.
    EXPECT_TRUE(log.logging());

    // Moved away: the moved file keeps what it had; told once only.
    fs::rename(path, folder + "/kept.html");
    deliver("after the move");
    log.flush();
    EXPECT_EQ(pre_text(file("kept.html")), "after the delete\n");
    EXPECT_EQ(pre_text(file("Bob-2025-12-13.html")), "after the move\n");
    // The move is not reported again: still one message in all.
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(SessionLogTest, OneConnectionOpensLogsForTenCharactersAtMost)
{
    // Captures the program's own log messages, counted at the end.
    LogCapture capture;
    // Forty characters on one connection, with no session end between them.
    for (int i = 0; i < 40; ++i) {
        log.set_character("Name" + std::to_string(i));
        deliver("line " + std::to_string(i));
    }
    log.flush();
    std::vector<std::string> files;
    for (auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    // Files open for the first max_characters_per_connection names only.
    EXPECT_EQ(files.size(), static_cast<std::size_t>(tarv_session_log::max_characters_per_connection));
    // What the others sent is in the last one's log, none of it lost.
    std::string all;
    for (int i = 0; i < 40; ++i) all += "line " + std::to_string(i) + "\n";
    // Name9 is the tenth name, so its file holds its own line and all thirty after it.
    EXPECT_EQ(pre_text(file("Name9-2025-12-13.html")), all.substr(all.find("line 9\n")));
    EXPECT_EQ(capture.count("more than 10 characters on one connection"), 1);
    // A new connection may log in afresh.
    log.session_ended();
    log.set_character("Fresh");
    deliver("new connection");
    log.flush();
    EXPECT_EQ(pre_text(file("Fresh-2025-12-13.html")), "new connection\n");
}

TEST_F(SessionLogTest, AFolderThatCannotBeWrittenIsReportedOnceAndLoggingStops)
{
    LogCapture capture;
    // A regular file where the folder should be: no permission bit helps.
    std::ofstream(dir / "not_a_folder") << "x";
    log.set_folder(dir / "not_a_folder");
    for (int i = 0; i < 3; ++i) {
        deliver("line " + std::to_string(i));
        // Two ticks half a second apart in each of three rounds, yet one failure is reported.
        log.tick(i * 1000);
        log.tick(i * 1000 + 500);
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("Session logging stopped: unable to create the folder"), std::string::npos);
    // The message names the "//log on" command that switches logging back on.
    EXPECT_NE(failures[0].find("//log on"), std::string::npos);
    EXPECT_EQ(capture.count("Warning in tarv_session_log::flush()"), 1);
    EXPECT_FALSE(log.logging());
    // Lines that could not be written are dropped, not held.
    EXPECT_FALSE(log.has_pending());
    // The file in the folder's place keeps its content.
    EXPECT_EQ(read_file(dir / "not_a_folder"), "x");
    // "//log on" tries again, and says so again when it fails again.
    log.switch_for_session(true);
    deliver("again");
    log.flush();
    EXPECT_EQ(failures.size(), 2u);
}

TEST_F(SessionLogTest, AFullDiskCutsTheFailedWriteBackOffAndKeepsWhatWasWritten)
{
    ansi("\x1b[32mwritten before the disk filled\n");
    log.flush();
    const std::string before = file(server_file);
    ASSERT_EQ(pre_text(before), "written before the disk filled\n");

    // The file may grow only a little more: the next write stops half way.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Room for only 100 more bytes, so the 5000-byte line can be written only in part.
    small.rlim_cur = before.size() + 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ansi(std::string(5000, 'z') + "\n");
    log.flush();
    // The limit and the signal are restored before any check that could stop the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);

    ASSERT_EQ(failures.size(), 1u);
    // The message names the file that could not be written.
    EXPECT_NE(failures[0].find("unable to write to '" + folder + "/" + server_file + "'"), std::string::npos)
        << failures[0];
    // The file is back to exactly what it was: the partial write was cut back off.
    EXPECT_EQ(file(server_file), before);
    EXPECT_FALSE(log.logging());
    // Logging has stopped, so later lines do not reach the file.
    ansi("not logged\n");
    log.flush();
    EXPECT_EQ(file(server_file), before);
}

TEST_F(SessionLogTest, ADamagedFileIsLeftAloneAndTheDayGoesOnInANewOne)
{
    fs::create_directories(folder);
    // Open body, pre and span tags with text cut mid-word.
    const std::string damaged = "<!DOCTYPE HTML>\n<body>\n<pre>\n<span class=\"red\">cut by a power l";
    std::ofstream(folder + "/" + server_file) << damaged;
    ansi("after the crash\n");
    log.flush();
    // The damaged file is left byte for byte as it was.
    EXPECT_EQ(file(server_file), damaged);
    // The day goes on in a file with "-2" added to the name.
    const std::string next = file("game.example.net-2025-12-13-2.html");
    EXPECT_EQ(pre_text(next), "after the crash\n");
    EXPECT_EQ(html_problems(next), "");
}

TEST_F(SessionLogTest, SwitchingOffWritesWhatCameBeforeAndNothingAfter)
{
    ansi("kept\n");
    log.switch_for_session(false);
    // This line is dropped while switched off, not held for later.
    ansi("not kept\n");
    log.flush();
    log.switch_for_session(true);
    ansi("kept again\n");
    log.flush();
    EXPECT_EQ(pre_text(file(server_file)), "kept\nkept again\n");
    // Choosing the setting forgets the switch.
    log.switch_for_session(false);
    // Choosing the setting overrides the earlier switch, so logging is on again.
    log.set_logging_setting(true);
    EXPECT_TRUE(log.logging());
    log.set_logging_setting(false);
    ansi("setting off\n");
    log.flush();
    EXPECT_EQ(pre_text(file(server_file)), "kept\nkept again\n");
}

TEST_F(SessionLogTest, OldLogsGoOnlyWhenTheKeepLimitSaysSo)
{
    fs::create_directories(folder);
    // Old logs in both formats, a numbered one, and names that do not have a log's form.
    const char* names[] = {"Bob-2025-12-01.html", "Bob-2025-12-06.html", "Bob-2025-12-05.txt",
                           "Bob-2025-12-01-2.html", "notes-2025-01-01.odt", "Bob.html", "2024-01-01.html"};
    for (const char* name : names) std::ofstream(folder + "/" + name) << "old";
    // Played every day of the last week.
    for (const char* day : {"07", "08", "09", "10", "11", "12"})
        std::ofstream(folder + "/Ann-2025-12-" + day + ".html") << "old";
    // A folder whose name looks like an old log.
    fs::create_directories(folder + "/Kept-2020-01-01.html");  // not a file

    // Lists which of names still exist.
    auto remaining = [&] {
        std::vector<std::string> out;
        for (const char* name : names)
            if (fs::exists(folder + "/" + name)) out.push_back(name);
        return out;
    };
    ansi("keep everything\n");
    log.flush();
    // A log with no keep limit set deletes nothing.
    EXPECT_EQ(remaining().size(), std::size(names));

    tarv_session_log pruning;
    pruning.set_folder(folder);
    pruning.set_server("game.example.net", 3102);
    pruning.set_wall_clock([this] { return now; });
    // With seven days kept, logs of older days in either format go, numbered ones included.
    pruning.set_keep_days(7);  // 2025-12-06 is the oldest day kept
    pruning.set_logging_setting(true);
    tarv_completed_line line;
    line.text = "pruned";
    pruning.line_completed(line);
    pruning.close();
    // Only the files shaped like logs and older than the limit went; other names are kept.
    EXPECT_EQ(remaining(), (std::vector<std::string>{"Bob-2025-12-06.html", "notes-2025-01-01.odt", "Bob.html",
                                                     "2024-01-01.html"}));
    // The folder with a log's name is left.
    EXPECT_TRUE(fs::is_directory(folder + "/Kept-2020-01-01.html"));
    EXPECT_TRUE(fs::exists(folder + "/Ann-2025-12-07.html"));
}

TEST_F(SessionLogTest, AClockSetAheadNeverDeletesTheNewestDaysLogs)
{
    struct clock_case {
        const char* what;
        std::time_t clock;
        const char* oldest_kept;
    } cases[] = {
        // Ten years ahead: by the clock every log is old.
        {"ten years ahead", t0 + 3650 * 86400, "2025-12-07"},
        // A player back after a month: the week before the break stays.
        {"a month later", t0 + 30 * 86400, "2025-12-07"},
        {"the next day", t0 + 86400, "2025-12-07"},
        {"today", t0, "2025-12-06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder with thirteen days of logs.
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::vector<std::string> dates;
        for (int day = 1; day <= 13; ++day) {
            char date[16];
            // Zero-padded days keep the dates fixed in width, so comparing them as text below
            // orders them as days.
            std::snprintf(date, sizeof date, "2025-12-%02d", day);
            dates.push_back(date);
            std::ofstream(folder + "/Bob-" + date + ".html") << "old";
        }
        tarv_session_log pruning;
        pruning.set_folder(folder);
        pruning.set_server("game.example.net", 3102);
        // Captures this case's clock by reference; the log is gone before the case ends.
        pruning.set_wall_clock([&] { return c.clock; });
        pruning.set_keep_days(7);
        pruning.set_logging_setting(true);
        tarv_completed_line line;
        line.text = "a new session";
        pruning.line_completed(line);
        pruning.close();
        // A day's file must exist exactly when its date is no older than the case's oldest_kept.
        for (const std::string& date : dates)
            EXPECT_EQ(fs::exists(folder + "/Bob-" + date + ".html"), date >= c.oldest_kept) << date;
    }
}

}  // namespace
