// SPDX-License-Identifier: MIT
// Reads its key string as the first item of the argument text, parses the rest with rdargs
// and reports the key words; then parses whatever is left with a second rdargs on the key
// "again". A key word is shown as 0, TRUE, #number for a /N key or 'text'; a failure as
// "fail" and result2.
#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

constexpr int keys_buffer = 4;
constexpr Word keys_upb = 63;
constexpr int first_argv = keys_buffer + keys_upb + 1;
constexpr Word first_upb = 50;
constexpr int second_argv = first_argv + first_upb + 1;
constexpr Word second_upb = 10;
constexpr int frame_size = second_argv + second_upb + 1;

bool is_number_key(Word keys, Word k)
{
    Word i = 1, n = word::length(keys);
    for (Word commas = 0; commas < k && i <= n; ++i)
        if (word::byte(keys, i) == ',') ++commas;
    for (; i < n && word::byte(keys, i) != ','; ++i)
        if (word::byte(keys, i) == '/' && (word::byte(keys, i + 1) | 32) == 'n') return true;
    return false;
}

// report(keys, argv, result, result2)
Word report(Word* P, Word keys, Word argv)
{
    Frame<7> F(P);
    Word result = F[5], result2 = F[6];
    if (result == 0) {
        F.callg(slot::writefmt, "fail %n\n"_ps, result2);
        return 0;
    }
    Word nkeys = 1;
    for (Word i = 1; i <= word::length(keys); ++i)
        if (word::byte(keys, i) == ',') ++nkeys;
    for (Word k = 0; k < nkeys; ++k) {
        Word w = word::at(argv)[k];
        if (w == 0 || w == TRUE)
            F.callg(slot::writefmt, w == 0 ? "0 "_ps : "TRUE "_ps);
        else if (is_number_key(keys, k))
            F.callg(slot::writefmt, "#%n "_ps, *word::at(w));
        else
            F.callg(slot::writefmt, "'%s' "_ps, w);
    }
    F.callg(slot::writefmt, "result2 %n\n"_ps, result2);
    return 0;
}

Word progstart(Word* P, Word, Word)
{
    Frame<frame_size> F(P);
    Word keys = F.address(keys_buffer);
    F.callg(slot::rdargitem, keys, keys_upb);

    Word argv = F.address(first_argv);
    Word result = F.callg(slot::rdargs, keys, argv, first_upb);
    F.call(report, keys, argv, result, G(slot::result2));

    Word again = F.address(second_argv);
    result = F.callg(slot::rdargs, "again"_ps, again, second_upb);
    F.call(report, "again"_ps, again, result, G(slot::result2));
    return 0;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(arguments, procedures)
