/*
 * Implements the core panel: its geometry, its paint step, calls forwarded to the peer, a frame
 * flash that counts down, and a process-wide singly linked list of windows that run_animations
 * calls back. The list head and the walk's current and next windows are file-level state that
 * add_to_animation_list, remove_from_animation_list and run_animations share. A window can unlink
 * itself, or another window, or be destroyed during a callback, and the walk still continues from
 * the right place. A size change makes a new surface and then calls update_content with true, so
 * the panel redraws everything.
 */
#include "draw/embedded_window.h"

#include <algorithm>

#include "support/debug_log.h"

namespace {

// New windows are pushed here, so one added during a walk comes before the window being called and
// is not reached until the next run_animations.
tarv_embedded_window* animation_head = nullptr;
// The window being called back and its saved successor. Unlinking either
// during a callback (also by destroying it) updates them, so the walk never
// touches a removed or destroyed window.
tarv_embedded_window* animation_walk_current = nullptr;
tarv_embedded_window* animation_walk_next = nullptr;

}  // namespace

tarv_embedded_window::tarv_embedded_window(int x, int y, int width, int height, std::string name)
    : name_(std::move(name)), x_(x), y_(y), width_(std::max(1, width)), height_(std::max(1, height))
{
    surface_ = std::make_unique<tarv_bitmap>(width_, height_);
    flash_period_ms = 200;
}

tarv_embedded_window::~tarv_embedded_window()
{
    // Unlinking also moves the walk's saved windows, so a panel destroyed inside a callback is
    // never touched again by run_animations.
    remove_from_animation_list(this);
    // The host peer clears its pointer to this core here, so no later paint or event reaches the
    // destroyed object.
    if (peer_) peer_->peer_core_destroyed();
}

// Returning false makes run_animations unlink a window that went on the list without overriding
// this.
bool tarv_embedded_window::animation_callback(int elapsed_ms)
{
    TARV_LOG(1, "Error in tarv_embedded_window::animation_callback(), this handler should never be called.\n");
    return false;
}

void tarv_embedded_window::set_geometry(int x, int y, int width, int height)
{
    apply_geometry(x, y, width, height, false);
}

void tarv_embedded_window::set_size(int width, int height)
{
    apply_geometry(-1, -1, width, height, true);
}

void tarv_embedded_window::apply_geometry(int x, int y, int width, int height, bool keep_position)
{
    width = std::max(1, width);
    height = std::max(1, height);
    bool recreated = false;
    // The old surface is freed before the new one is made, so both never exist at once; a move
    // alone keeps the surface and its pixels.
    if (width != width_ || height != height_) {
        surface_.reset();
        surface_ = std::make_unique<tarv_bitmap>(width, height);
        width_ = width;
        height_ = height;
        recreated = true;
    }
    if (!keep_position) {
        x_ = x;
        y_ = y;
    }
    // update_content learns whether the surface is new and holds nothing yet.
    if (peer_) peer_->peer_move_resize(keep_position ? -1 : x, keep_position ? -1 : y, width, height);
    update_content(recreated);
}

const tarv_bitmap* tarv_embedded_window::paint()
{
    if (!shown_) return nullptr;
    // Damage goes back to whole-surface, so a render that never calls set_damage reports that any
    // pixel may have changed.
    damage_ = tarv_surface_damage{};
    render(*surface_);
    return surface_.get();
}

void tarv_embedded_window::Refresh()
{
    if (peer_) peer_->peer_refresh();
}

void tarv_embedded_window::Show(bool shown)
{
    shown_ = shown;
    if (peer_) peer_->peer_show(shown);
}

void tarv_embedded_window::SetFocus()
{
    if (peer_) peer_->peer_set_focus();
}

void tarv_embedded_window::attach_peer(tarv_window_peer* peer)
{
    peer_ = peer;
}

void tarv_embedded_window::start_flash()
{
    // Setting the shown count to 0 makes it differ from 16, so the first frame colour is always
    // drawn: 16 steps of 200 ms, odd counts white and even ones black.
    flash_shown = 0;
    flash_remaining = 16;
    flash_elapsed_ms = 0;
    flash_period_ms = 200;
    add_to_animation_list(this);
    if (flash_remaining != flash_shown) {
        flash_shown = flash_remaining;
        Refresh();
    }
}

bool tarv_embedded_window::flash_step(int elapsed_ms)
{
    // A finished flash never counts below zero.
    if (flash_remaining <= 0) return false;
    int sum = flash_elapsed_ms + elapsed_ms;
    flash_elapsed_ms = sum;
    if (sum < flash_period_ms) return true;
    // Leftover time is carried only when one tick is shorter than a period, so a long stall costs
    // one step and not several. For example, 150 ms stored plus 70 ms gives 220, one step, and 20
    // ms carried over.
    flash_elapsed_ms = elapsed_ms < flash_period_ms ? sum - flash_period_ms : 0;
    --flash_remaining;
    // Refresh is called only when the count differs from the one last drawn. Once the count
    // reaches 0, returning false takes the window off the list.
    if (flash_remaining == flash_shown) return flash_remaining > 0;
    flash_shown = flash_remaining;
    Refresh();
    return flash_remaining > 0;
}

void add_to_animation_list(tarv_embedded_window* window)
{
    if (!window || window->on_animation_list) return;
    window->next_animation = animation_head;
    window->on_animation_list = true;
    animation_head = window;
}

void remove_from_animation_list(tarv_embedded_window* window)
{
    if (!window || !window->on_animation_list) return;
    // If the saved successor is removed, the walk moves on to the successor's own next window.
    if (animation_walk_next == window) animation_walk_next = window->next_animation;
    // Clearing the current window stops run_animations from unlinking it a second time, or
    // unlinking it after it is destroyed.
    if (animation_walk_current == window) animation_walk_current = nullptr;
    tarv_embedded_window** link = &animation_head;
    while (*link && *link != window) link = &(*link)->next_animation;
    // If the flag is set but the window is not found in the list, nothing is unlinked; the flags
    // are still reset.
    if (*link) *link = window->next_animation;
    window->next_animation = nullptr;
    window->on_animation_list = false;
}

bool animations_running()
{
    return animation_head != nullptr;
}

void run_animations(int elapsed_ms)
{
    // Not re-entrant: a nested call would lose the outer walk's position.
    static bool running = false;
    if (running) return;
    running = true;
    tarv_embedded_window* w = animation_head;
    while (w) {
        animation_walk_current = w;
        animation_walk_next = w->next_animation;
        bool keep = w->animation_callback(elapsed_ms);
        // Only a window that returned false and is still the current one is removed.
        if (!keep && animation_walk_current) remove_from_animation_list(animation_walk_current);
        // The next window is read after the callback, because an unlink during the callback may
        // have changed it.
        w = animation_walk_next;
    }
    animation_walk_current = nullptr;
    animation_walk_next = nullptr;
    running = false;
}
