/*
 * Keeps the main display's scroll bar in step with its setting and places the docked automap and
 * group panels in the text control's top-right corner. Each setter stores its value and places the
 * panels again at once, and update_content places them after any layout it asks for.
 */
#include "text/main_window.h"

#include <algorithm>

tarv_main_window::tarv_main_window(const tarv_font* font, int x, int y, int width, int height, std::string name)
    : tarv_ansi_display(font, x, y, width, height, std::move(name))
{
}

void tarv_main_window::update_content(bool rebuild)
{
    bool wanted = mw_scrollbar_enable_;
    // set_scrollbar_shown lays out only when the state changes, so layout_display is called only
    // for a rebuild with no change.
    if (scrollbar_shown() != wanted || rebuild) {
        bool changed = scrollbar_shown() != wanted;
        set_scrollbar_shown(wanted);  // lays out when it changes
        if (!changed) layout_display();
    }
    place_overlays();
}

void tarv_main_window::set_scrollbar_enable(bool on)
{
    mw_scrollbar_enable_ = on;
    update_content(false);
}

void tarv_main_window::set_overlay_state(bool is_logged_in, bool automap_on, bool group_on)
{
    logged_in_ = is_logged_in;
    automap_display_ = automap_on;
    group_status_display_ = group_on;
    place_overlays();
}

void tarv_main_window::set_automap_overlay(tarv_automap_overlay* overlay)
{
    automap_overlay_ = overlay;
    place_overlays();
}

void tarv_main_window::set_group_overlay(tarv_group_overlay* overlay)
{
    group_overlay_ = overlay;
    place_overlays();
}

void tarv_main_window::place_overlays()
{
    int tw = text.width();
    // Without an automap the group panel is a fifth of the text width, 10 pixels from the right
    // and top: width 800 gives x 630, width 160.
    int g = tw / 5;
    int x = tw - g - 10;
    int y = 10;
    if (automap_overlay_) {
        tarv_embedded_window& map = automap_overlay_->overlay_window();
        int m = automap_overlay_->overlay_cell_size();
        int wa = map.width(), ha = map.height();
        // With an automap the group panel takes the map's column and width. It sits below the map,
        // 10 pixels lower, only while the map is shown.
        x = tw - wa - 2 * m;
        y = 2 * m;
        g = wa;
        if (automap_overlay_->overlay_docked()) {
            map.set_geometry(x, 2 * m, std::max(wa, 1), std::max(ha, 1));
            if (logged_in_) {
                map.Show(automap_display_);
                if (map.IsShown()) y = 2 * m + ha + 10;
            } else {
                map.Show(false);
            }
        }
    }
    if (group_overlay_ && group_overlay_->overlay_docked()) {
        tarv_embedded_window& group = group_overlay_->overlay_window();
        // Here the group panel is only hidden; otherwise its shown state is left as it is. Its
        // geometry is set either way, at least 1 pixel each side.
        if (!group_status_display_ || !group_overlay_->overlay_has_content()) group.Show(false);
        group.set_geometry(x, y, std::max(g, 1), std::max(group_overlay_->overlay_wanted_height(), 1));
    }
}
