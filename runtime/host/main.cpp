// SPDX-License-Identifier: MIT
// The process entry: from the command line into the word-level world and back.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "argument_string.h"
#include "console_out.h"
#include "disc_streams.h"
#include "faults.h"
#include "glue/coroutine_stacks.h"
#include "glue/machine.h"
#include "host_state.h"
#include "keyboard/ruvel.h"
#include "signals.h"
#include "standard_streams.h"
#include "word/call.h"
#include "word/internal/coroutine_machine.h"
#include "word/section.h"
#include "word/sanitizer.h"
#include "word/slots.h"
#include "word_heap.h"

#if WORD_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace host {
int ttyinp = 0;
Word parms = 0;
}  // namespace host

namespace {

constexpr int startup_failure = 20;

[[noreturn]] void give_up(const char* message)
{
    console_out::text(message);
    console_out::put('\n');
    console_out::flush();
    std::exit(startup_failure);
}

void report_to_stderr(const char* format, std::int64_t n)
{
    char line[64];
    int length = std::snprintf(line, sizeof line, format, static_cast<long long>(n));
    if (length > 0) {
        ssize_t written = write(2, line, static_cast<std::size_t>(length));
        (void)written;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    standard_streams::guard();
    // Any other way out through exit() still writes what the console has gathered, and so
    // does a sanitizer that ends the run for a fault it announces to nobody first (undefined
    // behaviour): after its report, but nothing is lost.
    std::atexit(console_out::flush);
#if WORD_ASAN
    __sanitizer_set_death_callback(console_out::flush);
#endif
    if (!word_heap::start()) give_up("unable to reserve the word heap");

    // The argument string, in a 1024-byte vector of word memory.
    host::parms = word_heap::allocate(255);
    if (host::parms == 0) give_up("unable to allocate space for parms");
    std::size_t length = argument_string::build(argc, argv, &word::byte(host::parms, 1), 255);
    if (length > 255) {
        console_out::text("arguments too long: ");
        console_out::number(static_cast<long>(length));
        give_up(" characters, at most 255");
    }
    word::byte(host::parms, 0) = static_cast<unsigned char>(length);

    // The interrupt handler, and the other signals that would leave the terminal raw.
    signals::install();

    // The global vector, and the root coroutine's stacks: its word stack, behind its
    // machine-level header, and its machine stack, which are the running ones from here on.
    Word globals = word_heap::allocate(gvecupb);
    if (globals == 0) give_up("unable to allocate space for globbase");
    Word root_block = word_heap::allocate(stackupb + coroutine_header_words);
    Word* stackbase = word::at(root_block + coroutine_header_words);
    if (root_block == 0 || !coroutine_stacks::start_root(stackbase, stackupb))
        give_up("unable to allocate space for stackbase");
    Word* globbase = word::at(globals);

    // Every slot its unset marker, the root stack cleared.
    globbase[slot::gvecupb] = gvecupb;
    for (Word n = 1; n <= gvecupb; ++n) globbase[n] = slot::unset_marker(n);
    std::memset(stackbase, 0, (static_cast<std::size_t>(stackupb) + 1) * 4);
    rt_globals = globbase;

    // The sections fill their slots; then the run, with the keyboard set up for it, from
    // callstart, which fills the machine-level slots and calls rootstart, to its end.
    initsections(globbase);
    host::ttyinp = init_keyb();
    Word rc = callstart(stackbase, globbase);
    close_keyb();

    // A code other than 0 is reported on the console.
    if (rc != 0) {
        console_out::text("\nExecution finished, return code ");
        console_out::number(rc);
        console_out::put('\n');
    }
    // The end of the run: the console's last bytes, before anything on standard error and
    // before the status that a failed write must change.
    console_out::flush();
    word_heap::release(globals);
    word_heap::release(root_block);
    word_heap::release(host::parms);
    // WORD_HEAP_CHECK set: say on standard error what the run left allocated, and which
    // allocation WORD_HEAP_FAIL_AT refused, if the run came that far.
    if (std::getenv("WORD_HEAP_CHECK")) {
        report_to_stderr("word heap: %lld words in use at exit\n", word_heap::words_in_use());
        if (word_heap::refused_request() != 0)
            report_to_stderr("word heap: allocation %lld refused\n", word_heap::refused_request());
    }
    // Output that could not be written, to the console or by the end of the run to a disc
    // stream left open, must not end as success: the program's own code if it has one,
    // else 1.
    if (rc == 0 && (console_out::failed() || disc_streams::lost_at_end())) rc = 1;
    // The host keeps only the low 8 bits of an exit status; a non-zero code whose low bits
    // are all zero (256, say) must not reach the shell as success.
    return rc != 0 && (rc & 255) == 0 ? 255 : rc;
}

// gdb loads the word-level commands (tools/gdb) from this section of every program that
// links the runtime, wherever the library is installed: an inline script (kind 4), its
// first line its name. The program's own main comes from this file, so the section is
// always linked.
asm(".pushsection .debug_gdb_scripts, \"MS\", %progbits, 1\n"
    ".byte 4\n"
    ".ascii \"wordrt-gdb-commands\\n\"\n"
    ".incbin \"" WORDRT_GDB_COMMANDS "\"\n"
    ".byte 0\n"
    ".popsection\n");
