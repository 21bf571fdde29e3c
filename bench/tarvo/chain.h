// The chain that every peer of tarvo runs: a source sends the numbers 1 to k and the end
// marker 0 through n copy coroutines to a sink, each hand-over a rendezvous on a one-word
// channel built from call, wait and resume alone. Only the switch underneath differs
// between the peers; each supplies it as a class S with
//   S::Co                    a coroutine, with a member `Co* parent`
//   S::running()             the coroutine that runs
//   S::transfer(to, v)       continues `to` with v; answers the value this one is continued with
//   S::create(body)          a coroutine whose first entry runs body(value); when body returns,
//                            the coroutine goes back to its parent for good
//   S::destroy(co)           frees a coroutine that has finished its body
// Like tarvo, a peer prints nothing when the sink received exactly 1..k then 0, and exits
// non-zero with a message otherwise; the run time is the measure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace chain {

using Word = std::intptr_t;

// The peers' machine stacks: the size Boost.Context is measured with, for all three.
constexpr std::size_t stack_bytes = 16 * 1024;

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

template <class S>
struct Chain {
    using Co = typename S::Co;

    static Word word_of(Co* c) { return reinterpret_cast<Word>(c); }
    static Co* co_of(Word w) { return reinterpret_cast<Co*>(w); }

    // The three operations the rendezvous is built from, with the parent links of tarvo's
    // coroutine library: call makes the caller the parent, wait returns to the parent and
    // leaves none, resume hands the caller's parent to the coroutine resumed.
    static Word call(Co* c, Word v)
    {
        c->parent = S::running();
        return S::transfer(c, v);
    }

    static Word wait(Word v)
    {
        Co* self = S::running();
        Co* parent = self->parent;
        self->parent = nullptr;
        return S::transfer(parent, v);
    }

    static Word resume(Co* c, Word v)
    {
        Co* self = S::running();
        c->parent = self->parent;
        self->parent = nullptr;
        return S::transfer(c, v);
    }

    // A channel is one word: 0, or the coroutine that waits at it. Both orders of arrival
    // are handled although receivers always come first here, as in tarvo.
    static Word chanrecv(Word* chan)
    {
        if (Word waiting = *chan) {
            *chan = 0;
            return resume(co_of(waiting), word_of(S::running()));
        }
        *chan = word_of(S::running());
        return wait(word_of(S::running()));
    }

    static Word chansend(Word* chan, Word v)
    {
        if (Word waiting = *chan) {
            *chan = 0;
            return call(co_of(waiting), v);
        }
        *chan = word_of(S::running());
        Co* receiver = co_of(wait(word_of(S::running())));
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

        Co* prev = S::create(sink);
        made.push_back(prev);
        for (long i = 1; i <= o.n; ++i) {
            Co* c = S::create(copy);
            made.push_back(c);
            call(c, word_of(prev));
            prev = c;
        }
        Co* feed = S::create(source);
        made.push_back(feed);
        call(feed, word_of(prev));

        call(feed, k);
        for (Co* c : made) S::destroy(c);

        if (!in_order || received != k + 1) {
            std::fprintf(stderr, "%s: the sink received %ld numbers, %s; expected 1..%ld then 0\n", argv[0],
                         static_cast<long>(received), in_order ? "in order" : "out of order", static_cast<long>(k));
            return 1;
        }
        return 0;
    }
};

}  // namespace chain
