// SPDX-License-Identifier: MIT
// Command-line arguments: rdargs matches the items of the argument text against a key
// string, rdargitem reads one item, findkey looks a name up among the keys.
//
// The argument text is read once per run: argpos starts at 1 and only ever moves on, so a
// second rdargs continues where the first one stopped.
#include <alloca.h>

#include <cstddef>
#include <memory>

#include "blib_tables.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

using word::byte;

Word argtext = 0;
Word argpos = 1;

// The qualifier bits of a key, each named for the letter that follows "/" in the key string.
enum Qualifier : unsigned char {
    required = 1,      // /A
    keyword_only = 2,  // /K
    is_switch = 4,     // /S
    prompted = 8,      // /P
    number = 16,       // /N
};

// The kinds of item rdargitem answers.
enum : Word {
    item_error = -1,
    item_end = 0,
    item_word = 1,
    item_quoted = 2,
    item_newline = 3,
    item_semicolon = 4,
    item_equals = 5,
};

// The end of the text, of the line or of the list: where the items end.
inline bool ends_the_items(Word kind) { return kind == item_end || kind == item_newline || kind == item_semicolon; }

constexpr Word bad_arguments = 120;

// The prompt buffer of rdargs: 31 words, so a prompted name has at most 123 characters.
constexpr int prompt_buffer = 6;
constexpr int prompt_words = 31;
constexpr Word prompt_chars = prompt_words * 4 - 1;
constexpr int rdargs_frame = prompt_buffer + prompt_words;

unsigned char qualifier_bit(Word letter)
{
    switch (letter) {
    case 'A': return required;
    case 'K': return keyword_only;
    case 'S': return is_switch;
    case 'P': return prompted;
    case 'N': return number;
    default: return 0;
    }
}

Word count_keys(Word keys)
{
    Word n = 1;
    for (Word i = 1; i <= word::length(keys); ++i)
        if (byte(keys, i) == ',') ++n;
    return n;
}

struct Name {
    Word start, length;
};

// The first name of key n: the characters after the n-th "," up to "/", "=" or ",".
Name first_name(Word keys, Word n)
{
    const Word len = word::length(keys);
    Word i = 1;
    for (Word commas = 0; commas < n && i <= len; ++i)
        if (byte(keys, i) == ',') ++commas;
    Name name{i, 0};
    while (i <= len && byte(keys, i) != '/' && byte(keys, i) != '=' && byte(keys, i) != ',') ++i;
    name.length = i - name.start;
    return name;
}

// Until rdargs has set the text, it is taken from the host here, so that rdargitem also
// works for a program that never calls rdargs.
Word argrdch(Word* P, Word, Word)
{
    Frame<3> F(P);
    if (argtext == 0) argtext = F.callg(slot::sys, op::getparms);
    if (argpos > word::length(argtext)) return -1;
    return byte(argtext, argpos++);
}

// The caller of keyname has made sure the name fits the prompt buffer.
Word keyname(Word* P, Word keys, Word n)
{
    Frame<6> F(P);
    Word buf = F[5];
    Name name = first_name(keys, n);
    byte(buf, 0) = static_cast<unsigned char>(name.length);
    for (Word i = 0; i < name.length; ++i) byte(buf, i + 1) = byte(keys, name.start + i);
    return buf;
}

inline bool ends_word(Word ch) { return ch == '\n' || ch == ' ' || ch == '\t' || ch == ';' || ch == '='; }

// An item too long for v is still read to its end, so that the next call starts at the
// next item; only the characters that fit are stored, and the kind is -1.
Word rdargitem(Word* P, Word v, Word upb)
{
    Frame<5> F(P);
    Word* words = word::at(v);
    for (Word i = 0; i <= upb; ++i) words[i] = 0;
    // Words 0 to upb hold (upb + 1) * 4 - 1 characters, and a length byte counts to 255.
    const Word most = upb < 0 ? -1 : upb >= 63 ? 255 : (upb + 1) * 4 - 1;

    Word ch;
    do ch = F.call(argrdch);
    while (ch == ' ' || ch == '\t' || ch == '\r');
    switch (ch) {
    case -1: return item_end;
    case '\n': return item_newline;
    case ';': return item_semicolon;
    case '=': return item_equals;
    default: break;
    }

    Word n = 0;
    bool too_long = false;
    auto append = [&](Word c) {
        if (n >= most) {
            too_long = true;
            return;
        }
        byte(v, ++n) = static_cast<unsigned char>(c);
        byte(v, 0) = static_cast<unsigned char>(n);
    };

    if (ch == '"') {
        for (;;) {
            ch = F.call(argrdch);
            if (ch == -1 || ch == '\n') return item_error;
            // Even an empty string needs the word of its length byte.
            if (ch == '"') return too_long || most < 0 ? item_error : item_quoted;
            if (ch == '\r') continue;
            if (ch == '*') {
                ch = F.call(argrdch);
                if (ch == -1) return item_error;
                if (ch == 'n' || ch == 'N') ch = '\n';
            }
            append(ch);
        }
    }

    for (;;) {
        if (ch != '\r') append(ch);
        ch = F.call(argrdch);
        if (ch == -1) break;
        if (ends_word(ch)) {
            --argpos;
            break;
        }
    }
    return too_long ? item_error : item_word;
}

Word findkey(Word* P, Word keys, Word name)
{
    Frame<5> F(P);
    const Word n = word::length(name), len = word::length(keys);
    Word key = 0, matched = 0;
    bool matching = true;
    for (Word i = 1; i <= len; ++i) {
        Word c = byte(keys, i);
        if (matching) {
            if ((c == '=' || c == '/' || c == ',') && matched == n) return key;
            if (matched < n && F.callg(slot::cmpch, c, byte(name, matched + 1)) == 0)
                ++matched;
            else
                matching = false;
        }
        if (c == ',' || c == '=') {
            matching = true;
            matched = 0;
            if (c == ',') ++key;
        }
    }
    return matching && matched == n ? key : -1;
}

inline bool console_stream(Word s) { return s > 0 && word::at(s)[scb::type] == scb::typecon; }

Word refuse()
{
    G(slot::result2) = bad_arguments;
    return 0;
}

// What the parse knows of a key apart from its word in argv: its qualifier bits, and whether
// the word has been given its value. Callers see a key's word hold its qualifier bits until
// then; the parse keeps its own copy and never reads them back from the word.
struct Key {
    unsigned char qualifiers;
    bool has_value;
    bool has(Qualifier q) const { return (qualifiers & q) != 0; }
    bool takes_a_position() const { return !has_value && !has(is_switch) && !has(keyword_only); }
};

// One call of rdargs: argv holds the key words, then the store of the values, whose first
// free word is w.
struct Parse {
    const Frame<rdargs_frame>& F;
    const Word keys, argv, upb, nkeys;
    Key* const key;
    Word w;
    // False once a number has been refused, a prompt's answer was no item, or a required
    // key has no value: the parse goes on, and the call fails at the end.
    bool ok;

    Word& word_of(Word k) const { return word::at(argv)[k]; }
    Word space() const { return upb - (w - argv); }

    void give(Word k, Word value)
    {
        word_of(k) = value;
        key[k].has_value = true;
    }
    // A key as one without qualifiers or value, whatever the key string gave it: what a
    // refused number leaves, so that the key may still take another, and what the prompts
    // leave of a key they did not fill.
    void clear(Word k)
    {
        word_of(k) = 0;
        key[k].qualifiers = 0;
    }
    // The item just read at w becomes key k's value.
    void store(Word k)
    {
        if (key[k].has(number)) {
            // A number whose digits do not fit a word is as bad as no number: the cell would
            // hold another value than the one given.
            if (F.callg(slot::strtonum, w) != FALSE && F.callg(slot::numberfits, w) != FALSE) {
                *word::at(w) = G(slot::result2);
                give(k, w);
                w += 1;
            } else {
                ok = false;
                clear(k);
            }
            return;
        }
        give(k, w);
        w += word::length(w) / 4 + 1;
    }
};

// Each "/" and the letter after it, upper-cased through global 96, adds a qualifier to the key
// it stands in.
void read_qualifiers(Parse& p)
{
    const Word len = word::length(p.keys);
    Word k = 0;
    for (Word i = 1; i <= len; ++i) {
        Word c = byte(p.keys, i);
        if (c == '/' && i < len)
            p.key[k].qualifiers |= qualifier_bit(p.F.callg(slot::upperch, byte(p.keys, i + 1)));
        else if (c == ',')
            ++k;
    }
    // Until a key has its value its word shows its qualifier bits: that is what a refusal or
    // "?" leaves there.
    for (k = 0; k < p.nkeys; ++k) p.word_of(k) = p.key[k].qualifiers;
}

// Refused whether or not a prompt would be written, so that the fault shows on every run.
bool prompted_names_fit(const Parse& p)
{
    for (Word k = 0; k < p.nkeys; ++k)
        if (p.key[k].has(prompted) && first_name(p.keys, k).length > prompt_chars) return false;
    return true;
}

enum class Matching { done, refused, keys_shown };

// A key's name takes the next item as its value (after one optional "="), or sets a switch;
// any other item goes to the first key without a value that may be filled by position.
// "?" shows the key string instead.
Matching match_items(Parse& p)
{
    const auto& F = p.F;
    for (;;) {
        Word kind = F.call(rdargitem, p.w, p.space());
        if (ends_the_items(kind)) return Matching::done;
        if (kind == item_word) {
            Word k = F.call(findkey, p.keys, p.w);
            if (k >= 0) {
                if (p.key[k].has_value) return Matching::refused;
                if (p.key[k].has(is_switch)) {
                    p.give(k, TRUE);
                    continue;
                }
                kind = F.call(rdargitem, p.w, p.space());
                if (kind == item_equals) kind = F.call(rdargitem, p.w, p.space());
                if (kind != item_word && kind != item_quoted) return Matching::refused;
                p.store(k);
                continue;
            }
            if (F.callg(slot::cmpstr, p.w, "?"_ps) == 0) {
                F.callg(slot::conwritefmt, "%s: \n"_ps, p.keys);
                F.callg(slot::flushstream, G(slot::curout));
                return Matching::keys_shown;
            }
        } else if (kind != item_quoted) {
            return Matching::refused;
        }
        Word k = 0;
        while (k < p.nkeys && !p.key[k].takes_a_position()) ++k;
        if (k == p.nkeys) return Matching::refused;
        p.store(k);
    }
}

// A /P key still without a value is asked for on the console, while both selected streams
// are the console's and nothing has failed yet; a switch takes "yes" or "no" as well.
// Whatever is still without a value after that is 0, or fails the call if it is /A.
void prompt_for_missing(Parse& p)
{
    const auto& F = p.F;
    for (Word k = 0; k < p.nkeys; ++k) {
        if (p.key[k].has_value) continue;
        bool answered = false;
        if (p.ok && p.key[k].has(prompted) && console_stream(G(slot::curin)) && console_stream(G(slot::curout))) {
            const bool is_switch_key = p.key[k].has(is_switch);
            F.callg(slot::wrstr, F.call(keyname, p.keys, k, F.address(prompt_buffer)));
            if (is_switch_key) F.callg(slot::wrstr, " (yes/no)"_ps);
            F.callg(slot::wrstr, " > "_ps);
            F.callg(slot::flushstream, G(slot::curout));
            Word kind = F.call(rdargitem, p.w, p.space());
            if (kind == item_word || kind == item_quoted) {
                answered = true;
                if (is_switch_key && F.callg(slot::cmpstr, p.w, "yes"_ps) == 0)
                    p.give(k, TRUE);
                else if (is_switch_key && F.callg(slot::cmpstr, p.w, "no"_ps) == 0)
                    p.give(k, FALSE);
                else
                    p.store(k);
            } else if (ends_the_items(kind)) {
                // The diagnostic names the kinds of item that ended the answers by their numbers.
                static_assert(item_end == 0 && item_newline == 3 && item_semicolon == 4);
                F.callg(slot::writefmt, "BLIB: rdargs: case 0, 3 or 4 reached\n"_ps);
            } else {
                p.ok = false;
            }
        }
        if (answered) continue;
        if (p.key[k].has(required))
            p.ok = false;
        else
            p.clear(k);
    }
}

// Two faults of the caller's making are refused with 120 before anything can overflow: an
// argv too small for one word per key, and a /P key whose first name would not fit the
// prompt buffer.
Word rdargs(Word* P, Word keys, Word argv)
{
    Frame<rdargs_frame> F(P);
    const Word upb = F[5];
    argtext = F.callg(slot::sys, op::getparms);

    const Word nkeys = count_keys(keys);
    if (nkeys - 1 > upb) return refuse();
    // On the machine stack, the few bytes the keys need: a key string names at most 256.
    Key* key = static_cast<Key*>(alloca(static_cast<std::size_t>(nkeys) * sizeof(Key)));
    std::uninitialized_value_construct_n(key, nkeys);
    Parse p{F, keys, argv, upb, nkeys, key, argv + nkeys, true};

    read_qualifiers(p);
    if (!prompted_names_fit(p)) return refuse();
    switch (match_items(p)) {
    case Matching::refused: return refuse();
    case Matching::keys_shown: return 0;
    case Matching::done: break;
    }
    prompt_for_missing(p);
    if (!p.ok) return refuse();

    Word given = 0;
    for (Word k = 0; k < nkeys; ++k)
        if (p.word_of(k) != 0) ++given;
    G(slot::result2) = given;
    return p.w;
}

const SlotBinding procedures[] = {
    {slot::rdargs, rdargs},
    {slot::rdargitem, rdargitem},
    {slot::findkey, findkey},
};

}  // namespace

// The unit tests run many argument texts in one process; this puts the reader back where a
// program starts. It is a host function, out of reach of word-level code.
namespace blib {
void restart_argument_text() { argpos = 1; }
}  // namespace blib

const SlotTable blib::arguments_table = procedures;
