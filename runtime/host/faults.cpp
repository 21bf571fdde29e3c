// SPDX-License-Identifier: MIT
// Faults that end the run: a call through a slot nobody filled, a frame beyond its
// coroutine's word stack, a machine stack whose guard word was overwritten.
//
// A report names the coroutine it ended with its body, its size and the procedure that
// created it, for a program of many alike coroutines. It runs on the host stack
// (machine_arch.h), so it may read the program's symbol table for the names; it writes the
// message with write(2).
#include <unistd.h>

#include <cstring>

#include "console_out.h"
#include "faults.h"
#include "keyboard/ruvel.h"
#include "procedure_names.h"
#include "word/call.h"
#include "word/internal/coroutine_machine.h"
#include "word/internal/machine_arch.h"
#include "word/slots.h"

namespace {

char message[512];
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

// The coroutine the report is about, described after its number; 0 for none.
Word described = 0;

void add_procedure(Word value)
{
    char name[128];
    if (procedure_name(value, name, sizeof name))
        add(name);
    else
        add_number(value);
}

// " (body worker, 200 words, created in start_workers)", or " (the root, 10000 words)".
void add_description(Word co)
{
    if (co == 0 || !coroutine_exists(co)) return;
    const Word* c = word::at(co);
    if (machine_header(co)->stack_bytes == 0) {
        add(" (the root, ");
    } else {
        add(" (body ");
        add_procedure(c[control_block::cobody]);
        add(", ");
    }
    add_number(c[control_block::cosize]);
    add(" words");
    if (machine_header(co)->stack_bytes != 0 && machine_header(co)->creator > 0) {
        add(", created in ");
        add_procedure(machine_header(co)->creator);
    }
    add(")");
}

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
    add_description(described);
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
    described = co;
    if ((static_cast<UWord>(value) & 0xFFFF0000u) == 0xEFEF0000u)
        rt_fatal("Call through unset global ", static_cast<long>(value & 0xFFFF), in_coroutine(co), co);
    rt_fatal("Call of a word that is not a procedure: ", value, in_coroutine(co), co);
}

extern "C" [[noreturn]] void rt_word_stack_overflow(Word*)
{
    described = running_coroutine();
    rt_fatal("Word stack overflow in coroutine ", described, nullptr, 0);
}

extern "C" [[noreturn]] void rt_machine_stack_overflow(Word co)
{
    described = co;
    rt_fatal("Machine stack overflow in coroutine ", co, nullptr, 0);
}
