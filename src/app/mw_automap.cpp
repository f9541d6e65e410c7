// The main window's side of the automap: wiring the panel, where it lives
// (docked in the main window, over the main display's text, or in its own
// window), its size steps and the tags that feed it.
#include "app/mw.h"

#include "audio/sound_sources.h"
#include "config/config.h"
#include "support/debug_log.h"
#include "text/main_window.h"

void tarv_mw::create_automap()
{
    tarv_automap_renderer& view = panels_->automap_display().renderer();
    view.logged_in = [this] { return session_->play_state() == PLAYING; };
    view.send_command = [this](const char* word) { process_command(word, true); };
}

void tarv_mw::place_automap()
{
    const TConfig& c = TConfig::instance();
    const tarv_automap_placement p =
        place_automap_decision(c.current_layout(), c.automap_docked() != 0, c.automap_display() != 0);
    panels_->automap_display().docked_in_text = p.parent == tarv_layout_parent::text_area;
    view_->place_automap_window(p.parent);
    if (p.parent == tarv_layout_parent::automap_frame) {
        tarv_automap_display& map = panels_->automap_display();
        map.set_geometry(0, 0, map.width(), map.height());
        view_->size_automap_frame(panels_->automap_display().width(), panels_->automap_display().height());
    }
    if (p.frame != tarv_visibility::keep) view_->show_automap_frame(p.frame == tarv_visibility::show);
    // Over the text the main display decides, by the login as well.
    if (!panels_->automap_display().docked_in_text) panels_->automap_display().Show(p.display_shown);
    update_overlays();
}

void tarv_mw::update_automap_visibility()
{
    const TConfig& c = TConfig::instance();
    const tarv_automap_visibility v =
        update_automap_visibility_decision(c.automap_docked() != 0, c.automap_display() != 0);
    if (v.frame != tarv_visibility::keep) view_->show_automap_frame(v.frame == tarv_visibility::show);
    if (!panels_->automap_display().docked_in_text && v.display != tarv_visibility::keep)
        panels_->automap_display().Show(v.display == tarv_visibility::show);
    update_overlays();
    // The title strip and the view follow the login.
    panels_->automap_display().Refresh();
    panels_->automap_display().renderer().Refresh();
}

void tarv_mw::set_map_size(int size)
{
    panels_->automap_display().set_cell_size(size);
    layout_panels();
    view_->repaint();
}

void tarv_mw::increase_map_size()
{
    panels_->automap_display().grow();
    layout_panels();
    view_->repaint();
}

void tarv_mw::decrease_map_size()
{
    panels_->automap_display().shrink();
    layout_panels();
    view_->repaint();
}

void tarv_mw::automap_data(const char* data, int length)
{
    panels_->automap_display().renderer().queue_or_display(data, length);
}

bool tarv_mw::automap_walkfail(const char* data)
{
    return panels_->automap_display().renderer().walkfail(data);
}

void tarv_mw::wall_bump_sound()
{
    if (TConfig::instance().GetSystemAudio()) tarv_audio_play_wall_bump();
}

void tarv_mw::automap_area_name(const char* data)
{
    panels_->automap_display().set_area_name(data);
}

void tarv_mw::automap_combat(bool on)
{
    panels_->automap_display().set_combat(on);
}
