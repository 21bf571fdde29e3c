// SPDX-License-Identifier: MIT
// The chain that every peer of tarvo runs: a source sends the numbers 1 to k and the end
// marker 0 through n copy coroutines to a sink, each hand-over a rendezvous on a one-word
// channel built from call, wait and resume alone. Chain<X> is the whole program: the
// coroutines, their parent links, the channels and the check of what arrived. Only the
// switch underneath differs between the peers; each supplies it as a class X with
//   X::Context              what a coroutine keeps while it is suspended; a default one
//                           stands for the main program's stack
//   X::swap(self, to, v)    suspends the running coroutine into self and continues to with
//                           v; answers the value this one is continued with
//   X::start<run>(c)        makes c a fresh coroutine on a stack of its own: its first entry
//                           calls run(v), which runs the body and answers the context to
//                           continue for good
// Like tarvo, a peer prints nothing when the sink received exactly 1..k then 0, and exits
// non-zero with a message otherwise; the run time is the measure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace chain {

using Word = std::intptr_t;

// The peers' machine stacks: the size Boost.Context is measured with, for all three.
constexpr std::size_t stack_bytes = 16 * 1024;

// A coroutine's machine stack for the peers that bring their own, freed with the coroutine.
class Stack {
public:
    Stack() = default;
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    ~Stack() { std::free(base_); }

    void* allocate()
    {
        base_ = std::malloc(stack_bytes);
        if (base_ == nullptr) throw std::bad_alloc();
        return base_;
    }

private:
    void* base_ = nullptr;
};

struct Options {
    long k = 10000;
    long n = 500;
};

// "-k N -n N", or both by position in that order, as tarvo takes them.
inline Options parse(int argc, char** argv)
{
    Options o;
    long* positional[] = {&o.k, &o.n};
    std::size_t next = 0;
    for (int i = 1; i < argc; ++i) {
        long* into = nullptr;
        if (std::strcmp(argv[i], "-k") == 0 && i + 1 < argc) into = &o.k, ++i;
        else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) into = &o.n, ++i;
        else if (next < 2) into = positional[next++];
        char* end = nullptr;
        long v = into ? std::strtol(argv[i], &end, 10) : 0;
        if (!into || end == argv[i] || *end != '\0') {
            std::fprintf(stderr, "usage: %s [-k numbers] [-n copies]\n", argv[0]);
            std::exit(2);
        }
        *into = v < 0 ? 0 : v;
    }
    return o;
}

template <class X>
struct Chain {
    using Context = typename X::Context;

    // The context comes first, so that a coroutine and its context share one address.
    struct Co {
        Context context;
        Co* parent = nullptr;
        Word (*body)(Word) = nullptr;
    };

    static inline Co root;
    static inline Co* current = &root;

    static Co* running() { return current; }

    static Word transfer(Co* to, Word v)
    {
        Co* self = current;
        current = to;
        return X::swap(self->context, to->context, v);
    }

    // Every coroutine's first entry, on its own stack: the body, then back to the parent for
    // good, as a coroutine of tarvo's library leaves when its body returns.
    static Context& run_body(Word v)
    {
        Co* self = current;
        self->body(v);
        Co* parent = self->parent;
        self->parent = nullptr;
        current = parent;
        return parent->context;
    }

    static Co* create(Word (*body)(Word))
    {
        Co* c = new Co;
        c->body = body;
        X::template start<run_body>(c->context);
        return c;
    }

    // Frees a coroutine that has finished its body.
    static void destroy(Co* c) { delete c; }

    static Word word_of(Co* c) { return reinterpret_cast<Word>(c); }
    static Co* co_of(Word w) { return reinterpret_cast<Co*>(w); }

    // The three operations the rendezvous is built from, with the parent links of tarvo's
    // coroutine library: call makes the caller the parent, wait returns to the parent and
    // leaves none, resume hands the caller's parent to the coroutine resumed.
    static Word call(Co* c, Word v)
    {
        c->parent = running();
        return transfer(c, v);
    }

    static Word wait(Word v)
    {
        Co* self = running();
        Co* parent = self->parent;
        self->parent = nullptr;
        return transfer(parent, v);
    }

    static Word resume(Co* c, Word v)
    {
        Co* self = running();
        c->parent = self->parent;
        self->parent = nullptr;
        return transfer(c, v);
    }

    // A channel is one word: 0, or the coroutine that waits at it. Both orders of arrival
    // are handled although receivers always come first here, as in tarvo.
    static Word chanrecv(Word* chan)
    {
        if (Word waiting = *chan) {
            *chan = 0;
            return resume(co_of(waiting), word_of(running()));
        }
        *chan = word_of(running());
        return wait(word_of(running()));
    }

    static Word chansend(Word* chan, Word v)
    {
        if (Word waiting = *chan) {
            *chan = 0;
            return call(co_of(waiting), v);
        }
        *chan = word_of(running());
        Co* receiver = co_of(wait(word_of(running())));
        return call(receiver, v);
    }

    static Word source(Word target)
    {
        Word k = wait(target);
        Word channel = 0;
        call(co_of(target), reinterpret_cast<Word>(&channel));
        for (Word i = 1; i <= k; ++i) chansend(&channel, i);
        chansend(&channel, 0);
        return 0;
    }

    static Word copy(Word target)
    {
        Word out = 0;
        Word* in = reinterpret_cast<Word*>(wait(0));
        call(co_of(target), reinterpret_cast<Word>(&out));
        Word v;
        do {
            v = chanrecv(in);
            chansend(&out, v);
        } while (v != 0);
        return 0;
    }

    // What the sink has seen, checked by run() once the chain has finished.
    static inline Word k = 0;
    static inline Word expected = 0;
    static inline Word received = 0;
    static inline bool in_order = true;

    static Word sink(Word in)
    {
        Word v;
        do {
            v = chanrecv(reinterpret_cast<Word*>(in));
            in_order = in_order && v == expected;
            ++received;
            expected = expected == k ? 0 : expected + 1;
        } while (v != 0);
        return 0;
    }

    static int run(int argc, char** argv)
    {
        Options o = parse(argc, argv);
        k = o.k;
        expected = k > 0 ? 1 : 0;
        std::vector<Co*> made;
        made.reserve(static_cast<std::size_t>(o.n) + 2);

        Co* prev = create(sink);
        made.push_back(prev);
        for (long i = 1; i <= o.n; ++i) {
            Co* c = create(copy);
            made.push_back(c);
            call(c, word_of(prev));
            prev = c;
        }
        Co* feed = create(source);
        made.push_back(feed);
        call(feed, word_of(prev));

        call(feed, k);
        for (Co* c : made) destroy(c);

        if (!in_order || received != k + 1) {
            std::fprintf(stderr, "%s: the sink received %ld numbers, %s; expected 1..%ld then 0\n", argv[0],
                         static_cast<long>(received), in_order ? "in order" : "out of order", static_cast<long>(k));
            return 1;
        }
        return 0;
    }
};

}  // namespace chain
