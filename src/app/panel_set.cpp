/*
 * Builds the main window's panels in a fixed order, gives the ones that depend on settings lambdas
 * that read TConfig on each call, and registers the group display and the automap as overlays of
 * the main display. fill_layout_input supplies the panel sizes the layout computation needs; apply
 * then moves each panel to its place in that layout and sets its visibility. The destructor
 * unhooks the main display before the other members are destroyed.
 */
#include "app/panel_set.h"

#include "automap/automap_display.h"
#include "config/config.h"
#include "draw/font.h"
#include "input/input_window.h"
#include "panels/channel_window.h"
#include "panels/group_display.h"
#include "panels/popup_manager.h"
#include "panels/status_display.h"
#include "text/find_bar.h"
#include "text/main_window.h"

tarv_panel_set::tarv_panel_set(const tarv_button_actions& actions, tarv_popup_host& popup_host,
                               tarv_status_values& values)
{
    // The first apply() that places the main display replaces this geometry.
    main_display_ = std::make_unique<tarv_main_window>(text_font, 0, 0, 100, 100);
    // Compact mode is read once here; split_wanted below is asked through its lambda each time.
    main_display_->text.set_compact_mode(TConfig::instance().compact_mode() != 0);
    find_bar_ = std::make_unique<tarv_find_bar>(*main_display_);
    main_display_->text.set_split_wanted([] { return TConfig::instance().split_scrollback() != 0; });
    // The panels in their construction order.
    direction_buttons_ = std::make_unique<tarv_direction_buttons>(actions);
    hint_buttons_ = std::make_unique<tarv_hint_buttons>(actions);
    fkey_manager_ = std::make_unique<tarv_fkey_manager>(actions);
    popup_manager_ = std::make_unique<tarv_popup_manager>(popup_host);
    channel_window_ = std::make_unique<tarv_channel_window>();
    group_display_ = std::make_unique<tarv_group_display>();
    // Read on each call, so a settings change reaches the group display the next time it asks.
    group_display_->settings = [] {
        const TConfig& c = TConfig::instance();
        return tarv_group_settings{c.group_status_display(), c.group_status_inverted_bars() != 0, c.current_layout()};
    };
    main_display_->set_group_overlay(group_display_.get());
    // Hidden until apply() decides from the settings and the members.
    group_display_->Show(false);
    direction_buttons_->setup_labels();
    status_display_ = std::make_unique<tarv_status_display>(values);
    status_display_->reset_values();
    status_bar_ = std::make_unique<tarv_status_bar>(values);
    status_bar_->Show(false);
    status_bar_->sky_bar_enabled = [] { return TConfig::instance().sky_bar() != 0; };
    // The automap's size comes from the configuration at construction.
    automap_display_ = std::make_unique<tarv_automap_display>("main automap", TConfig::instance().automap_size());
    main_display_->set_automap_overlay(automap_display_.get());
}

tarv_panel_set::~tarv_panel_set()
{
    // The main display goes last; nothing it does on the way may reach the
    // panels gone before it.
    main_display_->set_automap_overlay(nullptr);
    // Members are destroyed in reverse order of declaration, so the automap goes before the main
    // display; its overlay pointer and the follow listener are cleared first.
    main_display_->set_follow_listener(nullptr);
}

void tarv_panel_set::fill_layout_input(tarv_layout_input& in) const
{
    in.group_preferred_height = group_display_->preferred_height();
    // True once the group display has at least one entry.
    in.group_has_entries = !group_display_->entries().empty();
    in.automap_cell_size = automap_display_->renderer().cell_size();
    in.automap_width = automap_display_->width();
    in.automap_height = automap_display_->height();
}

void tarv_panel_set::apply(const tarv_layout& layout, tarv_input_window* input, bool playing)
{
    // An unplaced place leaves the window's geometry and visibility untouched; keep leaves only
    // the visibility untouched.
    auto apply = [](tarv_embedded_window& window, const tarv_layout_place& place) {
        if (!place.placed) return;
        window.set_geometry(place.rect.x, place.rect.y, place.rect.width, place.rect.height);
        if (place.visibility != tarv_visibility::keep) window.Show(place.visibility == tarv_visibility::show);
    };
    // Without an input panel its place is skipped.
    if (input) apply(*input, layout.input_window);
    apply(*status_bar_, layout.status_bar);
    status_display_->edge_flags = layout.status_edge_flags;
    status_display_->set_bars(layout.show_hp_bars, layout.show_exp, layout.show_enemy);
    apply(*status_display_, layout.status_display);
    apply(*main_display_, layout.main_display);
    // Over the text the main display places the automap itself.
    if (layout.automap_parent != tarv_layout_parent::text_area && layout.automap_display.placed) {
        const tarv_layout_rect& r = layout.automap_display.rect;
        automap_display_->set_geometry(r.x, r.y, r.width, r.height);
    }
    // Unlike apply, this sets visibility even when the place is unplaced.
    auto apply_group = [](tarv_transparent_window& group, const tarv_layout_place& place) {
        if (place.placed) group.set_rect(place.rect.x, place.rect.y, place.rect.width, place.rect.height);
        if (place.visibility != tarv_visibility::keep) group.set_shown(place.visibility == tarv_visibility::show);
    };
    apply_group(*direction_buttons_, layout.direction_buttons);
    apply_group(*hint_buttons_, layout.hint_buttons);
    apply_group(*fkey_manager_, layout.fkey_manager);
    // The group display is shown while it has members and its setting is
    // on; in the embedded layout the main display places it.
    group_display_->mode = layout.group_display_mode;
    if (layout.group_parent == tarv_layout_parent::main_window) apply(*group_display_, layout.group_display);
    // Visibility ignores the layout. Example: setting on but no members means hidden; setting off
    // with members means hidden.
    group_display_->Show(TConfig::instance().group_status_display() != 0 && !group_display_->entries().empty());
    // Runs after the group display's visibility is set, so the overlays see the new state.
    update_overlays(playing);
    group_display_->Refresh();
    apply_group(*popup_manager_, layout.popup_manager);
    apply_group(*channel_window_, layout.channel_window);
    // A player reading back stays on the text read.
    if (main_display_->text.following()) main_display_->scroll_to_end();
}

void tarv_panel_set::update_overlays(bool playing)
{
    const TConfig& c = TConfig::instance();
    // The playing state and the two display settings decide which overlays draw over the text.
    main_display_->set_overlay_state(playing, c.automap_display() != 0, c.group_status_display() != 0);
}

void tarv_panel_set::redraw_button_groups()
{
    // Each button group and the channel tabs redraw in turn.
    direction_buttons_->redraw_all();
    hint_buttons_->redraw_all();
    fkey_manager_->redraw_all();
    popup_manager_->redraw_all();
    channel_window_->redraw_all();
}
