// The player's rules from untrusted text: the //rule command's argument as
// typed, and the rule element of a character file (damaged, hostile or cut
// short). Whatever is read is checked as the client would, compiled by RE2
// and matched against a line and against the input itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/char_config.h"
#include "config/xml.h"
#include "rules/rule.h"
#include "rules/rule_command.h"
#include "rules/rule_engine.h"
#include "support/debug_log.h"

namespace {

struct no_outputs : tarv_rule_outputs {
    void play_sound(const std::string&) override {}
    void copy_to_tab(const std::string&, const tarv_completed_line&) override {}
};

void run_rules(const std::vector<tarv_rule>& rules, std::string_view text)
{
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    engine.set_rules(rules);
    for (std::string_view line : {std::string_view("A cellar rat sniffs; Bob tells you 'hi'"), text}) {
        if (line.size() > 5999) line = line.substr(0, 5999);
        tarv_line_marks marks;
        tarv_completed_line completed;
        completed.text = line;
        completed.marks = &marks;
        engine.line_completed(completed);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tarv_debug_level = 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<tarv_rule> rules;

    if (!text.empty() && text.front() == '<') {
        tarv_xml_memory_reader reader(data, size);
        char tag[1000];
        while (reader.read_tag(tag, sizeof tag)) {
            tarv_char_config record;
            tarv_read_char_config(reader, record);
            record.normalize();
            for (const auto& stored : record.rule_list) {
                tarv_rule rule;
                if (tarv_rule_from_stored(stored, &rule, nullptr)) rules.push_back(std::move(rule));
            }
        }
    } else {
        tarv_rule_command command = tarv_parse_rule_command(text);
        if (command.verb == tarv_rule_verb::add && tarv_check_rule(command.rule, nullptr)) {
            tarv_rule_from_stored(tarv_rule_to_stored(command.rule), nullptr, nullptr);
            rules.push_back(command.rule);
        }
        // The argument's words as a single action, too.
        tarv_rule_action action;
        if (tarv_parse_rule_action(text, &action, nullptr)) tarv_rule_action_text(action);
        tarv_rule_colour colour;
        if (tarv_parse_rule_colour(text, &colour)) tarv_rule_colour_text(colour);
    }
    run_rules(rules, text);
    return 0;
}
