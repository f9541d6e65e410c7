// Tab in the command line: the word before the caret completed from the words
// seen, cycling with Tab and back with Shift+Tab, any other key accepting,
// nothing sent, and nothing at all in password mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/command_line.h"
#include "input/word_set.h"
#include "input_fakes.h"

namespace {

// Builds a key-down event from a key code and optional Shift and Control; the event's last two
// flags are always false, so no other modifier is ever held in these tests.
tarv_key_event key(int code, bool shift = false, bool control = false) { return {code, control, shift, false, false}; }

constexpr int TAB = tarv_key::TAB;
// A key the control handles itself (the caret moves, nothing is typed).
constexpr int RIGHT = tarv_key::RIGHT;

// One table row: the line and caret before, the keys pressed in order, the line and caret expected
// after, and whether password mode is turned on first.
struct completion_case {
    const char* name;
    const char* text;
    long caret;  // -1: at the end
    std::vector<tarv_key_event> keys;
    const char* text_after;
    long caret_after;  // -1: at the end
    bool password = false;
};

// Seen in this order, so "lantern" is the oldest and "Lamplighter" the newest.
const char* const seen_lines[] = {"A lantern hangs here.", "The lamb bleats.", "The Lamplighter waves."};

// The seen words with "la" are, newest first, lamplighter, lamb and lantern, so a fourth Tab
// brings back the typed prefix. A lone Shift press is not another key, so Shift+Tab still steps
// back from lamplighter. With the caret at 6, only "la" is replaced: 4 + 11 letters put the caret
// at 15, and text after the caret, even "mb", stays.
const completion_case cases[] = {
    {"the newest word with the prefix", "say la", -1, {key(TAB)}, "say lamplighter", -1},
    {"Tab again: the next older", "say la", -1, {key(TAB), key(TAB)}, "say lamb", -1},
    {"after the oldest, the prefix as typed", "say la", -1, {key(TAB), key(TAB), key(TAB), key(TAB)}, "say la", -1},
    {"and round again", "say la", -1, {key(TAB), key(TAB), key(TAB), key(TAB), key(TAB)}, "say lamplighter", -1},
    {"Shift+Tab first: the oldest", "say la", -1, {key(TAB, true)}, "say lantern", -1},
    {"Shift+Tab steps back", "say la", -1, {key(TAB), key(TAB), key(TAB, true)}, "say lamplighter", -1},
    {"Shift pressed for Shift+Tab does not accept", "say la", -1,
     {key(TAB), key(tarv_key::SHIFT, true), key(TAB, true)}, "say la", -1},
    {"capitals typed give capitals", "LA", -1, {key(TAB)}, "LAMPLIGHTER", -1},
    {"a capital first keeps the word's spelling", "La", -1, {key(TAB), key(TAB)}, "Lamb", -1},
    {"in the middle of the line", "say la to him", 6, {key(TAB)}, "say lamplighter to him", 15},
    {"only the part before the caret", "say lamb", 6, {key(TAB)}, "say lamplightermb", 15},
    {"any other key takes the word as it stands", "say la", -1, {key(TAB), key(RIGHT), key(TAB)}, "say lamplighter", -1},
    {"nothing with the prefix", "say zz", -1, {key(TAB)}, "say zz", -1},
    {"no word before the caret", "say ", -1, {key(TAB)}, "say ", -1},
    {"an empty line", "", -1, {key(TAB)}, "", -1},
    {"a word that starts with a digit", "3la", -1, {key(TAB)}, "3la", -1},
    {"a whole word has nothing longer", "lamplighter", -1, {key(TAB)}, "lamplighter", -1},
    {"nothing in password mode", "la", -1, {key(TAB)}, "la", -1, true},
};

class Completion : public ::testing::TestWithParam<completion_case> {};

TEST_P(Completion, Table)
{
    const completion_case& c = GetParam();
    // Every row gets fresh objects, so no cycle or word carries over between rows.
    fake_edit edit;
    recording_host host;
    tarv_word_set words;
    tarv_command_line line(edit, &host);
    line.set_word_source(&words);
    // The lines are fed oldest first, which makes "Lamplighter" the newest word the table expects.
    for (const char* seen : seen_lines) {
        tarv_completed_line l;
        l.text = seen;
        words.line_completed(l);
    }
    // Password mode is set before the text is placed, and the last row needs Tab to change nothing
    // there.
    if (c.password) line.set_password_mode();
    edit.text = c.text;
    edit.caret = c.caret < 0 ? static_cast<long>(edit.text.size()) : c.caret;
    for (const auto& k : c.keys) {
        bool consumed = line.on_key_down(k);
        if (k.key_code == TAB) {
            // Tab is checked as consumed even when nothing completes, as with no match, an empty
            // line or password mode.
            EXPECT_TRUE(consumed) << "Tab must never reach the toolkit";
        }
        // Each press is followed by its release, as keys arrive from a keyboard.
        line.on_key_up();
    }
    EXPECT_EQ(edit.text, c.text_after);
    EXPECT_EQ(edit.caret, c.caret_after < 0 ? static_cast<long>(edit.text.size()) : c.caret_after);
    // The recording host logs each action it is asked for, so an empty log shows that no key here
    // reached it.
    EXPECT_TRUE(host.calls.empty()) << "completion sends nothing";
}

INSTANTIATE_TEST_SUITE_P(Keys, Completion, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores, so "Tab again: the next older"
    // becomes "Tab_again__the_next_older"; the cast keeps bytes above 127 valid for isalnum.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

struct CompletionSources : ::testing::Test {
    fake_edit edit;
    recording_host host;
    tarv_word_set words;
    // Declared after edit and host, so both exist when the line is built from them.
    tarv_command_line line{edit, &host};
    CompletionSources() { line.set_word_source(&words); }
    // Sets the text with the caret at its end, presses and releases one Tab, and returns the text
    // after it.
    std::string complete(const std::string& text)
    {
        edit.set_value(text);
        line.on_key_down(key(TAB));
        line.on_key_up();
        return edit.text;
    }
};

TEST_F(CompletionSources, CommandsSentJoinTheWordsButNotPasswords)
{
    edit.set_value("gossip Pudding is lost");
    // A submitted line adds its words, so "pu" reaches "pudding" in the lowercase typed; a line
    // submitted in password mode adds none, so "swo" stays.
    line.submit_line();
    EXPECT_EQ(complete("pu"), "pudding");
    line.set_password_mode();
    edit.set_value("swordfish");
    line.submit_line();
    line.clear_password_mode();
    EXPECT_EQ(complete("swo"), "swo");
}

TEST_F(CompletionSources, ALineChangedSinceTheLastTabStartsAfresh)
{
    // "lamb" comes later in the command, so it is the newest and the first Tab's offer.
    words.add_command("lantern lamb");
    EXPECT_EQ(complete("la"), "lamb");
    // The player types on: the next Tab completes the new word.
    edit.type(" la");
    // The text is now "lamb la"; this Tab completes the new "la" from scratch, giving "lamb" again
    // rather than a step of the earlier cycle.
    line.on_key_down(key(TAB));
    EXPECT_EQ(edit.text, "lamb lamb");
}

TEST_F(CompletionSources, CtrlTabIsNotCompletion)
{
    words.add_command("lantern");
    edit.set_value("la");
    // With Control held, Tab is not consumed and the text is left alone.
    EXPECT_FALSE(line.on_key_down(key(TAB, false, true)));
    EXPECT_EQ(edit.text, "la");
}

}  // namespace
