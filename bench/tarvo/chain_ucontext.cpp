// tarvo's chain on glibc's ucontext: every switch is one swapcontext.
#include <ucontext.h>

#include <cstdlib>
#include <new>

#include "chain.h"

namespace {

using chain::Word;

struct Co {
    Co* parent = nullptr;
    ucontext_t context{};
    void* stack = nullptr;
    Word (*body)(Word) = nullptr;
};

struct UcontextSwitch {
    using Co = ::Co;

    static inline Co root;
    static inline Co* current = &root;
    // makecontext passes only ints, so values go through one word beside the switch.
    static inline Word passed = 0;

    static Co* running() { return current; }

    static Word transfer(Co* to, Word v)
    {
        Co* self = current;
        current = to;
        passed = v;
        swapcontext(&self->context, &to->context);
        return passed;
    }

    static void entry()
    {
        Co* self = current;
        self->body(passed);
        Co* parent = self->parent;
        self->parent = nullptr;
        transfer(parent, 0);
        std::abort();  // a finished coroutine is never continued
    }

    static Co* create(Word (*body)(Word))
    {
        Co* c = new Co;
        c->body = body;
        c->stack = std::malloc(chain::stack_bytes);
        if (c->stack == nullptr || getcontext(&c->context) != 0) throw std::bad_alloc();
        c->context.uc_stack.ss_sp = c->stack;
        c->context.uc_stack.ss_size = chain::stack_bytes;
        c->context.uc_link = nullptr;
        makecontext(&c->context, entry, 0);
        return c;
    }

    static void destroy(Co* c)
    {
        std::free(c->stack);
        delete c;
    }
};

}  // namespace

int main(int argc, char** argv) { return chain::Chain<UcontextSwitch>::run(argc, argv); }
