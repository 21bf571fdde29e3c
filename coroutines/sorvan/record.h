// SPDX-License-Identifier: MIT
/* The layout that the transfer (the architecture's assembly file) and createco (sorvan.c)
 * share; the drawing at the top of that file shows it. Included from C and from assembly,
 * so macros only. */
#ifndef SORVAN_RECORD_H
#define SORVAN_RECORD_H

/* 1 when the build leaves the floating-point control words out of the transfer (the CMake
 * option SORVAN_SHARE_FP_ENV); 0, the default, carries them. */
#ifndef SORVAN_SHARE_FP_ENV
#define SORVAN_SHARE_FP_ENV 0
#endif

#if defined(__x86_64__)

/* x86_64_sysv.S. Bytes in a host word, which every control-block field is. */
#define WORD_BYTES_HOST 8

/* Byte offsets of the control-block fields. */
#define CB_SAVED 0
#define CB_PARENT 8
#define CB_BODY 16

/* Byte offsets within a saved-register record, from the position held in CB_SAVED. */
#define REC_MXCSR 0
#define REC_X87CW 4
#define REC_R15 8
#define REC_R14 16
#define REC_R13 24
#define REC_R12 32
#define REC_RBX 40
#define REC_RBP 48
#define REC_RESUME 56
#define REC_BYTES 64

#elif defined(__i386__)

/* i386_sysv.S. */
#define WORD_BYTES_HOST 4

#define CB_SAVED 0
#define CB_PARENT 4
#define CB_BODY 8

#define REC_MXCSR 0
#define REC_X87CW 4
#define REC_EDI 8
#define REC_ESI 12
#define REC_EBX 16
#define REC_EBP 20
#define REC_RESUME 24
#define REC_BYTES 28
#elif defined(__aarch64__)

/* aarch64_aapcs64.S. */
#define WORD_BYTES_HOST 8

#define CB_SAVED 0
#define CB_PARENT 8
#define CB_BODY 16

#define REC_FPCR 0
#define REC_D8 16
#define REC_X19 80
#define REC_X29 160
#define REC_RESUME 168
#define REC_BYTES 176

#else
#error "sorvan: no transfer for this architecture"
#endif

/* Codes that the entries hand to sorvan_fatal. */
#define FATAL_CALLCO_EARLY 0
#define FATAL_COWAIT_EARLY 1
#define FATAL_RESUMECO_EARLY 2
#define FATAL_COWAIT_IN_ROOT 3
#define FATAL_COWAIT_NO_PARENT 4

#endif
