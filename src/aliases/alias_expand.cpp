/*
 * Turns one typed line into the commands to send, working out every alias before anything goes
 * out. tarv_expand_aliases splits the line and hands each trimmed piece to an expander, whose
 * command() replaces a leading alias name by that alias's split and substituted text and recurses
 * on each result, while emit() appends what is not an alias. One chain of aliases in use, one use
 * count and one byte total serve the whole line, and fail() empties the output, so a refused line
 * sends nothing.
 */
#include "aliases/alias_expand.h"

#include "aliases/alias_set.h"

namespace {

// The pieces between separators, untrimmed; the whole text without one.
std::vector<std::string_view> split(std::string_view text, std::string_view separator)
{
    // A trailing separator leaves an empty last piece: "a;;b;;" split at ";;" gives "a", "b" and
    // "".
    std::vector<std::string_view> pieces;
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    for (;;) {
        const std::size_t at = text.find(separator);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    pieces.push_back(text);
    return pieces;
}

std::string_view first_word(std::string_view text)
{
    std::size_t end = 0;
    while (end < text.size() && !tarv_alias_blank(text[end])) ++end;
    return text.substr(0, end);
}

class expander {
public:
    expander(const tarv_alias_set& aliases, std::string_view separator) : aliases_(aliases), separator_(separator) {}

    tarv_alias_expansion out;

    // One command, from a line or from an alias's text.
    bool command(std::string_view text)
    {
        // A backslash piece inside an alias's text is sent as typed too, without its backslash.
        if (!text.empty() && text.front() == '\\') return emit(text.substr(1), true);
        if (text.starts_with("//")) return emit(text, false);
        const std::string_view name = first_word(text);
        const tarv_alias* alias = aliases_.find(name);
        if (!alias) return emit(text, false);
        // An alias already in the chain means a loop: with a, then b, then a again, the message
        // reads "a -> b -> a".
        for (const tarv_alias* used : chain_) {
            if (used != alias) continue;
            std::string path;
            for (const tarv_alias* a : chain_) path += a->name + " -> ";
            return fail("Alias loop: " + path + alias->name + ". Nothing was sent.");
        }
        // The chain holds the aliases being expanded, so with ten in it an eleventh is refused.
        if (static_cast<int>(chain_.size()) >= tarv_alias_max_depth) {
            std::string path;
            for (const tarv_alias* a : chain_) path += a->name + " -> ";
            return fail("Aliases nested more than " + std::to_string(tarv_alias_max_depth) + " deep: " + path +
                        alias->name + ". Nothing was sent.");
        }
        // uses_ is never reset, so it bounds every alias use on the line, not one nesting; the
        // hundred and first use is refused.
        if (++uses_ > tarv_alias_max_uses)
            return fail("One line used aliases more than " + std::to_string(tarv_alias_max_uses) +
                        " times. Nothing was sent.");

        std::string_view arguments = text.substr(name.size());
        while (!arguments.empty() && tarv_alias_blank(arguments.front())) arguments.remove_prefix(1);
        const std::vector<std::string_view> pieces = split(alias->text, separator_);
        // Words the text does not take go after its last command.
        std::size_t last = pieces.size();
        // Words after the name go into a text without $1 to $9 or $* at the end of its last piece
        // that is not blank: "kill;;  " with "rat" gives "kill rat". When the text takes them,
        // last stays past the end and nothing is appended.
        if (!arguments.empty() && !tarv_alias_takes_arguments(alias->text)) {
            last = pieces.size() - 1;
            while (last > 0 && tarv_alias_trim(pieces[last]).empty()) --last;
        }
        chain_.push_back(alias);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            std::string made;
            bool used = false;
            bool fits = tarv_alias_substitute(pieces[i], arguments, &made, &used);
            if (fits && i == last) {
                // The space is left out when the piece makes nothing, so the words alone become
                // the command.
                if (!tarv_alias_trim(made).empty()) made += ' ';
                made.append(arguments);
                fits = made.size() <= static_cast<std::size_t>(tarv_alias_max_command);
            }
            if (!fits)
                return fail("Alias " + alias->name + " makes a command longer than " +
                            std::to_string(tarv_alias_max_command) + " characters. Nothing was sent.");
            const std::string_view piece = tarv_alias_trim(made);
            // Each made piece is looked at again as a command, so aliases nest; a failure below
            // stops the whole line.
            if (!piece.empty() && !command(piece)) return false;
        }
        chain_.pop_back();
        return true;
    }

    bool emit(std::string_view text, bool as_typed)
    {
        if (static_cast<int>(out.commands.size()) >= tarv_alias_max_commands)
            return fail("One line would send more than " + std::to_string(tarv_alias_max_commands) +
                        " commands. Nothing was sent.");
        // One byte is counted for each command's line feed.
        bytes_ += text.size() + 1;
        if (bytes_ > static_cast<std::size_t>(tarv_alias_max_bytes))
            return fail("One line would send more than " + std::to_string(tarv_alias_max_bytes) +
                        " characters at once. Nothing was sent.");
        out.commands.push_back({std::string(text), as_typed});
        return true;
    }

private:
    bool fail(std::string problem)
    {
        out.commands.clear();
        out.problem = std::move(problem);
        return false;
    }

    const tarv_alias_set& aliases_;
    std::string_view separator_;
    std::vector<const tarv_alias*> chain_;
    int uses_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace

bool tarv_alias_takes_arguments(std::string_view text)
{
    // A $$ skips its second dollar, so "$$1" is a dollar and a 1 and takes no words.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '$') continue;
        const char next = text[i + 1];
        if ((next >= '1' && next <= '9') || next == '*') return true;
        if (next == '$') ++i;
    }
    return false;
}

bool tarv_alias_substitute(std::string_view text, std::string_view arguments, std::string* out, bool* used,
                           std::size_t limit)
{
    std::vector<std::string_view> words;
    // Runs of blanks separate words, so "  a  b " gives the words a and b.
    for (std::size_t i = 0; i < arguments.size();) {
        while (i < arguments.size() && tarv_alias_blank(arguments[i])) ++i;
        const std::size_t start = i;
        while (i < arguments.size() && !tarv_alias_blank(arguments[i])) ++i;
        if (i > start) words.push_back(arguments.substr(start, i - start));
    }
    out->clear();
    *used = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '$' && next >= '1' && next <= '9') {
            const std::size_t n = static_cast<std::size_t>(next - '1');
            // A number past the words typed puts in nothing but still counts as taking them: $3
            // after "a b" adds nothing.
            if (n < words.size()) out->append(words[n]);
            *used = true;
            ++i;
        } else if (c == '$' && next == '*') {
            out->append(arguments);
            *used = true;
            ++i;
        } else {
            out->push_back(c);
            if (c == '$' && next == '$') ++i;
        }
        // The length is checked after each character or insert, and false ends the work at once.
        if (out->size() > limit) return false;
    }
    return true;
}

tarv_alias_expansion tarv_expand_aliases(const tarv_alias_set& aliases, std::string_view line,
                                         std::string_view separator)
{
    expander e(aliases, separator);
    if (!line.empty() && line.front() == '\\') {
        e.emit(line.substr(1), true);
    } else if (line.starts_with("//") || separator.empty() || line.find(separator) == std::string_view::npos) {
        e.command(line);
    } else {
        for (std::string_view piece : split(line, separator)) {
            piece = tarv_alias_trim(piece);
            if (!piece.empty() && !e.command(piece)) break;
        }
    }
    return std::move(e.out);
}

bool tarv_alias_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

std::string_view tarv_alias_trim(std::string_view text)
{
    while (!text.empty() && tarv_alias_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && tarv_alias_blank(text.back())) text.remove_suffix(1);
    return text;
}
