// SPDX-License-Identifier: MIT
// Faults that end the run: a call through a slot nobody filled, a frame beyond its
// coroutine's word stack, a machine stack whose guard word was overwritten.
//
// These run on whatever machine stack was current, possibly a small one, so they format
// their message with nothing but a few words of their own and write it with write(2).
#include <unistd.h>

#include <cstring>

#include "console_out.h"
#include "faults.h"
#include "keyboard/ruvel.h"
#include "word/call.h"
#include "word/machine_arch.h"
#include "word/slots.h"

namespace {

char message[160];
std::size_t used;

void add(const char* s)
{
    while (*s && used < sizeof message) message[used++] = *s++;
}

void add_number(long n)
{
    char digits[24];
    int k = 0;
    unsigned long m = n < 0 ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do digits[k++] = static_cast<char>('0' + m % 10);
    while ((m /= 10) != 0);
    if (n < 0) add("-");
    while (k > 0 && used < sizeof message) message[used++] = digits[--k];
}

// 0 until rootstart has made the root coroutine: a fault during start-up names none.
Word running_coroutine()
{
    if (!rt_globals || rt_globals[slot::currco] == slot::unset_marker(slot::currco)) return 0;
    return rt_globals[slot::currco];
}

const char* in_coroutine(Word co) { return co != 0 ? " in coroutine " : nullptr; }

[[noreturn]] void report(const char* what, long n1, const char* middle, long n2)
{
    console_out::flush();
    used = 0;
    add("\n");
    add(what);
    add_number(n1);
    if (middle) {
        add(middle);
        add_number(n2);
    }
    add("\n");
    console_out::direct(message, used);
    reset_input_mode();
    _exit(fatal_status);
}

}  // namespace

[[noreturn]] void rt_fatal(const char* what, long n1, const char* middle, long n2)
{
#if WORD_REPORTS_ON_HOST_STACK
    rt_report_on_host_stack(report, what, n1, middle, n2);
#else
    report(what, n1, middle, n2);
#endif
}

extern "C" [[noreturn]] void rt_bad_procedure(Word value)
{
    Word co = running_coroutine();
    if ((static_cast<UWord>(value) & 0xFFFF0000u) == 0xEFEF0000u)
        rt_fatal("Call through unset global ", static_cast<long>(value & 0xFFFF), in_coroutine(co), co);
    rt_fatal("Call of a word that is not a procedure: ", value, in_coroutine(co), co);
}

extern "C" [[noreturn]] void rt_word_stack_overflow(Word*)
{
    rt_fatal("Word stack overflow in coroutine ", running_coroutine(), nullptr, 0);
}

extern "C" [[noreturn]] void rt_machine_stack_overflow(Word co)
{
    rt_fatal("Machine stack overflow in coroutine ", co, nullptr, 0);
}
