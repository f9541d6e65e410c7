// The player's aliases from untrusted text: the //alias command's argument
// as typed, and the alias element of a character file (damaged, hostile or
// cut short). What a file gives is checked as the client checks it, written
// back and read again (it must come back the same), and every line is
// expanded against aliases that loop, nest and take their words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "aliases/alias_book.h"
#include "aliases/alias_command.h"
#include "aliases/alias_expand.h"
#include "aliases/alias_set.h"
#include "config/char_config.h"
#include "config/xml.h"
#include "support/debug_log.h"

namespace {

// The expansion's own promises, whatever the aliases and the line.
void expand_and_check(const tarv_alias_set& set, std::string_view line, std::string_view separator)
{
    const tarv_alias_expansion e = tarv_expand_aliases(set, line, separator);
    if (!e.problem.empty() && !e.commands.empty()) std::abort();
    if (static_cast<int>(e.commands.size()) > tarv_alias_max_commands) std::abort();
    std::size_t bytes = 0;
    for (const auto& c : e.commands) bytes += c.text.size() + 1;
    if (bytes > static_cast<std::size_t>(tarv_alias_max_bytes)) std::abort();
}

void add_fixture(tarv_alias_set& set)
{
    set.put({"k", "kill $1"});
    set.put({"ta", "tell Ada $*"});
    set.put({"ping", "say $1;;pong $*"});
    set.put({"pong", "ping $2 $1"});
    set.put({"deep", "deeper $*;;deeper $*"});
    set.put({"deeper", "k $*$*;;\\$$;;$9"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarv_debug_level = 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (!text.empty() && text.front() == '<') {
        tarv_xml_memory_reader reader(data, size);
        char tag[1000];
        while (reader.read_tag(tag, sizeof tag)) {
            tarv_char_config record;
            tarv_read_char_config(reader, record);
            record.normalize();
            // Written back and read again, the aliases are the same.
            tarv_xml_string_writer writer;
            tarv_write_char_config(writer, record);
            tarv_xml_memory_reader again(writer.text().data(), writer.text().size());
            tarv_char_config back;
            if (again.read_tag(tag, sizeof tag)) tarv_read_char_config(again, back);
            if (!(back.alias_list == record.alias_list)) std::abort();

            // As the book takes them: only what passes its checks.
            tarv_alias_set set;
            const std::string& separator = record.alias_list.command_separator;
            const bool separator_ok = tarv_alias_check_separator(separator).empty();
            for (const auto& alias : record.alias_list.aliases)
                if (tarv_alias_check_name(alias.name, {}).empty() && tarv_alias_check_text(alias.text).empty())
                    set.put({alias.name, alias.text});
            for (const auto& alias : set.all()) {
                expand_and_check(set, alias.name + " one two", separator_ok ? separator : ";;");
                expand_and_check(set, alias.text, separator_ok ? separator : ";;");
            }
        }
        return 0;
    }

    // The command as typed, on a book that belongs to no character (its
    // changes are not written anywhere).
    tarv_alias_book book;
    book.add("k", "kill");
    book.add("ta", "tell Ada $*");
    const std::string reply = tarv_run_alias_command(book, text);
    if (reply.empty() || reply.front() != '\n') std::abort();
    tarv_run_alias_command(book, "list");
    const tarv_alias_command command = tarv_parse_alias_command(text);
    if (command.verb == tarv_alias_verb::add && tarv_alias_check_name(command.name, ";;").empty() &&
        tarv_alias_check_text(command.text).empty() && !book.find(command.name))
        std::abort();

    // The text as a typed line, and as what the aliases it made expand to.
    tarv_alias_set set;
    add_fixture(set);
    for (const auto& alias : book.aliases()) set.put(alias);
    expand_and_check(set, text, ";;");
    expand_and_check(set, text, "");
    expand_and_check(set, "ta " + std::string(text), ";;");
    expand_and_check(set, "ping " + std::string(text), "&&");
    if (command.verb == tarv_alias_verb::add) expand_and_check(set, command.name + " " + std::string(text), ";;");
    return 0;
}
