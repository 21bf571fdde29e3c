// SPDX-License-Identifier: MIT
// writefmt and conwritefmt over arbitrary formats with valid arguments: numeric and
// string directives, random widths, "%p" alternatives, "%f" and "%m" nesting. A model of
// how the interpreter consumes its arguments gives every argument it will read the kind
// of value it needs (a format that would read outside the argument list, or nest without
// end, has that directive replaced first); every other argument is a word whose use as a
// string is caught. The interpreter must read nothing outside a format or an argument.
//
// Input: byte 0 (7: conwritefmt), then pieces separated by zero bytes: the format, then
// what argument 0, 1, ... holds: a string (also read as a nested format), 0x01 and
// anything for a bad string (a word that is not a positive address), or 0x02 and four
// bytes for a number.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_section.h"

namespace {

constexpr int argument_count = 26;
constexpr int deepest = 6;
constexpr long most_steps = 5000;

enum class Kind { number, text, bad };

struct Argument {
    Kind kind = Kind::number;
    Word value = 0;     // for numbers and bad strings
    std::string text;   // for strings
    bool read = false;  // some directive reads it
};

// What the interpreter will do with the formats and arguments as they stand: false, with
// the place to change, when a directive would read outside the list, nest too deep, or a
// number would be read as a string.
struct Model {
    std::string* top;
    std::vector<Argument>& args;
    long steps = 0;
    std::string* patch_text = nullptr;
    std::size_t patch_at = 0;
    int retype = -1;

    bool take(int& cursor, bool as_string, std::string& f, std::size_t at)
    {
        if (cursor < 0 || cursor >= argument_count) {
            patch_text = &f;
            patch_at = at;
            return false;
        }
        Argument& a = args[cursor];
        if (as_string && a.kind == Kind::number) {
            retype = cursor;
            return false;
        }
        a.read = true;
        ++cursor;
        return true;
    }

    Word value_of(int slot) const
    {
        const Argument& a = args[slot];
        return a.kind == Kind::text ? 4096 : a.value;  // a string's address is never 1
    }

    bool interpret(std::string& f, int& cursor, int depth)
    {
        const std::size_t n = f.size();
        for (std::size_t i = 1; i <= n; ++i) {
            if (++steps > most_steps) return false;
            if (f[i - 1] != '%') continue;
            if (++i > n) break;
            const std::size_t letter_at = i - 1;
            char letter = f[letter_at];
            if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
            switch (letter) {
            case 'S':
                if (!take(cursor, true, f, letter_at)) return false;
                break;
            case 'T':
                ++i;
                if (!take(cursor, true, f, letter_at)) return false;
                break;
            case 'C':
            case 'N':
                if (!take(cursor, false, f, letter_at)) return false;
                break;
            case 'I': case 'Z': case 'U': case 'X': case 'O': case 'B':
                ++i;
                if (!take(cursor, false, f, letter_at)) return false;
                break;
            case 'F': {
                int slot = cursor;
                if (!take(cursor, true, f, letter_at)) return false;
                if (args[slot].kind != Kind::text) break;  // "##Bad format##" has no directives
                if (depth == deepest) {
                    patch_text = &f;
                    patch_at = letter_at;
                    return false;
                }
                if (!interpret(args[slot].text, cursor, depth + 1)) return false;
                break;
            }
            case 'M': {
                // The library's lookupmess gives "<mess:%-%n>": back one, then that number.
                if (!take(cursor, false, f, letter_at)) return false;
                --cursor;
                if (!take(cursor, false, f, letter_at)) return false;
                break;
            }
            case 'P': {
                int slot = cursor;
                if (!take(cursor, false, f, letter_at)) return false;
                const bool plural = value_of(slot) != 1;
                if (++i > n) break;
                if (f[i - 1] != '\\') break;
                bool state = plural;
                while (++i <= n) {
                    if (f[i - 1] == '\\') {
                        state = !state;
                        if (state == plural) break;
                    }
                }
                break;
            }
            case '+':
            case '$':
                ++cursor;
                break;
            case '-':
                --cursor;
                break;
            default:
                break;
            }
        }
        return true;
    }
};

// Makes the model's run come true, changing formats and argument kinds where needed; false
// if the input needs more work than an input should take.
bool settle(std::string& top, std::vector<Argument>& args)
{
    for (int round = 0; round < 300; ++round) {
        for (Argument& a : args) a.read = false;
        Model m{&top, args};
        int cursor = 0;
        if (m.interpret(top, cursor, 0)) return true;
        if (m.retype >= 0) {
            args[m.retype].kind = Kind::text;
        } else if (m.patch_text) {
            (*m.patch_text)[m.patch_at] = 'q';
        } else {
            return false;
        }
    }
    return false;
}

template <std::size_t... I>
Word format_call(int slot_number, Word format, const Word (&a)[argument_count], std::index_sequence<I...>)
{
    return fuzz::call(slot_number, format, a[I]...);
}

}  // namespace

void fuzz::prepare() {}

int fuzz::one_input(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return -1;
    const bool console = (data[0] & 7) == 7;
    std::vector<std::string> pieces(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    std::string top = pieces[0].substr(0, 255);
    std::vector<Argument> args(argument_count);
    for (int k = 0; k < argument_count && k + 1 < static_cast<int>(pieces.size()); ++k) {
        const std::string& p = pieces[k + 1];
        Argument& a = args[k];
        if (!p.empty() && p[0] == 1) {
            a.kind = Kind::bad;
            a.value = -static_cast<Word>(p.size() - 1);
        } else if (!p.empty() && p[0] == 2) {
            a.kind = Kind::number;
            unsigned char b[4] = {};
            std::memcpy(b, p.data() + 1, std::min<std::size_t>(4, p.size() - 1));
            a.value = static_cast<Word>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<UWord>(b[3]) << 24);
            a.text = p.substr(1, 255);
        } else {
            a.kind = Kind::text;
            a.text = p.substr(0, 255);
        }
    }
    if (!settle(top, args)) return -1;

    Word values[argument_count];
    for (int k = 0; k < argument_count; ++k) {
        const Argument& a = args[k];
        if (!a.read)
            values[k] = unusable();
        else if (a.kind == Kind::text)
            values[k] = packed(a.text);
        else
            values[k] = a.value;
    }
    const Word saved = G(slot::result2) = 31337;
    format_call(console ? slot::conwritefmt : slot::writefmt, packed(top), values,
                std::make_index_sequence<argument_count>());
    if (G(slot::result2) != saved) {
        std::fprintf(stderr, "the format interpreter changed result2\n");
        std::abort();
    }
    return 0;
}
