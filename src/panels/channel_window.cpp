/*
 * Runs the tabbed channel window: a tarv_channel_list keeps the channels in name order with the
 * page (0 or 1) each sits on, and through its added hook the window gives every new channel a tab
 * button and an ANSI text display. Diverted server text goes to the divert channel and to "(all)",
 * while lines copied by the player's rules go to one named channel with the listener feed held off
 * while they print. After a change to the list the window calls layout to place the current page's
 * tabs, then show to settle the selection and visibility; the placeholder tab and display stand in
 * when the page shown has no channel. Panels reach the toolkit only once attach_hosting has a
 * hosting, and channels made before that are hosted when it arrives.
 */
#include "panels/channel_window.h"

#include <algorithm>
#include <cstring>

#include "draw/font.h"
#include "draw/theme.h"
#include "panels/panel_hosting.h"
#include "support/debug_log.h"

namespace {

// Fixed colours used beside the theme's: white and grey tab edges, the red label of a tab's down
// picture, and the light grey of the disabled picture and the page buttons' down stroke.
constexpr tarv_color tab_red{255, 0, 0};
constexpr tarv_color tab_light_grey{192, 192, 192};
constexpr tarv_color tab_grey{128, 128, 128};
constexpr tarv_color tab_white{255, 255, 255};
constexpr tarv_color tab_black{0, 0, 0};

// The name under which set_divert creates the combined channel.
const char* const all_name = "(all)";

// A panel with no peer gets no tooltip and the text is not kept for later, so the window sets
// tooltips right after it hosts a panel.
void set_tooltip(tarv_embedded_window& panel, const std::string& text)
{
    if (panel.peer()) panel.peer()->peer_set_tooltip(text);
}

}  // namespace

// ---- page button ----

tarv_channel_paging_button::tarv_channel_paging_button(tarv_channel_window* window, channel_tab* tab)
    : tarv_button(-1, "channel page button"), window(window), tab(tab)
{
    // The button latches; the window sets its state to a page number, 0 or 1, so its picture
    // follows the page.
    toggle = true;
    build_images();
}

void tarv_channel_paging_button::build_images()
{
    pictures_due_ = true;
    // Only marks the pictures stale and asks for a repaint; render draws them at the size the
    // button has then.
    Refresh();
}

void tarv_channel_paging_button::render(tarv_bitmap& surface)
{
    if (pictures_due_) draw_pictures();
    tarv_button::render(surface);
}

void tarv_channel_paging_button::draw_pictures()
{
    // Both pictures share one work bitmap, cleared before each and drawn with the theme current at
    // paint time.
    pictures_due_ = false;
    const tarv_button_theme& t = *current_button_theme;
    const int w = width(), h = height();
    tarv_bitmap work(w, h);
    work.Clear(t[THEME_LIT_FACE]);
    work.DrawFrame(tab_white, w, h);
    // Up picture: white frame and a stroke from top left to bottom right, 3 px in from the
    // corners; the down picture mirrors the stroke in light grey and also serves as the disabled
    // picture.
    work.DrawLine(3, 3, w - 4, h - 4, tab_white);
    set_up_image(work);
    work.Clear(t[THEME_ON_FACE]);
    work.DrawFrame(tab_light_grey, w, h);
    work.DrawLine(3, h - 4, w - 4, 3, tab_light_grey);
    set_down_image(work);
    set_disabled_image(work);
}

void tarv_channel_paging_button::on_mouse(const tarv_mouse_event& event)
{
    // Acts on the left press only, and not at all for a button with no window.
    if (event.type != tarv_mouse_event::LEFT_DOWN || !window) return;
    // A button inside a tab moves that tab to the other page; the window's own button, with a null
    // tab, flips the page shown.
    if (tab)
        window->move_to_other_page(tab);
    else
        window->flip_page();
}

// ---- tab ----

tarv_channel_button::tarv_channel_button(tarv_channel_window* window, channel_tab* tab)
    : tarv_button(-1, "channel tab"), window(window), page_button(window, tab)
{
    // Idle until the window marks it selected or unread.
    state = IDLE;
}

void tarv_channel_button::build_images()
{
    pictures_due_ = true;
    // Resyncs the picture shown with the selected and unread flags, which may have changed while
    // the pictures were stale.
    state = tab_state();
    Refresh();
}

void tarv_channel_button::render(tarv_bitmap& surface)
{
    if (pictures_due_) draw_pictures();
    tarv_button::render(surface);
}

void tarv_channel_button::draw_pictures()
{
    pictures_due_ = false;
    const tarv_button_theme& t = *current_button_theme;
    const int w = width(), h = height();
    tarv_bitmap work(w, h);
    auto picture = [&](const tarv_color& top, const tarv_color& bottom, const tarv_color& label,
                       const tarv_color& edge) {
        // Each picture: a vertical gradient face, the label, edges on the top and both sides but
        // not the bottom so the tab opens into the display below, an edge-coloured pixel inset at
        // each top corner and a black pixel at each outer top corner to round it.
        work.DrawYGradientRectangle(0, 0, w - 1, h - 1, top, bottom);
        draw_label(work, label);
        work.DrawEdges(w, h, EDGE_TOP | EDGE_RIGHT | EDGE_LEFT, &edge);
        work.SetPixel(2, 1, edge);
        work.SetPixel(w - 3, 1, edge);
        work.SetPixel(0, 0, tab_black);
        work.SetPixel(w - 1, 0, tab_black);
    };
    // Up picture in the theme's lit colours with white edges, down picture in the on colours with
    // a red label, disabled picture flat with a light grey label.
    picture(t[THEME_LIT_FACE], t[THEME_LIT_EDGE], t[THEME_LIT_LABEL], tab_white);
    set_up_image(work);
    picture(t[THEME_ON_FACE], t[THEME_ON_EDGE], tab_red, tab_grey);
    set_down_image(work);
    picture(t[THEME_ON_FACE], t[THEME_ON_FACE], tab_light_grey, tab_grey);
    set_disabled_image(work);
}

void tarv_channel_button::set_selected(bool on)
{
    selected = on;
    // Always resets the state, since selection wins over unread in tab_state.
    set_state(tab_state());
}

void tarv_channel_button::set_unread(bool on)
{
    // An unchanged flag returns early, skipping a set_state on every text run to a tab already
    // marked.
    if ((unread != 0) == on) return;
    unread = on ? 1 : 0;
    set_state(tab_state());
}

void tarv_channel_button::on_mouse(const tarv_mouse_event& event)
{
    if (event.type != tarv_mouse_event::LEFT_DOWN || !window) return;
    // The label may name a tab that a clear has just removed: copy it first.
    const std::string name = label();
    window->select_channel(name.c_str());
    set_unread(false);
}

// ---- channel display ----

tarv_channel_display::tarv_channel_display(const tarv_font* font, std::string name, tarv_channel_button* tab)
    : tarv_ansi_display(font, 0, 0, 100, 100, std::move(name)), tab(tab)
{
}

void tarv_channel_display::render(tarv_bitmap& surface)
{
    tarv_ansi_display::render(surface);
    // Without a shown tab the frame stays closed, as for a tab on the other page.
    if (!tab || !tab->IsShown()) return;
    // Open the top edge under the tab, so the selected tab runs into its text.
    const int tx = tab->x() - x();
    const int tt = tab->width();
    // The lines are inset 2 and 3 px from the tab's ends; below 6 px wide the top line's ends
    // would cross. Example: a tab 20 px wide at tx 41 clears row 1 from 43 to 59 and row 0 from 44
    // to 58.
    if (tt < 6) return;
    surface.DrawLine(tx + 2, 1, tx + tt - 2, 1, color_black);
    surface.DrawLine(tx + 3, 0, tx + tt - 3, 0, color_black);
}

// ---- the window ----

tarv_channel_window::tarv_channel_window()
    : placeholder_tab_(this), placeholder_display_(nullptr, "Blank Channel Tab", &placeholder_tab_),
      page_button_(this, nullptr)
{
    // The list calls this with each new channel before inserting it, so a channel has its tab and
    // display before any list member can hand it out.
    list_.added = [this](channel_tab& entry, bool is_all) { make_panels(entry, is_all); };
    placeholder_tab_.set_label("(no channel)");
    placeholder_tab_.set_selected(true);
    // The placeholder stands for no channel, so it has nothing to move between pages.
    placeholder_tab_.page_button.Show(false);
    placeholder_display_.print_text(" \n(Tabbed channel window - messages from other players will appear here.)\n");
    shown = false;
    show(false);
}

tarv_channel_window::~tarv_channel_window()
{
    // Displays and tabs first; the placeholder's panels outlive them.
    list_.clear();
}

void tarv_channel_window::attach_hosting(tarv_panel_hosting* hosting)
{
    hosting_ = hosting;
    // With a null hosting, later channels still get panels, but host leaves them unhosted.
    if (!hosting_) return;
    hosting_->host_panel(page_button_, nullptr);
    hosting_->host_panel(placeholder_tab_, nullptr);
    // The placeholder's page button is hosted with its tab as parent, as host does for every
    // channel.
    hosting_->host_panel(placeholder_tab_.page_button, &placeholder_tab_);
    hosting_->host_text_display(placeholder_display_);
    set_tooltip(placeholder_tab_,
                "There are no channels to display yet. When there are,\nuse the buttons here to switch between "
                "channels.");
    set_tooltip(placeholder_display_,
                "There are no channels to display yet. When\nthere are, they will be displayed here.");
    // Channels made before the hosting was attached are hosted now; "(all)" is told apart by
    // address, since the list keeps one pointer to it.
    for (int i = 0; i < list_.count(); ++i) host(list_.at(i), &list_.at(i) == list_.all());
    layout();
    show(shown);
}

void tarv_channel_window::host(channel_tab& entry, bool is_all)
{
    if (!hosting_) return;
    hosting_->host_panel(*entry.tab, nullptr);
    hosting_->host_panel(entry.tab->page_button, entry.tab.get());
    hosting_->host_text_display(*entry.display);
    // The same tip goes on the tab and on its display.
    std::string tip = is_all ? "Display of all channels combined." : "Tabbed display for channel '" + entry.name + "'.";
    set_tooltip(*entry.tab, tip);
    set_tooltip(*entry.display, tip);
}

void tarv_channel_window::make_panels(channel_tab& entry, bool is_all)
{
    // The tab keeps the entry's address; the list owns each entry through a unique_ptr, so that
    // address stays good while the vector grows or reorders.
    entry.tab = std::make_unique<tarv_channel_button>(this, &entry);
    entry.tab->Show(false);
    entry.tab->set_label(entry.name.c_str());
    // find_or_add sets entry.page to the page shown before calling here, so the page button starts
    // on that page.
    entry.tab->page_button.set_state(entry.page);
    entry.display = std::make_unique<tarv_channel_display>(text_font, entry.name, entry.tab.get());
    entry.display->Show(false);
    // A channel made later takes the setting last passed to set_show_hidden.
    entry.display->set_show_hidden(show_hidden_);
    if (is_all)
        entry.display->print_text(" \nTabbed display for all channels combined.\n");
    else
        entry.display->print_text((" \nTabbed display for channel '" + entry.name + "'\n").c_str());
    // The tab's own heading is not a channel line.
    if (!is_all) entry.display->set_line_feed(line_feed_, tarv_line_place::channel, entry.name);
    host(entry, is_all);
}

channel_tab* tarv_channel_window::find_or_create_channel(const char* name, bool is_all)
{
    const int before = list_.count();
    channel_tab* entry = list_.find_or_add(name, is_all);
    // Layout and show run only when a channel was added; a found channel, or null from a full
    // list, leaves the panels as they are.
    if (list_.count() != before) {
        layout();
        show(shown);
    }
    return entry;
}

void tarv_channel_window::set_show_hidden(bool show)
{
    // Kept so channels made later start with the same setting.
    show_hidden_ = show;
    for (int i = 0; i < list_.count(); ++i) list_.at(i).display->set_show_hidden(show);
}

void tarv_channel_window::set_divert_channel(const char* name)
{
    // set_divert may add "(all)" and the named channel, so the count can grow by up to two.
    const int before = list_.count();
    list_.set_divert(name);
    if (list_.count() != before) {
        layout();
        show(shown);
    }
    // Only lines no channel display hears are heard from "(all)"; the rest
    // are only marked there as they were in their channel.
    if (channel_tab* all = list_.all())
        all->display->set_line_feed(list_.divert() == all ? line_feed_ : marks_feed_, tarv_line_place::channel,
                                    all->name);
}

void tarv_channel_window::clear_divert_channel()
{
    // Logs when nothing was diverted; the channel's tab and text stay, only the diversion ends.
    if (!list_.clear_divert())
        TARV_LOG(1, "Error in tarv_channel_window::clear_divert_channel(), null divert channel?\n");
}

void tarv_channel_window::display_socket_data(const char* bytes, int length)
{
    channel_tab* divert = list_.divert();
    channel_tab* all = list_.all();
    // Text arriving with no divert channel or no "(all)" is logged and dropped.
    if (!divert || !all) {
        TARV_LOG(1, "Error in tarv_channel_window::display_socket_data(), null divert channel?\n");
        return;
    }
    if (!bytes || length <= 0) return;
    for (channel_tab* entry : {divert, all}) {
        entry->display->process_ansi_text(bytes, static_cast<std::size_t>(length));
        // The selected tab is being read, so only other tabs are marked unread.
        if (entry != list_.selected()) entry->tab->set_unread(true);
        // A channel named "(all)" is the combined tab itself: one copy.
        if (divert == all) break;
    }
}

void tarv_channel_window::begin_block()
{
    in_block_ = true;
}

void tarv_channel_window::end_block()
{
    in_block_ = false;
}

void tarv_channel_window::copy_line(const char* name, std::string_view text, std::span<const tarv_line_span> spans)
{
    // A new name makes its tab here just as a chdiv would; a full list returns null and the line
    // is dropped.
    channel_tab* entry = find_or_create_channel(name);
    if (!entry) return;
    tarv_ansi_display& display = *entry->display;
    // The server's unfinished line there ends first, heard as it would be.
    if (display.has_partial_line()) display.print_text("\n");
    // The feed is off while the copy prints, so no listener hears again a line it heard where it
    // arrived; it is restored below.
    display.set_line_feed(nullptr, tarv_line_place::channel, entry->name);
    // Each span starts from plain attributes, then adds its one attribute and its colour code when
    // that is not zero; spans are read until one begins at or past the text's end.
    for (const auto& span : spans) {
        if (span.begin >= text.size()) break;
        display.process_ansi_code(SGR_PLAIN);
        switch (span.attributes) {
        case ATTR_BRIGHT: display.process_ansi_code(SGR_BRIGHT); break;
        case ATTR_DIM: display.process_ansi_code(0x2); break;
        case ATTR_BLINK: display.process_ansi_code(0x5); break;
        case ATTR_REVERSE: display.process_ansi_code(0x7); break;
        default: break;
        }
        if (span.color_code) display.process_ansi_code(span.color_code);
        // A span running past the text is cut at its end. Example: text "abcd" and a span at 2 of
        // length 10 prints "cd".
        display.print_text(text.data() + span.begin, std::min<std::size_t>(span.length, text.size() - span.begin));
    }
    // Without spans the whole text prints in whatever attributes the display has.
    if (spans.empty()) display.print_text(text.data(), text.size());
    display.print_text("\n");
    display.reset_color();
    // The feed restored is line_feed_ for a named channel, and for "(all)" only when "(all)" is
    // itself the divert channel; otherwise "(all)" gets marks_feed_, matching set_divert_channel.
    const bool heard_from_all = entry != list_.all() || list_.divert() == list_.all();
    display.set_line_feed(heard_from_all ? line_feed_ : marks_feed_, tarv_line_place::channel, entry->name);
    if (entry != list_.selected()) entry->tab->set_unread(true);
}

void tarv_channel_window::clear_channels()
{
    list_.clear();
    // Clearing drops every tab and display; show then brings up the placeholder.
    show(shown);
}

void tarv_channel_window::select_channel(const char* name)
{
    const int page = list_.current_page();
    // Unlike find, select compares the name as given, not cut by channel_name, so a name over 39
    // bytes selects nothing.
    channel_tab* entry = list_.select(name);
    if (!entry) return;
    // A selection on the other page brings that page up, so the page button and the tab positions
    // follow it.
    if (list_.current_page() != page) {
        page_button_.set_state(list_.current_page());
        layout();
    }
    // The unread mark is cleared even when the tab was already selected.
    entry->tab->set_unread(false);
    show(shown);
}

void tarv_channel_window::flip_page()
{
    list_.flip_page();
    page_button_.set_state(list_.current_page());
    layout();
    show(shown);
}

void tarv_channel_window::move_to_other_page(channel_tab* entry)
{
    if (!entry) return;
    list_.move_to_other_page(entry);
    // The tab's page button shows the page the tab is now on; show picks a new selection if the
    // moved tab was selected.
    entry->tab->page_button.set_state(entry->page);
    layout();
    show(shown);
}

tarv_ansi_display& tarv_channel_window::shown_display()
{
    channel_tab* selected = list_.selected();
    // The placeholder's display when the page shown has no selection, which happens only when it
    // has no channels.
    return selected ? static_cast<tarv_ansi_display&>(*selected->display) : placeholder_display_;
}

void tarv_channel_window::set_display_font(const tarv_font* font)
{
    placeholder_display_.set_display_font(font);
    for (int i = 0; i < list_.count(); ++i) list_.at(i).display->set_display_font(font);
    layout();
}

void tarv_channel_window::layout()
{
    int tw = 0, th = 0;
    // Tab width comes from eighteen digits in the panel font; with no font the extent stays 0 and
    // the height falls back to 1.
    if (panel_font) panel_font->GetTextExtent("123456789012345678", &tw, &th);
    th = std::max(th, 1);
    const int page = list_.current_page();
    int n = 0;
    for (int i = 0; i < list_.count(); ++i) {
        list_.at(i).display->refresh_display();
        if (list_.at(i).page == page) ++n;
    }
    // Counts only tabs on the page shown, at least one so the division below has a divisor.
    if (n == 0) n = 1;
    const int e = th + 4;
    const int f = std::max(width - e - 1, 1);
    page_button_.set_geometry(x + f + 2, 2, th, th);
    // Example: width 400, text 120 by 14: e 18, f 381, page button at x+383; with four tabs t =
    // min(134, 93) = 93, tabs at x+1, x+96, x+191 and x+286, each with a 12 px page button at (77,
    // 3).
    const int t = std::max(std::min(tw + th, f / n - 2), 1);
    const int inner = std::max(e - 6, 1);
    auto place_tab = [&](tarv_channel_button& tab, int tab_x) {
        tab.set_geometry(tab_x, y + 1, t, e);
        tab.page_button.set_geometry(t - e + 2, 3, inner, inner);
    };
    place_tab(placeholder_tab_, x + 1);
    placeholder_display_.set_geometry(x, y + e + 1, width, height - e - 1);
    int k = 0;
    for (int i = 0; i < list_.count(); ++i) {
        channel_tab& entry = list_.at(i);
        if (entry.page == page) place_tab(*entry.tab, x + 1 + k++ * (t + 2));
        // Every display, on either page, fills the area under the tab row, so a page flip needs no
        // new display geometry; tabs on the other page keep their old place and show hides them.
        entry.display->set_geometry(x, y + e + 1, width, height - e - 1);
    }
}

void tarv_channel_window::show(bool visible)
{
    // Settling first makes sure a page with channels has a selected one before the displays are
    // shown.
    list_.settle_selection();
    bool any_here = false;
    for (int i = 0; i < list_.count(); ++i) {
        channel_tab& entry = list_.at(i);
        tarv_channel_button& tab = *entry.tab;
        if (entry.page == list_.current_page()) {
            any_here = true;
            const bool is_selected = &entry == list_.selected();
            entry.display->Show(visible && is_selected);
            tab.set_selected(is_selected);
            tab.Show(visible);
            tab.page_button.Show(visible);
            // Repaints the tab with its new state.
            tab.Refresh();
        } else {
            entry.display->Show(false);
            tab.Show(false);
            tab.page_button.Show(false);
        }
    }
    // The placeholder pair shows only when the page shown has no channels.
    placeholder_tab_.Show(visible && !any_here);
    placeholder_display_.Show(visible && !any_here);
    page_button_.Show(visible);
}

void tarv_channel_window::redraw_all()
{
    // Marks every button's pictures stale; each draws them on its next paint.
    page_button_.build_images();
    placeholder_tab_.build_images();
    for (int i = 0; i < list_.count(); ++i) {
        list_.at(i).tab->build_images();
        list_.at(i).tab->page_button.build_images();
    }
    layout();
}

// ---- the channel list ----

std::string tarv_channel_list::channel_name(const char* name)
{
    // Channel names are cut like the fixed 40-byte field they lived in.
    std::string s = name ? name : "";
    // Example: a 45-byte name keeps its first 39 bytes; a null name becomes the empty name.
    if (s.size() > static_cast<std::size_t>(channel_tab::max_name)) {
        TARV_LOG(2, "Warning in safe_strcpy(), string '%s' too long, truncating.\n", s.c_str());
        s.resize(channel_tab::max_name);
    }
    return s;
}

channel_tab* tarv_channel_list::find(const char* name)
{
    const std::string wanted = channel_name(name);
    // Names compare after cutting, so two long names with the same first 39 bytes are one channel.
    for (auto& entry : channels_)
        if (entry->name == wanted) return entry.get();
    return nullptr;
}

channel_tab* tarv_channel_list::find_or_add(const char* name, bool is_all)
{
    if (channel_tab* found = find(name)) return found;
    // At max_channels a new name gets null; names already listed are still found.
    if (count() >= max_channels) {
        TARV_LOG(2, "Warning in tarv_channel_window::find_or_create_channel(), too many channels for '%s'.\n",
                 channel_name(name).c_str());
        return nullptr;
    }
    auto entry = std::make_unique<channel_tab>();
    entry->name = channel_name(name);
    entry->page = current_page_;
    // The hook runs before the insert, while the list still has its old count and order.
    if (added) added(*entry, is_all);
    channel_tab* created = entry.get();
    // Inserted before the first greater name, keeping byte order. Example: with "(all)" and
    // "gossip" listed, "chat" goes between them, since '(' sorts before letters.
    auto at = std::find_if(channels_.begin(), channels_.end(),
                           [&](const auto& other) { return other->name > created->name; });
    channels_.insert(at, std::move(entry));
    if (is_all) all_ = created;
    // A new channel is selected only when nothing is, as for the first channel made.
    if (!selected_) selected_ = created;
    return created;
}

void tarv_channel_list::set_divert(const char* name)
{
    // Creates "(all)" first so it exists to fall back on; a full list can leave it null.
    if (!all_) all_ = find_or_add(all_name, true);
    divert_ = find_or_add(name);
    // A full list diverts to "(all)".
    if (!divert_) divert_ = all_;
}

bool tarv_channel_list::clear_divert()
{
    if (!divert_) return false;
    divert_ = nullptr;
    return true;
}

channel_tab* tarv_channel_list::select(const char* name)
{
    const std::string wanted = name ? name : "";
    for (auto& entry : channels_) {
        if (entry->name != wanted) continue;
        // A tab on the other page is brought into view with its page.
        if (entry->page != current_page_) {
            current_page_ = entry->page;
            other_selected_ = selected_;
        }
        selected_ = entry.get();
        return selected_;
    }
    return nullptr;
}

void tarv_channel_list::flip_page()
{
    // Pages are 0 and 1; each page's selection trades places with the other's.
    current_page_ = 1 - current_page_;
    std::swap(selected_, other_selected_);
    // A swapped-in selection whose tab has since moved pages is dropped; show then settles a new
    // one.
    if (selected_ && selected_->page != current_page_) selected_ = nullptr;
}

void tarv_channel_list::move_to_other_page(channel_tab* entry)
{
    if (!entry) return;
    entry->page = 1 - entry->page;
    // Both selections forget a moved tab, so settle_selection chooses afresh for whichever page is
    // shown.
    if (selected_ == entry) selected_ = nullptr;
    if (other_selected_ == entry) other_selected_ = nullptr;
}

void tarv_channel_list::settle_selection()
{
    // Keeps a selection already on the page shown; otherwise takes the first channel there in name
    // order, or null for an empty page.
    if (selected_ && selected_->page == current_page_) return;
    selected_ = nullptr;
    for (auto& entry : channels_)
        if (entry->page == current_page_) {
            selected_ = entry.get();
            return;
        }
}

void tarv_channel_list::clear()
{
    // Pointers are cleared before the entries they point to are destroyed; the page shown stays as
    // it was.
    selected_ = other_selected_ = divert_ = all_ = nullptr;
    channels_.clear();
}
