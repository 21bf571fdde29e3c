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

struct Co {
    Co* parent = nullptr;
    ctx::fiber suspended;  // empty while the coroutine runs and once it has finished
    Word (*body)(Word) = nullptr;
};

struct BoostSwitch {
    using Co = ::Co;

    static inline Co root;
    static inline Co* current = &root;
    // A resumed fiber learns only the fiber that resumed it; these say whose it is and the
    // value that came with it.
    static inline Co* from = nullptr;
    static inline Word passed = 0;

    static Co* running() { return current; }

    static Word transfer(Co* to, Word v)
    {
        from = current;
        current = to;
        passed = v;
        ctx::fiber resumer = std::move(to->suspended).resume();
        from->suspended = std::move(resumer);
        return passed;
    }

    static Co* create(Word (*body)(Word))
    {
        Co* c = new Co;
        c->body = body;
        c->suspended = ctx::fiber(std::allocator_arg, ctx::fixedsize_stack(chain::stack_bytes),
                                  [c](ctx::fiber&& resumer) -> ctx::fiber {
                                      from->suspended = std::move(resumer);
                                      c->body(passed);
                                      Co* parent = c->parent;
                                      c->parent = nullptr;
                                      from = c;
                                      current = parent;
                                      passed = 0;
                                      return std::move(parent->suspended);
                                  });
        return c;
    }

    static void destroy(Co* c) { delete c; }
};

}  // namespace

int main(int argc, char** argv) { return chain::Chain<BoostSwitch>::run(argc, argv); }
