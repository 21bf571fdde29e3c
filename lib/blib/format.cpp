// SPDX-License-Identifier: MIT
// The format interpreter and its two entry points, writefmt and conwritefmt.
//
// The argument cursor is a frame word of the entry point that holds the word address of
// the next argument; the interpreter is handed the cursor's own word address, so nested
// interpretations ('%f', '%m') consume from the same list and leave the cursor where they
// stopped.
#include <cstring>

#include "blib_strings.h"
#include "blib_tables.h"
#include "word/machine_entries.h"
#include "word/packed.h"
#include "word/slots.h"
#include "word/stream_bytes.h"
#include "writers.h"

namespace {

constexpr int message_chars = 64;

// Frame of fmtengine: header, format, cursor address, then the message buffer for '%m'.
constexpr int message_buffer = 5;
constexpr int engine_frame = message_buffer + message_chars / 4 + 1;

inline Word upper(Word ch) { return ch >= 'a' && ch <= 'z' ? ch - 32 : ch; }

// What one interpretation writes. While global 41 holds the library's wrch it gathers in
// one buffer and reaches the stream in long runs, so the stream's buffer takes the same
// bytes with the same flushes at the same bytes, in fewer steps; everything that calls out
// (a writer through its slot, a nested format, a replaced upperch or lookupmess) empties
// it first, so that what it does comes after every byte before it. With any other wrch,
// each piece goes on at once, a call per byte.
//
// The buffer is static, since coroutines' machine stacks are small. An interpretation
// empties it before anything it calls, so a nested one finds it empty; one that starts
// while it is being emptied (from a write procedure, say) writes its pieces at once.
struct Gathered {
    unsigned char bytes[512];
    Word n = 0;
    bool emptying = false;
};
Gathered gathered;

class Output {
public:
    explicit Output(const Frame<engine_frame>& F) : F_(F), gathers_(!gathered.emptying) {}

    bool gathering() const { return gathers_ && G(slot::wrch) == word::library_stream_procedures.wrch; }

    void add(const unsigned char* b, Word k)
    {
        constexpr Word room = sizeof gathered.bytes;
        if (!gathering() || k > room) {
            flush();
            return word::put_bytes(F_, b, k);
        }
        if (gathered.n + k > room) flush();
        std::memcpy(gathered.bytes + gathered.n, b, static_cast<std::size_t>(k));
        gathered.n += k;
    }
    void add(unsigned char c) { add(&c, 1); }

    // Builds the decimal field the library's wrdecfield would write in place, while the
    // output gathers; false if it does not, or if the field's padding is too long to build.
    bool add_decimal(Word v, Word d, bool zeropad)
    {
        if (!gathering()) return false;
        if (gathered.n + blib::decimal_field_bytes > static_cast<Word>(sizeof gathered.bytes)) flush();
        unsigned char* field = gathered.bytes + gathered.n;
        const unsigned char* p = blib::decimal_field(field, v, d, zeropad);
        if (p == nullptr) return false;
        const Word k = static_cast<Word>(field + blib::decimal_field_bytes - p);
        std::memmove(field, p, static_cast<std::size_t>(k));
        gathered.n += k;
        return true;
    }

    void flush()
    {
        if (!gathers_ || gathered.n == 0) return;
        Word n = gathered.n;
        gathered.n = 0;
        gathered.emptying = true;
        word::put_bytes(F_, gathered.bytes, n);
        gathered.emptying = false;
    }

private:
    const Frame<engine_frame>& F_;
    const bool gathers_;
};

// True while slot n holds the procedure value own.
inline bool holds(int n, Word own) { return G(n) == own; }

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
        if (holds(slot::upperch, own_upperch)) [[likely]]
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
    // Calls the writer in slot w after everything before it has gone on.
    auto writer = [&](int w, auto... args) {
        out.flush();
        F.callg(w, args...);
    };
    const blib::OwnWriters& own = blib::own_writers;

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
        Word letter = f[i];
        // While a writer's slot holds the library's own and the output gathers, its work
        // is done here; otherwise it is called through its slot.
        switch (upper_case(letter)) {
        case 'S': {
            Word s = take();
            if (!(out.gathering() && holds(slot::wrstr, own.wrstr))) {
                writer(slot::wrstr, s);
            } else {
                if (s <= 0) s = "##Bad string##"_ps;
                out.add(&word::byte(s, 1), word::length(s));
            }
            break;
        }
        case 'T': { Word d = width(); writer(slot::wrstrpad, take(), d); break; }
        case 'C': {
            // Only a character that wrch would just store may be gathered: a control
            // character, or a word with bits above the byte (27 + 256 is not an escape),
            // goes to wrch itself.
            Word c = take();
            if (out.gathering() && c >= 32 && c <= 255) {
                out.add(static_cast<unsigned char>(c));
            } else {
                out.flush();
                word::put(F, c);
            }
            break;
        }
        case 'N': {
            Word v = take();
            if (!(holds(slot::wrnum, own.wrnum) && holds(slot::wrdec, own.wrdec) && out.add_decimal(v, 0, false)))
                writer(slot::wrnum, v);
            break;
        }
        case 'I': {
            Word d = width(), v = take();
            if (!(holds(slot::wrdec, own.wrdec) && out.add_decimal(v, d, false))) writer(slot::wrdec, v, d);
            break;
        }
        case 'Z': {
            Word d = width(), v = take();
            if (!(holds(slot::wrdeczero, own.wrdeczero) && out.add_decimal(v, d, true)))
                writer(slot::wrdeczero, v, d);
            break;
        }
        case 'U': { Word d = width(); writer(slot::wrunsigned, take(), d); break; }
        case 'X': { Word d = width(); writer(slot::wrhex, take(), d); break; }
        case 'O': { Word d = width(); writer(slot::wroct, take(), d); break; }
        case 'B': {
            Word d = width();
            out.flush();
            F.call(blib::wrbin, take(), d);
            break;
        }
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
