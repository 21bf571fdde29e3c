// SPDX-License-Identifier: MIT
// The byte offsets of every record the machine-level entries touch, named once for the
// three assembly files and for the C++ that prepares the same records: the machine header
// before each control block, the control block's words, a frame's words, the global slots,
// a suspended coroutine's record on its machine stack and a code point's context. Each
// assembly file opens with a drawing of its own records. In C++ the static_asserts at the
// end tie every name to the field, the word or the slot it stands for, so that the
// assembly can never read one at a place the C++ does not keep it.
#pragma once

#if defined(__x86_64__)

#define HOST_WORD_BYTES 8

// The machine header, from the control block's host address down: the callee-saved
// registers of a suspended coroutine, then the fields the switch reads.
#define HEADER_R15 -88
#define HEADER_R14 -80
#define HEADER_R13 -72
#define HEADER_R12 -64
#define HEADER_RBX -56
#define HEADER_RBP -48
#define HEADER_SAVED_SP -32
#define HEADER_WORD_LIMIT -24
#define HEADER_STACK_LOW -16
// The first saved register, and the one that brings a new coroutine its control block.
#define HEADER_REGISTERS HEADER_R15
#define HEADER_START_REGISTER HEADER_RBX

// The record on a suspended coroutine's machine stack is the resume address alone.
#define STACK_RECORD_BYTES 8
#define REC_RESUME 0

// A code point's context (code_point_save).
#define CP_RBX 0
#define CP_RBP 8
#define CP_R12 16
#define CP_R13 24
#define CP_R14 32
#define CP_R15 40
#define CP_SP 48
#define CP_RESUME 56
#define CP_BYTES 64

#elif defined(__i386__)

#define HOST_WORD_BYTES 4

#define HEADER_EDI -44
#define HEADER_ESI -40
#define HEADER_EBX -36
#define HEADER_EBP -32
#define HEADER_SAVED_SP -20
#define HEADER_WORD_LIMIT -16
#define HEADER_STACK_LOW -12
#define HEADER_REGISTERS HEADER_EDI
#define HEADER_START_REGISTER HEADER_EBX

#define STACK_RECORD_BYTES 4
#define REC_RESUME 0

#define CP_EBX 0
#define CP_ESI 4
#define CP_EDI 8
#define CP_EBP 12
#define CP_SP 16
#define CP_RESUME 20
#define CP_BYTES 24

#elif defined(__aarch64__)

#define HOST_WORD_BYTES 8

// x19 to x24 in the header; the rest of the record lies on the machine stack.
#define HEADER_X19 -88
#define HEADER_X21 -72
#define HEADER_X23 -56
#define HEADER_SAVED_SP -32
#define HEADER_WORD_LIMIT -24
#define HEADER_STACK_LOW -16
#define HEADER_REGISTERS HEADER_X19
#define HEADER_START_REGISTER HEADER_X19

// The record on the machine stack, from the saved stack position up; registers stored in
// pairs are named by the first of each pair.
#define REC_X29 0
#define REC_RESUME 8
#define REC_X25 16
#define REC_X27 32
#define REC_D8 48
#define REC_D10 64
#define REC_D12 80
#define REC_D14 96
#define REC_FPCR 112
#define STACK_RECORD_BYTES 128

#define CP_X19 0
#define CP_X21 16
#define CP_X23 32
#define CP_X25 48
#define CP_X27 64
#define CP_X29 80
#define CP_SP 96
#define CP_D8 104
#define CP_D10 120
#define CP_D12 136
#define CP_D14 152
#define CP_BYTES 168

#else
#error "no machine-level entries for this architecture"
#endif

// The same on every architecture: words are 4 bytes wherever they lie.

// Control block words.
#define CB_COFRAME 0
#define CB_COSTACK 24

// Frame words: the caller's frame, the word kept 0, the entry, the first and third argument.
#define FRAME_CALLER 0
#define FRAME_UNUSED 4
#define FRAME_ENTRY 8
#define FRAME_ARGUMENT1 12
#define FRAME_ARGUMENT3 20

// Global slots, from the global vector's host address.
#define GLOBAL_SYS 12
#define GLOBAL_ROOTSTART 16
#define GLOBAL_MULDIV 20
#define GLOBAL_CHANGECO 24
#define GLOBAL_CURRCO 28
#define GLOBAL_RESULT2 40

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

#include "word/calling_convention.h"
#include "word/control_block.h"
#include "word/internal/coroutine_machine.h"
#include "word/internal/machine_arch.h"
#include "word/slots.h"

namespace machine_layout {

// The offset from the control block of byte `at` of the header before it.
constexpr long header(std::size_t at) { return static_cast<long>(at) - static_cast<long>(sizeof(CoroutineMachine)); }
constexpr long saved_register(int i)
{
    return header(offsetof(CoroutineMachine, saved_registers) + static_cast<std::size_t>(i) * HOST_WORD_BYTES);
}

// What costack_take prepares for the first switch into a new coroutine: the host words of
// the record on its machine stack, which of them is the resume address, and which saved
// register brings the control block to coroutine_start.
constexpr int stack_record_words = STACK_RECORD_BYTES / HOST_WORD_BYTES;
constexpr int resume_word = REC_RESUME / HOST_WORD_BYTES;
constexpr int start_register = (HEADER_START_REGISTER - HEADER_REGISTERS) / HOST_WORD_BYTES;

}  // namespace machine_layout

static_assert(HOST_WORD_BYTES == sizeof(std::uintptr_t));

static_assert(HEADER_REGISTERS == machine_layout::saved_register(0));
#if defined(__x86_64__)
static_assert(HEADER_R14 == machine_layout::saved_register(1) && HEADER_R13 == machine_layout::saved_register(2) &&
              HEADER_R12 == machine_layout::saved_register(3) && HEADER_RBX == machine_layout::saved_register(4) &&
              HEADER_RBP == machine_layout::saved_register(5));
#elif defined(__i386__)
static_assert(HEADER_ESI == machine_layout::saved_register(1) && HEADER_EBX == machine_layout::saved_register(2) &&
              HEADER_EBP == machine_layout::saved_register(3));
#elif defined(__aarch64__)
static_assert(HEADER_X21 == machine_layout::saved_register(2) && HEADER_X23 == machine_layout::saved_register(4));
#endif
static_assert(machine_layout::start_register >= 0 && machine_layout::start_register < machine_arch::saved_registers);
static_assert(HEADER_SAVED_SP == machine_layout::header(offsetof(CoroutineMachine, saved_sp)));
static_assert(HEADER_WORD_LIMIT == machine_layout::header(offsetof(CoroutineMachine, word_limit)));
// The switch copies both limits with one load and one store.
static_assert(HEADER_STACK_LOW == machine_layout::header(offsetof(CoroutineMachine, stack_low)) &&
              HEADER_STACK_LOW == HEADER_WORD_LIMIT + HOST_WORD_BYTES);

static_assert(STACK_RECORD_BYTES % 16 == 0 || STACK_RECORD_BYTES == HOST_WORD_BYTES,
              "a record larger than the resume address keeps the stack position 16-byte aligned");
static_assert(machine_layout::resume_word < machine_layout::stack_record_words);
static_assert(CP_BYTES <= 4 * machine_arch::code_point_context_words);

static_assert(CB_COFRAME == 4 * control_block::coframe && CB_COSTACK == 4 * control_block::costack);

static_assert(FRAME_CALLER == 4 * frame_word::caller && FRAME_UNUSED == 4 * frame_word::unused &&
              FRAME_ENTRY == 4 * frame_word::entry && FRAME_ARGUMENT1 == 4 * frame_word::first_argument &&
              FRAME_ARGUMENT3 == 4 * (frame_word::first_argument + 2));

static_assert(GLOBAL_SYS == 4 * slot::sys && GLOBAL_ROOTSTART == 4 * slot::rootstart &&
              GLOBAL_MULDIV == 4 * slot::muldiv && GLOBAL_CHANGECO == 4 * slot::changeco &&
              GLOBAL_CURRCO == 4 * slot::currco && GLOBAL_RESULT2 == 4 * slot::result2);

#endif
