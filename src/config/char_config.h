// One game character's display and behaviour settings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/alias_config.h"
#include "config/speech_config.h"
#include "config/xml.h"

// Saved position and size of one popup window. A width of 0 means no size
// was saved; the requested size comes from the server and is never stored.
struct tarv_popup_geometry {
    static constexpr int max_name = 99;

    // The name a popup's geometry is kept under: only what the character
    // file's reader takes (bytes 32 to 126; others become %XX), at most
    // max_name characters. Popup names come from the server.
    static std::string key(const std::string& popup_name);

    std::string name;
    int x = 48;
    int y = 48;
    int requested_width = 0;
    int requested_height = 0;
    int width = 0;
    int height = 0;
};

// One of the player's own rules as the character file keeps it: the
// pattern and its actions in the words of the //rule command ("highlight
// bright-cyan", "hide", "sound combat/hit"). What they mean, and whether
// they make sense, is the rules' business (src/rules); this only keeps them.
struct tarv_stored_rule {
    // Past these a file is not read further: a damaged or hostile file
    // cannot make the client hold more. A player's rule book, however
    // long, is far below the bytes: every rule is kept to be written back.
    static constexpr std::size_t max_rule_bytes = 16 << 20;
    static constexpr int max_actions = 16;

    std::string pattern;
    int regex = 0;
    int enabled = 1;
    std::vector<std::string> actions;

    bool operator==(const tarv_stored_rule&) const = default;
};

struct tarv_char_config {
    std::string name;
    std::string font;
    int font_size = 8;
    std::string button_font;
    int button_font_size = 6;
    int keypad_walking = 1;
    int url_hotlinking = 1;
    int compact_mode = 0;
    int cmd_pushthrough = 0;
    int local_echo = 1;
    int cmd_separator = 1;
    int button_tooltips = 0;
    int direction_button_enable = 0;
    int hint_button_enable = 1;
    int fkey_button_display = 0;
    int status_bar = 1;
    int sky_bar = 1;
    int exp_display = 1;
    int hp_display = 0;
    int hpbar_enable = 1;
    int enemy_hp_display = 1;
    int enemy_hpbar_enable = 1;
    int popup_display = 1;
    int mw_scrollbar_enable = 1;
    int locking_scrollback_enable = 0;
    int split_scrollback = 1;
    int group_status_display = 1;
    int group_status_inverted_bars = 1;
    int current_layout = 2;
    int current_theme = 1;
    int current_background_theme = 2;
    int font_colors_setting = 0;
    int theme_bg_setting = 3;
    int automap_docked = 1;
    int automap_display = 1;
    int automap_size = 11;
    int input_height = 48;
    int channel_window_enable = 0;
    int channel_window_height = 25;
    int channel_window_dupe = 1;
    int colorflash_enable = 1;
    std::vector<tarv_popup_geometry> popup_window_list;
    tarv_speech_config speech;

    // Written only when there are any, after everything else: a client that
    // does not know them skips the element whole.
    std::vector<tarv_stored_rule> rule_list;
    // The player's aliases and command separator: the file's last element.
    tarv_alias_config alias_list;

    // What a later client wrote that this one does not know, kept as read
    // and written back where it stood: after the known element named in
    // `after` (empty: first), or at the end if that one is not written.
    struct unknown_element {
        std::string after;
        tarv_xml_element element;
        bool operator==(const unknown_element&) const = default;
    };
    std::vector<unknown_element> unknown_elements;
    // Bounds what a damaged or hostile file can make a record hold.
    static constexpr std::size_t unknown_text_limit = 1 << 20;

    // Back to the defaults for every display and behaviour field; the name,
    // the fonts, the popup entries, the speech settings, the rules and the
    // aliases stay.
    void reset_preferences();
    // Brings every field into its accepted range.
    void normalize();
};


// Reads the children of a single_config element whose opening tag was just
// read, up to and including its closing tag; unknown children are skipped.
// Values are not brought into range here (normalize does that).
void tarv_read_char_config(tarv_xml_reader& reader, tarv_char_config& record);
// Writes one complete single_config element.
void tarv_write_char_config(tarv_xml_writer& writer, const tarv_char_config& record);

// The file name (without ".cfg") a character's settings are stored under,
// and the start of its session logs' names. Names of safe characters map to
// themselves; "/", "\", "%", bytes outside 32..126 and a leading "." or "-"
// are percent-escaped, so no name can reach outside its folder, be taken for
// an option, or share a file with another name. A name whose escaped form is
// longer than `limit` keeps its start and ends in "%~" and 32 hexadecimal
// digits of its SHA-256 (no escaped name holds "%~").
constexpr std::size_t tarv_char_file_base_limit = 244;  // with ".cfg.XXXXXX", a file name's 255 bytes
std::string tarv_char_config_file_base(const std::string& name, std::size_t limit = tarv_char_file_base_limit);
// What earlier clients named the file: no escaped "-", no shortening.
std::string tarv_char_config_legacy_file_base(const std::string& name);
