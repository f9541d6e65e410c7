// The text model's change notice: a reader that keeps a copy of the text from
// the notices alone ends with what the display holds, whatever happened to
// the text on the way (appends in pieces, a rule's hide and colours, clears).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/ansi_display.h"
#include "text_test_util.h"

namespace {

// Rebuilds the shown text from the notices, as the screen-reader bridge does:
// appended bytes are read from the store when told, hidden ranges cut out.
class Reader : public tarv_text_observer {
public:
    explicit Reader(const tarv_textctrl& text) : text_(text) {}
    void text_changed(const tarv_text_change& c) override
    {
        kinds.push_back(c.kind);
        switch (c.kind) {
        case tarv_text_change_kind::appended:
            text_.text_store().for_each_piece(c.from, c.to - c.from, [&](const char* p, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i) copy.push_back({c.from + i, p[i]});
            });
            break;
        case tarv_text_change_kind::hidden:
            std::erase_if(copy, [&](const cell& x) { return x.at >= c.from && x.at < c.to; });
            break;
        case tarv_text_change_kind::cleared: copy.clear(); break;
        default: break;
        }
    }
    std::string shown() const
    {
        std::string s;
        for (const cell& x : copy) s.push_back(x.ch);
        return s;
    }
    std::vector<tarv_text_change_kind> kinds;

private:
    struct cell {
        std::uint64_t at;
        char ch;
    };
    const tarv_textctrl& text_;
    std::vector<cell> copy;
};

class HideSecrets : public tarv_line_listener {
public:
    void line_completed(const tarv_completed_line& line) override
    {
        if (line.text.find("secret") != std::string_view::npos) line.marks->hidden = true;
        if (line.text.find("gold") != std::string_view::npos) line.marks->highlights.push_back({0, 4, 51, 0, 0});
    }
};

// A display whose completed lines go through the rule above.
struct RuledDisplay {
    explicit RuledDisplay(const tarv_font* font = nullptr) : d(font, 0, 0, 400, 200)
    {
        feed.add(&rule);
        d.set_line_feed(&feed, tarv_line_place::main);
    }
    HideSecrets rule;
    tarv_line_feed feed;
    tarv_ansi_display d;
};

TEST(TextChanges, AReaderOfTheNoticesAloneHasTheShownText)
{
    RuledDisplay ruled;
    tarv_ansi_display& d = ruled.d;
    Reader reader(d.text);
    d.text.observe(&reader);

    const std::string parts[] = {"Old text\n", "gone", " now\n"};
    for (const std::string& p : parts) d.process_ansi_text(p.data(), p.size());
    d.clear_display();
    const std::string pieces[] = {"\x1b[31mThe room\x1b[0m\nthe sec", "ret word\ngo", "ld here\n", "A prompt> "};
    for (const std::string& p : pieces) d.process_ansi_text(p.data(), p.size());

    EXPECT_EQ(reader.shown(), "The room\ngold here\nA prompt> ");
    std::string lines;
    for (const std::string& l : d.dump_lines()) lines += l + "|";
    EXPECT_EQ(lines, "The room|gold here|A prompt> |");
    // The highlight of a line begun in an earlier block was told as a change
    // of colours, not as new text.
    EXPECT_NE(std::find(reader.kinds.begin(), reader.kinds.end(), tarv_text_change_kind::restyled), reader.kinds.end());

    d.text.unobserve(&reader);
    const std::size_t told = reader.kinds.size();
    d.process_ansi_text("more\n", 5);
    EXPECT_EQ(reader.kinds.size(), told);
}

TEST(TextChanges, AReceivedBlockIsOneAppendHoweverManyColoursItChanges)
{
    tarv_ansi_display d(nullptr, 0, 0, 400, 200);
    Reader reader(d.text);
    d.text.observe(&reader);
    std::string block;
    for (int i = 0; i < 20; ++i) block += "\x1b[3" + std::to_string(1 + i % 7) + "mw" + std::to_string(i) + (i % 5 == 4 ? "\n" : " ");
    d.process_ansi_text(block.data(), block.size());
    EXPECT_EQ(reader.kinds, std::vector<tarv_text_change_kind>{tarv_text_change_kind::appended});
    EXPECT_EQ(reader.shown(), "w0 w1 w2 w3 w4\nw5 w6 w7 w8 w9\nw10 w11 w12 w13 w14\nw15 w16 w17 w18 w19\n");
    // The view laid the whole block out, colours and all.
    EXPECT_EQ(d.text.line_count(), 5);
    d.text.unobserve(&reader);
}

TEST(TextChanges, LinesTheRulesColourInAReceivedBlockAreOneAppendInTheirColours)
{
    // The same bytes in one block and a byte at a time (each line's colours
    // then change text told before): the same colours, and the block is one
    // notice however many lines the rules colour.
    const std::string bytes = "gold first\nplain\n\x1b[32mmore gold\x1b[0m and gold\nsecret\nlast gold\n";
    auto font = make_test_font(8, 10);
    std::vector<std::vector<std::pair<std::string, std::uint32_t>>> shown;
    for (const bool one_block : {true, false}) {
        RuledDisplay ruled(font.get());
        tarv_ansi_display& d = ruled.d;
        Reader reader(d.text);
        d.text.observe(&reader);
        if (one_block)
            d.process_ansi_text(bytes.data(), bytes.size());
        else
            for (char c : bytes) d.process_ansi_text(&c, 1);
        d.text.unobserve(&reader);
        if (one_block)
            EXPECT_EQ(reader.kinds, (std::vector<tarv_text_change_kind>{tarv_text_change_kind::appended,
                                                                         tarv_text_change_kind::hidden,
                                                                         tarv_text_change_kind::appended}));
        EXPECT_EQ(reader.shown(), "gold first\nplain\nmore gold and gold\nlast gold\n");
        std::vector<std::pair<std::string, std::uint32_t>> pieces;
        for (int line = 0; line < d.text.line_count(); ++line)
            for (const tarv_line_piece& p : d.text.line_pieces(line)) pieces.emplace_back(p.text, p.color);
        shown.push_back(std::move(pieces));
    }
    EXPECT_EQ(shown[0], shown[1]);
    // The rule's colour is there: the first line's "gold" has one of its own.
    ASSERT_FALSE(shown[0].empty());
    EXPECT_EQ(shown[0][0].first, "gold");
    EXPECT_NE(shown[0][0].second, shown[0][1].second);
}

TEST(TextChanges, ShowingHiddenLinesAndRewrappingAreToldAsSuch)
{
    RuledDisplay ruled;
    tarv_ansi_display& d = ruled.d;
    d.process_ansi_text("a secret\nplain\n", 15);
    Reader reader(d.text);
    d.text.observe(&reader);
    d.set_show_hidden(true);
    ASSERT_FALSE(reader.kinds.empty());
    EXPECT_EQ(reader.kinds.back(), tarv_text_change_kind::shown);
    reader.kinds.clear();
    d.text.rewrap_lines();
    EXPECT_EQ(reader.kinds, std::vector<tarv_text_change_kind>{tarv_text_change_kind::rewrapped});
}

}  // namespace
