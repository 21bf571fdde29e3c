// SPDX-License-Identifier: MIT
/* sorvan: coroutines for ordinary C and C++ programs on x86-64 and 32-bit x86 (System V
 * conventions) and 64-bit ARM (AAPCS64).
 *
 * Each coroutine runs a body function on its own stack, carved from one heap block, and
 * control passes between coroutines only by the calls below. Exactly one coroutine runs at
 * a time: `currco`. The program's own stack becomes the root coroutine at the first
 * `createco`.
 *
 * Words. Every control-block field and every value passed is a host machine word,
 * `sorvan_word` (intptr_t: 64 bits on x86-64 and AArch64, 32 on 32-bit x86), so a body can receive and return a pointer. The
 * size given to `createco` still counts 32-bit words: `createco(f, size)` obtains one heap
 * block of (size + 3000 + 6) x 4 bytes, e.g. 16024 bytes for a size of 1000. The 3000 extra
 * words (12 KB) leave room for library calls such as printf from inside a body.
 *
 * Transfers. `callco`, `cowait` and `resumeco` save the registers the calling convention
 * preserves (rbx, rbp, r12 to r15 on x86-64; ebx, esi, edi, ebp on 32-bit x86, where the
 * control words need SSE; x19 to x28, the frame pointer, the link register and d8 to d15 on
 * AArch64) together with the floating-point control words (the MXCSR and the x87 control
 * word; FPCR on AArch64), and restore the target's. So each coroutine keeps its own rounding mode and exception masks;
 * a new coroutine starts with the control words its creator had at `createco`. A library
 * built with the CMake option SORVAN_SHARE_FP_ENV (off by default) leaves both control
 * words out of the transfer, for a program whose coroutines share one floating-point
 * environment: a change made in any coroutine holds in all of them, and a new coroutine
 * starts with the words current at its first call.
 *
 * Lifetime. A coroutine exists from its `createco` to the end of the process: `deleteco`
 * returns at once and releases nothing, and a coroutine's block is never given back to the
 * heap. A `deleteco`d coroutine can still be called and keeps its state.
 *
 * Fatal misuse. These end the process with a one-line message on standard error and exit
 * status 1 (through exit(), so atexit handlers run and stdio buffers are flushed):
 *   - a `callco`, `cowait` or `resumeco` before the first `createco`:
 *       "sorvan: callco before the first createco" (or cowait, resumeco);
 *   - a `cowait` in the root coroutine, whose parent is the marker -1, or in a coroutine
 *     that the root handed its place to by `resumeco`:
 *       "sorvan: cowait in the root coroutine, which has no parent to return to";
 *   - a `cowait` in a coroutine whose parent is 0: reachable only by a `callco` of a
 *     coroutine that is itself waiting in `callco` (its own caller, say), which replaces
 *     that coroutine's parent, after which the waits run out of parents:
 *       "sorvan: cowait in a coroutine that has no parent".
 * Nothing else is checked. A coroutine argument must be one that `createco` made, or the
 * root; calling a coroutine that already has a parent simply replaces that parent.
 * Nothing checks that a body stays within its stack, which grows down toward the control
 * block at the start of the block.
 *
 * Limits. The module keeps one global `currco` and serves one thread. A C++ exception must
 * not leave a body: unwinding stops at the start of the coroutine and calls std::terminate.
 *
 * Every function and `currco` are also exported under the name with a leading underscore
 * (`_createco`, ..., `_currco`), for programs written against those names.
 */
#ifndef SORVAN_H
#define SORVAN_H

#include <stdint.h>

/* The release this header belongs to, the project's version. SORVAN_VERSION is the number
 * major * 10000 + minor * 100 + patch (10000 for 1.0.0), so that a program can compare it
 * in #if; SORVAN_VERSION_STRING is the same release as text, "1.0.0". */
#define SORVAN_VERSION_MAJOR 1
#define SORVAN_VERSION_MINOR 0
#define SORVAN_VERSION_PATCH 0
#define SORVAN_VERSION \
    (SORVAN_VERSION_MAJOR * 10000 + SORVAN_VERSION_MINOR * 100 + SORVAN_VERSION_PATCH)
#define SORVAN_VERSION_STRING "1.0.0"

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t sorvan_word;

/* A body receives the value of the transfer that starts it; its result goes back to the
 * coroutine that called or resumed it, and the next call starts the body afresh. */
typedef sorvan_word (*sorvan_body)(sorvan_word value);

/* The control block at the start of each coroutine's heap block. */
struct sorvan_coroutine {
    sorvan_word saved;  /* the coroutine's stack position while it is not running */
    sorvan_word parent; /* where cowait returns to; 0 when there is none; -1 in the root */
    sorvan_body body;   /* read afresh each time the body starts */
};
typedef struct sorvan_coroutine *sorvan_co;

/* The running coroutine; 0 until the first createco. */
extern sorvan_co currco;

/* Makes the caller the root coroutine if it is the first call, then makes a suspended
 * coroutine whose parent is 0. Answers 0 if the heap refuses the block; a negative size, or
 * one whose byte count does not fit a size_t, is refused the same way. */
sorvan_co createco(sorvan_body body, sorvan_word size);

/* Makes the running coroutine co's parent and transfers to co with value; answers the value
 * that co passes back by cowait, or by its body's return. */
sorvan_word callco(sorvan_co co, sorvan_word value);

/* Transfers with value to the running coroutine's parent, leaving the running coroutine
 * with none; answers the value given when this coroutine is next called or resumed. */
sorvan_word cowait(sorvan_word value);

/* Hands the running coroutine's parent to co (leaving the running coroutine with none) and
 * transfers to co with value; answers the value given when this coroutine is next called
 * or resumed. */
sorvan_word resumeco(sorvan_co co, sorvan_word value);

/* Returns at once: nothing is released and co is unchanged. */
void deleteco(sorvan_co co);

/* The same entries under the names with a leading underscore. */
extern sorvan_co _currco;
sorvan_co _createco(sorvan_body body, sorvan_word size);
sorvan_word _callco(sorvan_co co, sorvan_word value);
sorvan_word _cowait(sorvan_word value);
sorvan_word _resumeco(sorvan_co co, sorvan_word value);
void _deleteco(sorvan_co co);

#ifdef __cplusplus
}
#endif

#endif
