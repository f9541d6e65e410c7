// The player's aliases in the main window: typed into the real command line,
// pressed on the function keys and clicked on the function-key row, and
// checked by what reaches a loopback server, what the display shows and
// what the history keeps.
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "aliases/alias_book.h"
#include "app/app_test_util.h"
#include "app/menus.h"
#include "app/mw.h"
#include "config/config.h"
#include "config/config_test_env.h"
#include "input/command_line.h"
#include "input/input_fakes.h"
#include "net/tcp_socket.h"

namespace {

// Each test starts from a reset configuration with a new current character, a main window over a
// mock view, a command line on a fake edit control, and a live connection to a loopback server
// that is past its identification line and in the PLAYING state.
struct AliasesInTheWindow : testing::Test {
    testing::NiceMock<mock_mw_view> view;
    std::unique_ptr<tarv_mw> mw;
    fake_edit edit;
    std::unique_ptr<tarv_command_line> line;
    held_server server;
    // expect_sent appends to this and compares the whole received stream, so a stray extra line or
    // a wrong order fails the next check, not only the current one.
    std::string sent;  // what the server should have by now
    std::string character;

    void SetUp() override
    {
        ASSERT_EQ(tarv_ssl_startup(), 1);
        config_test::reset();
        TConfig& c = TConfig::instance();
        c.set_view(nullptr);
        // The counter runs across the tests of one run, giving names such as Wren1 then Wren2, so
        // no two tests share a character record.
        static int serial = 0;
        character = "Wren" + std::to_string(++serial);
        c.set_current(c.add(c.make_default_record(character)));
        // Echo starts off; the test that checks the echo switches it on itself.
        c.set_local_echo(0);
        mw = std::make_unique<tarv_mw>(&view);
        line = std::make_unique<tarv_command_line>(edit, mw.get());
        mw->attach_input(nullptr, line.get());
        // connect_to asserts inside a helper, where a fatal failure only returns from the helper;
        // this wrapper stops SetUp as well.
        ASSERT_NO_FATAL_FAILURE(connect_to(*mw, server.l.port()));
        mw->set_play_state(PLAYING);
    }
    void TearDown() override
    {
        // The window is destroyed here while the command line still exists; left to the members'
        // reverse order, `line` would be destroyed first while the window still held it.
        mw->attach_input(nullptr, nullptr);
        mw.reset();
    }
    // Typed into the command line and sent with Enter.
    void type(const std::string& text)
    {
        edit.set_value(text);
        // Return goes through the same key handler as a real keystroke, so the line takes the
        // command line's full path.
        press(tarv_key::RETURN);
    }
    void press(int key, bool shift = false, bool control = false)
    {
        tarv_key_event event;
        event.key_code = key;
        event.shift = shift;
        event.control = control;
        line->on_key_down(event);
        line->on_key_up();
    }
    // The lines arrive, and nothing else before them.
    void expect_sent(const std::string& lines)
    {
        sent += lines;
        EXPECT_EQ(server.wait_for(sent), sent);
    }
    int count_shown(const std::string& text) const
    {
        const std::string shown = flat_display_text(*mw);
        int n = 0;
        // Searching again from at + 1 counts overlapping matches too: "aa" in "aaa" counts 2.
        for (std::size_t at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) ++n;
        return n;
    }
};

TEST_F(AliasesInTheWindow, TypedLinesGoThroughTheAliasesAndTheSeparator)
{
    type("//alias add k kill");
    type("//alias add ta tell Ada $*");
    type("//alias add two look;;score");
    EXPECT_EQ(count_shown("Alias added: two  ->  look;;score"), 1);
    type("k rat");
    expect_sent("kill rat\n");
    // The ";;" separator splits a line even when no alias is involved.
    type("look;;score");
    expect_sent("look\nscore\n");
    type("two");
    expect_sent("look\nscore\n");
    // $* takes every word after the alias name, commas included.
    type("ta hello there, friend");
    expect_sent("tell Ada hello there, friend\n");
    // A single ";" does not split the line, and "k" in the middle of a line is not expanded.
    type("say wait; k rat");
    expect_sent("say wait; k rat\n");
    // A leading backslash is dropped and the rest goes out with neither the aliases nor the
    // separator applied.
    type("\\k rat;;two");
    expect_sent("k rat;;two\n");
    // The history keeps each line once, as it was typed.
    const std::string history = line->history_listing();
    EXPECT_NE(history.find("\n 5 - look;;score\n 4 - two\n 3 - ta hello there, friend\n 2 - say wait; k rat\n"
                           " 1 - \\k rat;;two"),
              std::string::npos)
        << history;
    // Lines made by splitting or expanding, such as "look", never enter the history.
    EXPECT_EQ(history.find(" - look\n"), std::string::npos) << history;
    // Nothing of it was a client command the server should see.
    EXPECT_EQ(server.received().find("//alias"), std::string::npos);
}

TEST_F(AliasesInTheWindow, TheEchoShowsEachCommandSent)
{
    TConfig::instance().set_local_echo(1);
    // With the rule after each echo turned off, the two echoes sit side by side, so the flattened
    // display holds ">kill rat<>look<" as one run.
    TConfig::instance().set_cmd_separator(0);
    ASSERT_EQ(mw->aliases().add("k", "kill"), "");
    type("k rat;;look");
    expect_sent("kill rat\nlook\n");
    // What is echoed is each command after expansion, not the line as typed.
    EXPECT_EQ(count_shown(">kill rat<>look<"), 1) << flat_display_text(*mw);
}

TEST_F(AliasesInTheWindow, ALoopSaysSoOnceAndSendsNothing)
{
    type("//alias add ping say ping;;pong");
    type("//alias add pong say pong;;ping");
    type("ping");
    type("look");
    // Because the check compares the whole stream, "look" arriving alone proves "ping" sent
    // nothing.
    expect_sent("look\n");
    EXPECT_EQ(count_shown("Alias loop: ping -> pong -> ping. Nothing was sent."), 1) << flat_display_text(*mw);
}

TEST_F(AliasesInTheWindow, FunctionKeysSendTheirAliasOrTheirName)
{
    // With no alias defined, a function key sends its own name: s for Shift, c for Control,
    // nothing for neither.
    press(tarv_key::F1, true);
    expect_sent("sf01\n");
    type("//alias add sf01 cast heal");
    type("//alias add f02 kill $1;;loot");
    press(tarv_key::F1, true);
    expect_sent("cast heal\n");
    press(tarv_key::F1);
    expect_sent("f01\n");
    press(tarv_key::F1, false, true);
    expect_sent("cf01\n");
    // The function-key row sends what the key would.
    mw->panels().fkey_manager().at(1).click();
    expect_sent("kill\nloot\n");
    mw->panels().fkey_manager().at(2).click();
    expect_sent("f03\n");
}

TEST_F(AliasesInTheWindow, BeforePlayAndAtAPasswordPromptTheLineGoesAsTyped)
{
    ASSERT_EQ(mw->aliases().add("k", "kill"), "");
    // In each state that is not PLAYING, neither aliases, the separator nor the backslash is
    // applied.
    for (int state : {NOT_PLAYING, CREATING_CHARACTER, LOGGED_OFF}) {
        mw->set_play_state(state);
        type("k rat");
        expect_sent("k rat\n");
        type("\\look;;score");
        expect_sent("\\look;;score\n");
    }
    mw->set_play_state(PLAYING);
    line->set_password_mode();
    // At a password prompt, even while playing, the line goes out untouched.
    type("k;;\\x");
    expect_sent("k;;\\x\n");
    line->clear_password_mode();
    type("k rat");
    expect_sent("kill rat\n");
}

TEST_F(AliasesInTheWindow, AliasesComeAndGoWithTheCharacter)
{
    TConfig::instance().set_view(mw.get());
    type("//alias add k kill");
    // The separator is set per character and changes with it.
    type("//alias separator &&");
    // Saved at once with the character.
    const std::string file =
        config_test::read_file(config_test::dir() + "/char_configs/" + character + ".cfg");
    EXPECT_NE(file.find("<name>k</name>"), std::string::npos) << file;

    // Switches a quarter second apart, as real logins are, so none waits
    // for the pacer.
    std::int64_t now = 0;
    // The pacer reads this fake clock from 0, and moving it forward by min_interval_ms lets the
    // second switch go through without waiting.
    mw->login_pacer().set_clock([&] { return now; });
    mw->switch_character_config("Someone Else");
    type("k rat&&look");
    expect_sent("k rat&&look\n");
    now += tarv_login_pacer::min_interval_ms;
    mw->switch_character_config(character.c_str());
    type("k rat&&look");
    expect_sent("kill rat\nlook\n");
}

TEST_F(AliasesInTheWindow, SixThousandCharacterLines)
{
    ASSERT_EQ(mw->aliases().add("ta", "tell Ada $*"), "");
    // The command line hands on 4999 characters, aliases or not.
    type(std::string(6000, 'a'));
    expect_sent(std::string(4999, 'a') + "\n");
    type("ta " + std::string(6000, 'b'));
    type(std::string(3000, 'c') + ";;" + std::string(3000, 'd'));
    // The line is cut to 4999 characters before splitting: 3000 c's plus the two separator
    // characters leave 1997 d's.
    expect_sent(std::string(3000, 'c') + "\n" + std::string(1997, 'd') + "\n");
    EXPECT_EQ(count_shown("Alias ta makes a command longer than 4999 characters. Nothing was sent."), 1);
}

TEST_F(AliasesInTheWindow, TheMenuItemOpensTheDialogOnTheBook)
{
    const tarv_menu_entry* item = tarv_find_menu_entry(MENU_ALIASES);
    ASSERT_NE(item, nullptr);
    EXPECT_STREQ(item->label, "&Aliases\u2026");
    // Ref checks that the dialog gets the window's own alias book, not some other book.
    EXPECT_CALL(view, show_aliases_dialog(testing::Ref(mw->aliases())));
    EXPECT_TRUE(mw->menus().menu_command(MENU_ALIASES));
}

}  // namespace
