// SPDX-License-Identifier: MIT
// A stand-in for sys (global 3) while an object of SysOverride lives: the operations its
// handler takes get the handler's answer, every other one goes on to the real sys. Tests
// use it to give word-level code a clock, a segment loader or a counter that this host
// does not have, without changing what the console and the heap do.
#pragma once

#include <functional>
#include <utility>

#include "word_test.h"

namespace sys_override {

// Takes the sys frame P (P[3] the operation, P[4] onwards its arguments); true if it
// answered, with the answer in result.
using Handler = std::function<bool(Word* P, Word& result)>;

inline Handler& handler()
{
    static Handler h;
    return h;
}
inline Word& real_sys()
{
    static Word value = 0;
    return value;
}

inline Word stand_in(Word* P, Word op, Word a1)
{
    Word result = 0;
    if (handler()(P, result)) return result;
    return word::entry_of(real_sys())(P, op, a1);
}

class SysOverride {
public:
    explicit SysOverride(Handler h)
    {
        handler() = std::move(h);
        real_sys() = G(slot::sys);
        G(slot::sys) = word::procedure_value(stand_in);
    }
    ~SysOverride()
    {
        G(slot::sys) = real_sys();
        handler() = nullptr;
    }
    SysOverride(const SysOverride&) = delete;
    SysOverride& operator=(const SysOverride&) = delete;
};

}  // namespace sys_override
