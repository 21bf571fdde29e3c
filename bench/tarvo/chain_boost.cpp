// SPDX-License-Identifier: MIT
// tarvo's chain on Boost.Context fibers with 16 KiB stacks: every switch is one
// fiber::resume, and a fiber's stack is freed by Boost when its body returns.
#include <boost/context/fiber.hpp>
#include <boost/context/fixedsize_stack.hpp>

#include <memory>
#include <utility>

#include "chain.h"

namespace {

using chain::Word;
namespace ctx = boost::context;

struct BoostSwitch {
    struct Context {
        ctx::fiber suspended;  // empty while the coroutine runs and once it has finished
    };

    // A resumed fiber learns only the fiber that resumed it; these say whose it is and the
    // value that came with it.
    static inline Context* from = nullptr;
    static inline Word passed = 0;

    static Word swap(Context& self, Context& to, Word v)
    {
        from = &self;
        passed = v;
        ctx::fiber resumer = std::move(to.suspended).resume();
        from->suspended = std::move(resumer);
        return passed;
    }

    // The fiber returns to the parent's context once the body is done, so that Boost frees
    // its stack then.
    template <Context& (*run)(Word)>
    static void start(Context& c)
    {
        c.suspended = ctx::fiber(std::allocator_arg, ctx::fixedsize_stack(chain::stack_bytes),
                                 [&c](ctx::fiber&& resumer) -> ctx::fiber {
                                     from->suspended = std::move(resumer);
                                     Context& to = run(passed);
                                     from = &c;
                                     passed = 0;
                                     return std::move(to.suspended);
                                 });
    }
};

}  // namespace

int main(int argc, char** argv) { return chain::Chain<BoostSwitch>::run(argc, argv); }
