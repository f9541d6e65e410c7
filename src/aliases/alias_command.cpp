/*
 * Parses the text after //alias into a verb with its name or text, then runs it on an alias book
 * and returns what the player is shown. Parsing only splits words and matches keywords without
 * regard to ASCII case; every check on names, texts and separators is left to the book, whose
 * refusal reason is wrapped in a message. Help and the listing are built from the book's current
 * separator, so both describe how lines are split at the moment they are asked for.
 */
#include "aliases/alias_command.h"

#include "aliases/alias_book.h"

namespace {

// The next word, and the rest after the blanks that follow it.
std::string_view take_word(std::string_view& rest)
{
    // Leading blanks, line feeds included, are dropped first, so "  add  k kill" gives "add" and
    // leaves "k kill".
    rest = tarv_alias_trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !tarv_alias_blank(rest[end])) ++end;
    const std::string_view word = rest.substr(0, end);
    rest = tarv_alias_trim(rest.substr(end));
    return word;
}

bool same_word(std::string_view word, std::string_view keyword)
{
    // Only the word is folded, and only A-Z, so the keyword must be written in lower case: "ADD"
    // matches "add".
    if (word.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i]) return false;
    }
    return true;
}

std::string separator_words(const std::string& separator)
{
    return separator.empty() ? "not split (//alias separator ;; splits them at ;;)"
                             : "split at " + separator + " (//alias separator off: never)";
}

std::string help_text(const tarv_alias_book& book)
{
    // With splitting off, the example still uses ;; so the help can show an alias that sends two
    // commands.
    const std::string separator = book.separator().empty() ? ";;" : book.separator();
    return "\nAliases: your own commands, kept with your character."
           "\n//alias add NAME TEXT     a line whose first word is NAME sends TEXT instead"
           "\n//alias list              the aliases"
           "\n//alias remove NAME       forget the alias NAME"
           "\n//alias separator TEXT    what splits a line into commands; off: nothing does"
           "\nIn TEXT, $1 to $9 are the words typed after NAME, $* all that follows it, $$ a $;"
           "\na TEXT without them gets what follows NAME at its end. For example:"
           "\n  //alias add k kill               k rat    sends  kill rat"
           "\n  //alias add ta tell Ada $*       ta hi there  sends  tell Ada hi there"
           "\n  //alias add kl kill $1" +
           separator + "loot $1  kl rat   sends  kill rat, then loot rat"
           "\n  //alias add sf01 cast heal       Shift+F1 casts (F1 is f01, Ctrl+F1 cf01)"
           "\nAn alias may use another, ten deep. Commands on one line are " +
           separator_words(book.separator()) +
           ".\nA line that starts with \\ is sent as typed, past every alias: \\k rat sends k rat."
           "\nAliases work while your character plays. Preferences / Aliases... edits them too."
           "\n";
}

tarv_alias_command failed(std::string reason)
{
    tarv_alias_command command;
    command.verb = tarv_alias_verb::error;
    command.error = std::move(reason);
    return command;
}

std::string numbered(int index, const tarv_alias& alias)
{
    // Numbers are right-aligned in three places: 1 becomes "  1. ", 10 " 10. " and 100 "100. ".
    const int n = index + 1;
    return "\n" + std::string(n < 10 ? "  " : n < 100 ? " " : "") + std::to_string(n) + ". " +
           tarv_alias_summary(alias);
}

std::string listing(const tarv_alias_book& book)
{
    const std::string split = "\nCommands on one line are " + separator_words(book.separator()) + ".\n";
    // An empty book still reports how lines are split.
    if (book.count() == 0) return "\nThere are no aliases yet; //alias alone shows how to make one." + split;
    std::string text = "\nAliases (" + std::to_string(book.count()) + "):";
    for (int i = 0; i < book.count(); ++i) text += numbered(i, book.aliases()[static_cast<std::size_t>(i)]);
    return text + split;
}

}  // namespace

tarv_alias_command tarv_parse_alias_command(std::string_view argument)
{
    std::string_view rest = argument;
    const std::string_view verb = take_word(rest);
    tarv_alias_command command;
    // An empty argument, or help in any case, leaves the command at its default verb, help.
    if (verb.empty() || same_word(verb, "help")) return command;
    if (same_word(verb, "add")) {
        command.verb = tarv_alias_verb::add;
        command.name = std::string(take_word(rest));
        if (command.name.empty()) return failed("which alias? //alias add NAME TEXT, as in //alias add k kill $*");
        // The text is everything after the name with its inner blanks kept; take_word has already
        // cut the blanks on both sides of it.
        command.text = std::string(rest);
        return command;
    }
    if (same_word(verb, "list")) {
        command.verb = tarv_alias_verb::list;
        return command;
    }
    if (same_word(verb, "remove")) {
        command.verb = tarv_alias_verb::remove;
        command.name = std::string(take_word(rest));
        if (command.name.empty()) return failed("which alias? Give its name from //alias list");
        // Names never hold blanks, so anything left after the first word means the player typed
        // more than a name.
        if (!rest.empty()) return failed("'" + command.name + " " + std::string(rest) + "' is not one alias name");
        return command;
    }
    if (same_word(verb, "separator")) {
        command.verb = tarv_alias_verb::separator;
        // Off, in any case, leaves text empty, and an empty separator switches splitting off.
        if (rest.empty())
            command.show_only = true;
        else if (!same_word(rest, "off"))
            command.text = std::string(rest);
        return command;
    }
    return failed("'" + std::string(verb) + "' is not an //alias command");
}

std::string tarv_run_alias_command(tarv_alias_book& book, std::string_view argument)
{
    const tarv_alias_command command = tarv_parse_alias_command(argument);
    std::string reason;
    switch (command.verb) {
    case tarv_alias_verb::help: return help_text(book);
    case tarv_alias_verb::list: return listing(book);
    case tarv_alias_verb::error: return "\n" + command.error + ". //alias alone shows how aliases are made.\n";
    case tarv_alias_verb::add: {
        bool replaced = false;
        reason = book.add(command.name, command.text, &replaced);
        if (!reason.empty()) return "\nNo alias added: " + reason + ".\n";
        // The name from take_word has no blanks at its ends, so after a successful add the same
        // name finds the alias.
        const tarv_alias* alias = book.find(command.name);
        return std::string(replaced ? "\nAlias changed: " : "\nAlias added: ") + tarv_alias_summary(*alias) + "\n";
    }
    case tarv_alias_verb::remove: {
        // The summary is taken before the removal, as the alias is gone afterwards.
        const tarv_alias* alias = book.find(command.name);
        const std::string summary = alias ? tarv_alias_summary(*alias) : "";
        reason = book.remove(command.name);
        if (!reason.empty()) return "\nNothing removed: " + reason + ".\n";
        return "\nAlias removed: " + summary + "\n";
    }
    case tarv_alias_verb::separator:
        if (!command.show_only) {
            reason = book.set_separator(command.text);
            // On refusal the separator is unchanged, and an empty one is shown as off.
            const std::string now = book.separator().empty() ? "off" : book.separator();
            if (!reason.empty()) return "\nThe separator stays " + now + ": " + reason + ".\n";
        }
        return "\nCommands on one line are " + separator_words(book.separator()) + ".\n";
    }
    return {};
}
