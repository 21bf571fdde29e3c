// SPDX-License-Identifier: MIT
// Command-line arguments: rdargs matches the items of the argument text against a key
// string, rdargitem reads one item, findkey looks a name up among the keys.
//
// The argument text is read once per run: argpos starts at 1 and only ever moves on, so a
// second rdargs continues where the first one stopped.
#include "blib_tables.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/streams.h"
#include "word/sysops.h"

namespace {

using word::byte;

Word argtext = 0;
Word argpos = 1;

// Qualifier bits; while parsing, a key's word holds them and nothing larger.
enum : Word { qual_a = 1, qual_k = 2, qual_s = 4, qual_p = 8, qual_n = 16 };

enum : Word { item_error = -1, item_end = 0, item_word = 1, item_quoted = 2, item_newline = 3, item_semicolon = 4, item_equals = 5 };

constexpr Word bad_arguments = 120;

// The prompt buffer of rdargs: 31 words, so a prompted name has at most 123 characters.
constexpr int prompt_buffer = 6;
constexpr int prompt_words = 31;
constexpr Word prompt_chars = prompt_words * 4 - 1;
constexpr int rdargs_frame = prompt_buffer + prompt_words;

inline bool has_no_value(Word w) { return w >= 0 && w <= 31; }

Word qualifier_bit(Word letter)
{
    switch (letter) {
    case 'A': return qual_a;
    case 'K': return qual_k;
    case 'S': return qual_s;
    case 'P': return qual_p;
    case 'N': return qual_n;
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

// Two faults of the caller's making are refused with 120 before anything can overflow: an
// argv too small for one word per key, and a /P key whose first name would not fit the
// prompt buffer (refused whether or not a prompt would be written, so that the fault
// shows on every run).
Word rdargs(Word* P, Word keys, Word argv)
{
    Frame<rdargs_frame> F(P);
    const Word upb = F[5];
    argtext = F.callg(slot::sys, op::getparms);

    const Word nkeys = count_keys(keys);
    if (nkeys - 1 > upb) return refuse();
    Word* key = word::at(argv);
    Word k = 0;
    key[0] = 0;
    for (Word i = 1; i <= word::length(keys); ++i) {
        Word c = byte(keys, i);
        if (c == '/' && i < word::length(keys)) {
            key[k] |= qualifier_bit(F.callg(slot::upperch, byte(keys, i + 1)));
        } else if (c == ',') {
            key[++k] = 0;
        }
    }
    for (k = 0; k < nkeys; ++k)
        if ((key[k] & qual_p) && first_name(keys, k).length > prompt_chars) return refuse();

    Word w = argv + nkeys;
    bool ok = true;
    auto space = [&] { return upb - (w - argv); };
    auto store = [&](Word k) {
        if (key[k] & qual_n) {
            // A number whose digits do not fit a word is as bad as no number: the cell would
            // hold another value than the one given.
            if (F.callg(slot::strtonum, w) != FALSE && F.callg(slot::numberfits, w) != FALSE) {
                *word::at(w) = G(slot::result2);
                key[k] = w;
                w += 1;
            } else {
                ok = false;
                key[k] = 0;
            }
            return;
        }
        key[k] = w;
        w += word::length(w) / 4 + 1;
    };

    for (;;) {
        Word kind = F.call(rdargitem, w, space());
        if (kind == item_end || kind == item_newline || kind == item_semicolon) break;
        if (kind == item_word) {
            k = F.call(findkey, keys, w);
            if (k >= 0) {
                if (!has_no_value(key[k])) return refuse();
                if (key[k] & qual_s) {
                    key[k] = TRUE;
                    continue;
                }
                kind = F.call(rdargitem, w, space());
                if (kind == item_equals) kind = F.call(rdargitem, w, space());
                if (kind != item_word && kind != item_quoted) return refuse();
                store(k);
                continue;
            }
            if (F.callg(slot::cmpstr, w, "?"_ps) == 0) {
                F.callg(slot::conwritefmt, "%s: \n"_ps, keys);
                F.callg(slot::flushstream, G(slot::curout));
                return 0;
            }
        } else if (kind != item_quoted) {
            return refuse();
        }
        for (k = 0; k < nkeys; ++k)
            if (has_no_value(key[k]) && (key[k] & (qual_s | qual_k)) == 0) break;
        if (k == nkeys) return refuse();
        store(k);
    }

    for (k = 0; k < nkeys; ++k) {
        if (!has_no_value(key[k])) continue;
        bool answered = false;
        if (ok && (key[k] & qual_p) && console_stream(G(slot::curin)) && console_stream(G(slot::curout))) {
            const bool is_switch = key[k] & qual_s;
            F.callg(slot::wrstr, F.call(keyname, keys, k, F.address(prompt_buffer)));
            if (is_switch) F.callg(slot::wrstr, " (yes/no)"_ps);
            F.callg(slot::wrstr, " > "_ps);
            F.callg(slot::flushstream, G(slot::curout));
            Word kind = F.call(rdargitem, w, space());
            if (kind == item_word || kind == item_quoted) {
                answered = true;
                if (is_switch && F.callg(slot::cmpstr, w, "yes"_ps) == 0)
                    key[k] = TRUE;
                else if (is_switch && F.callg(slot::cmpstr, w, "no"_ps) == 0)
                    key[k] = FALSE;
                else
                    store(k);
            } else if (kind == item_end || kind == item_newline || kind == item_semicolon) {
                F.callg(slot::writefmt, "BLIB: rdargs: case 0, 3 or 4 reached\n"_ps);
            } else {
                ok = false;
            }
        }
        if (answered) continue;
        if (key[k] & qual_a)
            ok = false;
        else
            key[k] = 0;
    }

    if (!ok) return refuse();
    Word given = 0;
    for (k = 0; k < nkeys; ++k)
        if (key[k] != 0) ++given;
    G(slot::result2) = given;
    return w;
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
