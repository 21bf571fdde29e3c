// The format interpreter and its two entry points, writefmt and conwritefmt.
//
// The argument cursor is a frame word of the entry point that holds the word address of
// the next argument; the interpreter is handed the cursor's own word address, so nested
// interpretations ('%f', '%m') consume from the same list and leave the cursor where they
// stopped.
#include <cstring>

#include "blib_strings.h"
#include "blib_tables.h"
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

Word fmtengine(Word* P, Word format, Word cursor)
{
    Frame<engine_frame> F(P);
    Word saved_result2 = G(slot::result2);
    if (format <= 0) format = "##Bad format##"_ps;
    Word& next = *word::at(cursor);
    auto take = [&next]() { return *word::at(next++); };
    const unsigned char* f = &word::byte(format, 0);
    const Word n = f[0];

    // A width-taking directive or "%p" at the very end of the format finds no character
    // after it: reading stops at the format's length, so the directive has no width
    // (width 0) and "%p" has nothing to write. While global 96 holds the library's
    // upperch, the width character is upper-cased here rather than by a call.
    Word i = 1;
    auto width = [&]() -> Word {
        if (++i > n) return 0;
        const bool own_upperch = G(slot::upperch) == word::procedure_value(blib::upperch);
        Word c = own_upperch ? upper(f[i]) : F.callg(slot::upperch, f[i]);
        return c >= '0' && c <= '9' ? c - '0' : c - 'A' + 10;
    };

    for (; i <= n; ++i) {
        // The characters up to the next "%" go to the stream as one run.
        if (f[i] != '%') {
            const void* mark = std::memchr(f + i, '%', static_cast<std::size_t>(n + 1 - i));
            Word j = mark ? static_cast<Word>(static_cast<const unsigned char*>(mark) - f) : n + 1;
            word::put_bytes(F, f + i, j - i);
            i = j - 1;
            continue;
        }
        // A "%" that ends the format writes nothing.
        if (++i > n) break;
        Word letter = f[i];
        switch (upper(letter)) {
        case 'S': F.callg(slot::wrstr, take()); break;
        case 'T': { Word d = width(); F.callg(slot::wrstrpad, take(), d); break; }
        case 'C': word::put(F, take()); break;
        case 'N': F.callg(slot::wrnum, take()); break;
        case 'I': { Word d = width(); F.callg(slot::wrdec, take(), d); break; }
        case 'Z': { Word d = width(); F.callg(slot::wrdeczero, take(), d); break; }
        case 'U': { Word d = width(); F.callg(slot::wrunsigned, take(), d); break; }
        case 'X': { Word d = width(); F.callg(slot::wrhex, take(), d); break; }
        case 'O': { Word d = width(); F.callg(slot::wroct, take(), d); break; }
        case 'B': { Word d = width(); F.call(blib::wrbin, take(), d); break; }
        case 'F': { Word nested = take(); F.call(fmtengine, nested, cursor); break; }
        case 'M': {
            Word buf = F.address(message_buffer);
            Word text = F.callg(slot::lookupmess, take(), buf, message_chars) == 0 ? "<<mess:%-%n>>"_ps : buf;
            F.call(fmtengine, text, cursor);
            break;
        }
        case 'P': {
            const bool plural = take() != 1;
            if (++i > n) break;
            if (f[i] != '\\') {
                if (plural) word::put(F, f[i]);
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
                    word::put(F, f[i]);
                }
            }
            break;
        }
        case '+':
        case '$': ++next; break;
        case '-': --next; break;
        default: word::put(F, letter); break;
        }
    }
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
Word conwritefmt(Word* P, Word format, Word)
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

const SlotBinding procedures[] = {
    {slot::writefmt, writefmt},
    {slot::conwritefmt, conwritefmt},
};

}  // namespace

const SlotTable blib::format_table = procedures;
