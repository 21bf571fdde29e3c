// SPDX-License-Identifier: MIT
// The sanitizer build's frame checks (word/internal/frame_checks.h): the poisoning of the
// words past each frame, the report on F[i] past the declared size, and the lines that name
// the frames in use when the sanitizer stops at a poisoned word of the running coroutine's
// stack.
// Compiled to nothing in every other build.
#include "word/internal/frame_checks.h"

#ifdef WORD_ASAN

#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console_out.h"
#include "faults.h"
#include "keyboard/ruvel.h"
#include "word/call.h"
#include "word/slots.h"

namespace frame_check {

Top top = {{nullptr, 0, nullptr}, {nullptr, 0, nullptr}};

namespace {

// The first word of the running coroutine's word stack (its control block), or null before
// rootstart has made the root coroutine: only a word stack is poisoned, never the static
// data or the heap vectors some tests use as frames.
Word* stack_low()
{
    if (!rt_globals || rt_globals[slot::currco] == slot::unset_marker(slot::currco)) return nullptr;
    return word::at(rt_globals[slot::currco]);
}

Word* lesser(Word* a, Word* b) { return a < b ? a : b; }

void poison_window(Word* end, Word* limit)
{
    Word* to = lesser(end + window_words, limit);
    if (end < to) ASAN_POISON_MEMORY_REGION(end, static_cast<std::size_t>(to - end) * 4);
}

}  // namespace

void made(Word* P, int size, Word* limit, const char* procedure)
{
    Made before = top.frame;
    top.caller = before.P && before.P + before.size == P ? before : Made{nullptr, 0, nullptr};
    top.frame = {P, size, procedure};
    Word* low = stack_low();
    if (!low || P < low || P >= limit) return;
    Word* end = lesser(P + size, limit);
    ASAN_UNPOISON_MEMORY_REGION(P, static_cast<std::size_t>(end - P) * 4);
    poison_window(end, limit);
}

void storing(Word* Q, int words, Word* limit)
{
    Word* low = stack_low();
    if (!low || Q < low || Q >= limit) return;
    ASAN_UNPOISON_MEMORY_REGION(Q, static_cast<std::size_t>(lesser(Q + words, limit) - Q) * 4);
}

void returned(Word* P, int size, Word* limit, const char* procedure)
{
    top = {{P, size, procedure}, {nullptr, 0, nullptr}};
    Word* low = stack_low();
    if (!low || P < low || P >= limit) return;
    poison_window(P + size, limit);
}

namespace {

char line[1024];
std::size_t used;

void add(const char* text)
{
    while (*text && used < sizeof line - 1) line[used++] = *text++;
}

void add(long n)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%ld", n);
    add(digits);
}

void write_line()
{
    line[used++] = '\n';
    ssize_t ignored = write(2, line, used);
    (void)ignored;
    used = 0;
}

// Frame words are read past the sanitizer: the faulting word's neighbours may be poisoned.
[[gnu::no_sanitize_address]] Word frame_word(const Word* P, int i) { return P[i]; }

// The procedure of the frame at P, from its entry word, as the symbolizer names it (its
// bare name, as the frames made in the sanitizer build know theirs); false if the entry
// names no function.
bool add_procedure_of(const Word* P)
{
    char name[256] = "";
    Word entry = frame_word(P, 2);
    if (entry > 0) __sanitizer_symbolize_pc(word::at_offset(entry + 1), "%f", name, sizeof name);
    char* end = std::strrchr(name, '(');
    if (end && end != name) *end = '\0';
    char* start = name;
    for (char* c = name; *c; ++c)
        if (c[0] == ':' && c[1] == ':') start = c + 2;
    if (*start == '\0' || *start == '?') return false;
    add(start);
    return true;
}

void add_frame(const Word* w, const Made& f)
{
    add("word ");
    add(w - f.P);
    add(" of the frame of ");
    add(f.procedure);
    add(", which declared ");
    add(f.size);
    add(" words");
}

// Called with the sanitizer's report, before it ends the run: when the faulting word lies
// in the running coroutine's stack past the innermost frame, names the frames below it,
// innermost first, each with the position of the word in it and its size (for a caller,
// the distance to its callee's frame, which is its declared size for every call but the
// few made on a frame of the caller's choosing).
void on_report(const char*)
{
    if (!__asan_report_present()) return;
    auto* a = static_cast<char*>(__asan_get_report_address());
    Word* low = stack_low();
    Word* w = reinterpret_cast<Word*>(a - word::offset_of(a) % 4);
    Word* P = top.frame.P;
    if (!low || w < low || w >= rt_word_limit || !P || P < low || w < P + top.frame.size) return;
    add(__asan_get_report_access_type() ? "frame check: a write at word " : "frame check: a read at word ");
    add(w - low);
    add(" of the stack of coroutine ");
    add(rt_globals[slot::currco]);
    add(", past the end of every frame in use: ");
    add_frame(w, top.frame);
    if (top.caller.procedure) {
        add("; ");
        add_frame(w, top.caller);
        P = top.caller.P;
    }
    for (int k = 0; k < 4; ++k) {
        Word* caller = word::at(frame_word(P, 0));
        if (caller <= low || caller >= P) break;
        add("; word ");
        add(w - caller);
        add(" of the frame of ");
        if (!add_procedure_of(caller)) break;
        add(", ");
        add(P - caller);
        add(" words up to its callee's");
        P = caller;
    }
    write_line();
}

[[gnu::constructor]] void install() { __asan_set_error_report_callback(on_report); }

}  // namespace

void index_beyond(const char* procedure, int size, int i, bool address)
{
    console_out::flush();
    add(address ? "frame check: F.address(" : "frame check: F[");
    add(i);
    add(address ? ") in " : "] in ");
    add(procedure);
    add(", which declared a frame of ");
    add(size);
    add(" words");
    write_line();
    __sanitizer_print_stack_trace();
    reset_input_mode();
    _exit(fatal_status);
}

}  // namespace frame_check

#endif
