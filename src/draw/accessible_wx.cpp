#include "draw/accessible_wx.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/window.h>

#include <map>

#include "draw/embedded_window.h"
#include "support/debug_log.h"

namespace {

// The cores of the panel windows that are alive, by widget. The toolkit
// makes a window's accessible object when a screen reader first asks; the
// object finds its core here each time, so one that outlives its core
// answers like any other window.
std::map<GtkWidget*, tarv_embedded_window*>& cores()
{
    static std::map<GtkWidget*, tarv_embedded_window*> by_widget;
    return by_widget;
}

}  // namespace

extern "C" {

typedef struct {
    GtkContainerAccessible parent;
    gchar* name;
    gchar* text;
    glong text_length;
} TarvPanelAccessible;

typedef struct {
    GtkContainerAccessibleClass parent_class;
} TarvPanelAccessibleClass;

static void tarv_panel_accessible_action_init(AtkActionIface* iface);
static void tarv_panel_accessible_text_init(AtkTextIface* iface);

// A panel window is a container (its toolkit widget holds child windows):
// the type keeps the container's behaviour and adds the panel's.
G_DEFINE_TYPE_WITH_CODE(TarvPanelAccessible, tarv_panel_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, tarv_panel_accessible_action_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, tarv_panel_accessible_text_init))

#define TARV_PANEL_ACCESSIBLE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), tarv_panel_accessible_get_type(), TarvPanelAccessible))

static tarv_embedded_window* core_of(gpointer accessible)
{
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (!widget) return nullptr;
    auto it = cores().find(widget);
    return it == cores().end() ? nullptr : it->second;
}

static void tarv_panel_accessible_init(TarvPanelAccessible* self)
{
    self->name = nullptr;
    self->text = nullptr;
    self->text_length = 0;
}

static void tarv_panel_accessible_finalize(GObject* object)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(object);
    g_free(self->name);
    g_free(self->text);
    G_OBJECT_CLASS(tarv_panel_accessible_parent_class)->finalize(object);
}

static const gchar* tarv_panel_accessible_get_name(AtkObject* object)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(object);
    tarv_embedded_window* core = core_of(self);
    if (!core) return ATK_OBJECT_CLASS(tarv_panel_accessible_parent_class)->get_name(object);
    g_free(self->name);
    self->name = g_strdup(core->accessible_name().c_str());
    return self->name;
}

static AtkRole role_of(tarv_accessible_role role)
{
    switch (role) {
    case tarv_accessible_role::push_button: return ATK_ROLE_PUSH_BUTTON;
    case tarv_accessible_role::toggle_button: return ATK_ROLE_TOGGLE_BUTTON;
    case tarv_accessible_role::page_tab: return ATK_ROLE_PAGE_TAB;
    case tarv_accessible_role::log: return ATK_ROLE_LOG;
    case tarv_accessible_role::status_bar: return ATK_ROLE_STATUSBAR;
    case tarv_accessible_role::image: return ATK_ROLE_IMAGE;
    case tarv_accessible_role::list: return ATK_ROLE_LIST;
    case tarv_accessible_role::panel: break;
    }
    return ATK_ROLE_PANEL;
}

static AtkRole tarv_panel_accessible_get_role(AtkObject* object)
{
    tarv_embedded_window* core = core_of(object);
    return core ? role_of(core->accessible_role()) : ATK_OBJECT_CLASS(tarv_panel_accessible_parent_class)->get_role(object);
}

static void tarv_panel_accessible_class_init(TarvPanelAccessibleClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = tarv_panel_accessible_finalize;
    ATK_OBJECT_CLASS(klass)->get_name = tarv_panel_accessible_get_name;
    ATK_OBJECT_CLASS(klass)->get_role = tarv_panel_accessible_get_role;
}

static bool is_button(gpointer accessible)
{
    tarv_embedded_window* core = core_of(accessible);
    if (!core) return false;
    const tarv_accessible_role role = core->accessible_role();
    return role == tarv_accessible_role::push_button || role == tarv_accessible_role::toggle_button ||
           role == tarv_accessible_role::page_tab;
}

static gint tarv_panel_accessible_n_actions(AtkAction* action)
{
    return is_button(action) ? 1 : 0;
}

static gboolean tarv_panel_accessible_do_action(AtkAction* action, gint index)
{
    if (index != 0 || !is_button(action) || !wxTheApp) return FALSE;
    // The screen reader waits for this answer: the press itself runs on the
    // main loop afterwards, if the button still exists then.
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    tarv_embedded_window* core = core_of(action);
    wxTheApp->CallAfter([widget, core] {
        auto it = cores().find(widget);
        if (it == cores().end() || it->second != core) return;
        if (!core->accessible_press())
            TARV_LOG(2, "tarv_accessible - a press of '%s' did nothing.\n", core->accessible_name().c_str());
    });
    return TRUE;
}

static const gchar* tarv_panel_accessible_action_name(AtkAction* action, gint index)
{
    return index == 0 && is_button(action) ? "press" : nullptr;
}

static void tarv_panel_accessible_action_init(AtkActionIface* iface)
{
    iface->get_n_actions = tarv_panel_accessible_n_actions;
    iface->do_action = tarv_panel_accessible_do_action;
    iface->get_name = tarv_panel_accessible_action_name;
}

// The panel's text, read anew (UTF-8 from Latin-1).
static void refresh_text(TarvPanelAccessible* self)
{
    g_free(self->text);
    self->text = nullptr;
    self->text_length = 0;
    tarv_embedded_window* core = core_of(self);
    const std::string latin1 = core ? core->accessible_text() : std::string();
    gsize written = 0;
    self->text = g_convert(latin1.data(), static_cast<gssize>(latin1.size()), "UTF-8", "ISO-8859-1", nullptr,
                           &written, nullptr);
    if (!self->text) self->text = g_strdup("");
    self->text_length = g_utf8_strlen(self->text, -1);
}

static gchar* tarv_panel_accessible_get_text(AtkText* text, gint start, gint end)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(text);
    if (!self->text) refresh_text(self);
    const glong length = self->text_length;
    if (start < 0) start = 0;
    if (end < 0 || end > length) end = static_cast<gint>(length);
    if (start > end) start = end;
    const gchar* from = g_utf8_offset_to_pointer(self->text, start);
    const gchar* to = g_utf8_offset_to_pointer(self->text, end);
    return g_strndup(from, static_cast<gsize>(to - from));
}

static gint tarv_panel_accessible_get_character_count(AtkText* text)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(text);
    if (!self->text) refresh_text(self);
    return static_cast<gint>(self->text_length);
}

static gint tarv_panel_accessible_get_caret_offset(AtkText* text)
{
    return tarv_panel_accessible_get_character_count(text);
}

static gunichar tarv_panel_accessible_get_character_at_offset(AtkText* text, gint offset)
{
    gchar* one = tarv_panel_accessible_get_text(text, offset, offset + 1);
    gunichar c = one && *one ? g_utf8_get_char(one) : 0;
    g_free(one);
    return c;
}

static void tarv_panel_accessible_text_init(AtkTextIface* iface)
{
    iface->get_text = tarv_panel_accessible_get_text;
    iface->get_character_count = tarv_panel_accessible_get_character_count;
    iface->get_caret_offset = tarv_panel_accessible_get_caret_offset;
    iface->get_character_at_offset = tarv_panel_accessible_get_character_at_offset;
}

}  // extern "C"

namespace {

GtkWidget* widget_of(wxWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    return widget && GTK_IS_WIDGET(widget) ? widget : nullptr;
}

}  // namespace

void tarv_accessible_attach(wxWindow* window, tarv_embedded_window* core)
{
    GtkWidget* widget = widget_of(window);
    if (!widget || !core || !GTK_IS_CONTAINER(widget)) return;
    // Every panel window is the same kind of toolkit widget: its kind makes
    // its accessible objects of the panel type from now on.
    GtkWidgetClass* kind = GTK_WIDGET_GET_CLASS(widget);
    static GtkWidgetClass* done = nullptr;
    if (kind != done) {
        gtk_widget_class_set_accessible_type(kind, tarv_panel_accessible_get_type());
        done = kind;
    }
    cores()[widget] = core;
}

void tarv_accessible_detach(wxWindow* window)
{
    if (GtkWidget* widget = widget_of(window)) cores().erase(widget);
}

void tarv_accessible_changed(wxWindow* window)
{
    GtkWidget* widget = widget_of(window);
    if (!widget) return;
    auto it = cores().find(widget);
    if (it == cores().end() || it->second->accessible_role() != tarv_accessible_role::log) return;
    AtkObject* object = gtk_widget_get_accessible(widget);
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, tarv_panel_accessible_get_type())) return;
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(object);
    // Only text that somebody has read is worth a notice.
    if (!self->text) return;
    const std::string before = self->text;
    refresh_text(self);
    if (before == self->text) return;
    // The text is the newest lines: what was read before goes, they come in.
    const glong old_length = g_utf8_strlen(before.c_str(), -1);
    g_signal_emit_by_name(self, "text-changed::delete", 0, static_cast<gint>(old_length));
    g_signal_emit_by_name(self, "text-changed::insert", 0, static_cast<gint>(self->text_length));
}

void tarv_accessible_label(wxWindow* window, const std::string& name)
{
    GtkWidget* widget = widget_of(window);
    if (!widget) return;
    // A multi-line text control is a scrolled window around the text view.
    if (GTK_IS_SCROLLED_WINDOW(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        if (child) atk_object_set_name(gtk_widget_get_accessible(child), name.c_str());
    }
    atk_object_set_name(gtk_widget_get_accessible(widget), name.c_str());
}
