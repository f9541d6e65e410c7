// The Popups menu of the real main window, as the toolkit holds it, while
// the server defines popups: "Not Connected" until the first one, then an item
// per popup with a separator and "Reset Window Positions", and names from
// the server that are shown as they are and never bind a shortcut.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/accel.h>
#include <wx/menu.h>

#include "app/menus.h"
#include "app/mw_frame_wx.h"
#include "common/log_capture.h"
#include "config/config.h"
#include "config/config_test_env.h"
#include "draw/font.h"
#include "draw/images.h"
#include "draw/theme.h"

namespace {

struct PopupsMenuWx : testing::Test {
    tarv_mw_frame* frame = nullptr;

    void SetUp() override
    {
        config_test::reset();
        tarv_set_glyph_rasterizer(nullptr);
        tarv_create_fonts();
        create_themes();
        tarv_load_builtin_images();
        TConfig& c = TConfig::instance();
        c.setup_default_config(nullptr);
        c.set_current(c.add(c.make_default_record("Rosa")));
        c.current()->popup_window_list.clear();
        c.SetSystemAudio(0);
        frame = new tarv_mw_frame("Karthem", wxDefaultPosition, wxSize(984, 728));
    }
    void TearDown() override
    {
        delete frame;
    }

    tarv_mw& mw() { return frame->core(); }
    void receive(const std::string& bytes)
    {
        mw().session().connection().demux().process_socket_data(bytes.data(), static_cast<int>(bytes.size()), mw().session());
    }
    static std::string define(const std::string& name) { return ";swindow_create;" + name + "\nT\n20 4\n\n\n;ewindow_create;"; }

    wxMenu& popups()
    {
        wxMenuBar* bar = frame->GetMenuBar();
        const int at = bar->FindMenu("Popups");
        EXPECT_NE(at, wxNOT_FOUND);
        return *bar->GetMenu(static_cast<size_t>(at));
    }
    // The items top to bottom: "-" for a separator, else the label as the
    // toolkit holds it (mnemonics marked), "[x]" when checked.
    std::vector<std::string> items()
    {
        std::vector<std::string> out;
        for (wxMenuItem* item : popups().GetMenuItems()) {
            if (item->IsSeparator()) {
                out.emplace_back("-");
                continue;
            }
            std::string text = item->GetItemLabel().utf8_string();
            if (item->IsCheckable() && item->IsChecked()) text += " [x]";
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(PopupsMenuWx, ItemsComeWithThePopupsAndGoWithTheConnection)
{
    EXPECT_EQ(items(), std::vector<std::string>{"Not Connected"});
    EXPECT_FALSE(popups().IsEnabled(MENU_POPUPS_NOT_CONNECTED));

    receive(define("Score") + define("Journal"));
    EXPECT_EQ(items(), (std::vector<std::string>{"Journal", "Score", "-", "&Reset Window Positions"}));
    EXPECT_EQ(popups().FindItemByPosition(0)->GetId(), MENU_POPUP_FIRST + 1);
    EXPECT_EQ(popups().FindItemByPosition(1)->GetId(), MENU_POPUP_FIRST);

    // Opening a popup ticks its item, closing it clears the tick.
    mw().set_play_state(PLAYING);
    mw().popup_quick_toggle(2);
    EXPECT_EQ(items()[1], "Score [x]");
    mw().popup_quick_toggle(2);
    EXPECT_EQ(items()[1], "Score");

    // Sixteen items at most; the popups beyond them still work.
    for (int i = 3; i <= 17; ++i) receive(define("P" + std::to_string(i)));
    const std::vector<std::string> full = items();
    ASSERT_EQ(full.size(), 18u);
    EXPECT_EQ(full.front(), "P16");
    EXPECT_EQ(full[16], "-");
    EXPECT_NE(mw().panels().popup_manager().find_button("P17"), nullptr);

    mw().disconnect_game("Connection closed by server.");
    EXPECT_EQ(items(), std::vector<std::string>{"Not Connected"});
}

TEST_F(PopupsMenuWx, ServerNamesAreShownAsTheyAreAndBindNoShortcut)
{
    const std::string long_name(450, 'L');
    const struct {
        std::string sent;
        wxString shown;  // the item's text as the player reads it
    } rows[] = {
        {"Zap\tCtrl+J", "Zap Ctrl+J"},
        {"R&D", "R&D"},
        {"Caf\xe9", wxString::FromUTF8("Caf\xc3\xa9")},
        {"\xff\xfe\x80", wxString::FromUTF8("\xc3\xbf\xc3\xbe ")},
        {"\x01", " "},
        {long_name, wxString(long_name.substr(0, 400))},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown.utf8_string());
        receive(define(r.sent) + define(r.sent));
        wxMenuItem* item = popups().FindItemByPosition(0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetItemLabelText(), r.shown);
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        EXPECT_EQ(accel, nullptr);
    }
    EXPECT_EQ(items().size(), std::size(rows) + 2);

    // An empty name makes nothing (and the toolkit is never asked for an empty item).
    LogCapture log(2);
    receive(define(""));
    EXPECT_EQ(items().size(), std::size(rows) + 2);
    EXPECT_TRUE(log.contains("create_window(), empty name.")) << log.text();
}

}  // namespace
