/*
 * Rewrites an RE2 pattern into an expression for the scanner, using a recursive-descent translator
 * that walks the pattern once with a single cursor. run starts at alternation, which calls
 * concatenation; concatenation reads each atom (a group, class, escape, anchor or byte) and then
 * its repetition, and groups recurse back into alternation. Literals and classes go out as \xHH
 * bytes or as byte sets built in a 256-bit set, so case folding and the Perl and POSIX classes are
 * worked out here rather than by the scanner. The current flags are shared state: a bare flag
 * group changes them until its enclosing group closes and restores the outer ones. Any construct
 * not handled fails the whole translation.
 */
#include "rules/rule_syntax.h"

#include <bitset>
#include <cstdint>
#include <cstdio>

namespace {

using byte_set = std::bitset<256>;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The value of a hexadecimal digit in either case, or -1 for any other byte; escaped_byte stops or
// refuses on the -1.
int hex_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Sets every byte from from to to, both ends included; nothing is set when from is greater than
// to.
void add_range(byte_set& set, int from, int to)
{
    for (int c = from; c <= to; ++c) set.set(static_cast<std::size_t>(c));
}

// The other case of a byte as RE2 folds Latin-1: ASCII letters and the
// accented capitals and small letters 0xC0-0xDE / 0xE0-0xFE (not × and ÷).
// µ, ß and ÿ fold only to letters outside Latin-1. -1: none.
int other_case(int c)
{
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return -1;
}

// Adds the other case of every byte already in the set. It tests a copy taken before any change,
// so a byte added here is not looked at again; other_case is its own inverse, so one pass is
// enough. For example {0x61, 0xE9} becomes {0x41, 0x61, 0xC9, 0xE9}.
void add_folded(byte_set& set)
{
    const byte_set original = set;
    for (int c = 0; c < 256; ++c)
        if (original.test(static_cast<std::size_t>(c)) && other_case(c) >= 0) set.set(static_cast<std::size_t>(other_case(c)));
}

// \d \w \s and their complements as RE2 means them: \s is [\t\n\f\r ]
// (PCRE adds \v).
bool perl_class(int c, byte_set* out)
{
    byte_set set;
    // c | 0x20 lowers an ASCII letter, so 'D' and 'd' pick the same set, and the case of c then
    // chooses the complement below. 'S' therefore gives every byte except tab, line feed, form
    // feed, carriage return and space.
    switch (c | 0x20) {
    case 'd': add_range(set, '0', '9'); break;
    case 'w':
        add_range(set, '0', '9');
        add_range(set, 'A', 'Z');
        add_range(set, 'a', 'z');
        set.set('_');
        break;
    case 's':
        for (int b : {'\t', '\n', '\f', '\r', ' '}) set.set(static_cast<std::size_t>(b));
        break;
    default: return false;
    }
    *out = (c >= 'A' && c <= 'Z') ? ~set : set;
    return true;
}

// The ASCII sets of the POSIX class names. An unknown name returns false and leaves *out
// untouched, which makes class_member refuse the pattern.
bool posix_class(std::string_view name, byte_set* out)
{
    byte_set set;
    if (name == "alnum") {
        add_range(set, '0', '9'), add_range(set, 'A', 'Z'), add_range(set, 'a', 'z');
    } else if (name == "alpha") {
        add_range(set, 'A', 'Z'), add_range(set, 'a', 'z');
    } else if (name == "ascii") {
        add_range(set, 0, 0x7f);
    } else if (name == "blank") {
        set.set('\t'), set.set(' ');
    } else if (name == "cntrl") {
        add_range(set, 0, 0x1f), set.set(0x7f);
    } else if (name == "digit") {
        add_range(set, '0', '9');
    } else if (name == "graph") {
        add_range(set, '!', '~');
    } else if (name == "lower") {
        add_range(set, 'a', 'z');
    } else if (name == "print") {
        add_range(set, ' ', '~');
    } else if (name == "punct") {
        add_range(set, '!', '/'), add_range(set, ':', '@'), add_range(set, '[', '`'), add_range(set, '{', '~');
    } else if (name == "space") {
        // Unlike \s, this includes \v: tab through carriage return is 0x09-0x0d.
        add_range(set, '\t', '\r'), set.set(' ');
    } else if (name == "upper") {
        add_range(set, 'A', 'Z');
    } else if (name == "word") {
        add_range(set, '0', '9'), add_range(set, 'A', 'Z'), add_range(set, 'a', 'z'), set.set('_');
    } else if (name == "xdigit") {
        add_range(set, '0', '9'), add_range(set, 'A', 'F'), add_range(set, 'a', 'f');
    } else {
        return false;
    }
    *out = set;
    return true;
}

// Letters and digits are written as themselves, and every other byte, including those from 0x80
// up, as \xHH, so no byte can be taken by the scanner as syntax: '.' becomes \x2e and 0xE9 becomes
// \xe9.
void put_byte(std::string& out, int c)
{
    if (is_alpha(c) || is_digit(c)) {
        out += static_cast<char>(c);
        return;
    }
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", c);
    out += text;
}

// Holds the pattern, a cursor into it and the current flags. Each parsing method reads from the
// cursor, moves it past what it consumed and appends the scanner's text to its output; one
// translator serves one run.
class translator {
public:
    explicit translator(std::string_view pattern) : p_(pattern) {}

    // Fails when alternation fails or stops before the end, which happens at an unmatched ')';
    // *out is written only on success.
    bool run(std::string* out)
    {
        std::string text;
        bool empty_width = false;
        if (!alternation(text, empty_width) || at_ < p_.size()) return false;
        *out = std::move(text);
        return true;
    }

private:
    // fold is set by (?i), dot_newline by (?s) and multi_line by (?m).
    struct flags {
        bool fold = false;
        bool dot_newline = false;
        bool multi_line = false;
    };

    bool more() const { return at_ < p_.size(); }
    // The byte at the given distance past the cursor as 0-255, or -1 past the end, so callers can
    // compare without checking bounds.
    int peek(std::size_t ahead = 0) const
    {
        return at_ + ahead < p_.size() ? static_cast<unsigned char>(p_[at_ + ahead]) : -1;
    }

    // a|b|c up to a ')' or the end. empty_width: it can only ever match
    // the empty text (anchors and the like).
    bool alternation(std::string& out, bool& empty_width)
    {
        // Starts true and is ANDed with each branch: ^|$ is empty-width, but a|^ is not.
        empty_width = true;
        for (;;) {
            bool part_empty = true;
            if (!concatenation(out, part_empty)) return false;
            empty_width = empty_width && part_empty;
            if (peek() != '|') return true;
            ++at_;
            out += '|';
        }
    }

    bool concatenation(std::string& out, bool& empty_width)
    {
        // An empty concatenation, as after the '|' in a|, is empty-width; otherwise every atom
        // must be empty-width for the whole to be.
        empty_width = true;
        // Stops at '|' or ')' without consuming it; alternation and group read those.
        while (more() && peek() != '|' && peek() != ')') {
            std::string atom_text;
            bool atom_empty = false;
            // A flag group alone changes the flags and adds nothing.
            if (!atom(atom_text, atom_empty)) return false;
            if (!repetition(atom_text, atom_empty)) return false;
            out += atom_text;
            empty_width = empty_width && atom_empty;
        }
        return true;
    }

    // {n}, {n,}, {n,m} as RE2 reads them; anything else is a literal '{'.
    bool read_braces(std::size_t from, int* low, int* high, std::size_t* end) const
    {
        // Only looks ahead: the cursor does not move, and *end receives the index just past the
        // '}'.
        std::size_t i = from;
        if (i >= p_.size() || p_[i] != '{') return false;
        ++i;
        auto number = [&](int* value) {
            const std::size_t start = i;
            long n = 0;
            while (i < p_.size() && is_digit(p_[i])) {
                n = n * 10 + (p_[i] - '0');
                // Clamps at 100000 so that a long run of digits cannot overflow n.
                if (n > 100000) n = 100000;
                ++i;
            }
            *value = static_cast<int>(n);
            return i > start;
        };
        // {,n} has no first number, so it fails here and the '{' is left as a literal.
        if (!number(low)) return false;
        *high = *low;
        if (i < p_.size() && p_[i] == ',') {
            ++i;
            // {n,} has no second number, so high is -1 for no upper limit; without a comma high
            // equals low, so {3} gives 3 and 3.
            if (!number(high)) *high = -1;
        }
        if (i >= p_.size() || p_[i] != '}') return false;
        *end = i + 1;
        return true;
    }

    // Reads an optional quantifier after an atom already written to atom_text and wraps the atom
    // in it. As in read_braces, high is -1 for no upper limit.
    bool repetition(std::string& atom_text, bool& atom_empty)
    {
        int low = -1, high = -1;
        std::size_t end = 0;
        const int c = peek();
        if (c == '*') {
            low = 0, high = -1, end = at_ + 1;
        } else if (c == '+') {
            low = 1, high = -1, end = at_ + 1;
        } else if (c == '?') {
            low = 0, high = 1, end = at_ + 1;
        } else if (!read_braces(at_, &low, &high, &end)) {
            // No quantifier follows: the atom stands as it is.
            return true;
        }
        at_ = end;
        // Lazy or greedy finds the same lines.
        if (peek() == '?') ++at_;
        // RE2 takes no repetition of a repetition.
        if (peek() == '*' || peek() == '+' || peek() == '?') return false;
        // A brace quantifier straight after is refused in the same way, as in x*{2}.
        if (int l, h; read_braces(at_, &l, &h, &end)) return false;
        // An atom that wrote nothing, such as a bare flag group, has its quantifier consumed and
        // dropped.
        if (atom_text.empty()) return true;
        // For example, ^* and ^? become nothing, ^+ stays ^, and x{0} or x{0,0} becomes nothing.
        if (atom_empty || high == 0) {
            // An anchor repeated is the anchor, or nothing when it may be
            // left out; so is anything repeated no times.
            if (low == 0 || high == 0) atom_text.clear();
            return true;
        }
        // The atom is always grouped, so the quantifier covers all the text written for it, such
        // as the four characters of \x2e.
        atom_text = "(?:" + atom_text + ")";
        if (low == 0 && high == -1) {
            atom_text += '*';
        } else if (low == 1 && high == -1) {
            atom_text += '+';
        } else if (low == 0 && high == 1) {
            atom_text += '?';
        } else {
            // {2,5} stays {2,5} and {3} stays {3}; {2,} writes an empty upper bound, since high is
            // -1.
            atom_text += '{' + std::to_string(low);
            if (high != low) atom_text += ',' + (high < 0 ? std::string() : std::to_string(high));
            atom_text += '}';
        }
        return true;
    }

    // Under (?i) a byte that has another case goes out as a class of both bytes, so 'a' becomes
    // [\x41\x61]; any other byte is written by put_byte.
    void literal(std::string& out, int c)
    {
        if (flags_.fold && other_case(c) >= 0) {
            byte_set set;
            set.set(static_cast<std::size_t>(c));
            add_folded(set);
            put_set(out, set);
            return;
        }
        put_byte(out, c);
    }

    // An empty set returns false and fails the translation, as [^\x00-\xff] does. A single byte
    // goes through put_byte; otherwise each run of consecutive bytes becomes one range, so \d
    // gives [\x30-\x39].
    static bool put_set(std::string& out, const byte_set& set)
    {
        if (set.none()) return false;
        if (set.count() == 1) {
            for (int c = 0; c < 256; ++c)
                if (set.test(static_cast<std::size_t>(c))) put_byte(out, c);
            return true;
        }
        out += '[';
        for (int c = 0; c < 256;) {
            if (!set.test(static_cast<std::size_t>(c))) {
                ++c;
                continue;
            }
            int last = c;
            while (last + 1 < 256 && set.test(static_cast<std::size_t>(last + 1))) ++last;
            char text[16];
            if (last == c)
                std::snprintf(text, sizeof text, "\\x%02x", c);
            else
                std::snprintf(text, sizeof text, "\\x%02x-\\x%02x", c, last);
            out += text;
            c = last + 1;
        }
        out += ']';
        return true;
    }

    bool atom(std::string& out, bool& empty_width)
    {
        const int c = peek();
        switch (c) {
        case '(': return group(out, empty_width);
        case '[': {
            byte_set set;
            if (!char_class(&set)) return false;
            return put_set(out, set);
        }
        case '.': {
            ++at_;
            byte_set set;
            set.set();
            // Without (?s) only the line feed is left out, giving [\x00-\x09\x0b-\xff].
            if (!flags_.dot_newline) set.reset('\n');
            return put_set(out, set);
        }
        case '^':
        case '$':
            // Lines hold no line feed: only (?m) would tell them apart, and
            // it is rare enough to leave to RE2.
            if (flags_.multi_line) return false;
            ++at_;
            // $ without (?m) is RE2's end of text. It is written as \z so that the scanner does
            // not also match before a final line feed.
            out += c == '^' ? "^" : "\\z";
            empty_width = true;
            return true;
        case '\\': return escape(out, empty_width);
        // A quantifier with nothing before it fails.
        case '*':
        case '+':
        case '?':
        case ')':
            return false;
        // A '{' that opens a valid {n,m} is a quantifier with no atom and fails; any other '{' is
        // a literal byte.
        case '{': {
            int low, high;
            std::size_t end;
            if (read_braces(at_, &low, &high, &end)) return false;
            ++at_;
            literal(out, c);
            return true;
        }
        default:
            ++at_;
            literal(out, c);
            return true;
        }
    }

    // Every group, capturing or not, is written as (?:...), and the name of a (?P<name>...) group
    // is dropped.
    bool group(std::string& out, bool& empty_width)
    {
        ++at_;  // (
        // outer is restored when the group closes, so flags set inside by (?flags:...) or by a
        // bare (?flags) end with it.
        const flags outer = flags_;
        if (peek() == '?') {
            if (peek(1) == 'P' && peek(2) == '<') {
                at_ += 3;
                while (more() && peek() != '>') ++at_;
                if (!more()) return false;
                ++at_;
            } else if (peek(1) == ':') {
                at_ += 2;
            } else {
                // (?flags) for the rest of the enclosing group, (?flags:...)
                // for this one.
                ++at_;
                bool on = true;
                flags changed = flags_;
                for (;;) {
                    const int f = peek();
                    // '-' turns off every flag letter after it: (?i-s) sets fold and clears
                    // dot_newline.
                    if (f == '-') {
                        on = false;
                    } else if (f == 'i') {
                        changed.fold = on;
                    } else if (f == 's') {
                        changed.dot_newline = on;
                    } else if (f == 'm') {
                        changed.multi_line = on;
                    } else if (f == 'U') {
                        // Greediness finds the same lines.
                    } else if (f == ')') {
                        ++at_;
                        flags_ = changed;
                        // A bare flag group writes nothing and is empty-width. Returning before
                        // the restore below keeps the new flags in force until the enclosing group
                        // closes.
                        empty_width = true;
                        return true;
                    } else if (f == ':') {
                        ++at_;
                        flags_ = changed;
                        break;
                    } else {
                        // Any other letter, or the end of the pattern, fails.
                        return false;
                    }
                    ++at_;
                }
            }
        }
        std::string inner;
        if (!alternation(inner, empty_width)) return false;
        // alternation stops at ')' or at the end, and the end here means the group is never
        // closed.
        if (peek() != ')') return false;
        ++at_;
        flags_ = outer;
        out += "(?:" + inner + ")";
        return true;
    }

    // The byte an escape stands for, after the backslash: -1 when it is
    // not a single byte.
    int escaped_byte()
    {
        const int c = peek();
        switch (c) {
        case 'a': ++at_; return 7;
        case 'f': ++at_; return '\f';
        case 't': ++at_; return '\t';
        case 'n': ++at_; return '\n';
        case 'r': ++at_; return '\r';
        case 'v': ++at_; return '\v';
        case 'x': {
            ++at_;
            int value = 0;
            // \x{...} takes one to eight hex digits, and the value must stay within 0xff; \x{} and
            // an unclosed brace fail.
            if (peek() == '{') {
                ++at_;
                int digits = 0;
                while (more() && peek() != '}') {
                    const int h = hex_value(peek());
                    if (h < 0 || ++digits > 8) return -1;
                    value = value * 16 + h;
                    if (value > 0xff) return -1;
                    ++at_;
                }
                if (!more() || digits == 0) return -1;
                ++at_;
                return value;
            }
            // Otherwise exactly two hex digits are read, so \x4 followed by a byte that is not a
            // hex digit fails.
            for (int i = 0; i < 2; ++i) {
                const int h = hex_value(peek());
                if (h < 0) return -1;
                value = value * 16 + h;
                ++at_;
            }
            return value;
        }
        default: break;
        }
        if (c >= '0' && c <= '7') {
            // Octal: \0, or a digit followed by more (\1 alone would be a
            // back reference, which RE2 refuses).
            if (c != '0' && !(peek(1) >= '0' && peek(1) <= '7')) return -1;
            int value = 0;
            // At most three octal digits are read: \101 gives 65 and \0 alone gives 0, while a
            // value over 0xff, such as \777, fails.
            for (int i = 0; i < 3 && peek() >= '0' && peek() <= '7'; ++i) {
                value = value * 8 + (peek() - '0');
                ++at_;
            }
            return value <= 0xff ? value : -1;
        }
        // Any other ASCII byte that is neither a letter nor a digit stands for itself, as in \. or
        // \[. An unknown letter or a byte from 0x80 up fails.
        if (c >= 0 && c < 0x80 && !is_alpha(c) && !is_digit(c)) {
            ++at_;
            return c;
        }
        return -1;
    }

    bool escape(std::string& out, bool& empty_width)
    {
        ++at_;  // backslash
        const int c = peek();
        if (c < 0) return false;
        switch (c) {
        // Word boundaries are written back unchanged and, like the anchors, count as empty-width.
        case 'b':
        case 'B':
            ++at_;
            out += c == 'b' ? "\\b" : "\\B";
            empty_width = true;
            return true;
        // \A becomes ^, which without (?m) is the start of the text for the scanner as well.
        case 'A':
            ++at_;
            out += "^";
            empty_width = true;
            return true;
        case 'z':
            ++at_;
            out += "\\z";
            empty_width = true;
            return true;
        // \C, any byte, becomes the full class of all 256 bytes.
        case 'C': {
            ++at_;
            byte_set set;
            set.set();
            return put_set(out, set);
        }
        // Quotes everything up to \E or the end of the pattern. Each byte goes through literal, so
        // it is folded under (?i), and a doubled backslash inside counts as one.
        case 'Q': {
            ++at_;
            while (more()) {
                if (peek() == '\\' && peek(1) == 'E') {
                    at_ += 2;
                    break;
                }
                if (peek() == '\\' && peek(1) == '\\') ++at_;
                literal(out, peek());
                ++at_;
            }
            return true;
        }
        default: break;
        }
        // The Perl classes are tried first, because escaped_byte would refuse d, w and s as
        // unknown letters.
        byte_set set;
        if (perl_class(c, &set)) {
            ++at_;
            return put_set(out, set);
        }
        const int b = escaped_byte();
        if (b < 0) return false;
        literal(out, b);
        return true;
    }

    // One member of a class: a byte (from a literal or an escape), or a set
    // (\d, [:alpha:]). Returns false for what this does not know.
    bool class_member(int* single, byte_set* set, bool* is_set)
    {
        *is_set = false;
        // Reads [:name:] or [:^name:]. The name runs to the first ':]', and an unknown name fails.
        if (peek() == '[' && peek(1) == ':') {
            const std::size_t close = p_.find(":]", at_ + 2);
            if (close == std::string_view::npos) return false;
            std::string_view name = p_.substr(at_ + 2, close - at_ - 2);
            const bool negated = !name.empty() && name.front() == '^';
            if (negated) name.remove_prefix(1);
            if (!posix_class(name, set)) return false;
            if (negated) *set = ~*set;
            at_ = close + 2;
            *is_set = true;
            return true;
        }
        if (peek() == '\\') {
            ++at_;
            const int c = peek();
            if (c < 0) return false;
            // Handles \d, \S and the like inside a class.
            if (perl_class(c, set)) {
                ++at_;
                *is_set = true;
                return true;
            }
            const int b = escaped_byte();
            if (b < 0) return false;
            *single = b;
            return true;
        }
        *single = peek();
        ++at_;
        return *single >= 0;
    }

    bool char_class(byte_set* out)
    {
        ++at_;  // [
        bool negated = false;
        if (peek() == '^') {
            negated = true;
            ++at_;
        }
        byte_set set;
        bool first = true;
        // A ']' straight after '[' or '[^' is a member rather than the end, so []a] holds ']' and
        // 'a'.
        while (more() && (peek() != ']' || first)) {
            first = false;
            int low = -1;
            byte_set members;
            bool is_set = false;
            if (!class_member(&low, &members, &is_set)) return false;
            if (is_set) {
                set |= members;
                continue;
            }
            // A '-' makes a range only when a member other than ']' follows; in [a-] the '-' is
            // read as a plain byte on the next turn.
            if (peek() == '-' && peek(1) != ']' && peek(1) >= 0) {
                ++at_;
                int high = -1;
                // Both ends must be single bytes, in order: [a-\d] and [z-a] fail.
                if (!class_member(&high, &members, &is_set) || is_set || high < low) return false;
                add_range(set, low, high);
            } else {
                set.set(static_cast<std::size_t>(low));
            }
        }
        if (peek() != ']') return false;
        ++at_;
        // Folding comes before negation, so (?i)[^a] leaves out both 'a' and 'A'.
        if (flags_.fold) add_folded(set);
        *out = negated ? ~set : set;
        return true;
    }

    std::string_view p_;
    std::size_t at_ = 0;
    flags flags_;
};

}  // namespace

// Translates the whole pattern. *out is written only on success, and out may be null when only the
// yes or no is wanted.
bool tarv_rule_scan_expression(std::string_view pattern, std::string* out)
{
    translator t(pattern);
    std::string text;
    if (!t.run(&text)) return false;
    if (out) *out = std::move(text);
    return true;
}
