// SPDX-License-Identifier: MIT
// tarvo's chain on glibc's ucontext: every switch is one swapcontext.
#include <ucontext.h>

#include <cstdlib>
#include <new>

#include "chain.h"

namespace {

using chain::Word;

// A suspended coroutine: its registers as swapcontext saved them, and its stack.
struct UcontextContext {
    ucontext_t registers{};
    chain::Stack stack;
};

struct UcontextSwitch {
    using Context = UcontextContext;

    // makecontext passes only ints, so values go through one word beside the switch.
    static inline Word passed = 0;
    // Where a finished coroutine's last switch leaves its registers; nothing reads them.
    static inline Context spent;

    static Word swap(Context& self, Context& to, Word v)
    {
        passed = v;
        swapcontext(&self.registers, &to.registers);
        return passed;
    }

    template <Context& (*run)(Word)>
    [[noreturn]] static void entry()
    {
        swap(spent, run(passed), 0);
        std::abort();  // a finished coroutine is never continued
    }

    template <Context& (*run)(Word)>
    static void start(Context& c)
    {
        void* stack = c.stack.allocate();
        if (getcontext(&c.registers) != 0) throw std::bad_alloc();
        c.registers.uc_stack.ss_sp = stack;
        c.registers.uc_stack.ss_size = chain::stack_bytes;
        c.registers.uc_link = nullptr;
        makecontext(&c.registers, entry<run>, 0);
    }
};

}  // namespace

int main(int argc, char** argv) { return chain::Chain<UcontextSwitch>::run(argc, argv); }
