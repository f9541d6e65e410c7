/*
 * Keeps the client's settings in one process-wide TConfig. System-wide values (identity, server
 * hosts, audio, voting menus, main window, session logs) live in one XML file in the config
 * directory, and each character's record lives in its own file under char_configs. At start,
 * load_system_config reads the system file, whose single_config children also add records. It then
 * makes the record named by curr_config current, or an unnamed default, and applies its fonts.
 * get_or_load looks for a character's file in up to four places and moves a file found elsewhere
 * to its current place. The setters change the current record and, when a view is attached, update
 * menu checks, redraw or relayout; save_system_config_file also rewrites the file of each named
 * record.
 */
#include "config/config.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "config/atomic_file.h"
#include "config/xml.h"
#include "draw/font.h"
#include "support/config_dir.h"
#include "support/debug_log.h"
#include "support/random.h"
#include "support/util.h"

namespace {

constexpr const char* system_file_name = "karthem.cfg";
// Compared with a character's escaped file base, so the system file is never read as an old-style
// character file.
constexpr const char* system_file_base = "karthem";
// Size of the stack buffers that tag names and text values are read into.
constexpr int value_size = 1000;
// Upper bound for session_log_keep_days accepted from the file: 100 years of 365 days.
constexpr int max_keep_days = 36500;

// A path directly in the config directory, where the system file and the oldest clients' character
// files are kept.
std::string config_path(const char* name) {
    const char* dir = tarv_client_get_config_directory();
    return std::string(dir ? dir : "") + "/" + name;
}

std::string char_config_dir() { return config_path("char_configs"); }

// For example, base "Ann" gives "<config dir>/char_configs/Ann.cfg".
std::string char_config_path(const std::string& base) { return char_config_dir() + "/" + base + ".cfg"; }

// A value read from the system file into a bounded buffer.
bool read_text(tarv_xml_reader& reader, std::string& target, std::size_t keep = std::string::npos) {
    char text[value_size];
    if (!reader.read_data(text, sizeof text)) return false;
    target = text;
    // keep cuts the value to its first keep bytes; the npos default keeps all of it.
    if (target.size() > keep) target.resize(keep);
    return true;
}

// "vote_menu<N>_name" / "vote_menu<N>_url": N in 0..15, or -1.
int vote_menu_index(const char* tag, bool* is_url) {
    if (std::strncmp(tag, "vote_menu", 9) != 0) return -1;
    const char* p = tag + 9;
    int index = 0;
    int digits = 0;
    // At most three digits are taken, so the index cannot overflow. For example, "vote_menu12_url"
    // reads 12 and leaves "_url" for the suffix tests.
    while (*p >= '0' && *p <= '9' && digits < 3) {
        index = index * 10 + (*p - '0');
        ++p;
        ++digits;
    }
    // A tag with no digits, such as "vote_menu_name", or with an index at or past the menu count
    // is not a vote menu tag.
    if (digits == 0 || index >= TConfig::vote_menu_count) return -1;
    if (word_equals(p, "_name")) {
        *is_url = false;
        return index;
    }
    if (word_equals(p, "_url")) {
        *is_url = true;
        return index;
    }
    return -1;
}

// An identity must survive the file and the identification line intact.
bool valid_uuid(const char* text) {
    // Space, control bytes and bytes above 126 fail, so "ab cd" is refused; an empty string passes
    // this loop.
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 32 || c > 126) return false;
    }
    return true;
}

}  // namespace

TConfig::TConfig() = default;
TConfig::~TConfig() = default;

TConfig& TConfig::instance() {
    // Built on the first call and shared by every caller for the life of the process.
    static TConfig config;
    return config;
}

// ---------------------------------------------------------------- records

namespace {

// A record without font descriptions gets those of the fonts in use, so the
// saved file says which fonts the player sees.
void describe_fonts_in_use(tarv_char_config& record) {
    // Only empty descriptions are filled, and a font that does not exist is skipped, so the
    // description may stay empty.
    if (record.font.empty() && text_font) record.font = text_font->native_description();
    if (record.button_font.empty() && small_font) record.button_font = small_font->native_description();
}

}  // namespace

// Sets the name, takes font descriptions and sizes from the current record (or from the fonts in
// use when there is none) and leaves every other field at its declared default.
tarv_char_config TConfig::make_default_record(const std::string& name) const {
    tarv_char_config record;
    record.name = name;
    // The fonts in use are the current record's, which apply_font follows.
    if (current_) {
        record.font = current_->font;
        record.font_size = current_->font_size;
        record.button_font = current_->button_font;
        record.button_font_size = current_->button_font_size;
    } else {
        // default_font_size_ holds the size apply_font last applied. The button size falls back to
        // 6 when no small font exists.
        record.font_size = default_font_size_;
        record.button_font_size = small_font ? small_font->GetPointSize() : 6;
    }
    describe_fonts_in_use(record);
    return record;
}

// Records are held by unique_ptr, so a returned pointer, and current_, stays valid while the
// vector grows.
tarv_char_config* TConfig::add(const tarv_char_config& record) {
    for (auto& existing : records_) {
        // Names are unique in records_: a record with a known name overwrites that entry in place
        // instead of adding a second one.
        if (existing->name == record.name) {
            TARV_LOG(3, "TConfig::add(), replacing config for %s.\n", record.name.c_str());
            // The incoming popups come first and the old ones after. get_popup_geometry takes the
            // first match, so for a name both lists hold, the incoming entry wins and the old one
            // stays behind it.
            std::vector<tarv_popup_geometry> popups = record.popup_window_list;
            popups.insert(popups.end(), existing->popup_window_list.begin(), existing->popup_window_list.end());
            *existing = record;
            existing->popup_window_list = std::move(popups);
            return existing.get();
        }
    }
    // A new name becomes a new heap copy at the end of the list.
    records_.push_back(std::make_unique<tarv_char_config>(record));
    return records_.back().get();
}

// Returns a record already in memory, or reads the character's file through
// load_xml_single_system_config and returns the record that added. Returns null when no file opens
// or the file holds no record of that name.
tarv_char_config* TConfig::get_or_load(const std::string& name) {
    for (auto& record : records_)
        if (record->name == name) return record.get();
    TARV_LOG(2, "TConfig::get_or_load() - trying load of config '%s'.\n", name.c_str());
    if (name.empty()) {
        // ".cfg" would be a hidden file of no character.
        TARV_LOG(2, "TConfig::get_or_load() - no config file for '%s'.\n", name.c_str());
        return nullptr;
    }
    // Without a config directory no path can be built, so nothing is looked for.
    if (!tarv_client_get_config_directory()) {
        TARV_LOG(1, "Unable to load config '%s' - no config file directory.\n", name.c_str());
        return nullptr;
    }
    // Where the file may be, in order: where the oldest clients kept it, in
    // char_configs, and under the name earlier clients gave it there. A file
    // found anywhere but in its own place is moved there once loaded.
    const std::string base = tarv_char_config_file_base(name);
    const std::string legacy = tarv_char_config_legacy_file_base(name);
    struct place {
        std::string path;
        bool old_style;
    };
    std::vector<place> places;
    // The system file sits where an old-style file of that name would.
    if (base != system_file_base) places.push_back({config_path((base + ".cfg").c_str()), true});
    // The legacy places are added only when legacy differs from base, so no path is tried twice.
    if (legacy != base && legacy != system_file_base) places.push_back({config_path((legacy + ".cfg").c_str()), true});
    places.push_back({char_config_path(base), false});
    if (legacy != base) places.push_back({char_config_path(legacy), false});
    std::FILE* file = nullptr;
    std::string old_path;
    // The first place that opens wins, so an old-style file is preferred over one in char_configs.
    for (std::size_t i = 0; i < places.size() && !file; ++i) {
        file = std::fopen(places[i].path.c_str(), "rb");
        if (!file) continue;
        if (places[i].old_style)
            TARV_LOG(1, "TConfig::get_or_load() - got old style per-char config file '%s'.\n", places[i].path.c_str());
        // Any place other than char_configs under base, including char_configs under the legacy
        // name, marks the file to be moved.
        if (places[i].path != char_config_path(base)) old_path = places[i].path;
    }
    if (!file) {
        TARV_LOG(2, "TConfig::get_or_load() - no config file for '%s'.\n", name.c_str());
        return nullptr;
    }
    const bool old_style = !old_path.empty();
    {
        // Scoped so the reader is gone before the file is closed below.
        tarv_xml_file_reader reader(file);
        char tag[value_size];
        while (reader.read_tag(tag, sizeof tag)) {
            // Each single_config is read with the expected name, so a record naming a different
            // character is dropped.
            if (word_equals(tag, "single_config"))
                load_xml_single_system_config(reader, name.c_str());
            else
                reader.skip_data();
        }
    }
    std::fclose(file);
    // A record of this name can only be here now if load_xml_single_system_config added it; a file
    // without a matching single_config leaves found null.
    tarv_char_config* found = nullptr;
    for (auto& record : records_)
        if (record->name == name) found = record.get();
    if (found && old_style) {
        // The old file goes only once its content is safe in the new place.
        if (save_char_config(*found))
            std::remove(old_path.c_str());
        else
            TARV_LOG(1, "Warning in TConfig::get_or_load(), could not move '%s'; keeping it.\n", old_path.c_str());
    }
    TARV_LOG(2, "TConfig::get_or_load() - load of config '%s' success.\n", name.c_str());
    return found;
}

void TConfig::load_xml_single_system_config(tarv_xml_reader& reader, const char* expected_name) {
    // Starts from a default that carries the current fonts, so elements missing from the file keep
    // those values.
    tarv_char_config record = make_default_record("");
    tarv_read_char_config(reader, record);
    // Range checks come before the name tests, and a record is added only in its normalized form.
    record.normalize();
    if (record.name.empty()) {
        TARV_LOG(1, "Error in TConfig::load_xml_single_system_config(), missing name for loaded config.  Ignoring.\n");
        return;
    }
    // A null expected_name, as when reading the system file, accepts any non-empty name.
    if (expected_name && record.name != expected_name) {
        TARV_LOG(1, "Error in TConfig::load_xml_single_system_config(), got bad name '%s' for loaded config '%s'.\n",
                 record.name.c_str(), expected_name);
        return;
    }
    tarv_char_config* added = add(record);
    TARV_LOG(3, "TConfig::load_xml_single_system_config() - Font size %d, '%s'.\n", added->font_size,
             added->font.c_str());
    TARV_LOG(3, "TConfig::load_xml_single_system_config() - Button font size %d, '%s'.\n", added->button_font_size,
             added->button_font.c_str());
}

// Three cases. A null old gives a fresh default under name. A blank old is named in place and
// keeps its settings. Otherwise a new default record takes only old's fonts.
tarv_char_config* TConfig::create_new_config(const std::string& name, tarv_char_config* old) {
    if (!old) {
        TARV_LOG(1, "Error in TConfig::create_new_config(), NULL old config?  Creating new.\n");
        tarv_char_config record = make_default_record(name);
        return add(record);
    }
    // The unnamed default record becomes this character's, so preferences changed before a name
    // was known are kept.
    if (old->name.empty()) {
        TARV_LOG(3, "TConfig::create_new_config() - attaching name '%s' to current blank config.\n", name.c_str());
        old->name = name;
        return old;
    }
    TARV_LOG(3, "TConfig::create_new_config() - making a copy of current config '%s' to create config '%s'.\n",
             old->name.c_str(), name.c_str());
    // Only the fonts carry over from a named old record; every other preference starts at its
    // default.
    tarv_char_config record = make_default_record(name);
    record.font = old->font;
    record.font_size = old->font_size;
    record.button_font = old->button_font;
    record.button_font_size = old->button_font_size;
    describe_fonts_in_use(record);
    return add(record);
}

// Makes current the record of name, loading it if needed, or else a new unnamed default record.
void TConfig::setup_default_config(const char* name) {
    if (name && *name) {
        TARV_LOG(3, "TConfig::setup_default_config() - trying to use previous config '%s'.\n", name);
        current_ = get_or_load(name);
        if (current_) return;
        TARV_LOG(3, "TConfig::setup_default_config() - unable to load or find previous config, using default.\n");
    } else {
        TARV_LOG(3, "TConfig::setup_default_config() - no previous config specified, using default.\n");
    }
    // An unnamed record is never saved: save_char_config refuses it, and write_system_values
    // writes no curr_config for it.
    current_ = add(make_default_record(""));
}

// current_ is set before the view is told and the fonts are applied, so both see the new record.
// Returns the same pointer as current_.
tarv_char_config* TConfig::switch_character_config(const std::string& name) {
    tarv_char_config* record = get_or_load(name);
    if (!record) record = create_new_config(name, current_);
    current_ = record;
    // The view is told before apply_font changes the fonts.
    if (view_) view_->character_config_changed();
    apply_font();
    return record;
}

const std::vector<tarv_stored_rule>& TConfig::rule_list() const {
    // With no current record, callers get an empty list that lives for the whole program.
    static const std::vector<tarv_stored_rule> none;
    return current_ ? current_->rule_list : none;
}

// The rules go into the current record and are written to its file at once when the record has a
// name; an unnamed record keeps them only in memory.
void TConfig::set_rule_list(std::vector<tarv_stored_rule> rules) {
    if (!current_) return;
    current_->rule_list = std::move(rules);
    if (!current_->name.empty()) save_char_config(*current_);
}

const tarv_alias_config& TConfig::alias_list() const {
    static const tarv_alias_config none;
    return current_ ? current_->alias_list : none;
}

// Like set_rule_list: the aliases are saved right away only for a named record.
void TConfig::set_alias_list(tarv_alias_config aliases) {
    if (!current_) return;
    current_->alias_list = std::move(aliases);
    if (!current_->name.empty()) save_char_config(*current_);
}

// Resets the preferences of the current record, refreshes the view and reapplies its fonts;
// nothing is written to the file here.
void TConfig::reset_char_config_to_defaults() {
    if (!current_) return;
    current_->reset_preferences();
    if (view_) view_->character_config_changed();
    apply_font();
}

// ---------------------------------------------------------------- fonts

bool TConfig::parse_font(const std::string& description, tarv_font_desc* out) const {
    // Parsing needs both a description and a view; without either, callers only resize the fonts
    // they already have.
    if (description.empty() || !view_) return false;
    return view_->parse_native_font(description, out);
}

// Applies the current record's font sizes, and its descriptions when they parse, to the text,
// small and panel fonts.
void TConfig::apply_font() {
    if (!current_) {
        TARV_LOG(1, "Error in TConfig::apply_font(), null current_char_cfg.\n");
        return;
    }
    // Kept so make_default_record has a size when no record is current.
    default_font_size_ = current_->font_size;
    tarv_font_desc desc;
    if (parse_font(current_->font, &desc)) {
        desc.point_size = current_->font_size;
        if (text_font) text_font->assign_font(desc);
    } else if (text_font) {
        text_font->SetPointSize(current_->font_size);
    }
    // The panel font is two points larger than the button font: button size 6 gives panel 8.
    const int size = current_->button_font_size;
    if (parse_font(current_->button_font, &desc)) {
        desc.point_size = size;
        if (small_font) small_font->assign_font(desc);
        desc.point_size = size + 2;
        if (panel_font) panel_font->assign_font(desc);
    } else {
        if (small_font) small_font->SetPointSize(size);
        if (panel_font) panel_font->SetPointSize(size + 2);
    }
}

// Only stores the values; they reach the screen when apply_font runs next.
void TConfig::set_font_from(const std::string& native_description, int point_size) {
    if (!current_) return;
    current_->font = native_description;
    current_->font_size = point_size;
}

void TConfig::set_button_font_from(const std::string& native_description, int point_size) {
    if (!current_) return;
    current_->button_font = native_description;
    current_->button_font_size = point_size;
}

void TConfig::set_font(const std::string& description) {
    if (current_) current_->font = description;
}

void TConfig::set_button_font(const std::string& description) {
    if (current_) current_->button_font = description;
}

// ---------------------------------------------------------------- popups

tarv_popup_geometry TConfig::get_popup_geometry(const std::string& name) const {
    // Lookup uses the escaped key, so a name from the server and its stored form match.
    const std::string key = tarv_popup_geometry::key(name);
    if (current_)
        for (const auto& entry : current_->popup_window_list)
            if (entry.name == key) return entry;
    // An unknown name gets a fresh entry under its key, which is stored only once
    // set_popup_geometry is called.
    tarv_popup_geometry fresh;
    fresh.name = key;
    return fresh;
}

void TConfig::set_popup_geometry(const tarv_popup_geometry& entry) {
    if (!current_) return;
    tarv_popup_geometry stored = entry;
    // Stored under its key, so later lookups with the raw server name find it.
    stored.name = tarv_popup_geometry::key(entry.name);
    auto& list = current_->popup_window_list;
    for (auto& existing : list) {
        if (existing.name == stored.name) {
            existing = stored;
            return;
        }
    }
    // New entries go to the front, ahead of any older duplicates that add() kept.
    list.insert(list.begin(), stored);
}

// ---------------------------------------------------------------- setters

void TConfig::set_auto_reconnect(int on) {
    // Any non-zero value turns it on; the menu check shows the stored bool.
    auto_reconnect_ = on != 0;
    check(MENU_AUTO_RECONNECT, auto_reconnect_);
}

void TConfig::check(int menu_id, int value) {
    // A menu id of 0 is not sent to the view.
    if (view_ && menu_id) view_->set_menu_check(menu_id, value != 0);
}

void TConfig::dirty() {
    // Asks the view to redraw the status display.
    if (view_) view_->mark_status_dirty();
}

void TConfig::relayout() {
    if (!view_) return;
    view_->relayout();
    view_->mark_status_dirty();
}

// The macros below each define set_<field>(int) for the fields they list. They differ in what
// follows the store: nothing, a menu check, a status redraw, a relayout, or a panel shown or
// hidden. Those that relayout return early when the value is unchanged, so repeated calls do no
// work.
#define TARV_STORE_ONLY(key)                      \
    void TConfig::set_##key(int value) {          \
        if (current_) current_->key = value;      \
    }
// These only store the value in the current record; the view is not told.
TARV_STORE_ONLY(font_size)
TARV_STORE_ONLY(button_font_size)
TARV_STORE_ONLY(button_tooltips)
TARV_STORE_ONLY(hp_display)
TARV_STORE_ONLY(enemy_hp_display)
TARV_STORE_ONLY(automap_size)
TARV_STORE_ONLY(input_height)
TARV_STORE_ONLY(channel_window_height)
#undef TARV_STORE_ONLY

#define TARV_CHECK_ONLY(key, item)                \
    void TConfig::set_##key(int value) {          \
        if (!current_) return;                    \
        current_->key = value;                    \
        check(item, value);                       \
    }
TARV_CHECK_ONLY(keypad_walking, MENU_KEYPAD_WALKING)
TARV_CHECK_ONLY(url_hotlinking, MENU_URL_LINKING)
TARV_CHECK_ONLY(cmd_pushthrough, MENU_SELECT_LAST_COMMAND)
TARV_CHECK_ONLY(local_echo, MENU_LOCAL_ECHO)
TARV_CHECK_ONLY(locking_scrollback_enable, MENU_LOCKING_SCROLLBACK)
TARV_CHECK_ONLY(split_scrollback, MENU_SPLIT_SCROLLBACK)
TARV_CHECK_ONLY(group_status_inverted_bars, MENU_GROUP_BAR_INVERT)
#undef TARV_CHECK_ONLY

#define TARV_CHECK_DIRTY(key, item)               \
    void TConfig::set_##key(int value) {          \
        if (!current_) return;                    \
        current_->key = value;                    \
        check(item, value);                       \
        dirty();                                  \
    }
TARV_CHECK_DIRTY(cmd_separator, MENU_COMMAND_SEPARATOR)
TARV_CHECK_DIRTY(colorflash_enable, MENU_COLOR_FLASH)
#undef TARV_CHECK_DIRTY

#define TARV_STORE_DIRTY(key)                     \
    void TConfig::set_##key(int value) {          \
        if (!current_) return;                    \
        current_->key = value;                    \
        dirty();                                  \
    }
TARV_STORE_DIRTY(font_colors_setting)
TARV_STORE_DIRTY(automap_docked)
TARV_STORE_DIRTY(automap_display)
TARV_STORE_DIRTY(channel_window_dupe)
#undef TARV_STORE_DIRTY

#define TARV_CHECK_RELAYOUT(key, item)                      \
    void TConfig::set_##key(int value) {                    \
        if (!current_ || current_->key == value) return;    \
        current_->key = value;                              \
        check(item, value);                                 \
        relayout();                                         \
    }
TARV_CHECK_RELAYOUT(direction_button_enable, MENU_DIRECTION_BUTTONS)
TARV_CHECK_RELAYOUT(hint_button_enable, MENU_HINT_BUTTONS)
TARV_CHECK_RELAYOUT(fkey_button_display, MENU_FKEY_BUTTONS)
TARV_CHECK_RELAYOUT(popup_display, MENU_POPUP_BUTTONS)
#undef TARV_CHECK_RELAYOUT

#define TARV_PANEL_SWITCH(key, item, panel)                 \
    void TConfig::set_##key(int value) {                    \
        if (!current_ || current_->key == value) return;    \
        current_->key = value;                              \
        check(item, value);                                 \
        if (view_) view_->show_panel(panel, value != 0);    \
        relayout();                                         \
    }
TARV_PANEL_SWITCH(status_bar, MENU_STATUS_BAR, tarv_config_panel::status_bar)
TARV_PANEL_SWITCH(sky_bar, MENU_SKY_BAR, tarv_config_panel::sky_bar)
#undef TARV_PANEL_SWITCH

#define TARV_STATUS_BAR_SWITCH(key, item)                                                  \
    void TConfig::set_##key(int value) {                                                   \
        if (!current_ || current_->key == value) return;                                   \
        current_->key = value;                                                             \
        check(item, value);                                                                \
        if (view_)                                                                         \
            view_->set_status_display_bars(current_->hpbar_enable != 0, current_->exp_display != 0, \
                                           current_->enemy_hpbar_enable != 0);             \
        relayout();                                                                        \
    }
TARV_STATUS_BAR_SWITCH(exp_display, MENU_EXP_BAR)
TARV_STATUS_BAR_SWITCH(hpbar_enable, MENU_HP_BAR)
TARV_STATUS_BAR_SWITCH(enemy_hpbar_enable, MENU_ENEMY_HP_BAR)
#undef TARV_STATUS_BAR_SWITCH

void TConfig::set_compact_mode(int value) {
    // No early return when the value is unchanged, so the main display layout is refreshed on
    // every call.
    if (!current_) return;
    current_->compact_mode = value;
    check(MENU_COMPACT_FONT, value);
    if (view_) view_->refresh_main_display_layout();
}

void TConfig::set_mw_scrollbar_enable(int value) {
    // The panel is shown or hidden and the view repainted, without a full relayout.
    if (!current_ || current_->mw_scrollbar_enable == value) return;
    current_->mw_scrollbar_enable = value;
    check(MENU_MAIN_SCROLLBAR, value);
    if (!view_) return;
    view_->show_panel(tarv_config_panel::main_scrollbar, value != 0);
    view_->repaint();
}

void TConfig::set_group_status_display(int value) {
    if (!current_ || current_->group_status_display == value) return;
    current_->group_status_display = value;
    // The menu item for the chosen mode gets the check, rather than one item following the value.
    check(tarv_group_mode_menu_item(value), 1);
    if (!view_) return;
    // Only a value of 0 hides the group panel here; what a non-zero mode shows is left to
    // relayout.
    if (value == 0) view_->show_panel(tarv_config_panel::group_display, false);
    relayout();
}

void TConfig::set_current_layout(int value) {
    if (!current_ || current_->current_layout == value) return;
    current_->current_layout = value;
    // The menu item for the chosen layout is checked; the view then applies the layout and redraws
    // the status display.
    check(tarv_layout_menu_item(value), 1);
    if (!view_) return;
    view_->apply_layout_mode();
    view_->mark_status_dirty();
}

void TConfig::set_current_theme(int value) {
    if (!current_ || current_->current_theme == value) return;
    current_->current_theme = value;
    // The button theme's menu item is found from the first theme item and the value.
    // apply_theme_change(false) is used here and true for the two background settings below.
    check(tarv_theme_menu_item(MENU_BUTTON_THEME_FIRST, value), 1);
    if (!view_) return;
    view_->apply_theme_change(false);
    view_->mark_status_dirty();
}

void TConfig::set_current_background_theme(int value) {
    if (!current_ || current_->current_background_theme == value) return;
    current_->current_background_theme = value;
    check(tarv_theme_menu_item(MENU_BACKGROUND_THEME_FIRST, value), 1);
    if (!view_) return;
    view_->apply_theme_change(true);
    view_->mark_status_dirty();
}

void TConfig::set_theme_bg_setting(int value) {
    if (!current_ || current_->theme_bg_setting == value) return;
    current_->theme_bg_setting = value;
    check(tarv_background_style_menu_item(value), 1);
    if (!view_) return;
    view_->apply_theme_change(true);
    view_->mark_status_dirty();
}

// No menu item is checked for this setting; only the channel panel is shown or hidden.
void TConfig::set_channel_window_enable(int value) {
    if (!current_ || current_->channel_window_enable == value) return;
    current_->channel_window_enable = value;
    if (!view_) return;
    view_->show_panel(tarv_config_panel::channel_window, value != 0);
    relayout();
}

// ---------------------------------------------------------------- system values

void TConfig::SetSystemAudio(int on) {
    // Any non-zero value counts as 1, so 1 and 5 are the same setting and the second call returns
    // early.
    on = on != 0;
    if (on == system_audio_enable_) return;
    system_audio_enable_ = on;
    dirty();
    if (!on) {
        if (view_) view_->stop_audio();
    } else if (view_ && !view_->start_audio()) {
        TARV_LOG(1, "TConfig::SetSystemAudio() - unable to start audio.  Disabling.\n");
        system_audio_enable_ = 0;
        dirty();
        view_->stop_audio();
    }
    // The menu check shows the final value, after any fall back.
    check(MENU_SOUNDS, system_audio_enable_);
}

void TConfig::set_speech_enable(int on) {
    speech_enable_ = on != 0;
    check(MENU_SPEECH, speech_enable_);
}

// "DFLT" followed by 28 random lowercase hexadecimal digits, 32 characters in all. & 15 picks one
// of the 16 digits.
std::string TConfig::create_default_uuid() {
    static const char hex[] = "0123456789abcdef";
    std::string uuid = "DFLT";
    for (int i = 0; i < 28; ++i) uuid += hex[tarv_random_int() & 15];
    TARV_LOG(3, "create_default_uuid() - created default uuid '%s'.\n", uuid.c_str());
    return uuid;
}

void TConfig::set_uuid(const char* text) {
    // The tag's data may end its line like any other; blanks and line ends
    // around the identity are not part of it.
    auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // A null text is treated like an empty one.
    std::string_view trimmed = text ? std::string_view(text) : std::string_view();
    while (!trimmed.empty() && is_blank(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && is_blank(trimmed.back())) trimmed.remove_suffix(1);
    // Nothing usable is left after trimming: a new default identity is made and not saved.
    if (trimmed.empty()) {
        TARV_LOG(1, "Error in set_uuid(), null string?\n");
        uuid_ = create_default_uuid();
        return;
    }
    // Longer identities are cut to max_uuid characters before the check.
    std::string uuid(trimmed.substr(0, max_uuid));
    // An identity with a space or an unprintable byte leaves the current one, and the file, as
    // they are.
    if (!valid_uuid(uuid.c_str())) {
        TARV_LOG(1, "Warning in set_uuid(), unusable uuid from the server; keeping '%s'.\n", uuid_.c_str());
        return;
    }
    uuid_ = uuid;
    TARV_LOG(3, "Changed uuid to '%s'.\n", uuid_.c_str());
    // A new identity restarts its creation time and both voting times, and the system file is
    // written at once.
    int now = static_cast<int>(std::time(nullptr));
    uuid_create_time_ = now;
    last_voting_reminder_time_ = now;
    last_voting_time_ = now;
    save_system_config_file();
}

const char* TConfig::vote_menu_name(int index) const {
    // An index outside 0..vote_menu_count-1 gives an empty string instead of reading past the
    // arrays.
    return index >= 0 && index < vote_menu_count ? vote_menu_name_[index].c_str() : "";
}

const char* TConfig::vote_menu_url(int index) const {
    return index >= 0 && index < vote_menu_count ? vote_menu_url_[index].c_str() : "";
}

// ---------------------------------------------------------------- addresses

bool TConfig::valid_host_name(const char* host) {
    // Accepts letters, digits, "-" and ".", up to 253 characters, not starting with "-" or ".".
    if (!host || !*host) return false;
    std::size_t n = 0;
    for (const char* p = host; *p; ++p, ++n) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        // n is the index of the character being checked, so a 254th character fails.
        if (!ok || n >= 253) return false;
    }
    return host[0] != '-' && host[0] != '.';
}

const char* TConfig::game_host() const {
    // An override, set for this run by set_game_host_override, comes before the saved host, which
    // comes before the built-in default.
    if (!game_host_override_.empty()) return game_host_override_.c_str();
    return game_host_.empty() ? tarv_default_game_host : game_host_.c_str();
}

int TConfig::game_port() const {
    if (game_port_override_) return game_port_override_;
    return game_port_ ? game_port_ : tarv_default_game_port;
}

const char* TConfig::web_site_host() const {
    return web_site_host_.empty() ? tarv_default_web_site_host : web_site_host_.c_str();
}

const char* TConfig::help_server_host() const {
    return help_server_host_.empty() ? tarv_default_help_server_host : help_server_host_.c_str();
}

const char* TConfig::soundpack_host() const {
    if (!soundpack_host_override_.empty()) return soundpack_host_override_.c_str();
    return soundpack_host_.empty() ? tarv_default_soundpack_host : soundpack_host_.c_str();
}

const char* TConfig::browser() const {
    // With no browser set, "firefox" is the program named.
    return browser_.empty() ? "firefox" : browser_.c_str();
}

void TConfig::set_browser(const char* program) {
    browser_.clear();
    if (!program) return;
    std::string name = program;
    // Started directly, never through a shell; only control characters and
    // absurd lengths are refused.
    bool usable = name.size() <= 1023;
    for (unsigned char ch : name)
        if (ch < 32 || ch == 127) usable = false;
    if (usable)
        browser_ = name;
    else
        TARV_LOG(1, "Warning in TConfig::set_browser(), unusable browser '%s' ignored.\n", program);
}

bool TConfig::valid_game_host(const char* host) {
    if (valid_host_name(host)) return true;
    // The game server may also be given by its IPv6 address, bare or in
    // brackets.
    if (!host) return false;
    std::string text = host;
    // "[::1]" becomes "::1". Only a pair of brackets is removed, and the stored override keeps
    // them.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    in6_addr address{};
    // The colon test keeps strings without one from being taken as IPv6 addresses.
    return text.find(':') != std::string::npos && inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

bool TConfig::set_game_host_override(const char* host) {
    if (!valid_game_host(host)) {
        TARV_LOG(1, "Warning in TConfig::set_game_host_override(), bad host name '%s' ignored.\n", host ? host : "");
        return false;
    }
    // The text is stored as given.
    game_host_override_ = host;
    return true;
}

// Accepts "host" or "host:port" with a port of 1 to 65535 in decimal digits.
bool TConfig::valid_host_port(const char* host_port) {
    if (!host_port) return false;
    const char* colon = std::strchr(host_port, ':');
    if (!colon) return valid_host_name(host_port);
    std::string host(host_port, colon - host_port);
    int port = 0;
    for (const char* p = colon + 1; *p; ++p) {
        // Refusing a digit once port passes 6553 keeps the sum from growing without bound. "70000"
        // stops at its fifth digit, while "65536" reaches 65536 and fails the range test below.
        if (*p < '0' || *p > '9' || port > 6553) return false;
        port = port * 10 + (*p - '0');
    }
    // An empty port, as in "host:", stays 0 and is refused.
    return port >= 1 && port <= 65535 && valid_host_name(host.c_str());
}

bool TConfig::set_soundpack_host_override(const char* host_port) {
    if (!valid_host_port(host_port)) {
        TARV_LOG(1, "Warning in TConfig::set_soundpack_host_override(), bad host '%s' ignored.\n",
                 host_port ? host_port : "");
        return false;
    }
    soundpack_host_override_ = host_port;
    return true;
}

// Outside 1..65535 the current override is kept.
bool TConfig::set_game_port_override(int port) {
    if (port < 1 || port > 65535) {
        TARV_LOG(1, "Warning in TConfig::set_game_port_override(), bad port %d ignored.\n", port);
        return false;
    }
    game_port_override_ = port;
    return true;
}

// ---------------------------------------------------------------- system file

void TConfig::load_host_key(tarv_xml_reader& reader, const char* key, std::string& target) {
    // Reads one host value and stores it only if it passes the check for its key; an invalid value
    // leaves target as it was.
    std::string host;
    if (!read_text(reader, host)) return;
    // Only the soundpack host may carry a port; only the game host may be an IPv6 address.
    bool port_allowed = std::strcmp(key, "soundpack_host") == 0;
    bool valid = port_allowed                            ? valid_host_port(host.c_str())
                 : std::strcmp(key, "game_host") == 0 ? valid_game_host(host.c_str())
                                                       : valid_host_name(host.c_str());
    if (valid)
        target = host;
    else
        TARV_LOG(1, "Warning in TConfig::load_xml_system_config(), bad %s '%s' ignored.\n", key, host.c_str());
}

// Reads every child of system_config_list up to its end. Each known tag sets its field, often
// after a range test. An unknown tag's data is skipped, so files with unknown entries still load.
void TConfig::load_xml_system_config(tarv_xml_reader& reader) {
    char tag[value_size];
    std::string ignored;
    int number = 0;
    while (reader.read_tag(tag, sizeof tag)) {
        bool is_url = false;
        // Worked out for every tag but used only in its own branch; it is -1 for tags that are not
        // vote menu tags.
        int vote = vote_menu_index(tag, &is_url);
        if (word_equals(tag, "uuid")) {
            // Kept as long as set_uuid keeps it, so an identity set by the
            // server is the same after a restart.
            if (read_text(reader, uuid_, max_uuid))
                TARV_LOG(3, "load_xml_system_config() - loaded uuid '%s'.\n", uuid_.c_str());
        } else if (word_equals(tag, "uuid_create_time")) {
            reader.read_data(&uuid_create_time_);
        } else if (word_equals(tag, "curr_config")) {
            read_text(reader, curr_config_);
        } else if (word_equals(tag, "system_audio_enable")) {
            // Stored as read; SetSystemAudio is what starts or stops audio.
            reader.read_data(&system_audio_enable_);
        } else if (word_equals(tag, "speech_enable")) {
            if (reader.read_data(&number)) {
                // -1 is kept as a value, and write_system_values leaves the tag out for it.
                if (number >= -1 && number <= 1)
                    speech_enable_ = number;
                else
                    TARV_LOG(1, "Warning in TConfig::load_xml_system_config(), bad speech_enable %d ignored.\n", number);
            }
        } else if (word_equals(tag, "last_voting_time")) {
            reader.read_data(&last_voting_time_);
        } else if (word_equals(tag, "last_voting_reminder_time")) {
            reader.read_data(&last_voting_reminder_time_);
        } else if (word_equals(tag, "voting_reminders")) {
            reader.read_data(&voting_reminders_);
        } else if (word_equals(tag, "auto_reconnect")) {
            // Any non-zero number means on.
            if (reader.read_data(&number)) auto_reconnect_ = number != 0;
        } else if (word_equals(tag, "dead_link_seconds")) {
            if (reader.read_data(&number)) {
                if (number >= 1 && number <= 600)
                    dead_link_seconds_ = number;
                else
                    TARV_LOG(1, "Warning in TConfig::load_xml_system_config(), bad dead_link_seconds %d ignored.\n",
                             number);
            }
        } else if (vote >= 0) {
            // The index is below vote_menu_count, so both arrays have that slot.
            read_text(reader, is_url ? vote_menu_url_[vote] : vote_menu_name_[vote]);
        } else if (word_equals(tag, "bootloader_version")) {
            // Read so the reader moves past the value, which is then thrown away.
            read_text(reader, ignored);
        } else if (word_equals(tag, "autoupdate_executable1_state") ||
                   word_equals(tag, "autoupdate_executable2_state")) {
            reader.read_data(&number);
        } else if (word_equals(tag, "single_config")) {
            // Character records kept inside the system file are added under whatever name they
            // carry.
            load_xml_single_system_config(reader, nullptr);
        } else if (word_equals(tag, "game_host")) {
            load_host_key(reader, "game_host", game_host_);
        } else if (word_equals(tag, "game_port")) {
            if (reader.read_data(&number)) {
                if (number >= 1 && number <= 65535)
                    game_port_ = number;
                else
                    TARV_LOG(1, "Warning in TConfig::load_xml_system_config(), bad game_port %d ignored.\n", number);
            }
        } else if (word_equals(tag, "web_site_host")) {
            load_host_key(reader, "web_site_host", web_site_host_);
        } else if (word_equals(tag, "help_server_host")) {
            load_host_key(reader, "help_server_host", help_server_host_);
        } else if (word_equals(tag, "soundpack_host")) {
            load_host_key(reader, "soundpack_host", soundpack_host_);
        } else if (word_equals(tag, "main_window_x")) {
            reader.read_data(&main_window_.x);
        } else if (word_equals(tag, "main_window_y")) {
            reader.read_data(&main_window_.y);
        } else if (word_equals(tag, "main_window_width")) {
            reader.read_data(&main_window_.width);
        } else if (word_equals(tag, "main_window_height")) {
            reader.read_data(&main_window_.height);
        } else if (word_equals(tag, "main_window_maximized")) {
            if (reader.read_data(&number)) main_window_.maximized = number != 0;
        } else if (word_equals(tag, "browser")) {
            std::string program;
            if (read_text(reader, program)) set_browser(program.c_str());
        } else if (word_equals(tag, "session_logging")) {
            // Only the lowest bit counts: 2 means off and 3 means on.
            if (reader.read_data(&number)) session_logging_ = number & 1;
        } else if (word_equals(tag, "session_log_format")) {
            std::string format;
            if (read_text(reader, format)) {
                // Only "txt" and "html" are accepted; "txt" sets text format and "html" clears it.
                if (word_equals(format.c_str(), "txt") || word_equals(format.c_str(), "html"))
                    session_log_text_ = word_equals(format.c_str(), "txt") != 0;
                else
                    TARV_LOG(1, "Warning in TConfig::load_xml_system_config(), bad session_log_format '%s' ignored.\n",
                             format.c_str());
            }
        } else if (word_equals(tag, "session_log_keep_days")) {
            if (reader.read_data(&number)) {
                // 0 is accepted; an out-of-range value keeps the current setting.
                if (number >= 0 && number <= max_keep_days)
                    session_log_keep_days_ = number;
                else
                    TARV_LOG(1, "Warning in TConfig::load_xml_system_config(), bad session_log_keep_days %d ignored.\n",
                             number);
            }
        } else {
            reader.skip_data();
        }
    }
}

// Reads the system file if it can, then always makes sure there is an identity, picks the current
// record and applies its fonts.
void TConfig::load_system_config_file() {
    const char* dir = tarv_client_get_config_directory();
    if (!dir) {
        TARV_LOG(1, "Unable to load system config - no config file directory.\n");
    } else {
        // This file is removed on each load whether or not it exists.
        std::remove(config_path("sound_version.cfg").c_str());
        const std::string path = config_path(system_file_name);
        TARV_LOG(3, "load_system_config_file() - using core config file name '%s'.\n", path.c_str());
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) {
            TARV_LOG(1, "Unable to load system config - cannot open config file '%s'.\n", path.c_str());
        } else {
            auto line = std::make_unique<char[]>(10000);
            // The first line, up to 10000 bytes, must be the XML header, or nothing of the file is
            // used.
            if (!fget_line(file, line.get(), 10000) || !tarv_xml_reader::check_xml_header_string(line.get())) {
                TARV_LOG(1, "Warning in load_system_config_file() - bad XML header, bailing.\n");
            } else {
                // Written before session logs existed, unless it says so.
                session_logging_ = 0;
                // This reader takes over after the header line read by fget_line.
                tarv_xml_file_reader reader(file);
                char tag[value_size];
                while (reader.read_tag(tag, sizeof tag)) {
                    if (word_equals(tag, "system_config_list")) {
                        load_xml_system_config(reader);
                    } else {
                        // A top-level tag other than system_config_list is logged and its data
                        // skipped.
                        TARV_LOG(1, "TConfig::load_system_config_file() got unknown tag '%s'\n", tag);
                        reader.skip_data();
                    }
                }
            }
            std::fclose(file);
        }
    }
    // Without a usable file the client still starts, with defaults.
    if (uuid_.empty()) {
        // A file holding a uuid, even a poor one, keeps it; a new identity is made only when none
        // was read.
        uuid_ = create_default_uuid();
        TARV_LOG(3, "load_system_config_file() - created default uuid '%s'.\n", uuid_.c_str());
    }
    // curr_config_ names the character used last; an empty name gives the unnamed default.
    setup_default_config(curr_config_.empty() ? nullptr : curr_config_.c_str());
    apply_font();
}

// Writes the system values in the order the reader knows them; optional values are left out when
// empty or zero.
void TConfig::write_system_values(tarv_xml_writer& writer) {
    writer.write_value("uuid", uuid_.c_str());
    writer.write_value("uuid_create_time", uuid_create_time_);
    // An unnamed current record writes no curr_config, so the next start uses a default.
    if (current_ && !current_->name.empty()) writer.write_value("curr_config", current_->name.c_str());
    writer.write_value("system_audio_enable", system_audio_enable_);
    // speech_enable -1 is not written, so it reads back as whatever the field's initial value is.
    if (speech_enable_ >= 0) writer.write_value("speech_enable", speech_enable_);
    writer.write_value("last_voting_time", last_voting_time_);
    writer.write_value("last_voting_reminder_time", last_voting_reminder_time_);
    writer.write_value("voting_reminders", voting_reminders_);
    writer.write_value("auto_reconnect", auto_reconnect_);
    if (dead_link_seconds_) writer.write_value("dead_link_seconds", dead_link_seconds_);
    for (int i = 0; i < vote_menu_count; ++i) {
        // A vote menu without a name is left out, along with its url.
        if (vote_menu_name_[i].empty()) continue;
        char key[32];
        std::snprintf(key, sizeof key, "vote_menu%d_name", i);
        writer.write_value(key, vote_menu_name_[i].c_str());
        std::snprintf(key, sizeof key, "vote_menu%d_url", i);
        writer.write_value(key, vote_menu_url_[i].c_str());
    }
    if (!game_host_.empty()) writer.write_value("game_host", game_host_.c_str());
    if (game_port_) writer.write_value("game_port", game_port_);
    if (!web_site_host_.empty()) writer.write_value("web_site_host", web_site_host_.c_str());
    if (!help_server_host_.empty()) writer.write_value("help_server_host", help_server_host_.c_str());
    if (!soundpack_host_.empty()) writer.write_value("soundpack_host", soundpack_host_.c_str());
    if (!browser_.empty()) writer.write_value("browser", browser_.c_str());
    // Window geometry is written only once a size is known, so an unset window leaves the file
    // without it.
    if (main_window_.width > 0 && main_window_.height > 0) {
        writer.write_value("main_window_x", main_window_.x);
        writer.write_value("main_window_y", main_window_.y);
        writer.write_value("main_window_width", main_window_.width);
        writer.write_value("main_window_height", main_window_.height);
        writer.write_value("main_window_maximized", main_window_.maximized ? 1 : 0);
    }
    // Absent means what an older file means: off, html, keep everything.
    if (session_logging_) writer.write_value("session_logging", 1);
    if (session_log_text_) writer.write_value("session_log_format", "txt");
    if (session_log_keep_days_) writer.write_value("session_log_keep_days", session_log_keep_days_);
}

void TConfig::set_session_logging(int on) {
    session_logging_ = on ? 1 : 0;
    check(MENU_SESSION_LOGGING, session_logging_);
}

// Returns true only when the header and every value were written and the file was committed.
bool TConfig::save_system_config_file() {
    if (!tarv_client_get_config_directory()) {
        TARV_LOG(1, "Unable to save system config - no config file directory.\n");
        return false;
    }
    const std::string path = config_path(system_file_name);
    tarv_atomic_file out(path);
    if (!out.file()) {
        TARV_LOG(1, "Unable to save system config - cannot open config file '%s'.\n", path.c_str());
        return false;
    }
    tarv_xml_file_writer writer(out.file());
    // A header write returning 0 or less counts as failure, before anything else is written.
    if (writer.write_header() <= 0) {
        TARV_LOG(1, "Error in TConfig::save_system_config_file(), unable to write to system config file '%s'.\n",
                 path.c_str());
        return false;
    }
    writer.write_tag("system_config_list", 1);
    write_system_values(writer);
    // Each named record is written to its own file in char_configs, not into the system file;
    // their results do not change this function's result.
    for (const auto& record : records_)
        if (!record->name.empty()) save_char_config(*record);
    writer.end_tag("system_config_list", 1);
    writer.write_newline();
    // A write that failed at any point, or a commit that failed, makes the save fail.
    if (writer.failed() || !out.commit()) {
        TARV_LOG(1, "Error in TConfig::save_system_config_file(), unable to write to system config file '%s'.\n",
                 path.c_str());
        return false;
    }
    return true;
}

// Writes one named record to char_configs under its current file base, making the folder if
// needed; an unnamed record or a missing config directory gives false.
bool TConfig::save_char_config(const tarv_char_config& record) {
    if (record.name.empty() || !tarv_client_get_config_directory()) return false;
    const std::string dir = char_config_dir();
    // The char_configs folder may not exist yet on a first save, so this check runs each time.
    if (!tarv_client_check_config_directory(dir.c_str())) {
        TARV_LOG(2, "Unable to create directory for config file '%s'.\n", dir.c_str());
        return false;
    }
    // Always the current base name, so a file loaded from an older place is written to its new
    // place.
    const std::string path = char_config_path(tarv_char_config_file_base(record.name));
    tarv_atomic_file out(path);
    if (!out.file()) {
        TARV_LOG(1, "Unable to save config file '%s'.\n", path.c_str());
        return false;
    }
    tarv_xml_file_writer writer(out.file());
    tarv_write_char_config(writer, record);
    if (writer.failed() || !out.commit()) {
        TARV_LOG(1, "Unable to save config file '%s'.\n", path.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- process-wide entry points

void load_system_config() {
    TConfig::instance().load_system_config_file();
    TARV_LOG(3, "load_system_config() - finished\n");
    TARV_LOG(3, "\n");
    // Removed after each load.
    std::remove(config_path("bootname.txt").c_str());
}

// A null name becomes an empty one, which get_or_load refuses, so a new record is created under
// the empty name.
void switch_character_config(const char* name) { TConfig::instance().switch_character_config(name ? name : ""); }

void reset_char_config_to_defaults() { TConfig::instance().reset_char_config_to_defaults(); }

void set_uuid(const char* text) { TConfig::instance().set_uuid(text); }
