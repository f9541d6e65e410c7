/*
 * Reads and writes one character's "single_config" element, and turns character names into file
 * names. Reading walks the element's children and sends each known key to its field: plain text,
 * integers through a table of member pointers, and the popup, rule, alias and speech lists. Keys
 * from earlier clients are folded into current fields. Any other element is kept together with the
 * name of the known element read just before it, so writing, which follows a fixed order, can put
 * it back in the same place. normalize brings stored values back into their ranges, and
 * reset_preferences returns the rest to defaults while keeping names, fonts and lists.
 */
#include "config/char_config.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include <openssl/evp.h>

#include "config/xml.h"
#include "support/debug_log.h"
#include "support/util.h"

namespace {

// Pairs a file key with the integer field it fills. The same table drives reading and writing, so
// the table order is the order of the keys in the file.
struct int_key {
    const char* key;
    int tarv_char_config::*field;
};

// File order after name, font, font_size, button_font and button_font_size.
const int_key file_int_keys[] = {
    {"keypad_walking", &tarv_char_config::keypad_walking},
    {"url_hotlinking", &tarv_char_config::url_hotlinking},
    {"compact_mode", &tarv_char_config::compact_mode},
    {"local_echo", &tarv_char_config::local_echo},
    {"cmd_separator", &tarv_char_config::cmd_separator},
    {"cmd_pushthrough", &tarv_char_config::cmd_pushthrough},
    {"hint_button_enable", &tarv_char_config::hint_button_enable},
    {"direction_button_enable", &tarv_char_config::direction_button_enable},
    {"fkey_button_display", &tarv_char_config::fkey_button_display},
    {"button_tooltips", &tarv_char_config::button_tooltips},
    {"status_bar", &tarv_char_config::status_bar},
    {"sky_bar", &tarv_char_config::sky_bar},
    {"exp_display", &tarv_char_config::exp_display},
    {"hpbar_enable", &tarv_char_config::hpbar_enable},
    {"hp_display", &tarv_char_config::hp_display},
    {"enemy_hpbar_enable", &tarv_char_config::enemy_hpbar_enable},
    {"enemy_hp_display", &tarv_char_config::enemy_hp_display},
    {"group_status_display", &tarv_char_config::group_status_display},
    {"group_status_inverted_bars", &tarv_char_config::group_status_inverted_bars},
    {"popup_display", &tarv_char_config::popup_display},
    {"locking_scrollback_enable", &tarv_char_config::locking_scrollback_enable},
    {"mw_scrollbar_enable", &tarv_char_config::mw_scrollbar_enable},
    {"current_layout", &tarv_char_config::current_layout},
    {"current_theme", &tarv_char_config::current_theme},
    {"current_background_theme", &tarv_char_config::current_background_theme},
    {"font_colors_setting", &tarv_char_config::font_colors_setting},
    {"theme_bg_setting", &tarv_char_config::theme_bg_setting},
    {"automap_docked", &tarv_char_config::automap_docked},
    {"automap_display", &tarv_char_config::automap_display},
    {"automap_size", &tarv_char_config::automap_size},
    {"input_height", &tarv_char_config::input_height},
    {"channel_window_enable", &tarv_char_config::channel_window_enable},
    {"channel_window_height", &tarv_char_config::channel_window_height},
    {"channel_window_dupe", &tarv_char_config::channel_window_dupe},
    {"colorflash_enable", &tarv_char_config::colorflash_enable},
    {"split_scrollback", &tarv_char_config::split_scrollback},
};

// Fields that normalize cuts to their low bit: 2 becomes 0 and 3 becomes 1. Multi-valued settings
// such as current_layout and the heights are left out of this list on purpose, since each has its
// own range.
int tarv_char_config::*const switch_fields[] = {
    &tarv_char_config::keypad_walking,
    &tarv_char_config::url_hotlinking,
    &tarv_char_config::compact_mode,
    &tarv_char_config::cmd_pushthrough,
    &tarv_char_config::local_echo,
    &tarv_char_config::cmd_separator,
    &tarv_char_config::button_tooltips,
    &tarv_char_config::direction_button_enable,
    &tarv_char_config::hint_button_enable,
    &tarv_char_config::fkey_button_display,
    &tarv_char_config::status_bar,
    &tarv_char_config::sky_bar,
    &tarv_char_config::exp_display,
    &tarv_char_config::hp_display,
    &tarv_char_config::hpbar_enable,
    &tarv_char_config::enemy_hp_display,
    &tarv_char_config::enemy_hpbar_enable,
    &tarv_char_config::popup_display,
    &tarv_char_config::mw_scrollbar_enable,
    &tarv_char_config::locking_scrollback_enable,
    &tarv_char_config::group_status_inverted_bars,
    &tarv_char_config::automap_docked,
    &tarv_char_config::automap_display,
    &tarv_char_config::channel_window_enable,
    &tarv_char_config::channel_window_dupe,
    &tarv_char_config::colorflash_enable,
    &tarv_char_config::split_scrollback,
};

// Buffer for fonts, rule patterns and actions. It is allocated on the heap where it is used, not
// placed on the stack.
constexpr int text_value_size = 10000;
// A name from the login (at most 5999 bytes) with every byte written as %XX.
constexpr int name_value_size = 3 * 6000;
constexpr int tag_size = 1000;

// Out-of-range values take the fallback rather than the nearest bound: in_range_or(300, 2, 150,
// 10) gives 10, not 150.
int in_range_or(int value, int low, int high, int fallback) {
    return value < low || value > high ? fallback : value;
}




// Reads the fields of one popup entry until read_tag reports no further child. The name buffer
// holds max_name bytes plus the terminator; if the read fails, the entry keeps its previous name.
void read_popup_entry(tarv_xml_reader& reader, tarv_popup_geometry& entry) {
    char tag[tag_size];
    while (reader.read_tag(tag, sizeof tag)) {
        if (word_equals(tag, "name")) {
            char name[tarv_popup_geometry::max_name + 1];
            if (reader.read_data(name, sizeof name)) entry.name = name;
        } else if (word_equals(tag, "x")) {
            reader.read_data(&entry.x);
        } else if (word_equals(tag, "y")) {
            reader.read_data(&entry.y);
        } else if (word_equals(tag, "width")) {
            reader.read_data(&entry.width);
        } else if (word_equals(tag, "height")) {
            reader.read_data(&entry.height);
        } else {
            reader.skip_data();
        }
    }
}

// Every "single_popup_window" is appended, even one whose fields were all missing; such an entry
// keeps the defaults of tarv_popup_geometry.
void read_popup_list(tarv_xml_reader& reader, tarv_char_config& record) {
    char tag[tag_size];
    while (reader.read_tag(tag, sizeof tag)) {
        if (word_equals(tag, "single_popup_window")) {
            tarv_popup_geometry entry;
            read_popup_entry(reader, entry);
            record.popup_window_list.push_back(std::move(entry));
        } else {
            reader.skip_data();
        }
    }
}

// Reads the children of the element opened last until it closes (the
// reader's depth says when). A value that cannot be read leaves its closing
// tag behind, which ends only that child here, not the rule: one damaged
// value leaves the rest of the rule and the other rules readable.
void read_rule(tarv_xml_reader& reader, tarv_stored_rule& rule, int number) {
    // The depth at entry marks the rule element; the loop stops once the reader has climbed back
    // out of it.
    const int depth = reader.depth();
    char tag[tag_size];
    auto text = std::make_unique<char[]>(text_value_size);
    while (!reader.at_end() && reader.depth() >= depth) {
        // A failed tag read falls back to the loop test, which decides from at_end and depth
        // whether the rule is over.
        if (!reader.read_tag(tag, sizeof tag)) continue;
        if (word_equals(tag, "pattern")) {
            if (reader.read_data(text.get(), text_value_size))
                rule.pattern = text.get();
            else
                TARV_LOG(1, "Warning in tarv_read_char_config(), rule %d has an unreadable pattern.\n", number);
        } else if (word_equals(tag, "regex")) {
            // Read as a plain int; normalize later cuts it to 0 or 1.
            reader.read_data(&rule.regex);
        } else if (word_equals(tag, "enabled")) {
            reader.read_data(&rule.enabled);
        } else if (word_equals(tag, "action")) {
            if (!reader.read_data(text.get(), text_value_size))
                TARV_LOG(1, "Warning in tarv_read_char_config(), rule %d has an unreadable action.\n", number);
            else if (static_cast<int>(rule.actions.size()) < tarv_stored_rule::max_actions)
                rule.actions.emplace_back(text.get());
            else
                TARV_LOG(1, "Warning in tarv_read_char_config(), rule %d has too many actions.\n", number);
        } else {
            reader.skip_data();
        }
    }
}

// Appends rules until their estimated memory passes max_rule_bytes. From then on it skips them but
// still counts them, so the log names the right rule.
void read_rule_list(tarv_xml_reader& reader, tarv_char_config& record) {
    const int depth = reader.depth();
    char tag[tag_size];
    int number = 0;
    std::size_t bytes = 0;
    bool full = false;
    while (!reader.at_end() && reader.depth() >= depth) {
        if (!reader.read_tag(tag, sizeof tag)) continue;
        if (!word_equals(tag, "rule")) {
            reader.skip_data();
            continue;
        }
        ++number;
        if (full) {
            reader.skip_data();
            continue;
        }
        tarv_stored_rule rule;
        read_rule(reader, rule, number);
        // A rough memory estimate: each object's own size plus the bytes its strings hold. The
        // rule that crosses the limit is itself dropped, not kept.
        bytes += sizeof rule + rule.pattern.size();
        for (const auto& action : rule.actions) bytes += sizeof action + action.size();
        if (bytes > tarv_stored_rule::max_rule_bytes) {
            TARV_LOG(1, "Warning in tarv_read_char_config(), the rules pass %d bytes at rule %d; the rest is left out.\n",
                     static_cast<int>(tarv_stored_rule::max_rule_bytes), number);
            full = true;
            continue;
        }
        record.rule_list.push_back(std::move(rule));
    }
}

}  // namespace

// Starts from a default record, moves in the fields to be kept, then replaces *this. Every switch,
// size and layout not moved across returns to its default.
void tarv_char_config::reset_preferences() {
    tarv_char_config defaults;
    defaults.name = std::move(name);
    defaults.font = std::move(font);
    defaults.font_size = font_size;
    defaults.button_font = std::move(button_font);
    defaults.button_font_size = button_font_size;
    defaults.popup_window_list = std::move(popup_window_list);
    defaults.rule_list = std::move(rule_list);
    defaults.alias_list = std::move(alias_list);
    defaults.speech = std::move(speech);
    defaults.unknown_elements = std::move(unknown_elements);
    *this = std::move(defaults);
}

void tarv_char_config::normalize() {
    // For example, a font_size of 0 or 151 becomes 10.
    font_size = in_range_or(font_size, 2, 150, 10);
    // The fonts take 1..256 points, and the larger button font is two points
    // up: a corrupt value must not overflow on its way there.
    button_font_size = in_range_or(button_font_size, 1, 256, 6);
    // Applies the switch_fields table, so every on/off setting ends up 0 or 1.
    for (auto field : switch_fields) this->*field &= 1;
    // The unsigned cast catches negatives as well: -1 becomes a huge value and so falls back to 0.
    if (static_cast<unsigned>(group_status_display) > 2) group_status_display = 0;
    // current_layout is clamped to 0..2, unlike the fields around it, which fall back to a
    // default.
    if (current_layout < 0) current_layout = 0;
    if (current_layout > 2) current_layout = 2;
    if (static_cast<unsigned>(font_colors_setting) > 3) font_colors_setting = 0;
    // Out-of-range background settings fall back to 3, not 0.
    if (static_cast<unsigned>(theme_bg_setting) > 5) theme_bg_setting = 3;
    automap_size = in_range_or(automap_size, 1, 400, 11);
    input_height = in_range_or(input_height, 24, 800, 48);
    channel_window_height = in_range_or(channel_window_height, 10, 80, 25);
    for (auto& rule : rule_list) {
        rule.regex &= 1;
        rule.enabled &= 1;
    }
    for (auto& entry : popup_window_list) {
        // Overlong popup names are cut to max_name bytes.
        if (entry.name.size() > tarv_popup_geometry::max_name) entry.name.resize(tarv_popup_geometry::max_name);
        // A window sized or placed from a corrupt entry could not be shown;
        // such an entry falls back to the defaults.
        if (entry.width < 0 || entry.height < 0 || entry.width > 8192 || entry.height > 8192) {
            entry.width = 0;
            entry.height = 0;
        }
        // Each coordinate falls back to 48 on its own; the other one is left as it was.
        if (entry.x < -32768 || entry.x > 32767) entry.x = 48;
        if (entry.y < -32768 || entry.y > 32767) entry.y = 48;
    }
    // The speech settings keep their own ranges.
    speech.normalize();
}

// Reads until read_tag reports no further child. `after` starts empty, so unknown elements before
// the first known key are carried with "" and written first.
void tarv_read_char_config(tarv_xml_reader& reader, tarv_char_config& record) {
    char tag[tag_size];
    auto text = std::make_unique<char[]>(text_value_size);
    // The known element read last, by the name it is written under: what
    // follows it unknown is written back after it.
    std::string after;
    // One budget covers the whole record: the same variable is handed to every read_element call.
    std::size_t unknown_budget = tarv_char_config::unknown_text_limit;
    auto known = [&](const char* key) { after = key; };
    while (reader.read_tag(tag, sizeof tag)) {
        if (word_equals(tag, "name")) {
            // Only the name is percent-unescaped. Its buffer is allocated for each name tag
            // because it is larger than the text buffer.
            auto name = std::make_unique<char[]>(name_value_size);
            if (reader.read_data(name.get(), name_value_size)) record.name = tarv_percent_unescape(name.get());
            known("name");
            continue;
        }
        if (word_equals(tag, "font")) {
            // Fonts are taken as they stand, with no unescaping, and are written back the same
            // way.
            if (reader.read_data(text.get(), text_value_size)) record.font = text.get();
            known("font");
            continue;
        }
        if (word_equals(tag, "button_font")) {
            if (reader.read_data(text.get(), text_value_size)) record.button_font = text.get();
            known("button_font");
            continue;
        }
        if (word_equals(tag, "font_size")) {
            reader.read_data(&record.font_size);
            known("font_size");
            continue;
        }
        if (word_equals(tag, "button_font_size")) {
            reader.read_data(&record.button_font_size);
            known("button_font_size");
            continue;
        }
        if (word_equals(tag, "popup_window_list")) {
            read_popup_list(reader, record);
            known("popup_window_list");
            continue;
        }
        if (word_equals(tag, "rule_list")) {
            read_rule_list(reader, record);
            known("rule_list");
            continue;
        }
        if (word_equals(tag, "alias_list")) {
            tarv_read_alias_config(reader, record.alias_list);
            known("alias_list");
            continue;
        }
        if (word_equals(tag, "speech")) {
            tarv_read_speech_config(reader, record.speech);
            known("speech");
            continue;
        }
        // Linear search through the table; the keys are all distinct, so at most one entry
        // matches.
        const int_key* int_field = nullptr;
        for (const auto& k : file_int_keys)
            if (word_equals(tag, k.key)) int_field = &k;
        if (int_field) {
            // Stored unchecked; normalize brings it into range.
            reader.read_data(&(record.*int_field->field));
            known(int_field->key);
            continue;
        }
        // Keys written by earlier clients.
        int value = 0;
        // Old keys do not call known(), so an unknown element after one is tied to the last
        // current key before it.
        if (word_equals(tag, "use_new_layout")) {
            if (reader.read_data(&value)) record.current_layout = value != 0 ? 1 : 0;
        } else if (word_equals(tag, "bright_color_display")) {
            // Only a nonzero value sets the colour scheme, and the last such key in the file wins:
            // bright 1 followed by zmud 1 gives 2.
            if (reader.read_data(&value) && value != 0) record.font_colors_setting = 1;
        } else if (word_equals(tag, "zmud_color_display")) {
            if (reader.read_data(&value) && value != 0) record.font_colors_setting = 2;
        } else if (word_equals(tag, "gmud_color_display")) {
            if (reader.read_data(&value) && value != 0) record.font_colors_setting = 3;
        } else {
            // A later client's: kept for the file this one writes.
            tarv_char_config::unknown_element kept{after, {}};
            // An element that read_element rejects is logged and dropped, and it is not written
            // back.
            if (reader.read_element(kept.element, unknown_budget))
                record.unknown_elements.push_back(std::move(kept));
            else
                TARV_LOG(1, "Warning in tarv_read_char_config(), element '%s' is damaged or too large; left out.\n",
                         tag);
        }
    }
}

void tarv_write_char_config(tarv_xml_writer& writer, const tarv_char_config& record) {
    const auto& unknown = record.unknown_elements;
    // Marks each kept element once it is written, so none is written twice even if carry runs more
    // than once for the same key.
    std::vector<bool> carried(unknown.size(), false);
    // The elements kept from the file that stood after `key` there.
    auto carry = [&](const char* key) {
        for (std::size_t i = 0; i < unknown.size(); ++i) {
            if (carried[i] || unknown[i].after != key) continue;
            writer.write_element(unknown[i].element);
            carried[i] = true;
        }
    };
    writer.write_tag("single_config", 1);
    // Unknown elements that stood before every known key in the file.
    carry("");
    writer.write_value("name", tarv_percent_escape(record.name).c_str());
    carry("name");
    writer.write_value("font", record.font.c_str());
    carry("font");
    writer.write_value("font_size", record.font_size);
    carry("font_size");
    writer.write_value("button_font", record.button_font.c_str());
    carry("button_font");
    writer.write_value("button_font_size", record.button_font_size);
    carry("button_font_size");
    // The integers go out in table order, and each key is followed by the elements that followed
    // it when the file was read.
    for (const auto& k : file_int_keys) {
        writer.write_value(k.key, record.*k.field);
        carry(k.key);
    }
    writer.write_tag("popup_window_list", 1);
    for (const auto& entry : record.popup_window_list) {
        writer.write_tag("single_popup_window", 1);
        writer.write_value("name", entry.name.c_str());
        writer.write_value("x", entry.x);
        writer.write_value("y", entry.y);
        writer.write_value("width", entry.width);
        writer.write_value("height", entry.height);
        writer.end_tag("single_popup_window", 1);
    }
    writer.end_tag("popup_window_list", 1);
    carry("popup_window_list");
    tarv_write_speech_config(writer, record.speech);
    carry("speech");
    // The rule list is written only when it is not empty. If it is empty, the elements that
    // followed it are not carried here and go out in the final loop instead.
    if (!record.rule_list.empty()) {
        writer.write_tag("rule_list", 1);
        for (const auto& rule : record.rule_list) {
            writer.write_tag("rule", 1);
            writer.write_value("pattern", rule.pattern.c_str());
            writer.write_value("regex", rule.regex);
            writer.write_value("enabled", rule.enabled);
            for (const auto& action : rule.actions) writer.write_value("action", action.c_str());
            writer.end_tag("rule", 1);
        }
        writer.end_tag("rule_list", 1);
        carry("rule_list");
    }
    // Writes nothing when the aliases are at their defaults, but the elements that followed them
    // are still carried at this point.
    tarv_write_alias_config(writer, record.alias_list);
    carry("alias_list");
    // What stood after an element not written this time.
    for (std::size_t i = 0; i < unknown.size(); ++i)
        if (!carried[i]) writer.write_element(unknown[i].element);
    // The leftover loop runs before the closing tag, so every kept element stays inside
    // "single_config".
    writer.end_tag("single_config", 1);
}

namespace {

// Replaces bytes outside 32..126, path separators and '%' with %XX, for example "a/b" becomes
// "a%2Fb". A leading '.' is always escaped, and a leading '-' only when escape_dash is set.
std::string escape_file_base(const std::string& name, bool escape_dash) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool unsafe = c < 32 || c > 126 || c == '/' || c == '\\' || c == '%' ||
                      (i == 0 && (c == '.' || (escape_dash && c == '-')));
        if (unsafe) {
            char escaped[4];
            // Four bytes fit "%2F" plus the terminator exactly, since c never exceeds two hex
            // digits.
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

// Escapes the name and, when the result is longer than limit, shortens it to limit bytes. If limit
// cannot hold the marker and the digest, which take 34 bytes, the full escaped name is returned.
std::string tarv_char_config_file_base(const std::string& name, std::size_t limit) {
    std::string out = escape_file_base(name, true);
    constexpr std::size_t digest_digits = 32;
    constexpr std::string_view marker = "%~";
    if (out.size() <= limit || limit < marker.size() + digest_digits) return out;
    // The start of the name, cut between escapes, then a digest of all of it.
    const std::size_t room = limit - marker.size() - digest_digits;
    std::size_t cut = 0;
    while (cut < out.size()) {
        // A %XX escape is kept or cut as a whole three-byte unit, so the cut never splits one.
        const std::size_t unit = out[cut] == '%' ? 3 : 1;
        if (cut + unit > room) break;
        cut += unit;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    // The digest is taken over the raw name, not the escaped one. If it fails or comes back too
    // short, the error is logged and zeroed bytes are used in its place.
    if (!EVP_Digest(name.data(), name.size(), digest, &digest_length, EVP_sha256(), nullptr) ||
        digest_length * 2 < digest_digits) {
        TARV_LOG(1, "Error in tarv_char_config_file_base(), no digest for a name of %zu bytes.\n", name.size());
        digest_length = 16;
        std::memset(digest, 0, sizeof digest);
    }
    static const char hex[] = "0123456789abcdef";
    out.resize(cut);
    out += marker;
    // The first 16 bytes of the digest, two hex digits each, give the 32 digits.
    for (std::size_t i = 0; i < digest_digits / 2; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Escapes like the current base but leaves a leading '-' as it is, and never shortens the name.
std::string tarv_char_config_legacy_file_base(const std::string& name) { return escape_file_base(name, false); }

// Cuts the name to max_name before escaping and again after, because escaping can make it longer
// than max_name.
std::string tarv_popup_geometry::key(const std::string& popup_name) {
    // Names saved before keep their key: '%' stays as it is.
    std::string out = tarv_percent_escape(popup_name.substr(0, max_name), true);
    if (out.size() > static_cast<std::size_t>(max_name)) out.resize(max_name);
    return out;
}
