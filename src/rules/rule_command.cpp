/*
 * Reads the text typed after //rule into a tarv_rule_command and runs it against the rule book,
 * returning what the player is shown. tarv_parse_rule_command picks the verb; "add" goes to
 * parse_add, which splits the action's words from the pattern, while the numbered verbs read one
 * rule number. tarv_run_rule_command turns the player's number into an index from 0, calls the
 * book, and words its answer or the book's reason for refusing.
 */
#include "rules/rule_command.h"

#include <algorithm>

#include "config/config.h"
#include "rules/rule_book.h"
#include "rules/rule_words.h"

namespace {

// Shown for //rule alone or //rule help; its lines start with a line break, as every answer here
// does.
const char* const help_text =
    "\nRules: your own ways with the lines of the game."
    "\n//rule add highlight COLOUR PATTERN  colour what PATTERN finds; COLOUR is red, green,"
    "\n                                     yellow, blue, magenta, cyan or white, as in"
    "\n                                     bright-cyan or white-on-blue; 'highlight line"
    "\n                                     COLOUR' colours the whole line"
    "\n//rule add hide PATTERN              hide the lines it is found in"
    "\n//rule add sound NAME PATTERN        play a sound of the sound pack (or click, bump)"
    "\n//rule add tab NAME PATTERN          copy the line to the channel tab NAME"
    "\n//rule add speak PATTERN             speak the line at once"
    "\n//rule add silence PATTERN           never speak the line"
    "\n//rule list                          the rules, numbered"
    "\n//rule remove N                      remove rule N"
    "\n//rule off N, //rule on N            switch rule N off, and on again"
    "\n//rule up N, //rule down N           move rule N (a higher rule wins)"
    "\n//rule hidden on                     show the lines rules hid, in saved logfiles too"
    "\n//rule hidden off                    leave them out again"
    "\nPATTERN is words, found whole and in any case anywhere in a line, or after re: a"
    "\nregular expression (re:^\\w+ tells you), blanks at its end and all; \\re: begins words that"
    "\nstart with re:. Preferences / Rules... edits them too."
    "\n";

// A rule number as the player counts: 1 to a few digits, nothing else.
bool read_number(std::string_view word, int* out)
{
    // At most six digits keeps the value below a million, so it cannot overflow an int. "0" is
    // accepted here and refused by the book, since it becomes index -1.
    if (word.empty() || word.size() > 6) return false;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *out = value;
    return true;
}

tarv_rule_command failed(std::string reason)
{
    tarv_rule_command command;
    command.verb = tarv_rule_verb::error;
    command.error = std::move(reason);
    return command;
}

// line_end: where the typed line ends, blanks and all.
tarv_rule_command parse_add(std::string_view rest, const char* line_end)
{
    tarv_rule_command command;
    command.verb = tarv_rule_verb::add;
    // The action's own words, then the pattern: the rest of the line.
    std::string_view kind = tarv_rule_take_word(rest);
    std::string action_text(kind);
    int words = 0;
    // "highlight line red rat" takes two more words (line, red); "highlight red rat" takes one.
    // "line" counts only as a whole word, so a colour such as "lines" is not taken for it.
    if (tarv_rule_same_word(kind, "highlight")) {
        std::string_view next = tarv_rule_trim(rest);
        words = (next.size() >= 4 && tarv_rule_same_word(next.substr(0, 4), "line") &&
                 (next.size() == 4 || next[4] == ' ' || next[4] == '\t'))
                    ? 2
                    : 1;
    } else if (tarv_rule_same_word(kind, "sound") || tarv_rule_same_word(kind, "tab")) {
        words = 1;
    }
    // The pattern is the rest of the line as typed: a regular expression
    // keeps the blanks at its end.
    const char* pattern_start = kind.data() + kind.size();
    for (int i = 0; i < words; ++i) {
        std::string_view word = tarv_rule_take_word(rest);
        // A missing word ends the action early; the action text then lacks it and
        // tarv_parse_rule_action decides what to do.
        if (word.empty()) break;
        action_text += " ";
        action_text += word;
        pattern_start = word.data() + word.size();
    }
    tarv_rule_action action;
    std::string reason;
    if (!tarv_parse_rule_action(action_text, &action, &reason)) return failed(reason);
    command.rule.actions.push_back(std::move(action));
    // The larger pointer keeps the pattern's length from going negative when the words taken reach
    // the end of the line.
    const char* const end = std::max(line_end, pattern_start);
    tarv_parse_rule_pattern(std::string_view(pattern_start, static_cast<std::size_t>(end - pattern_start)),
                            &command.rule);
    // An empty pattern, or one of blanks only, is refused here so that the book never sees a rule
    // without one.
    if (tarv_rule_trim(command.rule.pattern).empty())
        return failed("a rule needs a pattern after its action, as in //rule add hide Town crier");
    return command;
}

std::string numbered(int index, const tarv_rule& rule)
{
    // Pads the number so that the dots line up for rules 1 to 999: "  1.", " 10.", "100.".
    return "\n" + std::string(index + 1 < 10 ? "  " : index + 1 < 100 ? " " : "") + std::to_string(index + 1) + ". " +
           tarv_rule_summary(rule);
}

std::string listing(const tarv_rule_book& book)
{
    if (book.count() == 0) return "\nThere are no rules yet; //rule alone shows how to make one.\n";
    std::string text = "\nRules (" + std::to_string(book.count()) + "):";
    for (int i = 0; i < book.count(); ++i) text += numbered(i, book.rules()[static_cast<std::size_t>(i)]);
    // Rules kept unused are not numbered, since the editing commands cannot reach them.
    if (book.unused() > 0)
        text += "\n(" + std::to_string(book.unused()) + " more in the character file, kept unused.)";
    return text + "\n";
}

}  // namespace

std::string tarv_rule_summary(const tarv_rule& rule)
{
    return tarv_rule_pattern_text(rule) + "  ->  " + tarv_rule_actions_text(rule) + (rule.enabled ? "" : "  (off)");
}

tarv_rule_command tarv_parse_rule_command(std::string_view argument)
{
    std::string_view rest = argument;
    const std::string_view verb = tarv_rule_take_word(rest);
    tarv_rule_command command;
    // Nothing typed, or "help", leaves the command as made, whose verb is help.
    if (verb.empty() || tarv_rule_same_word(verb, "help")) return command;
    // The end of the whole argument is passed so that the pattern keeps the blanks typed at its
    // end.
    if (tarv_rule_same_word(verb, "add")) return parse_add(rest, argument.data() + argument.size());
    if (tarv_rule_same_word(verb, "list")) {
        command.verb = tarv_rule_verb::list;
        return command;
    }
    if (tarv_rule_same_word(verb, "hidden")) {
        // With no word after "hidden", show_hidden is left unset, so running the command only
        // reports whether hidden lines are shown.
        const std::string_view state = tarv_rule_trim(rest);
        if (tarv_rule_same_word(state, "on"))
            command.show_hidden = true;
        else if (tarv_rule_same_word(state, "off"))
            command.show_hidden = false;
        else if (!state.empty())
            return failed("'" + std::string(state) + "' is neither on nor off");
        command.verb = tarv_rule_verb::hidden;
        return command;
    }
    static const struct {
        const char* word;
        tarv_rule_verb verb;
    } numbered_verbs[] = {{"remove", tarv_rule_verb::remove}, {"off", tarv_rule_verb::off},
                          {"on", tarv_rule_verb::on},         {"up", tarv_rule_verb::up},
                          {"down", tarv_rule_verb::down}};
    for (const auto& v : numbered_verbs) {
        if (!tarv_rule_same_word(verb, v.word)) continue;
        const std::string_view number = tarv_rule_take_word(rest);
        if (number.empty()) return failed("which rule? Give its number from //rule list");
        // A number with more text after it is refused, and the message quotes everything typed
        // after the verb, trimmed.
        if (!read_number(number, &command.number) || !rest.empty())
            return failed("'" + std::string(tarv_rule_trim(argument.substr(verb.size()))) + "' is not a rule number");
        command.verb = v.verb;
        return command;
    }
    return failed("'" + std::string(verb) + "' is not a //rule command");
}

std::string tarv_run_rule_command(tarv_rule_book& book, std::string_view argument, tarv_hidden_lines* hidden)
{
    tarv_rule_command command = tarv_parse_rule_command(argument);
    // Only the numbered verbs set number; for the others index is -1 and goes unused.
    const int index = command.number - 1;
    std::string reason;
    switch (command.verb) {
    case tarv_rule_verb::help: return help_text;
    case tarv_rule_verb::list: return listing(book);
    case tarv_rule_verb::hidden:
        // hidden may be null where no display can show hidden lines.
        if (!hidden) return "\nThere are no hidden lines to show here.\n";
        if (command.show_hidden) hidden->show_hidden_lines(*command.show_hidden);
        return hidden->hidden_lines_shown() ? "\nLines your rules hide are shown (//rule hidden off leaves them out).\n"
                                            : "\nLines your rules hide are left out (//rule hidden on shows them).\n";
    case tarv_rule_verb::error: return "\n" + command.error + ". //rule alone shows how rules are made.\n";
    case tarv_rule_verb::add:
        reason = book.add(command.rule);
        if (!reason.empty()) return "\nNo rule added: " + reason + ".\n";
        // A tab rule still works with the channel window off, but the player is told where its tab
        // is.
        if (command.rule.actions.front().kind == tarv_rule_action_kind::tab && !TConfig::instance().channel_window_enable())
            return "\nRule added:" + numbered(book.count() - 1, book.rules().back()) +
                   "\n(Its tab is in the channel window: Preferences / Tabbed Channel Window shows it.)\n";
        return "\nRule added:" + numbered(book.count() - 1, book.rules().back()) + "\n";
    case tarv_rule_verb::remove: {
        // The summary is taken before removal, since the rule is gone afterwards; a bad number
        // leaves it empty and remove refuses.
        const std::string summary =
            index >= 0 && index < book.count() ? tarv_rule_summary(book.rules()[static_cast<std::size_t>(index)]) : "";
        if (reason = book.remove(index); !reason.empty()) break;
        return "\nRule " + std::to_string(command.number) + " removed: " + summary + "\n";
    }
    case tarv_rule_verb::off:
    case tarv_rule_verb::on:
        if (reason = book.set_enabled(index, command.verb == tarv_rule_verb::on); !reason.empty()) break;
        return "\nRule " + std::to_string(command.number) +
               (command.verb == tarv_rule_verb::on ? " is on:" : " is off:") +
               numbered(index, book.rules()[static_cast<std::size_t>(index)]) + "\n";
    case tarv_rule_verb::up:
    case tarv_rule_verb::down: {
        // up lowers the index by one; move refuses a rule already first or last, and its reason is
        // reported below.
        const int to = index + (command.verb == tarv_rule_verb::up ? -1 : 1);
        if (reason = book.move(index, to - index); !reason.empty()) break;
        return "\nRule " + std::to_string(command.number) + " is now rule " + std::to_string(to + 1) + ":" +
               numbered(to, book.rules()[static_cast<std::size_t>(to)]) + "\n";
    }
    }
    // Reached only through a break after the book refused, with reason set.
    return "\nNothing changed: " + reason + ".\n";
}
