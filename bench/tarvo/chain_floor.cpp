// SPDX-License-Identifier: MIT
// tarvo's chain on the bare hand-written stack switch (bench/common): the floor that the
// runtime's switch is compared with.
#include <cstdlib>

#include "bare_switch.h"
#include "chain.h"

namespace {

using chain::Word;

// A suspended coroutine: where its record lies on its own stack.
struct FloorContext {
    void* sp = nullptr;
    chain::Stack stack;
};

struct FloorSwitch {
    using Context = FloorContext;

    // Where a finished coroutine's last switch leaves its registers; nothing reads them.
    static inline Context spent;

    static Word swap(Context& self, Context& to, Word v) { return bare_switch(&self.sp, to.sp, v); }

    template <Context& (*run)(Word)>
    [[noreturn]] static void entry(Word v)
    {
        swap(spent, run(v), 0);
        std::abort();  // a finished coroutine is never continued
    }

    template <Context& (*run)(Word)>
    static void start(Context& c)
    {
        c.sp = bare_fresh(c.stack.allocate(), chain::stack_bytes, entry<run>, 0);
    }
};

}  // namespace

int main(int argc, char** argv) { return chain::Chain<FloorSwitch>::run(argc, argv); }
