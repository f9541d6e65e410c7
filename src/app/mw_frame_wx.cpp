#include "app/mw_frame_wx.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <gdk/gdk.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/utils.h>

#include "app/app_wx.h"
#include "app/exit_dialogs_wx.h"
#include "app/mw_speech.h"
#include "app/menus_wx.h"
#include "app/startup.h"
#include "app/panel_hosting_wx.h"
#include "app/web_links.h"
#include "automap/automap_wx.h"
#include "config/config.h"
#include "draw/accessible_wx.h"
#include "draw/font_wx.h"
#include "draw/images.h"
#include "draw/latin1_wx.h"
#include "draw/theme.h"
#include "input/line_edit_wx.h"
#include "net/hosts_file.h"
#include "aliases/aliases_dialog_wx.h"
#include "rules/rules_dialog_wx.h"
#include "speech/speech_readout.h"
#include "support/config_dir.h"
#include "support/debug_log.h"
#include "support/thread.h"
#include "text/ansi_display_wx.h"
#include "text/main_window.h"
#include "text/reader_text_wx.h"

namespace {
enum { ID_MAIN_TIMER = 112, ID_PING_TIMER = 113, ID_SAVE_TIMER = 114 };
constexpr int tick_ms = 20;
constexpr int idle_tick_ms = 500;
// From the orderly exit to the forced one.
constexpr int exit_grace_ms = 10 * tick_ms;
tarv_mw_frame* main_frame = nullptr;

// Status panels and buttons never keep the keyboard: when they get the
// focus, and for buttons after every click, it goes back to the command line.
void keep_keyboard_on_command_line(wxWindow* panel, bool also_after_click)
{
    panel->Bind(wxEVT_SET_FOCUS, [panel](wxFocusEvent& event) {
        event.Skip();
        transfer_focus_main(panel);
    });
    if (!also_after_click) return;
    panel->Bind(wxEVT_LEFT_UP, [panel](wxMouseEvent& event) {
        event.Skip();
        transfer_focus_main(panel);
    });
}
}  // namespace

wxBEGIN_EVENT_TABLE(tarv_mw_frame, tarv_frame)
    EVT_TIMER(ID_MAIN_TIMER, tarv_mw_frame::on_main_timer)
    EVT_TIMER(ID_PING_TIMER, tarv_mw_frame::on_ping_timer)
    EVT_TIMER(ID_SAVE_TIMER, tarv_mw_frame::on_save_timer)
    EVT_CLOSE(tarv_mw_frame::on_close)
    EVT_SET_FOCUS(tarv_mw_frame::on_focus)
    EVT_SIZE(tarv_mw_frame::on_size)
    EVT_MOVE(tarv_mw_frame::on_move)
    EVT_PAINT(tarv_mw_frame::on_paint)
    EVT_ERASE_BACKGROUND(tarv_mw_frame::on_erase)
    EVT_MENU_RANGE(1, tarv_menu_id_limit - 1, tarv_mw_frame::on_menu)
wxEND_EVENT_TABLE()

namespace {

// The names screen readers give the panels, before their windows exist.
void name_panels_for_screen_readers(tarv_mw& core)
{
    core.panels().main_display().set_accessible_name("Game text");
    core.panels().status_display().set_accessible_name("Hit points, mana, movement and experience");
    core.panels().status_bar().set_accessible_name("Status bar");
    core.panels().status_bar().set_accessible_role(tarv_accessible_role::status_bar);
    core.panels().status_bar().sky_bar.set_accessible_name("Sky and time of day");
    core.panels().group_display().set_accessible_name("Group");
    core.panels().group_display().set_accessible_role(tarv_accessible_role::list);
    core.panels().automap_display().set_accessible_name("Map");
    core.panels().automap_display().renderer().set_accessible_name("Map view");
    core.panels().automap_display().renderer().set_accessible_role(tarv_accessible_role::image);
    core.panels().channel_window().placeholder_display().set_accessible_name("Channel text");
}

}  // namespace

tarv_mw_frame::tarv_mw_frame(const wxString& title, const wxPoint& position, const wxSize& size)
    : tarv_frame(nullptr, wxID_ANY, title, position, size, wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN),
      socket_watch_([this] { return core_->on_socket_readable(); }),
      main_timer_(this, ID_MAIN_TIMER),
      ping_timer_(this, ID_PING_TIMER),
      save_timer_(this, ID_SAVE_TIMER)
{
    main_frame = this;
    normal_rect_ = placed_rect_ = wxRect(position, size);
#ifdef __WXGTK__
    // Before showing a window the toolkit would realise it at 2 x 1 pixels to
    // learn the size of the window manager's frame: every control is then
    // laid out below its minimum (GTK complains on the terminal) and the
    // position asked for is lost. Shown at once instead; the frame's size is
    // taken into account when it becomes known (on_size).
    m_deferShow = false;
#endif
    core_ = std::make_unique<tarv_mw>(this);
#ifdef TESSEL_TEST_SEAMS
    // End-to-end tests give names slow or oddly ordered answers.
    if (const char* hosts = std::getenv("TESSEL_TEST_HOSTS"))
        core_->session().connection().set_resolver(tarv_hosts_file_resolver(hosts));
    // "SECOND_MS WORKING_MS": the reconnect waits and the play that makes a
    // connection count as working, shortened so a crash loop runs in seconds.
    if (const char* timing = std::getenv("TESSEL_TEST_RECONNECT")) {
        int second_ms = 0, working_ms = 0;
        if (std::sscanf(timing, "%d %d", &second_ms, &working_ms) == 2 && second_ms > 0 && working_ms > 0)
            core_->session().connection().set_reconnect_timing(second_ms, working_ms);
    }
#endif
    name_panels_for_screen_readers(*core_);

    input_host_ = new tarv_input_window_wx(this, core_.get(), 0, 0, 100, 40);
    tarv_accessible_label(input_host_->line_edit(), "Command line");
    input_host_->core().set_accessible_name("Command line frame");
    core_->attach_input(&input_host_->core(), &input_host_->line_edit()->core());
    display_host_ = new tarv_ansi_display_host(this, &core_->panels().main_display(), false);
    reader_bridge_ = std::make_unique<tarv_reader_bridge_wx>(display_host_, core_->panels().main_display(), tarv_reader_text::options{});
    core_->panels().main_display().set_focus_handler([this] { return transfer_focus_main(display_host_) != 0; });

    // Every button of the three groups gets its own window.
    auto add_button_host = [this](tarv_embedded_window& button) {
        keep_keyboard_on_command_line(new tarv_panel_host(this, &button, false), true);
    };
    for (int i = 0; i < core_->panels().direction_buttons().count(); ++i) add_button_host(core_->panels().direction_buttons().at(i));
    for (int i = 0; i < core_->panels().hint_buttons().count(); ++i) add_button_host(core_->panels().hint_buttons().at(i));
    for (int i = 0; i < core_->panels().fkey_manager().count(); ++i) add_button_host(core_->panels().fkey_manager().at(i));

    // The status panels paint their cores; the sky bar lives inside the status bar.
    auto* status_display_host = new tarv_panel_host(this, &core_->panels().status_display(), false);
    auto* status_bar_host = new tarv_panel_host(this, &core_->panels().status_bar(), false);
    auto* sky_host = new tarv_panel_host(status_bar_host, &core_->panels().status_bar().sky_bar, false);
    sky_host->peer_set_tooltip(core_->panels().status_bar().sky_bar.tooltip());
    for (wxWindow* panel : {static_cast<wxWindow*>(status_display_host), static_cast<wxWindow*>(status_bar_host),
                            static_cast<wxWindow*>(sky_host)})
        keep_keyboard_on_command_line(panel, false);
    auto* group_host = new tarv_panel_host(this, &core_->panels().group_display(), false);
    keep_keyboard_on_command_line(group_host, false);

    // The undocked map's window, then the panel (docked in this window to begin with).
    automap_frame_ = new tarv_automap_frame(this, [this] { core_->menus().set_automap_display(false); });
    tarv_send_typing_to_command_line(automap_frame_);
    automap_host_ = tarv_create_automap_windows(this, core_->panels().automap_display(), [](wxWindow* w) { transfer_focus_main(w); });

    // Screen readers read the panels' values as their text: what the panel
    // keys say, and the status bar's own words.
    panel_reader_ = std::make_unique<tarv_mw_speech_host>(*core_);
    tarv_accessible_follow_text(status_display_host,
                                [this] { return tarv_readout_status(panel_reader_->status()); });
    tarv_accessible_follow_text(group_host, [this] { return tarv_readout_group(panel_reader_->group()); });
    tarv_accessible_follow_text(automap_host_, [this] {
        return tarv_readout_area(panel_reader_->area_name(), panel_reader_->exit_mask(), panel_reader_->in_game());
    });
    tarv_accessible_follow_text(sky_host, [this] { return core_->panels().status_bar().sky_bar.tooltip(); });
    tarv_accessible_follow_text(status_bar_host, [this] {
        const tarv_status_bar& bar = core_->panels().status_bar();
        std::string text = bar.time_text;
        if (bar.values.ping_count > 0)
            text += (text.empty() ? "" : ", ") + std::string("ping ") + std::to_string(bar.values.ping_average) + " ms";
        if (bar.scroll_locked && bar.scroll_locked()) text += (text.empty() ? "" : ", ") + std::string("scroll locked");
        return text;
    });

    for (auto kind : {tarv_exit_dialog::newbie_quit, tarv_exit_dialog::save_quit, tarv_exit_dialog::pgm_exit,
                      tarv_exit_dialog::newbie_disconnect, tarv_exit_dialog::disconnect})
        exit_dialogs_[static_cast<int>(kind)] = new tarv_exit_dialog_wx(this, *core_, kind);

    // A click on the logo opens the web site.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        event.Skip();
        logo_click(*core_, logo_block_, event.GetX(), event.GetY());
    });

    SetMenuBar(tarv_create_menu_bar());
    core_->menus().build_menus();
    // Channel tabs and popups get their windows as they come.
    panel_hosting_ = std::make_unique<tarv_panel_hosting_wx>(this);
    core_->attach_panel_hosting(panel_hosting_.get());

    SetBackgroundColour(*wxBLACK);
    fonts_changed();
    input_host_->line_edit()->SetFocus();
    core_->place_group_display();
    core_->place_automap();
    core_->update_automap_visibility();
    core_->layout_panels();
    Refresh();

    core_->set_ready(true);
    main_timer_.Start(tick_ms);
    ping_timer_.Start(15000);
    save_timer_.Start(300000);
    core_->open_audio_at_start();
}

tarv_mw_frame::~tarv_mw_frame()
{
    socket_watch_.watch(-1);
    main_timer_.Stop();
    ping_timer_.Stop();
    save_timer_.Stop();
    // The panel windows go before the core objects they draw.
    reader_bridge_.reset();
    DestroyChildren();
    if (main_frame == this) main_frame = nullptr;
}

void tarv_mw_frame::on_main_timer(wxTimerEvent&)
{
    core_->OnTimer();
#ifdef TESSEL_TEST_SEAMS
    write_test_display_seam();
#endif
    // Every tick wakes the toolkit's whole window tree; while nothing needs
    // the tick it runs slowly, and the first tick that is needed again
    // brings back the normal pace.
    const int interval = core_->tick_needed() ? tick_ms : idle_tick_ms;
    if (main_timer_.IsRunning() && main_timer_.GetInterval() != interval) main_timer_.Start(interval);
}

// Test builds mirror the main display as plain text into the configuration
// directory, so end-to-end tests can see what the player sees.
void tarv_mw_frame::write_test_display_seam()
{
    const char* dir = tarv_client_get_config_directory();
    // Before the window is shown the toolkit knows no screen position.
    if (dir && IsShown()) {
        const wxPoint origin = ClientToScreen(wxPoint(0, 0));
        tarv_write_panels_test_seam(*core_, dir, origin.x, origin.y);
    }
    if (!core_->take_display_changed()) return;
    if (!dir) return;
    std::string path = std::string(dir) + "/test_display.txt";
    std::string temporary = path + ".tmp";
    if (FILE* f = std::fopen(temporary.c_str(), "wb")) {
        std::string text = core_->display_text();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        std::rename(temporary.c_str(), path.c_str());
    }
}

void tarv_mw_frame::wake_tick()
{
    if (main_timer_.IsRunning() && main_timer_.GetInterval() != tick_ms) main_timer_.Start(tick_ms);
}

bool tarv_mw_frame::watch_socket(int descriptor)
{
    socket_watch_.watch(descriptor);
    return true;
}

void tarv_mw_frame::on_ping_timer(wxTimerEvent&)
{
    core_->on_ping_timer();
}

void tarv_mw_frame::on_save_timer(wxTimerEvent&)
{
    core_->on_save_timer();
}

void tarv_mw_frame::on_close(wxCloseEvent& event)
{
    if (!core_->on_close_request(event.CanVeto())) {
        event.Veto();
        return;
    }
    Destroy();
}

void tarv_mw_frame::on_focus(wxFocusEvent&)
{
    focus_input();
}

void tarv_mw_frame::on_size(wxSizeEvent& event)
{
#ifdef __WXGTK__
    // Once the window manager's frame is known the toolkit has put it
    // around the size asked for: back to the outer rectangle start-up fitted
    // to the screen (after a maximised start, when first restored).
    const bool frame_known = m_decorSize.left + m_decorSize.right + m_decorSize.top + m_decorSize.bottom > 0;
    if (place_again_ && frame_known && IsShown() && !IsMaximized() && !IsIconized()) {
        place_again_ = false;
        if (GetSize() != placed_rect_.GetSize()) CallAfter([this] { SetSize(placed_rect_); });
    }
#endif
    remember_normal_rect();
    core_->OnResize();
}

void tarv_mw_frame::on_move(wxMoveEvent& event)
{
    remember_normal_rect();
    event.Skip();
}

// What a maximised window goes back to is what the next start restores.
void tarv_mw_frame::remember_normal_rect()
{
    if (!IsShown() || IsMaximized() || IsIconized() || IsFullScreen()) return;
    normal_rect_ = GetRect();
}

bool tarv_mw_frame::window_geometry(tarv_window_geometry* geometry) const
{
    if (normal_rect_.width <= 0 || normal_rect_.height <= 0) return false;
    *geometry = {normal_rect_.x, normal_rect_.y, normal_rect_.width, normal_rect_.height, IsMaximized()};
    return true;
}

void tarv_mw_frame::on_paint(wxPaintEvent&)
{
    // The toolkit paints the window under its panels too (for every line
    // of text that arrives); there the panels cover every pixel.
    if (tarv_region_without_panels(*this, GetUpdateRegion()).IsEmpty()) return;
    wxPaintDC dc(this);
    const TConfig& config = TConfig::instance();
    const wxSize size = GetClientSize();
    background_.update(size.x, size.y, config.theme_bg_setting(), config.current_background_theme(), false);
    logo_block_ = background_painter_.paint(dc, size, background_, tarv_builtin_image(IMAGE_LOGO), config.current_layout(),
                              wxString::FromUTF8(config.web_site_host()));
}

void tarv_mw_frame::focus_input()
{
    if (input_host_) input_host_->line_edit()->SetFocus();
}

void tarv_mw_frame::destroy_window()
{
    // The tick that would force the exit goes with the frame (and with it
    // the core), so a watchdog forces it instead should anything keep the
    // process alive: another top-level window, a stalled clean-up.
    tarv_exit_after(exit_grace_ms, 0);
    // A question still open would keep its own loop running under the
    // destroyed frame.
    for (wxDialog* dialog : exit_dialogs_)
        if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    Destroy();
}

void tarv_mw_frame::force_exit(int status)
{
    std::fflush(nullptr);
    _exit(status);
}

void tarv_mw_frame::set_title(const char* title)
{
    SetTitle(tarv_from_latin1(title ? title : ""));
}

void tarv_mw_frame::ring_bell()
{
    wxBell();
}

void tarv_mw_frame::client_size(int* width, int* height) const
{
    GetClientSize(width, height);
}

void tarv_mw_frame::repaint()
{
    Refresh();
}

bool tarv_mw_frame::parse_native_font(const std::string& description, tarv_font_desc* out)
{
    return tarv_font_desc_from_native(wxString::FromUTF8(description), out ? out->point_size : 8, out);
}

void tarv_mw_frame::fonts_changed()
{
    if (input_host_ && text_font) input_host_->line_edit()->set_input_font(*text_font);
}

void tarv_mw_frame::rebuild_background()
{
    const TConfig& config = TConfig::instance();
    const wxSize size = GetClientSize();
    background_.update(size.x, size.y, config.theme_bg_setting(), config.current_background_theme(), true);
    Refresh();
}

void tarv_mw_frame::show_exit_dialog(tarv_exit_dialog dialog)
{
    show_dialog_centered(exit_dialogs_[static_cast<int>(dialog)], true);
}

void tarv_mw_frame::on_menu(wxCommandEvent& event)
{
    core_->menus().menu_command(event.GetId());
}

void tarv_mw_frame::set_menu_check(int menu_id, bool checked)
{
    tarv_menu_bar_check(GetMenuBar(), menu_id, checked);
}

void tarv_mw_frame::enable_menu_item(int menu_id, bool enabled)
{
    tarv_menu_bar_enable(GetMenuBar(), menu_id, enabled);
}

void tarv_mw_frame::popup_menu_reset()
{
    tarv_popup_menu_reset(GetMenuBar());
}

void tarv_mw_frame::popup_menu_insert(int menu_id, const char* label)
{
    tarv_popup_menu_insert(GetMenuBar(), menu_id, label);
}

void tarv_mw_frame::screen_size(int* width, int* height) const
{
    *width = ::screen_width > 0 ? ::screen_width : 640;
    *height = ::screen_height > 0 ? ::screen_height : 480;
}

bool tarv_mw_frame::choose_font(const tarv_font_desc& initial, tarv_font_desc* chosen, std::string* native)
{
    return tarv_font_dialog(this, initial, chosen, native);
}

void tarv_mw_frame::place_panel_window(tarv_embedded_window& panel, tarv_layout_parent parent)
{
    auto* host = dynamic_cast<tarv_panel_host*>(panel.peer());
    if (!host) return;
    wxWindow* wanted = this;
    if (parent == tarv_layout_parent::text_area && display_host_ && display_host_->text_host())
        wanted = display_host_->text_host();
    if (host->GetParent() == wanted) return;
    host->Reparent(wanted);
    host->peer_move_resize(panel.x(), panel.y(), panel.width(), panel.height());
    // Over the text, the panel stays above its new parent's drawing.
    host->Raise();
}

bool tarv_mw_frame::choose_logfile(std::string* path, int* filter)
{
    wxFileDialog dialog(this, "Save Logfile", "", "", "Save as HTML|*.html|Save as Plain Text|*.txt",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return false;
    *path = std::string(dialog.GetPath().fn_str());
    *filter = dialog.GetFilterIndex();
    return true;
}

void tarv_mw_frame::place_automap_window(tarv_layout_parent parent)
{
    if (parent != tarv_layout_parent::automap_frame) {
        place_panel_window(core_->panels().automap_display(), parent);
        return;
    }
    if (automap_host_ && automap_frame_ && automap_host_->GetParent() != automap_frame_)
        automap_host_->Reparent(automap_frame_);
}

void tarv_mw_frame::show_automap_frame(bool shown)
{
    if (automap_frame_ && automap_frame_->IsShown() != shown) automap_frame_->Show(shown);
}

void tarv_mw_frame::size_automap_frame(int width, int height)
{
    if (automap_frame_) automap_frame_->fit_panel(width, height);
}

void tarv_mw_frame::show_rules_dialog(tarv_rule_book& book)
{
    tarv_show_rules_dialog(this, book);
}

void tarv_mw_frame::show_aliases_dialog(tarv_alias_book& book)
{
    tarv_show_aliases_dialog(this, book);
}

void tarv_mw_frame::announce_to_screen_reader(const std::string& text)
{
    // Said from the game text: where the screen reader hears its lines.
    tarv_accessible_announce(display_host_, text);
}

void show_dialog_centered(wxDialog* dialog, bool modal)
{
    if (!dialog || !main_frame) return;
    const wxPoint origin = main_frame->GetPosition();
    const wxSize outer = main_frame->GetSize();
    const wxSize own = dialog->GetSize();
    dialog->Move(origin.x + (outer.x - own.x) / 2, origin.y + (outer.y - own.y) / 2);
    if (dialog->IsShown()) dialog->Hide();
    if (modal)
        dialog->ShowModal();
    else
        dialog->Show();
}

bool tarv_mw_frame::take_typing(const wxKeyEvent& event)
{
    // Typed characters, Enter, and the panel keys with Alt; every other key
    // (Ctrl shortcuts, Tab, Escape, scrolling) stays with its window.
    const int code = event.GetKeyCode();
    // The character the key types, with Shift and the keyboard's layout.
    const gunichar ch = gdk_keyval_to_unicode(event.GetRawKeyCode());
    const bool types = !event.AltDown() && ch >= 32 && ch != 127 && ch <= 255;
    const bool enter = code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
    if (event.ControlDown() || event.MetaDown() || (!types && !enter && !event.AltDown())) return false;
    tarv_line_edit* edit = input_host_ ? input_host_->line_edit() : nullptr;
    if (!edit) return false;
    tarv_command_line& line = edit->core();
    const bool taken = line.on_key_down(tarv_key_event{code, false, event.ShiftDown(), event.AltDown(), false});
    line.on_key_up();
    if (!taken && !types) return false;
    Raise();
    edit->SetFocus();
    if (!taken && !line.on_char(static_cast<int>(ch))) edit->replace_selection(std::string(1, static_cast<char>(ch)));
    return true;
}

void tarv_send_typing_to_command_line(wxWindow* window)
{
    window->Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        if (!main_frame || !main_frame->take_typing(event)) event.Skip();
    });
}

int transfer_focus_main(wxWindow* window)
{
    if (!window) {
        TARV_LOG(2, "Error in transfer_focus_main() - null w?\n");
        return 0;
    }
    wxWindow* first_parent = window->GetParent();
    for (wxWindow* w = window; w;) {
        if (w == main_frame) {
            main_frame->focus_input();
            main_frame->core().request_refocus();
            return 1;
        }
        if (w->GetWindowStyleFlag() & wxFRAME_FLOAT_ON_PARENT) return 0;
        w = w->GetParent();
        if (!w) {
            if (first_parent) {
                first_parent->SetFocus();
                return 1;
            }
            return 0;
        }
    }
    return 0;
}

void tarv_frame_shutdown_signal(int signal_number)
{
    if (main_frame)
        main_frame->core().shutdown_signal_arrived(signal_number);
    else
        tarv_record_shutdown_signal(signal_number);
}
