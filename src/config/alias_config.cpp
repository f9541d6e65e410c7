#include "config/alias_config.h"

#include <cstring>
#include <memory>

#include "config/xml.h"
#include "support/debug_log.h"
#include "support/util.h"

namespace {

constexpr int tag_size = 1000;
// An escaped character takes at most three bytes; one more shows a value
// that was longer than any the client writes.
constexpr int value_size = 3 * tarv_alias_config::max_text + 2;
constexpr int separator_size = 100;
// Longer than any separator the client takes, and short enough that what
// is read is written back whole, escaped.
constexpr std::size_t max_separator = 32;

// Aliases are the player's words, Latin-1 letters included, but the file's
// reader takes only bytes 32 to 126: the others, and '%' itself, are %XX
// (tarv_percent_escape).

// The children of the element opened last, until it closes (the reader's
// depth says when). A value that cannot be read leaves its closing tag
// behind, which ends only that child here, not the alias.
bool read_alias(tarv_xml_reader& reader, tarv_stored_alias& alias, char* value)
{
    const int depth = reader.depth();
    bool have_name = false;
    bool have_text = false;
    bool damaged = false;
    char tag[tag_size];
    while (!reader.at_end() && reader.depth() >= depth) {
        if (!reader.read_tag(tag, sizeof tag)) continue;
        const bool is_name = word_equals(tag, "name") != 0;
        if (!is_name && !word_equals(tag, "text")) {
            reader.skip_data();
            continue;
        }
        if (!reader.read_data(value, value_size)) {
            damaged = true;
            continue;
        }
        std::string decoded = tarv_percent_unescape(value);
        const std::size_t limit = is_name ? tarv_alias_config::max_name : tarv_alias_config::max_text;
        if (decoded.size() > limit) {
            damaged = true;
            continue;
        }
        (is_name ? alias.name : alias.text) = std::move(decoded);
        (is_name ? have_name : have_text) = true;
    }
    return have_name && have_text && !damaged;
}

}  // namespace

void tarv_read_alias_config(tarv_xml_reader& reader, tarv_alias_config& config)
{
    const int depth = reader.depth();
    char tag[tag_size];
    auto value = std::make_unique<char[]>(value_size);
    int number = 0;
    while (!reader.at_end() && reader.depth() >= depth) {
        if (!reader.read_tag(tag, sizeof tag)) continue;
        if (word_equals(tag, "command_separator")) {
            char separator[separator_size];
            std::string decoded;
            if (reader.read_data(separator, sizeof separator) &&
                (decoded = tarv_percent_unescape(separator)).size() <= max_separator)
                config.command_separator = std::move(decoded);
            else
                TARV_LOG(1, "Warning in tarv_read_alias_config(), the command separator cannot be read; "
                            "'%s' is used.\n", config.command_separator.c_str());
            continue;
        }
        if (!word_equals(tag, "alias")) {
            reader.skip_data();
            continue;
        }
        ++number;
        if (static_cast<int>(config.aliases.size()) >= tarv_alias_config::max_aliases) {
            if (number == tarv_alias_config::max_aliases + 1)
                TARV_LOG(1, "Warning in tarv_read_alias_config(), more than %d aliases; the rest is left out.\n",
                         tarv_alias_config::max_aliases);
            reader.skip_data();
            continue;
        }
        tarv_stored_alias alias;
        if (read_alias(reader, alias, value.get()))
            config.aliases.push_back(std::move(alias));
        else
            TARV_LOG(1, "Warning in tarv_read_alias_config(), alias %d ('%s') is damaged and left out.\n", number,
                     tarv_percent_escape(alias.name).c_str());
    }
}

void tarv_write_alias_config(tarv_xml_writer& writer, const tarv_alias_config& config)
{
    if (config.is_default()) return;
    writer.write_tag("alias_list", 1);
    writer.write_value("command_separator", tarv_percent_escape(config.command_separator).c_str());
    for (const auto& alias : config.aliases) {
        writer.write_tag("alias", 1);
        writer.write_value("name", tarv_percent_escape(alias.name).c_str());
        writer.write_value("text", tarv_percent_escape(alias.text).c_str());
        writer.end_tag("alias", 1);
    }
    writer.end_tag("alias_list", 1);
}
