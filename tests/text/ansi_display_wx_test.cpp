// The toolkit shell of a text display: children placed by the core layout,
// scrollbar values and events passed both ways.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "common/screen_shot_wx.h"
#include "text/ansi_display_wx.h"
#include "text/main_window.h"
#include "text_test_util.h"

namespace {

TEST(AnsiDisplayWx, ChildrenFollowTheCoreLayoutAndScrollEventsReachTheDisplay)
{
    auto font = make_test_font(8, 10);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(400, 300));
    auto* display = new tarv_main_window(font.get(), 0, 0, 300, 204);
    auto* host = new tarv_ansi_display_host(frame, display, true);

    int s = host->scroll_bar()->GetBestSize().GetWidth();
    ASSERT_GT(s, 0);
    EXPECT_EQ(host->scroll_bar()->GetName(), "scrollBar");
    EXPECT_TRUE(host->scroll_bar()->IsVertical());
    EXPECT_EQ(host->scroll_bar()->GetPosition(), wxPoint(300 - s, 0));
    EXPECT_EQ(display->text.width(), 300 - s - 4);
    EXPECT_EQ(host->text_host()->GetPosition(), wxPoint(2, 2));
    EXPECT_EQ(host->text_host()->GetSize(), wxSize(300 - s - 4, 200));

    std::string lines;
    for (int i = 0; i < 50; ++i) lines += "line " + std::to_string(i) + "\n";
    display->process_ansi_text(lines.data(), lines.size());
    display->refresh_display();
    // The scrollbar follows new text once the main loop has drawn it.
    EXPECT_NE(host->scroll_bar()->GetRange(), 50);
    EXPECT_EQ(display->get_scroll_thumb_position(), 30);
    wxYield();
    // 20 visible lines, newest at the bottom.
    EXPECT_EQ(host->scroll_bar()->GetRange(), 50);
    EXPECT_EQ(host->scroll_bar()->GetThumbSize(), 20);
    EXPECT_EQ(host->scroll_bar()->GetThumbPosition(), 30);

    host->scroll_bar()->SetThumbPosition(10);
    wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, host->scroll_bar()->GetId(), 10, wxVERTICAL);
    event.SetEventObject(host->scroll_bar());
    host->scroll_bar()->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(display->text.display_line(), 30);
    EXPECT_FALSE(display->is_following());

    display->set_scrollbar_enable(false);
    EXPECT_FALSE(host->scroll_bar()->IsShown());
    EXPECT_EQ(host->text_host()->GetSize().GetWidth(), 296);

    frame->Destroy();
}

// GTK complains on the terminal about a scrollbar allocated below its
// minimum: a display too short for it hides it until it fits again.
TEST(AnsiDisplayWx, ScrollbarTooShortForItsMinimumStaysHidden)
{
    auto font = make_test_font(8, 10);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(400, 300));
    auto* display = new tarv_main_window(font.get(), 0, 0, 300, 204);
    auto* host = new tarv_ansi_display_host(frame, display, true);
    wxScrollBar* bar = host->scroll_bar();
    const wxSize least = bar->GetBestSize();
    ASSERT_GT(least.y, 4);
    frame->Show();

    struct Case {
        int height;
        bool enabled;
        bool shown;
    };
    const Case cases[] = {
        {1, true, false}, {least.y - 1, true, false}, {least.y, true, true}, {250, true, true},
        {least.y - 1, false, false}, {250, false, false}, {2, true, false}, {250, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << (c.enabled ? " enabled" : " disabled"));
        display->set_scrollbar_enable(c.enabled);
        display->set_geometry(0, 0, 300, c.height);
        EXPECT_EQ(bar->IsShown(), c.shown);
        if (c.shown) {
            EXPECT_EQ(bar->GetSize(), wxSize(least.x, c.height));
        }
        EXPECT_GE(bar->GetSize().y, least.y);  // never given less than its minimum
    }
    frame->Destroy();
}

class plain_panel : public tarv_embedded_window {
public:
    using tarv_embedded_window::tarv_embedded_window;
    void update_content(bool) override {}
    void render(tarv_bitmap& s) override { s.Clear(color_blue); }
};

// Lines that arrive one by one are drawn by moving the picture up and adding
// the new line, on the control's surface and in the screen's copy of it: the
// screen shows what a repaint of everything draws, also beside a panel that
// covers part of the text.
TEST(AnsiDisplayWx, ArrivingLinesReachTheScreenAsAFullRepaintDrawsThem)
{
    auto font = make_patterned_font(6, 10);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "test", wxPoint(0, 0), wxSize(400, 300));
    auto* display = new tarv_main_window(font.get(), 0, 0, 300, 204);
    auto* host = new tarv_ansi_display_host(frame, display, true);
    tarv_textctrl& text = display->text;
    const tarv_color colours[] = {{255, 80, 80}, {80, 255, 80}, {120, 120, 255}, {255, 255, 0}};
    int sent = 0;
    auto arrive = [&](int n) {
        for (int i = 0; i < n; ++i, ++sent) {
            text.set_text_colors(colours[sent % 4], color_black);
            text.append_text(("line " + std::to_string(sent) + std::string(static_cast<std::size_t>(sent % 9), '~') + "\n").c_str());
        }
        display->refresh_display();
        pump_events(80);
    };
    frame->Show();
    pump_events(400);
    arrive(30);
    auto expect_screen_as_full_repaint = [&](const wxRect& skip) {
        const wxImage shot = screen_shot();
        ASSERT_TRUE(shot.IsOk()) << "no screen shot (ImageMagick's import)";
        tarv_bitmap full(text.width(), text.height());
        text.repaint_internal(full);
        const wxPoint origin = host->text_host()->ClientToScreen(wxPoint(0, 0));
        int wrong = 0;
        for (int y = 0; y < full.GetHeight(); ++y)
            for (int x = 0; x < full.GetWidth(); ++x) {
                if (skip.Contains(x, y)) continue;
                const tarv_color c = full.GetPixel(x, y);
                const int sx = origin.x + x, sy = origin.y + y;
                if (shot.GetRed(sx, sy) != c.red || shot.GetGreen(sx, sy) != c.green || shot.GetBlue(sx, sy) != c.blue)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    };
    for (int i = 0; i < 4; ++i) arrive(1);
    arrive(3);
    EXPECT_FALSE(text.damage().all);
    expect_screen_as_full_repaint(wxRect());

    // A panel over the text, as the docked map. Everything drawn anew then
    // reaches the screen's copy only where the text shows; the next line
    // arriving makes the copy whole again before it moves it up.
    auto* cover = new tarv_panel_host(host->text_host(), new plain_panel(20, 20, 60, 50), true);
    text.Refresh();
    arrive(2);
    EXPECT_TRUE(text.damage().all);
    for (int i = 0; i < 3; ++i) arrive(1);
    EXPECT_FALSE(text.damage().all);
    expect_screen_as_full_repaint(cover->GetRect());

    frame->Destroy();
    pump_events(50);
}

}  // namespace
