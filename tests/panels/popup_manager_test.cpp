/*
 * Tests the popup manager. It reads popup definitions sent as newline-separated text (name, title,
 * size in characters, command, option words). For each one it makes a button in its row and a host
 * menu item, and it opens or closes the matching window. A fake host records the commands sent to
 * the server, the Popups menu and its checks, command-line focus and the screen size. Names are
 * cleaned, cut and counted against a limit as definitions are read. Each popup's geometry is saved
 * in the current config record when all popups close, and reused when the same name is defined
 * again.
 */
#include "panels/popup_manager.h"

#include <string>
#include <vector>

#include "common/log_capture.h"
#include "config/config.h"
#include "draw/theme.h"
#include "panels_test_util.h"

namespace {

// The main window's side as far as popups see it: the commands go out in
// order, and the Popups menu is kept as the toolkit shows it.
struct popup_host : tarv_popup_host {
    std::vector<std::string> sent;
    std::vector<std::string> menu;  // top to bottom
    std::vector<std::string> checked;
    int focus_returns = 0;
    int screen_width = 1024, screen_height = 768;

    void process_command(const char* text, bool echo) override
    {
        sent.push_back(std::string(text) + (echo ? " (echo)" : ""));
    }
    // Each new item goes to the front, so the latest one added reads at the top.
    void add_popup_menu_item(const char* label) override { menu.insert(menu.begin(), label); }
    void reset_popup_menu() override
    {
        menu.clear();
        checked.clear();
    }
    void check_popup_menu_item(const char* name, bool flag) override
    {
        // A name is listed at most once: it is removed, then added back only when checked.
        std::erase(checked, std::string(name));
        if (flag) checked.push_back(name);
    }
    void focus_command_line() override { ++focus_returns; }
    // Off-screen checks compare window positions with this size, 1024 by 768 unless a test changes
    // it.
    void screen_size(int* w, int* h) const override
    {
        *w = screen_width;
        *h = screen_height;
    }
};

class PopupManagerTest : public ::testing::Test {
protected:
    // Each test starts from a fresh default config record with no saved popup geometry, so sizes
    // and positions come from the definitions alone.
    void SetUp() override
    {
        load_panel_resources();
        create_themes();
        TConfig::instance().set_view(nullptr);
        TConfig::instance().set_current(TConfig::instance().add(TConfig::instance().make_default_record("")));
        TConfig::instance().current()->popup_window_list.clear();
        // The button row is 46 high at y 600. widest and line_height, read next, are the units
        // that a definition's columns and rows multiply.
        manager.set_rect(0, 600, 500, 46);
        // The fallback glyphs are all as wide as each other.
        text_font->GetCharSize('W', &widest, &line_height);
    }

    tarv_popup_window& window(const char* name)
    {
        // Looks a popup up by its name, and records a test failure naming any popup that is
        // missing.
        tarv_popup_button* b = manager.find_button(name);
        EXPECT_NE(b, nullptr) << name;
        return *b->window();
    }

    std::vector<std::string> button_order()
    {
        std::vector<std::string> out;
        // Buttons form a linked list starting at first_button; menu-only popups are not in it.
        for (tarv_popup_button* b = manager.first_button(); b; b = b->next) out.push_back(b->label());
        return out;
    }

    popup_host host;
    tarv_popup_manager manager{host};
    int widest = 0, line_height = 0;
};

TEST_F(PopupManagerTest, DefinitionsAreReadLineByLine)
{
    struct row {
        const char* data;
        const char* logged;  // nullptr: the popup is made
        int columns, rows;
        const char* command;
    };
    // The name, title, size and command lines must each end with a newline, while the option line
    // may run to the end of the text. The error names the first line that is missing.
    const row rows[] = {
        {"Score\nScore Sheet\n40 10\nscore\n", nullptr, 40, 10, "score"},
        {"Score\nScore Sheet\n40 10\nscore", "no command", 0, 0, ""},
        {"Score\nScore Sheet\n40 10", "no size", 0, 0, ""},
        {"Score\nScore Sheet", "no title", 0, 0, ""},
        {"Score", "no name", 0, 0, ""},
        {"", "no name", 0, 0, ""},
        {"Score\nScore Sheet\n40 10\n\n", nullptr, 40, 10, ""},
        {"Score\n\n\n\n", nullptr, 1, 1, ""},                          // no numbers: one character each
        {"Score\nT\n  12\nlook\nnoscroll", nullptr, 12, 1, "look"},   // one number, leading blanks
        {"Score\nT\nwide tall\nx\n", nullptr, 1, 1, "x"},             // words that are no numbers
        {"Score\nT\n-5 99999999999999\nx\n", nullptr, 1, 1000, "x"},  // held to a sane size
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.data);
        LogCapture log(2);
        // Each row uses a fresh manager so the same name can be defined again; all rows share one
        // host.
        tarv_popup_manager fresh(host);
        fresh.create_window(r.data);
        tarv_popup_button* b = fresh.find_button("Score");
        if (r.logged) {
            EXPECT_EQ(b, nullptr);
            EXPECT_TRUE(log.contains(std::string("Error in tarv_popup_manager::create_window(), ") + r.logged + ".\n"))
                << log.text();
            continue;
        }
        ASSERT_NE(b, nullptr);
        int w = 0, h = 0;
        b->window()->client_size(&w, &h);
        EXPECT_EQ(w, r.columns * widest);
        // The height adds half a line, and the half is rounded down by integer division: 10 rows
        // give 10 * line_height + line_height / 2.
        EXPECT_EQ(h, r.rows * line_height + line_height / 2);
        EXPECT_EQ(b->window()->popup_command, r.command);
        // A new popup starts hidden.
        EXPECT_FALSE(b->window()->is_shown());
    }
}

TEST_F(PopupManagerTest, OptionWordsAndTheSameNameTwice)
{
    // Option words match regardless of case and unknown words are ignored. The second Map
    // definition is ignored as well, so the first title stays.
    manager.create_window("Map\nMap Legend\n30 5\n\nNOSCROLL NoWrap unknown\n");
    manager.create_window("Map\nAnother Title\n10 2\n\n\n");
    manager.create_window("Who\nWho is on\n20 20\nwho\nmenuonly\n");
    tarv_popup_window& map = window("Map");
    EXPECT_EQ(map.title(), "Map Legend");
    EXPECT_FALSE(map.display.scrollbar_shown());
    EXPECT_EQ(map.display.text.wrap_enabled(), 0);
    EXPECT_EQ(map.display.text.top_anchored(), 1);
    EXPECT_FALSE(map.display.framed());
    EXPECT_EQ(map.display.name(), "popup window Map Legend display");
    // The menu-only popup has a menu item but no button in the row.
    EXPECT_EQ(button_order(), std::vector<std::string>{"Map"});
    EXPECT_EQ(manager.first_menu_only()->label(), "Who");
    EXPECT_FALSE(manager.first_menu_only()->IsShown());
    // Who reads above Map because items go to the top as they are made, and a menu-only popup
    // still gets one.
    EXPECT_EQ(host.menu, (std::vector<std::string>{"Who", "Map"}));
    EXPECT_TRUE(window("Who").display.scrollbar_shown());
}

TEST_F(PopupManagerTest, ButtonsReadNewestFirstAndQuickKeysCountOnIntoMenuOnlyOnes)
{
    manager.create_window("A\nA\n10 2\n\n\n");
    manager.create_window("M\nM\n10 2\n\nmenuonly\n");
    manager.create_window("B\nB\n10 2\n\n\n");
    manager.create_window("C\nC\n10 2\n\n\n");
    // Buttons read newest first, and the menu-only M is left out of the row.
    EXPECT_EQ(button_order(), (std::vector<std::string>{"C", "B", "A"}));
    // Squares of 46 - 7 with gaps of 4, from x 4.
    EXPECT_EQ(manager.find_button("C")->x(), 4);
    EXPECT_EQ(manager.find_button("B")->x(), 4 + 43);
    EXPECT_EQ(manager.find_button("A")->y(), 604);
    EXPECT_EQ(manager.find_button("A")->width(), 39);
    // Quick numbers count from 1 along the button order C, B, A, then go on into menu-only popups,
    // so 4 is M.
    manager.toggle_popup_number(1);
    EXPECT_TRUE(window("C").is_shown());
    manager.toggle_popup_number(4);
    EXPECT_TRUE(window("M").is_shown());
    manager.toggle_popup_number(5);  // nothing there
    // Neither 5 nor 0 reaches A or B.
    manager.toggle_popup_number(0);
    EXPECT_FALSE(window("A").is_shown());
    EXPECT_FALSE(window("B").is_shown());
}

TEST_F(PopupManagerTest, OpeningAndClosingTellTheServer)
{
    manager.create_window("Score\nScore Sheet\n40 10\nscore\n\n");
    tarv_popup_button& button = *manager.find_button("Score");
    tarv_mouse_event press;
    press.type = tarv_mouse_event::LEFT_DOWN;
    // A press sends the open notice with the popup's name, then runs the popup's command; neither
    // is echoed.
    button.on_mouse(press);
    EXPECT_EQ(host.sent, (std::vector<std::string>{"tslwindow open Score", "score"}));
    EXPECT_TRUE(window("Score").is_shown());
    EXPECT_EQ(button.state, tarv_image_button::DOWN);
    EXPECT_EQ(host.checked, std::vector<std::string>{"Score"});
    EXPECT_EQ(host.focus_returns, 1);
    // The close box acts like the button.
    window("Score").close_handler();
    EXPECT_EQ(host.sent.back(), "tslwindow close Score");
    EXPECT_FALSE(window("Score").is_shown());
    EXPECT_EQ(button.state, tarv_image_button::UP);
    EXPECT_TRUE(host.checked.empty());
}

TEST_F(PopupManagerTest, WindowsOffTheScreenOpenAt48)
{
    LogCapture log(2);
    manager.create_window("Score\nScore Sheet\n40 10\n\n\n");
    tarv_popup_window& w = window("Score");
    // Both coordinates lie beyond the 1024 by 768 screen. Opening moves the window to 48, 48 and
    // logs each axis separately.
    w.set_client_size(300, 100);
    w.move(-500, 2000);
    manager.find_button("Score")->toggle_state();
    int x = 0, y = 0;
    w.position(&x, &y);
    EXPECT_EQ(x, 48);
    EXPECT_EQ(y, 48);
    EXPECT_TRUE(log.contains("X value -500 too near display edge 1024, resetting."));
    EXPECT_TRUE(log.contains("Y value 2000 too near display edge 768, resetting."));
    // A window on the screen stays where it is.
    manager.find_button("Score")->toggle_state();
    w.move(100, 700);
    // y 700 is kept even though 700 plus the 100-high client area passes 768.
    manager.find_button("Score")->toggle_state();
    w.position(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 700);
}

TEST_F(PopupManagerTest, GeometryIsRecordedAndUsedAgain)
{
    manager.create_window("Score\nScore Sheet\n40 10\n\n\n");
    window("Score").move(300, 200);
    window("Score").set_client_size(500, 120);
    // Closing all popups removes every button and menu item and writes each popup's position and
    // client size into the config under its name.
    manager.close_all_popups();
    EXPECT_EQ(manager.find_button("Score"), nullptr);
    EXPECT_TRUE(host.menu.empty());
    tarv_popup_geometry g = TConfig::instance().get_popup_geometry("Score");
    EXPECT_EQ(g.x, 300);
    EXPECT_EQ(g.y, 200);
    EXPECT_EQ(g.width, 500);
    EXPECT_EQ(g.height, 120);
    // Defined again after the next login: where and as large as it was.
    manager.create_window("Score\nScore Sheet\n40 10\n\n\n");
    int x = 0, y = 0, w = 0, h = 0;
    window("Score").position(&x, &y);
    window("Score").client_size(&w, &h);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 120);
    // Reset: back at 48, 48 at the requested size, the saved size gone.
    manager.reset_popup_positions();
    window("Score").position(&x, &y);
    window("Score").client_size(&w, &h);
    EXPECT_EQ(x, 48);
    EXPECT_EQ(w, 40 * widest);
    EXPECT_EQ(h, 10 * line_height + line_height / 2);
    EXPECT_EQ(TConfig::instance().get_popup_geometry("Score").width, 0);
}

TEST_F(PopupManagerTest, DefinitionsBeyondTheLimitAreDropped)
{
    LogCapture log(2);
    // The loop makes one definition more than the limit allows.
    for (int i = 0; i <= tarv_popup_manager::max_popups; ++i)
        manager.create_window(("P" + std::to_string(i) + "\nT\n5 1\n\n\n").c_str());
    EXPECT_NE(manager.find_button("P63"), nullptr);
    EXPECT_EQ(manager.find_button("P64"), nullptr);
    EXPECT_TRUE(log.contains("too many popup windows for 'P64'"));
    // Closing them all makes room again.
    manager.close_all_popups();
    manager.create_window("P64\nT\n5 1\n\n\n");
    EXPECT_NE(manager.find_button("P64"), nullptr);
}

TEST_F(PopupManagerTest, LongNamesKeepTheirGeometryUnderTheCutName)
{
    const std::string name(150, 'n');
    // A 150-character name stays whole for lookup, but its geometry is stored under only its first
    // 99 characters.
    manager.create_window((name + "\nT\n10 2\n\n\n").c_str());
    ASSERT_NE(manager.find_button(name.c_str()), nullptr);
    manager.find_button(name.c_str())->window()->move(222, 111);
    manager.close_all_popups();
    EXPECT_EQ(TConfig::instance().get_popup_geometry(name.substr(0, 99)).x, 222);
    manager.create_window((name + "\nT\n10 2\n\n\n").c_str());
    int x = 0, y = 0;
    manager.find_button(name.c_str())->window()->position(&x, &y);
    EXPECT_EQ(x, 222);
}

TEST_F(PopupManagerTest, NamesAreCleanedAndCutOnceWhereTheDefinitionIsRead)
{
    // Control characters become spaces, other high bytes stay, and names are cut to 400
    // characters.
    const std::string long_name(450, 'L');
    const struct {
        std::string sent;   // the name line as the server sends it
        std::string label;  // the one name the popup has
    } rows[] = {
        {"Zap\tCtrl+J", "Zap Ctrl+J"},
        {std::string("A\x01\x1b\rB\x7f\x85", 7), "A   B  "},
        {"Caf\xe9 \xff", "Caf\xe9 \xff"},  // Latin-1 letters stay
        {long_name, long_name.substr(0, 400)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const std::string definition = r.sent + "\nT\n10 2\n\n\n";
        manager.create_window(definition.c_str());
        manager.create_window(definition.c_str());  // the same name again: still one popup
        ASSERT_NE(manager.find_button(r.sent.c_str()), nullptr);
        EXPECT_EQ(manager.find_button(r.sent.c_str())->label(), r.label);
        // Lookups clean a name the same way, so the sent form and the cleaned form find the same
        // button.
        EXPECT_EQ(manager.find_button(r.label.c_str()), manager.find_button(r.sent.c_str()));
        EXPECT_EQ(manager.find_popup_window(r.sent.c_str()), &manager.find_button(r.label.c_str())->window()->display);
        EXPECT_EQ(host.menu.front(), r.label);
        // The server hears the name the popup has.
        manager.find_button(r.sent.c_str())->toggle_state();
        EXPECT_EQ(host.sent[host.sent.size() - 2], "tslwindow open " + r.label);
    }
    // Four names, each defined twice, add four menu items.
    EXPECT_EQ(host.menu.size(), 4u);

    LogCapture log(2);
    // A definition with an empty name line is refused and adds no menu item.
    manager.create_window("\nNo Name\n10 2\n\n\n");
    EXPECT_EQ(host.menu.size(), 4u);
    EXPECT_EQ(manager.find_button(""), nullptr);
    EXPECT_TRUE(log.contains("Error in tarv_popup_manager::create_window(), empty name.\n")) << log.text();
}

// A command run by opening a popup can end the connection, which closes
// every popup: the button being clicked must outlive its own click.
struct disconnecting_host : popup_host {
    // Set after construction, because the manager is built with the host first.
    tarv_popup_manager* manager = nullptr;
    void process_command(const char* text, bool echo) override
    {
        popup_host::process_command(text, echo);
        // When the popup's command is "//disconnect", every popup is torn down from inside the
        // button's own click.
        if (std::string(text) == "//disconnect") manager->close_all_popups();
    }
};

TEST(PopupManagerDisconnect, ACommandThatClosesEveryPopupEndsTheToggle)
{
    load_panel_resources();
    TConfig::instance().set_current(TConfig::instance().add(TConfig::instance().make_default_record("")));
    disconnecting_host host;
    tarv_popup_manager manager(host);
    host.manager = &manager;
    manager.create_window("Quit\nQuit\n10 2\n//disconnect\n\n");
    manager.create_window("Other\nOther\n10 2\n\n\n");
    tarv_mouse_event press;
    press.type = tarv_mouse_event::LEFT_DOWN;
    // The command closes every popup, Quit included, and nothing is sent after it.
    manager.find_button("Quit")->on_mouse(press);
    EXPECT_EQ(manager.first_button(), nullptr);
    EXPECT_EQ(host.sent, (std::vector<std::string>{"tslwindow open Quit", "//disconnect"}));
    // The next definition is served normally.
    manager.create_window("Again\nAgain\n10 2\n\n\n");
    EXPECT_NE(manager.find_button("Again"), nullptr);
}

}  // namespace
