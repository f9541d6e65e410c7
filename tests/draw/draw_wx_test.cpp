/*
 * Exercises the wxWidgets side of the drawing layer under GoogleTest: fonts and their native
 * descriptions, glyph rasterizing, the built-in PNG images, conversions between tarv_bitmap and wx
 * images and bitmaps, panel hosts that follow an embedded window's geometry and pass its mouse
 * events on, and the main background painter. Tests that rasterize glyphs install the wx
 * rasterizer first, and the glyph test sets it back to null when done. The panel tests build real
 * frames and destroy them at the end; the colour test reads pixels from a screen shot at the
 * frame's screen position.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include "common/screen_shot_wx.h"
#include "draw/bitmap_wx.h"
#include "draw/embedded_window_wx.h"
#include "draw/font_wx.h"
#include "draw/images.h"
#include "draw/images_wx.h"
#include "draw/theme.h"

TEST(WxGlyphs, FontsDescribeThemselvesAsTheFontDialogReadsThem)
{
    tarv_install_wx_glyph_rasterizer();
    // The test expects weight 92 to come back unchanged after passing through the toolkit's native
    // description.
    tarv_font font(11, 76, 90, 92, false, "");
    const std::string described = font.native_description();
    ASSERT_FALSE(described.empty());
    tarv_font_desc back;
    // The size argument is what the parsed description gets as its point size; here it matches the
    // font's size, so the check only shows that it survives.
    ASSERT_TRUE(tarv_font_desc_from_native(wxString::FromUTF8(described), 11, &back)) << described;
    EXPECT_EQ(back.point_size, 11);
    EXPECT_EQ(back.weight, 92);
}

TEST(WxGlyphs, WhiteOnBlackCellOfTheMeasuredSize)
{
    tarv_install_wx_glyph_rasterizer();
    tarv_font font(12, 76, 90, 90, false, "");

    // Measured on its own, with a font made directly through the toolkit.
    wxFont direct(wxFontInfo(12).Family(wxFONTFAMILY_TELETYPE));
    // The scratch bitmap exists only to give the memory DC something to select; it is deselected
    // before it goes out of scope, and only then are the measured sizes compared.
    wxBitmap scratch(16, 16, 24);
    wxMemoryDC dc(scratch);
    dc.SetFont(direct);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("A", &w, &h);
    dc.SelectObject(wxNullBitmap);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);

    int cw = 0, ch = 0;
    // The tarv_font must measure 'A' exactly as a 12-point teletype toolkit font does, so its cell
    // size is taken from the same text extent.
    font.GetCharSize('A', &cw, &ch);
    EXPECT_EQ(cw, w);
    EXPECT_EQ(ch, h);

    const tarv_bitmap* a = font.glyph('A');
    ASSERT_NE(a, nullptr);
    int ink = 0, max_green = 0;
    for (int y = 0; y < a->GetHeight(); ++y)
        for (int x = 0; x < a->GetWidth(); ++x) {
            // Every glyph pixel is opaque, and the green channel stands for ink: 0 is background
            // and values near 255 are full ink.
            const std::uint8_t* p = a->pixel(x, y);
            EXPECT_EQ(p[3], 255);
            max_green = std::max<int>(max_green, p[1]);
            ink += p[1] > 0;
        }
    EXPECT_GE(max_green, 200);  // full ink reaches near white
    EXPECT_GT(ink, 4);
    EXPECT_LT(ink, a->GetWidth() * a->GetHeight() / 2);  // on black, not a filled box
    // The top-left corner must be background, which shows the glyph is light ink on black rather
    // than a filled box.
    EXPECT_EQ(a->pixel(0, 0)[1], 0);

    const tarv_bitmap* space = font.glyph(' ');
    for (int y = 0; y < space->GetHeight(); ++y)
        for (int x = 0; x < space->GetWidth(); ++x) EXPECT_EQ(space->pixel(x, y)[1], 0);

    // A bigger size measures bigger.
    font.SetPointSize(24);
    int bw = 0, bh = 0;
    font.GetCharSize('A', &bw, &bh);
    EXPECT_GT(bh, ch);
    // Setting the rasterizer back to null keeps later tests from rasterizing with the wx one.
    tarv_set_glyph_rasterizer(nullptr);
}

TEST(WxFonts, DescriptionRoundTrip)
{
    tarv_font_desc d{11, 76, 93, 92, true, "", 0};
    wxFont f = tarv_make_wxfont(d);
    ASSERT_TRUE(f.IsOk());
    EXPECT_EQ(f.GetPointSize(), 11);
    EXPECT_EQ(f.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(f.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(f.GetUnderlined());
    tarv_font_desc back = tarv_font_desc_from_wxfont(f);
    EXPECT_EQ(back.point_size, 11);
    EXPECT_EQ(back.style, 93);
    EXPECT_EQ(back.weight, 92);
    EXPECT_TRUE(back.underlined);

    tarv_font_desc parsed;
    // The size argument of 15 wins over the 11 stored in the description, and an empty description
    // is rejected.
    EXPECT_TRUE(tarv_font_desc_from_native(f.GetNativeFontInfoDesc(), 15, &parsed));
    EXPECT_EQ(parsed.point_size, 15);
    EXPECT_FALSE(tarv_font_desc_from_native("", 15, &parsed));
}

TEST(WxImages, PngDataDecodesToTheRawPixels)
{
    // The loader returns how many images it decoded, so a short count means some PNG failed.
    EXPECT_EQ(tarv_load_builtin_images_wx(), IMAGE_COUNT);
    for (int id = 0; id < IMAGE_COUNT; ++id) {
        const tarv_builtin_image_data& d = tarv_builtin_image_table[id];
        const tarv_bitmap* b = tarv_builtin_image(id);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->GetWidth(), d.width);
        ASSERT_EQ(b->GetHeight(), d.height);
        // The size is widened before multiplying; a 16×16 image compares 16*16*4 = 1024 bytes.
        EXPECT_EQ(std::memcmp(b->data(), d.rgba, static_cast<std::size_t>(d.width) * d.height * 4), 0) << d.name;
    }
}

TEST(WxBitmaps, ConversionsKeepEveryByte)
{
    // Each channel changes with x or y, and the largest values (x*50 = 200, y*100 = 200, x*60 =
    // 240) all fit in a byte, so the 60 bytes are distinct enough to catch swapped or lost
    // channels.
    tarv_bitmap s(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = s.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 50);
            p[1] = static_cast<std::uint8_t>(y * 100);
            p[2] = static_cast<std::uint8_t>(x + y);
            p[3] = static_cast<std::uint8_t>(x * 60);
        }
    // With true, the image carries alpha too, because the round trip has to give back all four
    // bytes of each pixel.
    tarv_bitmap back = tarv_bitmap_from_image(tarv_bitmap_to_image(s, true));
    EXPECT_EQ(std::memcmp(back.data(), s.data(), 5 * 3 * 4), 0);

    wxBitmap screen;
    // The empty wxBitmap is sized to 5×3 by the blit, and only RGB is checked against it.
    tarv_blit_into(s, screen);
    wxImage seen = screen.ConvertToImage();
    ASSERT_EQ(seen.GetWidth(), 5);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(seen.GetRed(x, y), s.pixel(x, y)[0]);
            EXPECT_EQ(seen.GetGreen(x, y), s.pixel(x, y)[1]);
            EXPECT_EQ(seen.GetBlue(x, y), s.pixel(x, y)[2]);
        }
    // The same bitmap is reused while the size stays.
    s.Clear(color_red);
    tarv_blit_into(s, screen);
    // Pixel (4,2) is the last one, so it shows that the whole reused bitmap was repainted.
    EXPECT_EQ(screen.ConvertToImage().GetRed(4, 2), 255);
}

namespace {

class clicked_panel : public tarv_embedded_window {
public:
    using tarv_embedded_window::tarv_embedded_window;
    void update_content(bool) override {}
    void render(tarv_bitmap& s) override { s.Clear(color_blue); }
    // Records every forwarded event so the test can inspect type, position and modifiers.
    void on_mouse(const tarv_mouse_event& e) override { events.push_back(e); }
    std::vector<tarv_mouse_event> events;
};

}  // namespace

TEST(WxPanelHost, GeometryAndMouseReachTheCore)
{
    tarv_frame* frame = new tarv_frame(nullptr, wxID_ANY, "Karthem", wxDefaultPosition, wxSize(300, 200));
    EXPECT_EQ(frame->GetName(), "tarv frame Karthem");
    // A zero width and height are shown by the host as 1×1, and a later size of 0×5 becomes 1×5,
    // with the position untouched.
    auto* core = new clicked_panel(10, 20, 0, 0, "status panel");
    auto* host = new tarv_panel_host(frame, core, true);
    EXPECT_EQ(host->GetName(), "status panel");
    EXPECT_EQ(host->GetSize(), wxSize(1, 1));
    EXPECT_EQ(host->GetPosition(), wxPoint(10, 20));

    core->set_size(0, 5);
    EXPECT_EQ(host->GetSize(), wxSize(1, 5));
    EXPECT_EQ(host->GetPosition(), wxPoint(10, 20));
    core->set_geometry(3, 4, 50, 40);
    EXPECT_EQ(host->GetPosition(), wxPoint(3, 4));
    EXPECT_EQ(host->GetSize(), wxSize(50, 40));
    // Hiding the core window hides its host too.
    core->Show(false);
    EXPECT_FALSE(host->IsShown());

    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_x = 7;
    down.m_y = 9;
    down.m_shiftDown = true;
    down.SetEventObject(host);
    // The event is handled synchronously, so the core has already recorded it as LEFT_DOWN at
    // (7,9) with shift held by the time the assertions run.
    host->GetEventHandler()->ProcessEvent(down);
    ASSERT_EQ(core->events.size(), 1u);
    EXPECT_EQ(core->events[0].type, tarv_mouse_event::LEFT_DOWN);
    EXPECT_EQ(core->events[0].x, 7);
    EXPECT_EQ(core->events[0].y, 9);
    EXPECT_TRUE(core->events[0].shift);

    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -240;
    wheel.m_wheelDelta = 120;
    // Two notches down (-240 with a delta of 120) reach the core as the raw rotation of -240, not
    // as a count of notches.
    host->GetEventHandler()->ProcessEvent(wheel);
    ASSERT_EQ(core->events.size(), 2u);
    EXPECT_EQ(core->events[1].type, tarv_mouse_event::WHEEL);
    EXPECT_EQ(core->events[1].wheel_rotation, -240);

    frame->Destroy();
}

namespace {

// Three upright stripes: red, green and blue.
class striped_panel : public tarv_embedded_window {
public:
    using tarv_embedded_window::tarv_embedded_window;
    void update_content(bool) override {}
    void render(tarv_bitmap& s) override
    {
        // For a 90-wide panel, third is 30, so red covers x 0..29 and green 30..59 (inclusive
        // corners), and the blue clear shows from 60 on.
        const int third = s.GetWidth() / 3;
        s.Clear(color_blue);
        s.DrawFilledRectangle(0, 0, third - 1, s.GetHeight() - 1, color_red);
        s.DrawFilledRectangle(third, 0, 2 * third - 1, s.GetHeight() - 1, color_green);
    }
};

class plain_panel : public tarv_embedded_window {
public:
    plain_panel(int x, int y, int w, int h, const tarv_color& color) : tarv_embedded_window(x, y, w, h), color_(color)
    {
    }
    void update_content(bool) override {}
    void render(tarv_bitmap& s) override { s.Clear(color_); }

private:
    tarv_color color_;
};

}  // namespace

// A panel reaches the screen with its colours in place; a panel whose
// child panels cover part of it still shows everywhere else, and the child
// shows over it.
TEST(WxPanelHost, PaintedColoursReachTheScreen)
{
    tarv_frame* frame = new tarv_frame(nullptr, wxID_ANY, "Karthem", wxPoint(0, 0), wxSize(320, 220));
    new tarv_panel_host(frame, new striped_panel(10, 10, 90, 30), true);
    auto* parent = new tarv_panel_host(frame, new plain_panel(10, 60, 120, 80, color_yellow), true);
    // The child's position is relative to its parent host, so in the frame it covers x 30..69 and
    // y 80..109; the probes below sit inside and around that box.
    new tarv_panel_host(parent, new plain_panel(20, 20, 40, 30, color_cyan), true);
    frame->Show();
    // Events are pumped before and after the forced refresh so that every host has painted before
    // the screen is captured.
    pump_events(400);
    frame->Refresh();
    frame->Update();
    pump_events(200);
    const wxImage shot = screen_shot();
    ASSERT_TRUE(shot.IsOk()) << "no screen shot (ImageMagick's import)";
    // Probe points are given in frame client coordinates and moved to screen coordinates through
    // this origin.
    const wxPoint origin = frame->ClientToScreen(wxPoint(0, 0));
    auto at = [&](int x, int y) {
        const int sx = origin.x + x, sy = origin.y + y;
        return tarv_color{shot.GetRed(sx, sy), shot.GetGreen(sx, sy), shot.GetBlue(sx, sy)};
    };
    struct probe {
        const char* where;
        int x, y;
        tarv_color expected;
    };
    const probe probes[] = {
        {"red stripe", 15, 25, color_red},
        {"green stripe", 55, 25, color_green},
        {"blue stripe", 95, 25, color_blue},
        {"parent, left of the child", 15, 65, color_yellow},
        {"parent, under the child", 50, 125, color_yellow},
        {"parent, right of the child", 120, 90, color_yellow},
        {"child", 45, 95, color_cyan},
    };
    for (const probe& p : probes) {
        SCOPED_TRACE(p.where);
        const tarv_color seen = at(p.x, p.y);
        EXPECT_EQ(seen.red, p.expected.red);
        EXPECT_EQ(seen.green, p.expected.green);
        EXPECT_EQ(seen.blue, p.expected.blue);
    }
    frame->Destroy();
    pump_events(50);
}

TEST(WxMainBackground, LogoBlockFromTheMeasuredHostLine)
{
    create_themes();
    tarv_load_builtin_images();
    tarv_background_cache cache;
    tarv_main_background_painter painter;
    wxBitmap target(400, 300, 24);
    wxMemoryDC dc(target);
    // The painter draws no logo block before the cache has been given a size and background, so
    // the width is 0.
    EXPECT_EQ(painter.paint(dc, wxSize(400, 300), cache, tarv_builtin_image(IMAGE_LOGO), 2, "www.karthem.com").width, 0);

    cache.update(400, 300, BG_SOLID, THEME_GREEN, false);
    // Once the cache is set to 400×300 solid Green, the logo block sits at the top-left with at
    // least the width and height checked below.
    tarv_logo_block b = painter.paint(dc, wxSize(400, 300), cache, tarv_builtin_image(IMAGE_LOGO), 2, "www.karthem.com");
    dc.SelectObject(wxNullBitmap);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 0);
    EXPECT_GE(b.width, 192);
    EXPECT_GT(b.height, 43 - 5);
    wxImage shown = target.ConvertToImage();
    // Solid Green background far from the logo.
    EXPECT_EQ(shown.GetGreen(390, 290), 32);
    EXPECT_EQ(shown.GetRed(390, 290), 0);
}
