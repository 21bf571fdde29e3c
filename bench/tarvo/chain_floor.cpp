// tarvo's chain on a bare hand-written stack switch (chain_switch_x86_64.S): the floor
// that the runtime's switch is compared with.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "chain.h"

extern "C" chain::Word chain_switch(void** save_sp, void* load_sp, chain::Word value);
extern "C" void chain_start();

namespace {

using chain::Word;

struct Co {
    Co* parent = nullptr;
    void* sp = nullptr;
    void* stack = nullptr;
    Word (*body)(Word) = nullptr;
};

struct FloorSwitch {
    using Co = ::Co;

    static inline Co root;
    static inline Co* current = &root;

    static Co* running() { return current; }

    static Word transfer(Co* to, Word v)
    {
        Co* self = current;
        current = to;
        return chain_switch(&self->sp, to->sp, v);
    }

    // chain_start calls this on the fresh stack with the first value.
    [[noreturn]] static void entry(Word v)
    {
        Co* self = current;
        self->body(v);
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
        if (c->stack == nullptr) throw std::bad_alloc();
        // Seven record words below a 16-byte aligned top, two spare, so that chain_start's
        // call finds the stack aligned as the convention wants.
        auto top = (reinterpret_cast<std::uintptr_t>(c->stack) + chain::stack_bytes) & ~std::uintptr_t{15};
        auto* record = reinterpret_cast<std::uintptr_t*>(top) - 9;
        for (int r = 0; r < 6; ++r) record[r] = 0;
        record[4] = reinterpret_cast<std::uintptr_t>(&entry);
        record[6] = reinterpret_cast<std::uintptr_t>(&chain_start);
        c->sp = record;
        return c;
    }

    static void destroy(Co* c)
    {
        std::free(c->stack);
        delete c;
    }
};

}  // namespace

int main(int argc, char** argv) { return chain::Chain<FloorSwitch>::run(argc, argv); }
