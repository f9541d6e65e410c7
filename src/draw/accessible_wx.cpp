#include "draw/accessible_wx.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/window.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

#include "draw/accessible_text.h"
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

// The text panels someone follows, by widget: where their text comes from.
std::map<GtkWidget*, std::function<std::string()>>& sources()
{
    static std::map<GtkWidget*, std::function<std::string()>> by_widget;
    return by_widget;
}

// Lines said through one panel that a screen reader may still be about to
// read: it reads each one's name only when it handles the event, later.
constexpr std::size_t kept_notes = 256;

}  // namespace

extern "C" {

typedef struct {
    GtkContainerAccessible parent;
    gchar* name;
    gchar* text;
    glong text_length;
    // The Latin-1 text that text was made from.
    std::string* source;
    // Where the lines said through this panel hang (see tarv_accessible_announce).
    AtkObject* news;
    std::deque<AtkObject*>* notes;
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
    self->source = new std::string;
    self->news = nullptr;
    self->notes = new std::deque<AtkObject*>;
}

static void tarv_panel_accessible_finalize(GObject* object)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(object);
    g_free(self->name);
    g_free(self->text);
    delete self->source;
    for (AtkObject* note : *self->notes) g_object_unref(note);
    delete self->notes;
    if (self->news) g_object_unref(self->news);
    G_OBJECT_CLASS(tarv_panel_accessible_parent_class)->finalize(object);
}

static const gchar* tarv_panel_accessible_get_name(AtkObject* object)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(object);
    tarv_embedded_window* core = core_of(self);
    if (!core) return ATK_OBJECT_CLASS(tarv_panel_accessible_parent_class)->get_name(object);
    g_free(self->name);
    // Names from the server are Latin-1 and may hold control bytes.
    self->name = g_strdup(tarv_accessible_utf8(core->accessible_name()).c_str());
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

// A log is a live region that adds text: what screen readers that follow
// live regions go by.
static AtkAttributeSet* tarv_panel_accessible_get_attributes(AtkObject* object)
{
    AtkAttributeSet* set = ATK_OBJECT_CLASS(tarv_panel_accessible_parent_class)->get_attributes(object);
    tarv_embedded_window* core = core_of(object);
    if (!core || core->accessible_role() != tarv_accessible_role::log) return set;
    const char* pairs[][2] = {{"live", "polite"}, {"container-live", "polite"}, {"relevant", "additions"},
                              {"container-relevant", "additions"}};
    for (const auto& pair : pairs) {
        auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        attribute->name = g_strdup(pair[0]);
        attribute->value = g_strdup(pair[1]);
        set = g_slist_prepend(set, attribute);
    }
    return set;
}

static void tarv_panel_accessible_class_init(TarvPanelAccessibleClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = tarv_panel_accessible_finalize;
    ATK_OBJECT_CLASS(klass)->get_name = tarv_panel_accessible_get_name;
    ATK_OBJECT_CLASS(klass)->get_role = tarv_panel_accessible_get_role;
    ATK_OBJECT_CLASS(klass)->get_attributes = tarv_panel_accessible_get_attributes;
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

// The panel's text now: what its source gives, else what the core says
// (the values of the bars and the other panels). Made UTF-8 only when it
// changed, as screen readers ask for it piece by piece.
static void refresh_text(TarvPanelAccessible* self)
{
    std::string latin1;
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(self));
    auto source = widget ? sources().find(widget) : sources().end();
    if (source != sources().end()) {
        latin1 = source->second();
    } else if (tarv_embedded_window* core = core_of(self)) {
        latin1 = core->accessible_text();
    }
    if (self->text && latin1 == *self->source) return;
    *self->source = latin1;
    g_free(self->text);
    self->text = g_strdup(tarv_accessible_utf8(latin1, true).c_str());
    self->text_length = g_utf8_strlen(self->text, -1);
}

static gchar* utf8_range(TarvPanelAccessible* self, glong start, glong end)
{
    const glong length = self->text_length;
    start = std::clamp<glong>(start, 0, length);
    end = end < 0 ? length : std::clamp<glong>(end, start, length);
    const gchar* from = g_utf8_offset_to_pointer(self->text, start);
    const gchar* to = g_utf8_offset_to_pointer(self->text, end);
    return g_strndup(from, static_cast<gsize>(to - from));
}

static gchar* tarv_panel_accessible_get_text(AtkText* text, gint start, gint end)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(text);
    refresh_text(self);
    return utf8_range(self, start, end);
}

static gint tarv_panel_accessible_get_character_count(AtkText* text)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(text);
    refresh_text(self);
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

// The character, word, or line (a sentence is taken as its line) around
// offset, for reviewing the text.
static gchar* tarv_panel_accessible_get_string_at_offset(AtkText* text, gint offset, AtkTextGranularity granularity,
                                                         gint* start_offset, gint* end_offset)
{
    TarvPanelAccessible* self = TARV_PANEL_ACCESSIBLE(text);
    refresh_text(self);
    const glong length = self->text_length;
    glong at = std::clamp<glong>(offset, 0, length);
    auto char_at = [&](glong i) { return g_utf8_get_char(g_utf8_offset_to_pointer(self->text, i)); };
    glong start = at, end = at;
    switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR: end = std::min(at + 1, length); break;
    case ATK_TEXT_GRANULARITY_WORD:
        while (start > 0 && !g_unichar_isspace(char_at(start - 1))) --start;
        while (end < length && !g_unichar_isspace(char_at(end))) ++end;
        while (end < length && g_unichar_isspace(char_at(end)) && char_at(end) != '\n') ++end;
        break;
    default:
        while (start > 0 && char_at(start - 1) != '\n') --start;
        while (end < length && char_at(end) != '\n') ++end;
        if (end < length) ++end;
        break;
    }
    if (start_offset) *start_offset = static_cast<gint>(start);
    if (end_offset) *end_offset = static_cast<gint>(end);
    return utf8_range(self, start, end);
}

static gchar* tarv_panel_accessible_get_text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary,
                                                       gint* start_offset, gint* end_offset)
{
    AtkTextGranularity granularity = ATK_TEXT_GRANULARITY_LINE;
    if (boundary == ATK_TEXT_BOUNDARY_CHAR) granularity = ATK_TEXT_GRANULARITY_CHAR;
    else if (boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END)
        granularity = ATK_TEXT_GRANULARITY_WORD;
    return tarv_panel_accessible_get_string_at_offset(text, offset, granularity, start_offset, end_offset);
}

static void tarv_panel_accessible_text_init(AtkTextIface* iface)
{
    iface->get_text = tarv_panel_accessible_get_text;
    iface->get_character_count = tarv_panel_accessible_get_character_count;
    iface->get_caret_offset = tarv_panel_accessible_get_caret_offset;
    iface->get_character_at_offset = tarv_panel_accessible_get_character_at_offset;
    iface->get_string_at_offset = tarv_panel_accessible_get_string_at_offset;
    iface->get_text_at_offset = tarv_panel_accessible_get_text_at_offset;
}

// A line a screen reader is to say: an object of its own whose name is the
// line. It never changes, so a reader that comes to it late reads the
// right line.
typedef struct {
    AtkObject parent;
    gchar* text;
} TarvNote;

typedef struct {
    AtkObjectClass parent_class;
} TarvNoteClass;

G_DEFINE_TYPE(TarvNote, tarv_note, ATK_TYPE_OBJECT)

#define TARV_NOTE(o) (G_TYPE_CHECK_INSTANCE_CAST((o), tarv_note_get_type(), TarvNote))

static void tarv_note_init(TarvNote* self)
{
    self->text = nullptr;
}

static void tarv_note_finalize(GObject* object)
{
    g_free(TARV_NOTE(object)->text);
    G_OBJECT_CLASS(tarv_note_parent_class)->finalize(object);
}

static const gchar* tarv_note_get_name(AtkObject* object)
{
    return TARV_NOTE(object)->text;
}

static AtkStateSet* tarv_note_ref_state_set(AtkObject* object)
{
    AtkStateSet* set = ATK_OBJECT_CLASS(tarv_note_parent_class)->ref_state_set(object);
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
    return set;
}

static void tarv_note_class_init(TarvNoteClass* klass)
{
    G_OBJECT_CLASS(klass)->finalize = tarv_note_finalize;
    ATK_OBJECT_CLASS(klass)->get_name = tarv_note_get_name;
    ATK_OBJECT_CLASS(klass)->ref_state_set = tarv_note_ref_state_set;
}

static AtkObject* tarv_note_new(AtkRole role, const std::string& utf8, AtkObject* parent)
{
    auto* note = static_cast<TarvNote*>(g_object_new(tarv_note_get_type(), nullptr));
    note->text = g_strdup(utf8.c_str());
    // Set directly: nobody knows the object yet, nobody needs telling.
    ATK_OBJECT(note)->role = role;
    if (parent) atk_object_set_parent(ATK_OBJECT(note), parent);
    return ATK_OBJECT(note);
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
    if (GtkWidget* widget = widget_of(window)) {
        cores().erase(widget);
        sources().erase(widget);
    }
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

void tarv_accessible_dialog(wxWindow* dialog, const std::string& message)
{
    GtkWidget* widget = widget_of(dialog);
    if (!widget) return;
    AtkObject* object = gtk_widget_get_accessible(widget);
    atk_object_set_role(object, ATK_ROLE_DIALOG);
    if (!message.empty()) atk_object_set_description(object, message.c_str());
}

namespace {

TarvPanelAccessible* panel_accessible(wxWindow* window)
{
    GtkWidget* widget = widget_of(window);
    if (!widget || cores().find(widget) == cores().end()) return nullptr;
    AtkObject* object = gtk_widget_get_accessible(widget);
    if (!object || !G_TYPE_CHECK_INSTANCE_TYPE(object, tarv_panel_accessible_get_type())) return nullptr;
    return TARV_PANEL_ACCESSIBLE(object);
}

void tell_text_change(wxWindow* window, std::size_t offset, const std::string& latin1, const char* signal)
{
    TarvPanelAccessible* self = panel_accessible(window);
    if (!self || latin1.empty()) return;
    refresh_text(self);
    const std::string utf8 = tarv_accessible_utf8(latin1, true);
    // The signals that carry the text itself: a removal's text is gone by
    // the time anyone could read it.
    g_signal_emit_by_name(self, signal, static_cast<gint>(offset), static_cast<gint>(g_utf8_strlen(utf8.c_str(), -1)),
                          utf8.c_str());
}

}  // namespace

void tarv_accessible_follow_text(wxWindow* window, std::function<std::string()> source)
{
    GtkWidget* widget = widget_of(window);
    if (!widget) return;
    if (source)
        sources()[widget] = std::move(source);
    else
        sources().erase(widget);
}

void tarv_accessible_text_inserted(wxWindow* window, std::size_t offset, const std::string& latin1)
{
    tell_text_change(window, offset, latin1, "text-insert::system");
}

void tarv_accessible_text_removed(wxWindow* window, std::size_t offset, const std::string& latin1)
{
    tell_text_change(window, offset, latin1, "text-remove::system");
}

void tarv_accessible_announce(wxWindow* window, const std::string& latin1)
{
    TarvPanelAccessible* self = panel_accessible(window);
    if (!self) return;
    std::string utf8 = tarv_accessible_utf8(latin1);
    if (utf8.find_first_not_of(' ') == std::string::npos) return;
    // A screen reader says a notification as it shows, and one inside a
    // status bar by its text alone. The status bar here is a stand-in
    // that no child list holds: the window's real status bar stays the one
    // found by a reader's "read the status bar".
    if (!self->news) self->news = tarv_note_new(ATK_ROLE_STATUSBAR, "Game text news", ATK_OBJECT(self));
    AtkObject* note = tarv_note_new(ATK_ROLE_NOTIFICATION, utf8, self->news);
    self->notes->push_back(note);
    if (self->notes->size() > kept_notes) {
        g_object_unref(self->notes->front());
        self->notes->pop_front();
    }
    atk_object_notify_state_change(note, ATK_STATE_SHOWING, TRUE);
}
