// SPDX-License-Identifier: MIT
/* createco, deleteco, the root control block and the fatal messages; the transfers are in
 * the architecture's assembly file (x86_64_sysv.S, i386_sysv.S, aarch64_aapcs64.S). */
#include "sorvan.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "record.h"

_Static_assert(offsetof(struct sorvan_coroutine, saved) == CB_SAVED, "saved");
_Static_assert(offsetof(struct sorvan_coroutine, parent) == CB_PARENT, "parent");
_Static_assert(offsetof(struct sorvan_coroutine, body) == CB_BODY, "body");
_Static_assert(sizeof(sorvan_word) == WORD_BYTES_HOST, "the transfer's word size");

enum { EXTRA_WORDS = 3000 + 6, WORD_BYTES = 4 };

/* The main loop every coroutine starts in (the assembly file). */
extern void crloop(void) __attribute__((visibility("hidden")));

/* Stands for the stack the program started on. */
static sorvan_word rootcp[6] = {0, -1, 0, 0, 0, 0};

sorvan_co currco = NULL;
extern sorvan_co _currco __attribute__((alias("currco")));

sorvan_co createco(sorvan_body body, sorvan_word size)
{
    if (currco == NULL)
        currco = (sorvan_co)rootcp;

    if (size < 0 || (uintmax_t)size > SIZE_MAX / WORD_BYTES - EXTRA_WORDS)
        return NULL;
    size_t bytes = ((size_t)size + EXTRA_WORDS) * WORD_BYTES;
    char *block = malloc(bytes);
    if (block == NULL)
        return NULL;

    /* The record sits where a transfer would have left it, so that popping it leaves the
     * stack 16-byte aligned at crloop's calls. */
    uintptr_t top = ((uintptr_t)block + bytes) & ~(uintptr_t)15;
    char *record = (char *)(top - REC_BYTES);
    /* A frame pointer of 0 among the zeroed slots ends a frame-pointer walk at the bottom
     * of the stack. */
    memset(record, 0, REC_BYTES);
#if !SORVAN_SHARE_FP_ENV
    /* The new coroutine starts with its creator's control words. */
#if defined(__aarch64__)
    uint64_t fpcr;
    __asm__("mrs %0, fpcr" : "=r"(fpcr));
    memcpy(record + REC_FPCR, &fpcr, sizeof fpcr);
#else
    __asm__("stmxcsr %0" : "=m"(*(uint32_t *)(record + REC_MXCSR)));
    __asm__("fnstcw %0" : "=m"(*(uint16_t *)(record + REC_X87CW)));
#endif
#endif
    void (*resume)(void) = crloop;
    memcpy(record + REC_RESUME, &resume, sizeof resume);

    sorvan_co co = (sorvan_co)block;
    co->saved = (sorvan_word)record;
    co->parent = 0;
    co->body = body;
    return co;
}

void deleteco(sorvan_co co)
{
    (void)co;
}

sorvan_co _createco(sorvan_body body, sorvan_word size) __attribute__((alias("createco")));
void _deleteco(sorvan_co co) __attribute__((alias("deleteco")));

/* Reached by a jump from the entries in the assembly file, on whatever stack they ran on. */
__attribute__((visibility("hidden"), noreturn)) void sorvan_fatal(int why);

void sorvan_fatal(int why)
{
    static const char *const messages[] = {
        [FATAL_CALLCO_EARLY] = "sorvan: callco before the first createco\n",
        [FATAL_COWAIT_EARLY] = "sorvan: cowait before the first createco\n",
        [FATAL_RESUMECO_EARLY] = "sorvan: resumeco before the first createco\n",
        [FATAL_COWAIT_IN_ROOT] =
            "sorvan: cowait in the root coroutine, which has no parent to return to\n",
        [FATAL_COWAIT_NO_PARENT] = "sorvan: cowait in a coroutine that has no parent\n",
    };
    const char *message = messages[why];
    /* One write, unbuffered: the message must not wait behind stdio or be interleaved. */
    ssize_t written = write(STDERR_FILENO, message, strlen(message));
    (void)written;
    exit(EXIT_FAILURE);
}
