/*
 * Gives toolkit windows to the panels the core creates while the program runs and takes them away
 * when the core destroys those panels. host_panel and host_text_display wrap a core panel or text
 * display in a host window, and each host destroys itself once its core reports it is gone.
 * host_popup_window builds a floating top-level frame that holds a popup's display and a
 * screen-reader bridge; the frame's destructor tells its core, and frame_core_destroyed clears the
 * frame's pointer before the frame destroys itself. The Popups menu functions rebuild and fill the
 * menu bar's Popups menu, and the test seam writes panel state as text to a file.
 */
#include "app/panel_hosting_wx.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/menus.h"
#include "app/mw.h"
#include "app/mw_frame_wx.h"
#include "draw/latin1_wx.h"
#include "support/debug_log.h"
#include "text/ansi_display_wx.h"
#include "text/main_window.h"
#include "text/reader_text_wx.h"

namespace {

// A window whose core panel went away closes with it. Panels are never
// destroyed from inside their own window's events (a popup button clicked
// into a disconnect is only hidden until later), so the window can go now;
// a tab's inner button goes before the tab that holds its window.
void retire(wxWindow* window)
{
    window->Hide();
    window->Destroy();
}

class dynamic_panel_host : public tarv_panel_host {
public:
    dynamic_panel_host(wxWindow* parent, tarv_embedded_window* core) : tarv_panel_host(parent, core, false)
    {
        // Tabs and buttons never keep the keyboard.
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            // Skip lets the toolkit finish its own focus and click handling before the keyboard is
            // passed on through transfer_focus_main.
            event.Skip();
            transfer_focus_main(this);
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
            event.Skip();
            transfer_focus_main(this);
        });
    }
    void peer_core_destroyed() override
    {
        // The base host handles the loss first, while this window still exists; only then is the
        // window hidden and destroyed.
        tarv_panel_host::peer_core_destroyed();
        retire(this);
    }
};

class dynamic_display_host : public tarv_ansi_display_host {
public:
    dynamic_display_host(wxWindow* parent, tarv_ansi_display* display, tarv_reader_text::options reading)
        : tarv_ansi_display_host(parent, display, false),
          reader_(std::make_unique<tarv_reader_bridge_wx>(this, *display, std::move(reading)))
    {
    }
    void peer_core_destroyed() override
    {
        // Told from the base of the display: its text is gone already.
        reader_->display_gone();
        // The bridge was built over this display, so it is told and dropped before the base host
        // handles the loss and the window retires.
        reader_.reset();
        tarv_ansi_display_host::peer_core_destroyed();
        retire(this);
    }

private:
    std::unique_ptr<tarv_reader_bridge_wx> reader_;
};

// What the screen reader says of a channel display: the lines of every
// channel, from "(all)", while they reach no other display that says them.
tarv_reader_text::options channel_reading(const tarv_ansi_display& display)
{
    tarv_reader_text::options options;
    // Computed once and captured by value; the settings are read on every call of announce, so a
    // change to them takes effect without hosting the display again. Example: the "(all)" display
    // with the channel window enabled and dupe off is said; any other channel display never is.
    const bool all = dynamic_cast<const tarv_channel_display*>(&display) && display.name() == "(all)";
    options.announce = [all] {
        const TConfig& c = TConfig::instance();
        return all && c.channel_window_enable() && !c.channel_window_dupe();
    };
    return options;
}

// A popup name is shown as it is: an ampersand is no mnemonic, and what
// follows a tab is no shortcut (the popups turn control bytes into blanks
// already). The toolkit takes an empty label for a programming error.
wxString menu_label(const char* label)
{
    // A null label is treated as empty. Example: "R&D\tx" becomes "R&&D x", which the menu shows
    // as "R&D x"; an empty label becomes one blank.
    wxString text = tarv_from_latin1(label ? label : "");
    text.Replace("&", "&&");
    text.Replace("\t", " ");
    if (text.empty()) text = " ";
    return text;
}

wxMenu* popups_menu(wxMenuBar* bar)
{
    // Null when there is no bar or no menu titled "Popups"; callers then leave the menu alone.
    if (!bar) return nullptr;
    const int at = bar->FindMenu("Popups");
    return at == wxNOT_FOUND ? nullptr : bar->GetMenu(static_cast<size_t>(at));
}

}  // namespace

// ---- popup window ----

tarv_popup_window_frame::tarv_popup_window_frame(wxWindow* parent, tarv_popup_window* core, const wxString& title)
    : tarv_frame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER |
                     wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT | wxCLIP_CHILDREN),
      core_(core)
{
    SetName("popup window " + title);
    SetBackgroundColour(*wxBLACK);
    // A frame made without a core gets neither display nor reader and only handles its own events.
    if (core_) {
        display_host_ = new tarv_ansi_display_host(this, &core_->display, false);
        // Read, not said: the popup's text is there when the player goes to it.
        tarv_reader_text::options reading;
        // Always false: the bridge keeps the text readable but never speaks it on arrival.
        reading.announce = [] { return false; };
        reader_ = std::make_unique<tarv_reader_bridge_wx>(display_host_, core_->display, std::move(reading));
    }
    Bind(wxEVT_SIZE, &tarv_popup_window_frame::on_size, this);
    Bind(wxEVT_CLOSE_WINDOW, &tarv_popup_window_frame::on_close, this);
    Bind(wxEVT_ICONIZE, &tarv_popup_window_frame::on_iconize, this);
}

tarv_popup_window_frame::~tarv_popup_window_frame()
{
    // The reader goes while the core's display still exists, and before the core learns its frame
    // is gone.
    reader_.reset();
    if (core_) core_->frame_destroyed();
}

void tarv_popup_window_frame::frame_show(bool shown)
{
    // A minimised popup is restored before it is shown; once it is shown, the core is given the
    // current client size, which may have changed while the popup was hidden.
    if (shown && IsIconized()) Iconize(false);
    Show(shown);
    if (shown && core_) {
        const wxSize size = GetClientSize();
        core_->on_client_resized(size.x, size.y);
    }
}

bool tarv_popup_window_frame::frame_shown() const
{
    return IsShown();
}

void tarv_popup_window_frame::frame_move(int x, int y)
{
    Move(x, y);
}

void tarv_popup_window_frame::frame_position(int* x, int* y) const
{
    GetPosition(x, y);
}

void tarv_popup_window_frame::frame_set_client_size(int width, int height)
{
    SetClientSize(width, height);
    // The core is told the size that was asked for, not the size the toolkit read back.
    if (core_) core_->on_client_resized(width, height);
}

void tarv_popup_window_frame::frame_client_size(int* width, int* height) const
{
    GetClientSize(width, height);
}

void tarv_popup_window_frame::frame_core_destroyed()
{
    // The reader goes first because it refers to the core's display; core_ is cleared so the
    // destructor does not call back into a core that is being destroyed.
    reader_.reset();
    core_ = nullptr;
    Hide();
    Destroy();
}

void tarv_popup_window_frame::on_size(wxSizeEvent&)
{
    // The display is placed here, not by the frame's own one-child layout.
    if (!core_) return;
    // The missing Skip keeps the default size handling from running after this.
    const wxSize size = GetClientSize();
    core_->on_client_resized(size.x, size.y);
}

void tarv_popup_window_frame::on_close(wxCloseEvent& event)
{
    // While a core exists and the close can be refused, the close is vetoed and the core's
    // close_handler decides what happens; without a core, or when the close cannot be vetoed, the
    // frame destroys itself.
    if (core_ && event.CanVeto()) {
        event.Veto();
        core_->close_handler();
        return;
    }
    Destroy();
}

void tarv_popup_window_frame::on_iconize(wxIconizeEvent& event)
{
    // Skip keeps the toolkit's own iconize handling.
    event.Skip();
    // Restoring a popup brings back a minimised main window with it.
    if (event.IsIconized()) return;
    // Only a parent that is a top-level window and is minimised is restored; minimising a popup
    // leaves the main window as it is.
    if (auto* main = dynamic_cast<wxTopLevelWindow*>(GetParent()); main && main->IsIconized()) main->Iconize(false);
}

// ---- hosting ----

void tarv_panel_hosting_wx::host_panel(tarv_embedded_window& panel, tarv_embedded_window* parent_panel)
{
    // Panels go in the main window unless they nest in a parent panel, in which case they go in
    // that panel's window. If that panel has no window, the nested panel is logged and stays
    // without one.
    wxWindow* parent = main_window_;
    if (parent_panel) {
        parent = dynamic_cast<wxWindow*>(parent_panel->peer());
        if (!parent) {
            TARV_LOG(2, "Warning in tarv_panel_hosting_wx::host_panel(), parent panel has no window.\n");
            return;
        }
    }
    // The pointer is not kept: the parent window holds the host, and the host retires itself when
    // its core is destroyed.
    new dynamic_panel_host(parent, &panel);
}

void tarv_panel_hosting_wx::host_text_display(tarv_ansi_display& display)
{
    auto* host = new dynamic_display_host(main_window_, &display, channel_reading(display));
    // The handler reports success when transfer_focus_main returns nonzero.
    display.set_focus_handler([host] { return transfer_focus_main(host) != 0; });
}

tarv_popup_frame* tarv_panel_hosting_wx::host_popup_window(tarv_popup_window& popup, const std::string& title)
{
    auto* frame = new tarv_popup_window_frame(main_window_, &popup, tarv_from_latin1(title));
    // The frame is passed to tarv_send_typing_to_command_line before it is returned to the popup.
    tarv_send_typing_to_command_line(frame);
    return frame;
}

// ---- the Popups menu ----

void tarv_popup_menu_reset(wxMenuBar* bar)
{
    if (!bar) return;
    const int at = bar->FindMenu("Popups");
    if (at == wxNOT_FOUND) return;
    // The old menu is swapped for a fresh one whose only item is the disabled "Not Connected".
    // Replace hands back the old menu, which is deleted here together with every popup item and
    // the reset entry.
    auto* menu = new wxMenu;
    menu->Append(MENU_POPUPS_NOT_CONNECTED, "Not Connected");
    menu->Enable(MENU_POPUPS_NOT_CONNECTED, false);
    delete bar->Replace(static_cast<size_t>(at), menu, "&Popups");
}

void tarv_popup_menu_insert(wxMenuBar* bar, int id, const char* label)
{
    wxMenu* menu = popups_menu(bar);
    if (!menu) return;
    // The first popup inserted removes the placeholder.
    if (menu->FindItem(MENU_POPUPS_NOT_CONNECTED)) menu->Destroy(MENU_POPUPS_NOT_CONNECTED);
    // The separator and the reset entry are appended only once, below the popups.
    if (!menu->FindItem(MENU_RESET_POPUP_POSITIONS)) {
        menu->AppendSeparator();
        menu->Append(MENU_RESET_POPUP_POSITIONS, "&Reset Window Positions");
    }
    // Each popup goes to the top. Example: inserting A and then B gives B, A, separator, Reset
    // Window Positions.
    menu->Insert(0, id, menu_label(label), wxEmptyString, wxITEM_CHECK);
}

// ---- end-to-end seam ----

void tarv_write_panels_test_seam(tarv_mw& mw, const char* config_dir, int origin_x, int origin_y)
{
    // Holds the previous dump across calls, so an identical state writes nothing.
    static std::string last;
    std::string out = "client_origin " + std::to_string(origin_x) + " " + std::to_string(origin_y) + "\n";
    auto lines_of = [&out](const tarv_ansi_display& display) {
        for (const auto& line : display.dump_lines()) out += "  | " + line + "\n";
    };
    out += "status_bar shown=" + std::to_string(mw.panels().status_bar().IsShown()) +
           " drawn=" + std::to_string(mw.panels().status_bar().connection_text_drawn()) + " | " +
           mw.panels().status_bar().accessible_text() + "\n";
    tarv_channel_window& channels = mw.panels().channel_window();
    out += "channel_window shown=" + std::to_string(channels.shown) + " page=" +
           std::to_string(channels.current_page()) + "\n";
    for (int i = 0; i < channels.channel_count(); ++i) {
        channel_tab& entry = channels.channel(i);
        out += "tab " + entry.name + " page=" + std::to_string(entry.page) +
               " state=" + std::to_string(entry.tab->tab_state()) +
               " shown=" + std::to_string(entry.tab->IsShown()) + "\n";
        lines_of(*entry.display);
    }
    const tarv_popup_manager& popups = mw.panels().popup_manager();
    // Walks both button lists and skips buttons that have no window.
    for (tarv_popup_button* list : {popups.first_button(), popups.first_menu_only()})
        for (tarv_popup_button* b = list; b; b = b->next) {
            tarv_popup_window* w = b->window();
            if (!w) continue;
            int x = 0, y = 0, width = 0, height = 0;
            w->position(&x, &y);
            w->client_size(&width, &height);
            out += "popup " + b->label() + " shown=" + std::to_string(w->is_shown()) +
                   " button=" + std::to_string(b->state) + " button_shown=" + std::to_string(b->IsShown()) +
                   " at=" + std::to_string(b->x()) + "," + std::to_string(b->y()) + "," +
                   std::to_string(b->width()) + " geometry=" + std::to_string(x) + "," + std::to_string(y) + "," +
                   std::to_string(width) + "," + std::to_string(height) + "\n";
            lines_of(w->display);
        }
    // The rows of the main display on screen, in the colours they are drawn
    // in: where each row and each run of one style lies in the window.
    const tarv_textctrl& text = mw.panels().main_display().text;
    // The text area's origin in client coordinates: the main display's position plus the text
    // control's offset within it.
    const int text_x = mw.panels().main_display().x() + text.x(), text_y = mw.panels().main_display().y() + text.y();
    out += "main_text at=" + std::to_string(text_x) + "," + std::to_string(text_y) + " size=" +
           std::to_string(text.width()) + "," + std::to_string(text.height()) + "\n";
    auto hex = [](const tarv_color& c) {
        char digits[8];
        // Six lowercase hex digits of the packed colour, for example 00ff00.
        std::snprintf(digits, sizeof digits, "%06x", static_cast<unsigned>(tarv_pack_color(c)));
        return std::string(digits);
    };
    const int h = text.line_height();
    // Rows are written bottom first, starting at display_line. Example: height 400,
    // reserved_bottom 0, line height 16 gives y 383, 367 and so on, stopping when n drops below 0
    // or y reaches -16. Top-anchored text writes no rows.
    if (h > 0 && !text.top_anchored())
        for (int n = text.display_line(), y = text.height() - text.reserved_bottom() - h - 1; n >= 0 && y > -h;
             --n, y -= h) {
            std::string chars;
            std::vector<tarv_run_style> styles;
            text.line_cells(n, chars, nullptr, &styles);
            out += "main_row y=" + std::to_string(text_y + y) + " height=" + std::to_string(h) + "\n";
            // Each piece is a run of consecutive characters with equal style; its width is the sum
            // of their character widths. The first piece starts one pixel inside the text area.
            int x = text_x + 1;
            for (std::size_t i = 0; i < chars.size();) {
                std::size_t end = i;
                int width = 0;
                while (end < chars.size() && styles[end] == styles[i])
                    width += text.char_width(static_cast<unsigned char>(chars[end++]));
                // The control's background applies unless the style supplies its own.
                tarv_color back = text.background_color();
                tarv_style::background(styles[i], &back);
                out += "  piece x=" + std::to_string(x) + " width=" + std::to_string(width) + " ink=" +
                       hex(tarv_style::foreground(styles[i])) + " back=" + hex(back) + " " + chars.substr(i, end - i) +
                       "\n";
                x += width;
                i = end;
            }
        }
    if (out == last) return;
    last = out;
    const std::string path = std::string(config_dir) + "/test_panels.txt";
    const std::string temporary = path + ".tmp";
    // The dump is written to a temporary file and then renamed over the real one, so a reader of
    // the file sees either the previous dump or the whole new one.
    if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
        std::rename(temporary.c_str(), path.c_str());
    }
}
