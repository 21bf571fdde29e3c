// SPDX-License-Identifier: MIT
// Code points for framelevel and framejump: a record in the frame of the procedure that
// owns it, holding the machine context to continue at (like setjmp), the coroutine and
// the frame it belongs to. A label is the word address of such a record.
//
//     Frame<4 + code_point_words> F(P);
//     Word label = F.address(4);
//     if (set_code_point(F, 4)) { ... arrived here through framejump ... }
#pragma once

#include "word/call.h"
#include "word/internal/machine_arch.h"
#include "word/slots.h"

constexpr int code_point_words = 4 + machine_arch::code_point_context_words;
constexpr Word code_point_magic = 0x43504e54;

namespace code_point {
enum : int { magic = 0, coroutine = 1, frame = 2, context = 4 };
}

extern "C" {
// Saves the machine context at context; answers 0, and 1 when code_point_jump arrives.
[[gnu::returns_twice]] int code_point_save(Word* context);
[[noreturn]] void code_point_jump(const Word* context);
}

// Makes frame words k to k + code_point_words - 1 of F a code point of F's procedure;
// true when execution arrives there through framejump. Must be called directly in the
// procedure that owns F, so that its machine context stays valid while F does.
// k may be a frame index of the procedure's own enumeration: it is taken as an int, since
// arithmetic between two enumerations is refused.
#define set_code_point(F, k)                                                             \
    ((F)[static_cast<int>(k) + code_point::magic] = code_point_magic,                    \
     (F)[static_cast<int>(k) + code_point::coroutine] = G(slot::currco),                 \
     (F)[static_cast<int>(k) + code_point::frame] = (F).reference(),                     \
     code_point_save((F).words() + static_cast<int>(k) + code_point::context) != 0)
