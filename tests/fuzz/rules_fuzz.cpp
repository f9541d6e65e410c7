// The player's rules from untrusted text: the //rule command's argument as
// typed, and the rule element of a character file (damaged, hostile or cut
// short). Whatever is read is checked as the client would, compiled, and
// matched against a line and against the input itself. A rule kept must
// come back the same from the character file and from its listing, and the
// matcher must find a rule in a line exactly where RE2 alone finds it: the
// scanner's expressions are written out from RE2's syntax, and this is where
// a mistake in that writing shows.
#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/char_config.h"
#include "config/xml.h"
#include "rules/rule.h"
#include "rules/rule_command.h"
#include "rules/rule_engine.h"
#include "rules/rule_matcher.h"
#include "support/debug_log.h"

namespace {

struct no_outputs : tarv_rule_outputs {
    void play_sound(const std::string&) override {}
    void copy_to_tab(const std::string&, const tarv_completed_line&) override {}
};

void check(bool ok)
{
    if (!ok) std::abort();
}

void run_rules(const std::vector<tarv_rule>& rules, std::string_view text)
{
    no_outputs outputs;
    tarv_rule_engine engine(&outputs);
    engine.set_rules(rules);
    tarv_rule_matcher matcher;
    matcher.compile(rules);
    // RE2 alone, rule by rule, for the rules the matcher takes.
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    std::vector<std::unique_ptr<RE2>> alone;
    for (const tarv_rule& rule : rules) {
        const bool taken = rule.enabled && tarv_rule_pattern_cost(rule.pattern, rule.regex, nullptr) >= 0;
        alone.push_back(taken ? std::make_unique<RE2>(tarv_rule_expression(rule.pattern, rule.regex), options) : nullptr);
    }
    std::vector<int> hits;
    std::vector<std::string> lines = {"A cellar rat sniffs; Bob tells you 'hi'", std::string(text)};
    // Every byte alone: where a class or a case differs, it shows.
    for (int b = 0; b < 256; ++b) lines.emplace_back(1, static_cast<char>(b));
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (line.size() > 5999) line = line.substr(0, 5999);
        if (n < 2) {
            tarv_line_marks marks;
            tarv_completed_line completed;
            completed.text = line;
            completed.marks = &marks;
            engine.line_completed(completed);
        }

        matcher.match(line, &hits);
        if (matcher.cut_short() >= 0) continue;
        const re2::StringPiece piece(line.data(), line.size());
        for (std::size_t i = 0; i < rules.size(); ++i) {
            if (!alone[i] || !alone[i]->ok()) continue;
            const bool found = std::find(hits.begin(), hits.end(), static_cast<int>(i)) != hits.end();
            check(found == RE2::PartialMatch(piece, *alone[i]));
        }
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
                if (!tarv_rule_from_stored(stored, &rule, nullptr)) continue;
                // Written back, it reads the same.
                tarv_rule again;
                check(tarv_rule_from_stored(tarv_rule_to_stored(rule), &again, nullptr) && again == rule);
                rules.push_back(std::move(rule));
            }
        }
    } else {
        tarv_rule_command command = tarv_parse_rule_command(text);
        if (command.verb == tarv_rule_verb::add && tarv_check_rule(command.rule, nullptr)) {
            // Kept in the character file and read again: the same rule.
            tarv_rule again;
            check(tarv_rule_from_stored(tarv_rule_to_stored(command.rule), &again, nullptr) && again == command.rule);
            // Listed and typed again: the same pattern.
            tarv_rule listed;
            tarv_parse_rule_pattern(tarv_rule_pattern_text(command.rule), &listed);
            check(listed.regex == command.rule.regex);
            check(listed.pattern == command.rule.pattern);
            rules.push_back(command.rule);
        }
        // The argument's words as a single action, too.
        tarv_rule_action action;
        if (tarv_parse_rule_action(text, &action, nullptr)) tarv_rule_action_text(action);
        tarv_rule_colour colour;
        if (tarv_parse_rule_colour(text, &colour)) tarv_rule_colour_text(colour);
        // And the whole input as an expression of its own.
        tarv_rule raw;
        raw.pattern = std::string(text.substr(0, tarv_rule::max_pattern));
        raw.regex = true;
        raw.actions.push_back({tarv_rule_action_kind::hide, {}, false, {}});
        if (tarv_rule_pattern_ok(raw.pattern, true, nullptr)) rules.push_back(std::move(raw));
    }
    run_rules(rules, text);
    return 0;
}
