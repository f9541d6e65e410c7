// A character's aliases as its file keeps them: names and texts as the
// player wrote them, and the text that splits several commands on one line.
// What they mean, and whether they make sense, is the aliases' business
// (src/aliases); this only keeps them. Kept in the character's file as one
// "alias_list" element, the last one, written only when there is something
// to keep: a client that does not know it skips it whole.
#pragma once

#include <string>
#include <vector>

struct tarv_stored_alias {
    std::string name;
    std::string text;

    bool operator==(const tarv_stored_alias&) const = default;
};

struct tarv_alias_config {
    // Past these a file is not read further: a damaged or hostile file
    // cannot make the client hold more.
    static constexpr int max_aliases = 1000;
    // Longest name and text kept, as the player counts characters.
    static constexpr int max_name = 64;
    static constexpr int max_text = 4999;
    static constexpr const char* default_separator = ";;";

    std::vector<tarv_stored_alias> aliases;
    // Empty: commands are not split.
    std::string command_separator = default_separator;

    // Nothing the defaults would not give: the element is left out.
    bool is_default() const { return aliases.empty() && command_separator == default_separator; }
    bool operator==(const tarv_alias_config&) const = default;
};

class tarv_xml_reader;
class tarv_xml_writer;

// Reads the children of an "alias_list" element whose opening tag was just
// read, up to its closing tag. An alias whose name or text cannot be read is
// logged and left out; the others load.
void tarv_read_alias_config(tarv_xml_reader& reader, tarv_alias_config& config);
// Writes one complete "alias_list" element (nothing when is_default()).
void tarv_write_alias_config(tarv_xml_writer& writer, const tarv_alias_config& config);
