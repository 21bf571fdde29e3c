// SPDX-License-Identifier: MIT
// The format interpreter and its two entry points, writefmt and conwritefmt.
//
// The argument cursor is a frame word of the entry point that holds the word address of
// the next argument; the interpreter is handed the cursor's own word address, so nested
// interpretations ('%f', '%m') consume from the same list and leave the cursor where they
// stopped.
#include <cstring>
#include <iterator>
#include <utility>

#include "blib_strings.h"
#include "blib_tables.h"
#include "gathered_output.h"
#include "word/machine_entries.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/stream_bytes.h"
#include "writers.h"

blib::GatheringBuffer blib::gathering_buffer;

namespace {

constexpr int message_chars = 64;

// Frame of fmtengine: header, format, cursor address, then the message buffer for '%m'.
constexpr int message_buffer = 5;
constexpr int engine_frame = message_buffer + message_chars / 4 + 1;

inline Word upper(Word ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }

using Output = blib::GatheredOutput<engine_frame>;

// A writing directive as the format gives it: the letter names its row of writers, and the
// width (0 for a letter that takes none) and the argument follow.
struct Directive {
    Word width, argument;
};

// How the directive of one letter writes. While its slot holds the library's own procedure,
// the inline writer does that procedure's work into the gathered bytes, or answers false
// where it cannot (the output does not gather, say); otherwise the directive calls its
// slot, or the library's procedure direct for a writer that has no slot.
struct Writer {
    char letter;
    bool takes_width;
    int slot;         // no_slot: direct is called
    const Word* own;  // the library's procedure for slot; null: the slot is always called
    bool (*write_inline)(Output&, const Directive&);
    ProcEntry direct;
};
constexpr int no_slot = -1;

bool inline_string(Output& out, const Directive& d)
{
    if (!out.gathering()) return false;
    Word s = d.argument <= 0 ? "##Bad string##"_ps : d.argument;
    out.add(&word::byte(s, 1), word::length(s));
    return true;
}
// Only a character that wrch would just store may be gathered: a control character, or a
// word with bits above the byte (27 + 256 is not an escape), goes to wrch itself.
bool inline_character(Output& out, const Directive& d)
{
    if (!out.gathering() || d.argument < 32 || d.argument > 255) return false;
    out.add(static_cast<unsigned char>(d.argument));
    return true;
}
// The library's wrnum writes through wrdec, so both must be the library's.
bool inline_number(Output& out, const Directive& d)
{
    return slot_holds_own(slot::wrdec, blib::own_writers.wrdec) && out.add_decimal(d.argument, 0, false);
}
bool inline_decimal(Output& out, const Directive& d) { return out.add_decimal(d.argument, d.width, false); }
bool inline_zero_padded(Output& out, const Directive& d) { return out.add_decimal(d.argument, d.width, true); }

const blib::OwnWriters& own = blib::own_writers;
constexpr Writer writers[] = {
    {'S', false, slot::wrstr, &own.wrstr, inline_string, nullptr},
    {'T', true, slot::wrstrpad, nullptr, nullptr, nullptr},
    {'C', false, slot::wrch, &word::library_stream_procedures.wrch, inline_character, nullptr},
    {'N', false, slot::wrnum, &own.wrnum, inline_number, nullptr},
    {'I', true, slot::wrdec, &own.wrdec, inline_decimal, nullptr},
    {'Z', true, slot::wrdeczero, &own.wrdeczero, inline_zero_padded, nullptr},
    {'U', true, slot::wrunsigned, nullptr, nullptr, nullptr},
    {'X', true, slot::wrhex, nullptr, nullptr, nullptr},
    {'O', true, slot::wroct, nullptr, nullptr, nullptr},
    {'B', true, no_slot, nullptr, nullptr, blib::wrbin},
};

// Hands act the row of letter and answers true, or answers false if no row has that letter.
// Each row reaches act as a constant, so every letter's case is compiled from its own row
// (the inline writer inlined, the slot known) and the choice among them stays one jump.
template <typename Act, std::size_t... k>
[[gnu::always_inline]] inline bool with_writer_of(Word letter, Act&& act, std::index_sequence<k...>)
{
    return ((letter == writers[k].letter && (act(writers[k]), true)) || ...);
}
template <typename Act>
[[gnu::always_inline]] inline bool with_writer_of(Word letter, Act&& act)
{
    return with_writer_of(letter, act, std::make_index_sequence<std::size(writers)>());
}

const Word own_upperch = word::procedure_value(blib::upperch);

Word fmtengine(Word* P, Word format, Word cursor)
{
    Frame<engine_frame> F(P);
    Word saved_result2 = G(slot::result2);
    if (format <= 0) format = "##Bad format##"_ps;
    Word& next = *word::at(cursor);
    auto take = [&next]() { return *word::at(next++); };
    const unsigned char* f = &word::byte(format, 0);
    const Word n = f[0];

    // The directive letter and the width character are upper-cased through global 96;
    // while it holds the library's upperch, here rather than by a call.
    Word i = 1;
    Output out(F);
    auto upper_case = [&](Word c) -> Word {
        if (slot_holds_own(slot::upperch, own_upperch)) [[likely]]
            return upper(c);
        out.flush();
        return F.callg(slot::upperch, c);
    };
    // A width-taking directive or "%p" at the very end of the format finds no character
    // after it: reading stops at the format's length, so the directive has no width
    // (width 0) and "%p" has nothing to write.
    auto width = [&]() -> Word {
        if (++i > n) return 0;
        Word c = upper_case(f[i]);
        return c >= '0' && c <= '9' ? c - '0' : c - 'A' + 10;
    };
    // The width character follows the letter, and is read before the argument is taken.
    auto parse = [&](const Writer& w) __attribute__((always_inline)) -> Directive {
        Word d = w.takes_width ? width() : 0;
        return {d, take()};
    };
    // Everything gathered before a call has gone on when it is made.
    auto write = [&](const Writer& w, const Directive& d) __attribute__((always_inline)) {
        if (w.own != nullptr && slot_holds_own(w.slot, *w.own) && w.write_inline(out, d)) return;
        out.flush();
        if (w.slot == no_slot)
            F.call(w.direct, d.argument, d.width);
        else if (w.takes_width)
            F.callg(w.slot, d.argument, d.width);
        else
            F.callg(w.slot, d.argument);
    };

    for (; i <= n; ++i) {
        // The characters up to the next "%" go on as one run.
        if (f[i] != '%') {
            const void* mark = std::memchr(f + i, '%', static_cast<std::size_t>(n + 1 - i));
            Word j = mark ? static_cast<Word>(static_cast<const unsigned char*>(mark) - f) : n + 1;
            out.add(f + i, j - i);
            i = j - 1;
            continue;
        }
        // A "%" that ends the format writes nothing.
        if (++i > n) break;
        Word letter = upper_case(f[i]);
        auto parse_and_write = [&](const Writer& w) __attribute__((always_inline)) { write(w, parse(w)); };
        if (with_writer_of(letter, parse_and_write)) continue;
        switch (letter) {
        case 'F': {
            Word nested = take();
            out.flush();
            F.call(fmtengine, nested, cursor);
            break;
        }
        case 'M': {
            Word buf = F.address(message_buffer);
            out.flush();
            Word text = F.callg(slot::lookupmess, take(), buf, message_chars) == 0 ? "<<mess:%-%n>>"_ps : buf;
            F.call(fmtengine, text, cursor);
            break;
        }
        case 'P': {
            const bool plural = take() != 1;
            if (++i > n) break;
            if (f[i] != '\\') {
                if (plural) out.add(f[i]);
                break;
            }
            // Singular text, backslash, plural text, backslash: the state flips at each
            // backslash and the directive ends when it comes back to the plural flag.
            bool state = plural;
            while (++i <= n) {
                if (f[i] == '\\') {
                    state = !state;
                    if (state == plural) break;
                } else if (!state) {
                    out.add(f[i]);
                }
            }
            break;
        }
        case '+':
        case '$': ++next; break;
        case '-': --next; break;
        default: out.add(f[i]); break;
        }
    }
    out.flush();
    G(slot::result2) = saved_result2;
    return 0;
}

// Frame of the entry points: header, format, the 26 argument words, the cursor.
constexpr int first_argument = 4;
constexpr int cursor_word = first_argument + 26;
constexpr int entry_frame = cursor_word + 1;

Word writefmt(Word* P, Word format, Word)
{
    Frame<entry_frame> F(P);
    F[cursor_word] = F.address(first_argument);
    return F.call(fmtengine, format, F.address(cursor_word));
}

// Diagnostics reach the console whatever stream is selected: for the duration, wrch is
// conputch and getch is congetch.
Word conwritefmt_on_host_stack(Word* P, Word format, Word)
{
    Frame<entry_frame> F(P);
    F[cursor_word] = F.address(first_argument);
    Word saved_wrch = G(slot::wrch), saved_getch = G(slot::getch);
    G(slot::wrch) = G(slot::conputch);
    G(slot::getch) = G(slot::congetch);
    F.call(fmtengine, format, F.address(cursor_word));
    G(slot::wrch) = saved_wrch;
    G(slot::getch) = saved_getch;
    return 0;
}

// The library's reports go through here, from coroutines whose machine stacks may be too
// small for the interpreter and the writers: it runs where there is always room.
Word conwritefmt(Word* P, Word format, Word) { return call_on_host_stack(P, format, conwritefmt_on_host_stack); }

const SlotBinding procedures[] = {
    {slot::writefmt, writefmt},
    {slot::conwritefmt, conwritefmt},
};

}  // namespace

const SlotTable blib::format_table = procedures;
