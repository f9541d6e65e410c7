// The application object: start-up in its fixed order, and exit.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/display.h>

#include "app/app_wx.h"
#include "app/mw_frame_wx.h"
#include "app/startup.h"
#include "app/window_placement.h"
#include "audio/soundpack.h"
#include "config/config.h"
#include "draw/font.h"
#include "draw/font_wx.h"
#include "draw/images_wx.h"
#include "draw/theme.h"
#include "net/tcp_socket.h"
#include "speech/desktop_reader.h"
#include "support/debug_log.h"

// Work-area size of the display that holds the main window. Both are 0 until the end of OnInit and
// at least 1 after it.
int screen_width = 0;
int screen_height = 0;


bool tarv_app::OnInit()
{
    // Runs before anything else; if it fails, the process exits with status 1 before any theme or
    // window exists.
    if (!tarv_boot_early()) std::exit(1);

    // Themes, built-in images, the glyph rasterizer, fonts and the system config are set up in
    // this fixed order, before the command line is read.
    create_themes();
    tarv_load_builtin_images_wx();
    tarv_install_wx_glyph_rasterizer();
    tarv_create_fonts();
    load_system_config();

    // wxWidgets gives argv as wxStrings. They become UTF-8 std::strings held in args, while
    // arg_pointers points into them for the C-style parser, so args must outlive the call to the
    // parser.
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i].utf8_str());
    std::vector<const char*> arg_pointers;
    for (const auto& a : args) arg_pointers.push_back(a.c_str());
    const tarv_launch_options options = tarv_parse_command_line(argc, arg_pointers.data());
    TConfig& config = TConfig::instance();
    // Only options actually given override the config: an empty host, or a port of 0 or below,
    // leaves the saved values alone.
    if (!options.host.empty()) config.set_game_host_override(options.host.c_str());
    if (options.port > 0) config.set_game_port_override(options.port);
    if (!options.soundpack_host.empty()) config.set_soundpack_host_override(options.soundpack_host.c_str());
    if (!options.ca_file.empty()) tarv_ssl_trust_authorities(options.ca_file.c_str());

    switch_themes(config.current_theme(), config.current_background_theme());

    // Where it was last time, kept on the screens there are now.
    std::vector<tarv_screen_rect> work_areas;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        const wxDisplay display(i);
        const wxRect area = display.GetClientArea();
        // The primary display's area is inserted at the front and the others are appended in
        // order, so the primary one is always first.
        work_areas.insert(display.IsPrimary() ? work_areas.begin() : work_areas.end(),
                          {area.x, area.y, area.width, area.height});
    }
    const tarv_window_geometry& saved = config.main_window();
    const tarv_screen_rect place = tarv_place_main_window(saved, work_areas);
    TARV_LOG(2, "OnInit(), main window at %d, %d size %d x %d%s.\n", place.x, place.y, place.width, place.height,
             saved.maximized ? ", maximised" : "");
    auto* frame = new tarv_mw_frame("Karthem", wxPoint(place.x, place.y), wxSize(place.width, place.height));
    // Maximised only when a real size was saved, so a saved geometry with zero width or height
    // opens at the placed size instead.
    if (saved.maximized && saved.width > 0 && saved.height > 0) frame->Maximize(true);
    frame->Show(true);
    SetTopWindow(frame);
    frame->core().start_speech_at_launch(options.speech, tarv_desktop_screen_reader_on());
    // The toolkit wakes its loop for these and calls back on the main
    // thread, so an idle window starts the orderly exit at once.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) SetSignalHandler(sig, tarv_frame_shutdown_signal);

    // Measures the display that holds the frame; when the frame is on none, display 0 is used.
    int display_index = wxDisplay::GetFromWindow(frame);
    wxRect area = wxDisplay(display_index == wxNOT_FOUND ? 0u : static_cast<unsigned>(display_index)).GetClientArea();
    screen_width = area.width;
    screen_height = area.height;
    // Sizes below 1 are replaced with 640 and 480, so the globals never stay at 0 or below.
    if (screen_width < 1) {
        TARV_LOG(1, "Error in OnInit(), got bogus screen/display xsize of %d.  Setting to 640.\n", screen_width);
        screen_width = 640;
    }
    if (screen_height < 1) {
        TARV_LOG(1, "Error in OnInit(), got bogus screen/display ysize of %d.  Setting to 480.\n", screen_height);
        screen_height = 480;
    }
    TARV_LOG(2, "OnInit(), got screen/display size of %d, %d.\n", screen_width, screen_height);
    // Runs last, once the frame is shown and the screen size is known.
    tarv_soundpack::start_updater(config.soundpack_host());
    return true;
}

int tarv_app::OnExit()
{
    TARV_LOG(2, "--------------------------- PROGRAM EXIT --------------------------\n");
    return 0;
}
