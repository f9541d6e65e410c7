/*
 * Reads GNOME's screen-reader-enabled accessibility setting through GSettings. It first checks
 * through the default schema source that the schema and its key are installed, because
 * g_settings_new aborts otherwise. A missing source, schema or key gives false.
 */
#include "speech/desktop_reader.h"

#include <gio/gio.h>

#include "support/debug_log.h"

bool tarv_desktop_screen_reader_on()
{
    static const char* const schema_id = "org.gnome.desktop.a11y.applications";
    static const char* const key = "screen-reader-enabled";
    // g_settings_new aborts on a schema that is not installed: look first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    // TRUE makes the lookup recursive, so parent schema sources are searched as well as the
    // default one.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
    if (!schema) {
        TARV_LOG(2, "tarv_desktop_screen_reader_on() - no schema %s.\n", schema_id);
        return false;
    }
    const bool has_key = g_settings_schema_has_key(schema, key);
    g_settings_schema_unref(schema);
    if (!has_key) return false;
    GSettings* settings = g_settings_new(schema_id);
    const bool on = g_settings_get_boolean(settings, key);
    g_object_unref(settings);
    return on;
}
