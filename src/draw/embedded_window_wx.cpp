/*
 * Connects core panels to wxWidgets. tarv_panel_host is the wx child window that acts as a core's
 * peer: it turns peer calls into window calls and turns paint, mouse, focus and capture-lost
 * events into calls on the core. On a paint, the core renders, and the host copies what changed
 * into a cairo RGB24 image that it keeps between paints; it copies all of the surface when the
 * image is out of step, and it falls back to a wx bitmap when there is no cairo context. The host
 * deletes a core it owns, and the core's destructor tells a host that is still attached to drop
 * its pointer. The background painter keeps wx copies of the surfaces and makes a new copy only
 * when the source pointer or generation changes.
 */
#include "draw/embedded_window_wx.h"

#include <wx/dcclient.h>
#include <wx/tooltip.h>

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "draw/accessible_wx.h"
#include "draw/bitmap_wx.h"
#include "draw/latin1_wx.h"
#include "support/debug_log.h"

// The erase and size handlers are empty and do not skip the event: the panel paints every pixel,
// and the core sets the size through peer_move_resize.
wxBEGIN_EVENT_TABLE(tarv_panel_host, wxWindow)
    EVT_PAINT(tarv_panel_host::on_paint)
    EVT_ERASE_BACKGROUND(tarv_panel_host::on_erase)
    EVT_SIZE(tarv_panel_host::on_size)
    EVT_MOUSE_EVENTS(tarv_panel_host::on_mouse)
    EVT_SET_FOCUS(tarv_panel_host::on_focus)
    EVT_MOUSE_CAPTURE_LOST(tarv_panel_host::on_capture_lost)
wxEND_EVENT_TABLE()

tarv_panel_host::tarv_panel_host(wxWindow* parent, tarv_embedded_window* core, bool owns_core, wxWindowID id,
                                 long style)
    : core_(core), owns_core_(owns_core)
{
    // Every pixel is painted by the panel: the toolkit never erases it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Without a core, the window takes the default position, a 1 x 1 size and a generic name.
    wxPoint position = core ? wxPoint(core->x(), core->y()) : wxDefaultPosition;
    wxSize size = core ? wxSize(core->width(), core->height()) : wxSize(1, 1);
    wxString name = core ? tarv_from_latin1(core->name()) : wxString("tarv panel");
    Create(parent, id, position, size, style, name);
    if (core_) {
        tarv_accessible_attach(this, core_);
        core_->attach_peer(this);
        // The window is created visible, so a core that is already hidden is matched here, without
        // going through the core's Show.
        if (!core_->IsShown()) wxWindow::Show(false);
    }
}

tarv_panel_host::~tarv_panel_host()
{
    if (screen_surface_) cairo_surface_destroy(screen_surface_);
    // Mouse capture is released before the window goes away, so it is never left holding the
    // capture.
    if (HasCapture()) ReleaseMouse();
    tarv_accessible_detach(this);
    if (!core_) return;
    tarv_embedded_window* core = core_;
    // The pointer is cleared and the core detached before delete, so the core's destructor finds
    // no peer and does not call back into this half-destroyed host.
    core_ = nullptr;
    core->attach_peer(nullptr);
    if (owns_core_) delete core;
}

void tarv_panel_host::peer_core_destroyed()
{
    tarv_accessible_detach(this);
    // Each event handler checks core_, so once it is null the host stops painting and forwarding
    // events.
    core_ = nullptr;
}

void tarv_panel_host::peer_refresh()
{
    // Passing false asks for a repaint without erasing the background first.
    Refresh(false);
}

void tarv_panel_host::peer_move_resize(int x, int y, int width, int height)
{
    // Both -1 means size only; otherwise all four values are applied as given, and
    // wxSIZE_ALLOW_MINUS_ONE makes a -1 in them a real coordinate.
    if (x == -1 && y == -1) SetSize(wxSize(width, height));
    else SetSize(x, y, width, height, wxSIZE_ALLOW_MINUS_ONE);
}

void tarv_panel_host::peer_show(bool shown)
{
    wxWindow::Show(shown);
}

void tarv_panel_host::peer_set_focus()
{
    SetFocus();
}

void tarv_panel_host::peer_set_tooltip(const std::string& text)
{
    // An empty text removes the tooltip; other text is converted from Latin-1.
    if (text.empty()) UnsetToolTip();
    else SetToolTip(tarv_from_latin1(text));
}

void tarv_panel_host::peer_capture_mouse(bool capture)
{
    // Capture is taken only when not held and released only when held, so repeated calls do not
    // unbalance wx's capture stack.
    if (capture && !HasCapture()) CaptureMouse();
    else if (!capture && HasCapture()) ReleaseMouse();
}

namespace {

// Copies one rectangle of a surface into a cairo image (RGB24: red, green and
// blue in one native 32-bit word, so blue first in memory here).
static_assert(std::endian::native == std::endian::little, "the pixel copy is written for little-endian words");
// The caller keeps the rectangle inside both the surface and the image; nothing here checks
// bounds. Flushing before the direct write and marking the area dirty afterwards is how cairo
// expects image data to be changed.
void copy_into_image(const tarv_bitmap& surface, cairo_surface_t* image, int x, int y, int width, int height)
{
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int row = y; row < y + height; ++row) {
        const std::uint8_t* s = surface.pixel(x, row);
        auto* d = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(row) * stride) + x;
        // Two pixels per 64-bit word: red and blue change places, green
        // stays (this runs for every line of text that arrives).
        int i = 0;
        for (; i + 1 < width; i += 2) {
            std::uint64_t v;
            std::memcpy(&v, s + 4 * i, 8);
            // With bytes R0 G0 B0 A0 R1 G1 B1 A1, red moves up two bytes, blue moves down two
            // bytes and green stays, giving B0 G0 R0 0 B1 G1 R1 0 in memory. Alpha becomes zero,
            // and RGB24 ignores that byte.
            const std::uint64_t swapped = ((v & 0x000000ff000000ffull) << 16) | (v & 0x0000ff000000ff00ull) |
                                          ((v >> 16) & 0x000000ff000000ffull);
            std::memcpy(d + i, &swapped, 8);
        }
        // An odd width leaves one last pixel, which is converted as a single 32-bit word.
        if (i < width) {
            std::uint32_t v;
            std::memcpy(&v, s + 4 * i, 4);
            d[i] = ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu);
        }
    }
    cairo_surface_mark_dirty_rectangle(image, x, y, width, height);
}

// Moves rows [top + rows, bottom) of a cairo image up to row top.
void scroll_image_up(cairo_surface_t* image, int top, int bottom, int rows)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, cairo_image_surface_get_height(image));
    // The same clipping and early return as tarv_bitmap::ScrollRowsUp, so the image is moved
    // exactly as the surface was.
    if (rows <= 0 || bottom - top <= rows) return;
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    const std::ptrdiff_t stride = cairo_image_surface_get_stride(image);
    // The image stride can be wider than four bytes per pixel, so whole rows, padding included,
    // are moved by stride.
    std::memmove(data + top * stride, data + (top + rows) * stride, static_cast<std::size_t>((bottom - top - rows) * stride));
    cairo_surface_mark_dirty_rectangle(image, 0, top, cairo_image_surface_get_width(image), bottom - top);
}

}  // namespace

void tarv_panel_host::on_paint(wxPaintEvent&)
{
    if (!core_) return;
    // Only what this paint shows is drawn and copied: the toolkit paints a
    // window under its children too (a line of text arriving repaints the
    // display's frame around it), and a line of text should reach the
    // screen without a whole-window copy. Where nothing shows, not even the
    // paint DC is made (the toolkit reads the window's style for it).
    wxRegion region = tarv_region_without_panels(*this, GetUpdateRegion());
    // The region is clipped to the core's size, so parts outside the surface are never copied or
    // painted.
    region.Intersect(wxRect(0, 0, core_->width(), core_->height()));
    if (region.IsEmpty()) return;
    // Rendering happens only after the region is known to be non-empty; a hidden core returns
    // nullptr.
    const tarv_bitmap* surface = core_->paint();
    if (!surface) return;
    wxPaintDC dc(this);
    // The cairo context comes from the DC's implementation; it is null when the DC has none, which
    // leads to the wx bitmap fallback below.
    auto* cr = static_cast<cairo_t*>(dc.GetImpl() ? dc.GetImpl()->GetCairoContext() : nullptr);
    const int w = surface->GetWidth(), h = surface->GetHeight();
    // The image is made again when it is missing or its size no longer matches the surface, for
    // example after a resize.
    if (cr && surface->IsOk() && w > 0 && h > 0 &&
        (!screen_surface_ || cairo_image_surface_get_width(screen_surface_) != w ||
         cairo_image_surface_get_height(screen_surface_) != h)) {
        if (screen_surface_) cairo_surface_destroy(screen_surface_);
        // Made for the paint's target: in memory shared with the X server
        // where it can be, so the screen takes it without another copy.
        screen_surface_ = cairo_surface_create_similar_image(cairo_get_target(cr), CAIRO_FORMAT_RGB24, w, h);
        // A new image holds nothing of the panel yet, so the next copy has to cover all of it.
        screen_synced_ = false;
        if (cairo_surface_status(screen_surface_) != CAIRO_STATUS_SUCCESS) {
            TARV_LOG(1, "Error in tarv_panel_host::on_paint(), no %d x %d image for the screen.\n", w, h);
            cairo_surface_destroy(screen_surface_);
            screen_surface_ = nullptr;
        }
    }
    // In the fallback, the whole surface is converted and drawn each paint; marking it out of step
    // makes the cairo path copy everything when it comes back.
    if (!cr || !surface->IsOk() || !screen_surface_) {
        screen_synced_ = false;
        tarv_blit_into(*surface, screen_copy_);
        if (screen_copy_.IsOk()) dc.DrawBitmap(screen_copy_, 0, 0, false);
        return;
    }
    // The screen's copy of the surface: while it holds all of it, it takes
    // only what the render changed; otherwise it is copied whole, or, when
    // everything changed, only where this paint shows.
    const tarv_surface_damage& damage = core_->damage();
    if (!damage.all && screen_synced_) {
        // The damage path uses the same order as the surface. For example, with rows [0, 300)
        // scrolled up by 15 and [285, 300) drawn again, image rows 15 to 299 move to rows 0 to
        // 284, and then rows 285 to 299 are copied at full width.
        const int top = std::clamp(damage.top, 0, h), bottom = std::clamp(damage.bottom, top, h);
        scroll_image_up(screen_surface_, damage.scroll_top, damage.scroll_bottom, damage.scroll_by);
        if (bottom > top) copy_into_image(*surface, screen_surface_, 0, top, w, bottom - top);
    } else if (!damage.all || region.Contains(wxRect(0, 0, w, h)) == wxInRegion) {
        copy_into_image(*surface, screen_surface_, 0, 0, w, h);
        screen_synced_ = true;
    } else {
        // Only the visible parts are copied, so the rest of the image is stale and the image
        // counts as out of step.
        for (wxRegionIterator part(region); part; ++part) {
            const wxRect r = part.GetRect();
            copy_into_image(*surface, screen_surface_, r.x, r.y, r.width, r.height);
        }
        screen_synced_ = false;
    }
    // The SOURCE operator replaces the pixels inside the clip without blending, and save and
    // restore leave the DC's cairo state as it was.
    cairo_save(cr);
    for (wxRegionIterator part(region); part; ++part) {
        const wxRect r = part.GetRect();
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, screen_surface_, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

wxRegion tarv_region_without_panels(const wxWindow& window, const wxRegion& region)
{
    wxRegion rest = region;
    // Child rectangles are in the parent's client coordinates, like the update region; only shown
    // panel hosts are subtracted, and other children are not.
    for (wxWindow* child : window.GetChildren())
        if (child->IsShown() && dynamic_cast<tarv_panel_host*>(child)) rest.Subtract(child->GetRect());
    return rest;
}

void tarv_panel_host::on_mouse(wxMouseEvent& event)
{
    // Skip is called first, so the event still reaches other handlers whatever return is taken
    // below.
    event.Skip();
    if (!core_) return;
    tarv_mouse_event m;
    wxEventType t = event.GetEventType();
    if (t == wxEVT_LEFT_DOWN) m.type = tarv_mouse_event::LEFT_DOWN;
    else if (t == wxEVT_LEFT_UP) m.type = tarv_mouse_event::LEFT_UP;
    else if (t == wxEVT_LEFT_DCLICK) m.type = tarv_mouse_event::LEFT_DCLICK;
    else if (t == wxEVT_RIGHT_DOWN) m.type = tarv_mouse_event::RIGHT_DOWN;
    else if (t == wxEVT_RIGHT_UP) m.type = tarv_mouse_event::RIGHT_UP;
    else if (t == wxEVT_MIDDLE_DOWN) m.type = tarv_mouse_event::MIDDLE_DOWN;
    else if (t == wxEVT_MOTION) m.type = tarv_mouse_event::MOTION;
    else if (t == wxEVT_ENTER_WINDOW) m.type = tarv_mouse_event::ENTER;
    else if (t == wxEVT_LEAVE_WINDOW) m.type = tarv_mouse_event::LEAVE;
    // A sideways wheel does not scroll text, as over the command line.
    else if (t == wxEVT_MOUSEWHEEL && event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL) m.type = tarv_mouse_event::WHEEL;
    else return;
    m.x = event.GetX();
    m.y = event.GetY();
    m.left_down = event.LeftIsDown() || m.type == tarv_mouse_event::LEFT_DOWN;
    m.middle_down = event.MiddleIsDown() || m.type == tarv_mouse_event::MIDDLE_DOWN;
    m.right_down = event.RightIsDown() || m.type == tarv_mouse_event::RIGHT_DOWN;
    // A left release reports the left button as up, whatever the event's held state shows.
    if (m.type == tarv_mouse_event::LEFT_UP) m.left_down = false;
    m.shift = event.ShiftDown();
    m.control = event.ControlDown();
    if (m.type == tarv_mouse_event::WHEEL) {
        m.wheel_rotation = event.GetWheelRotation();
        // A zero or negative delta from wx falls back to 120, so the rotation can be read as
        // multiples of a positive delta.
        m.wheel_delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    }
    core_->on_mouse(m);
}

void tarv_panel_host::on_focus(wxFocusEvent& event)
{
    event.Skip();
    if (core_) core_->on_focus();
}

void tarv_panel_host::on_capture_lost(wxMouseCaptureLostEvent&)
{
    if (!core_) return;
    tarv_mouse_event m;
    // The panel gets no position or buttons with this event, only the notice that capture was
    // lost.
    m.type = tarv_mouse_event::CAPTURE_LOST;
    core_->on_mouse(m);
}

tarv_frame::tarv_frame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                       const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, "tarv frame " + title)
{
}

tarv_logo_block tarv_main_background_painter::paint(wxDC& dc, const wxSize& client,
                                                    const tarv_background_cache& cache, const tarv_bitmap* logo,
                                                    int layout, const wxString& web_host)
{
    const tarv_bitmap* surface = cache.surface();
    if (!surface) {
        TARV_LOG(2, "Error in tarv_mw::repaint_handler() - no background image?\n");
        return {};
    }
    // The wx copy is made again only when the source pointer or generation changes, or when the
    // copy is not valid.
    if (surface != background_source_ || cache.generation() != background_generation_ || !background_.IsOk()) {
        tarv_blit_into(*surface, background_);
        background_source_ = surface;
        background_generation_ = cache.generation();
    }
    dc.DrawBitmap(background_, 0, 0, false);

    // The font is created on the first paint and then reused.
    if (!font_.IsOk())
        font_ = wxFont(wxFontInfo(9).Family(wxFONTFAMILY_TELETYPE).Underlined(true));
    dc.SetTextForeground(*wxWHITE);
    dc.SetTextBackground(*wxBLACK);
    dc.SetFont(font_);
    wxCoord tw = 0, th = 0;
    // The web host text is measured before the block is placed, because tarv_place_logo_block
    // takes the text's size.
    dc.GetTextExtent(web_host, &tw, &th);

    // Without a logo, placement gets a 0 x 0 logo.
    int lw = logo ? logo->GetWidth() : 0, lh = logo ? logo->GetHeight() : 0;
    tarv_logo_block block = tarv_place_logo_block(layout, client.GetWidth(), client.GetHeight(), lw, lh, tw, th);
    if (logo) {
        if (logo != logo_source_ || !logo_.IsOk()) {
            logo_ = tarv_bitmap_copy(*logo);
            logo_source_ = logo;
        }
        // Passing true draws the logo with its mask or alpha, over the background.
        dc.DrawBitmap(logo_, block.logo_x, block.logo_y, true);
    }
    dc.DrawText(web_host, block.text_x, block.text_y);
    return block;
}
