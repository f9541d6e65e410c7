// The main window's toolkit frame: it builds the panels' windows around the
// core's panels, forwards timers, size, close requests and focus to the core,
// and paints the themed background in the gaps between panels.
#pragma once

#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "app/mw.h"
#include "app/socket_watch_wx.h"
#include "draw/embedded_window_wx.h"
#include "draw/main_background.h"

class tarv_ansi_display_host;
class tarv_automap_frame;
class tarv_input_window_wx;
class tarv_panel_hosting_wx;
class tarv_reader_bridge_wx;
class tarv_mw_speech_host;

class tarv_mw_frame : public tarv_frame, public tarv_mw_view {
public:
    tarv_mw_frame(const wxString& title, const wxPoint& position, const wxSize& size);
    ~tarv_mw_frame() override;

    tarv_mw& core() { return *core_; }
    // A key pressed in another window of the program that the command line
    // takes (typing, Enter, the panel keys): it goes there, and the keyboard
    // with it. False when the key is not for the command line.
    bool take_typing(const wxKeyEvent& event);

    // tarv_mw_view
    void focus_input() override;
    void destroy_window() override;
    void force_exit(int status) override;
    void set_title(const char* title) override;
    void ring_bell() override;
    void client_size(int* width, int* height) const override;
    void repaint() override;
    bool parse_native_font(const std::string& description, tarv_font_desc* out) override;
    void fonts_changed() override;
    void rebuild_background() override;
    void wake_tick() override;
    bool watch_socket(int descriptor) override;
    void show_exit_dialog(tarv_exit_dialog dialog) override;
    void set_menu_check(int menu_id, bool checked) override;
    void enable_menu_item(int menu_id, bool enabled) override;
    bool choose_font(const tarv_font_desc& initial, tarv_font_desc* chosen, std::string* native) override;
    void place_panel_window(tarv_embedded_window& panel, tarv_layout_parent parent) override;
    void popup_menu_reset() override;
    void popup_menu_insert(int menu_id, const char* label) override;
    void screen_size(int* width, int* height) const override;
    bool window_geometry(tarv_window_geometry* geometry) const override;
    bool choose_logfile(std::string* path, int* filter) override;
    void place_automap_window(tarv_layout_parent parent) override;
    void show_automap_frame(bool shown) override;
    void size_automap_frame(int width, int height) override;
    void show_rules_dialog(tarv_rule_book& book) override;
    void show_aliases_dialog(tarv_alias_book& book) override;
    void announce_to_screen_reader(const std::string& text) override;

private:
    void on_main_timer(wxTimerEvent&);
    void on_ping_timer(wxTimerEvent&);
    void on_save_timer(wxTimerEvent&);
    void on_close(wxCloseEvent& event);
    void on_focus(wxFocusEvent&);
    void on_size(wxSizeEvent&);
    void on_move(wxMoveEvent&);
    void remember_normal_rect();
    void on_paint(wxPaintEvent&);
    void on_erase(wxEraseEvent&) {}
    void on_menu(wxCommandEvent& event);
    void write_test_display_seam();

    std::unique_ptr<tarv_mw> core_;
    // The game text as the screen reader gets it (goes before the core).
    std::unique_ptr<tarv_reader_bridge_wx> reader_bridge_;
    // Reads the panels' values for screen readers.
    std::unique_ptr<tarv_mw_speech_host> panel_reader_;
    std::unique_ptr<tarv_panel_hosting_wx> panel_hosting_;
    tarv_input_window_wx* input_host_ = nullptr;
    tarv_ansi_display_host* display_host_ = nullptr;
    tarv_automap_frame* automap_frame_ = nullptr;
    tarv_panel_host* automap_host_ = nullptr;
    wxDialog* exit_dialogs_[5] = {};
    tarv_background_cache background_;
    tarv_main_background_painter background_painter_;
    tarv_logo_block logo_block_;  // where the last paint put the logo
    tarv_socket_watch_wx socket_watch_;
    wxRect normal_rect_;          // outer rectangle when last neither maximised nor minimised
    wxRect placed_rect_;          // where start-up put it
    bool place_again_ = true;     // until fitted with the window manager's frame
    wxTimer main_timer_;
    wxTimer ping_timer_;
    wxTimer save_timer_;

    wxDECLARE_EVENT_TABLE();
};

// Centres a dialog over the main window and shows it (hidden first if shown).
void show_dialog_centered(wxDialog* dialog, bool modal);

// Typing in the window (the undocked map, a popup) reaches the command line.
void tarv_send_typing_to_command_line(wxWindow* window);

// Gives the keyboard focus back to the command line after a click in a panel.
int transfer_focus_main(wxWindow* window);
// The shutdown signals' handler in the toolkit's main loop: the main window
// hears of the signal at once.
void tarv_frame_shutdown_signal(int signal_number);
