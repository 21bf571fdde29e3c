// SPDX-License-Identifier: MIT
// The floor for plexa's benchmark: the same network model as a plain C++ program, with a
// state machine per message instead of a coroutine. It keeps the same generator, the same
// heap steps (so equal times come out in the same order) and the same hand-over of a node
// to its first waiting message, so its count, and with -t its bytes, equal plexa's.
//
//   plexa_floor [-n nodes] [-s stop] [-p maxproc] [-r seed] [-t]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The additive lagged-Fibonacci generator: lags 24 and 55 over 28-bit values.
class Generator {
public:
    // Fills the state with a Fibonacci sequence modulo 2^28 whose first term carries the seed.
    // Seed 0 stores 0x02345678 + 0x05362781 = 0x076A7DF9 first; the starting pair itself is not
    // stored.
    explicit Generator(std::int32_t seed)
    {
        std::uint32_t a = static_cast<std::uint32_t>(seed) + 0x02345678u, b = 0x05362781u;
        for (std::uint32_t& x : state_) {
            std::uint32_t t = (a + b) & 0x0FFFFFFFu;
            a = b;
            b = t;
            x = t;
        }
    }
    // Answers 0 to n - 1, for n above 0. The entry at pos_ is 55 draws old and the one at lag_, 31
    // places on, is 24 draws old; their sum replaces the older. Being below 2^28, it stays
    // non-negative in the cast.
    std::int32_t draw(std::int32_t n)
    {
        std::uint32_t t = (state_[pos_] + state_[lag_]) & 0x0FFFFFFFu;
        state_[pos_] = t;
        pos_ = pos_ + 1 == 55 ? 0 : pos_ + 1;
        lag_ = lag_ + 1 == 55 ? 0 : lag_ + 1;
        return static_cast<std::int32_t>(t) % n;
    }

private:
    std::uint32_t state_[55];
    int pos_ = 0, lag_ = 31;
};

// The console form of the output: every newline becomes CR LF CR. Gathered in a buffer of
// its own and written in large blocks.
class Out {
public:
    ~Out() { flush(); }
    Out& text(const char* s)
    {
        for (; *s; ++s) {
            if (*s == '\n')
                line_end();
            else
                put(*s);
        }
        return *this;
    }
    // A decimal right-aligned in width positions.
    Out& num(std::int64_t v, int width = 0)
    {
        char digits[24];
        int n = 0;
        // Negating in unsigned arithmetic gives even the most negative value a magnitude.
        std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        do {
            digits[n++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        if (v < 0) digits[n++] = '-';
        for (int pad = width - n; pad > 0; --pad) put(' ');
        while (n > 0) put(digits[--n]);
        return *this;
    }
    void line_end()
    {
        put('\r');
        put('\n');
        put('\r');
    }

private:
    void put(char c)
    {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    void flush()
    {
        std::fwrite(buffer_, 1, used_, stdout);
        std::fflush(stdout);
        used_ = 0;
    }
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// The heap holds pointers to these, so an event must stay at its address while it is queued.
struct Event {
    std::int32_t time;
    std::int32_t who;  // a message's index, or -1 for the deadline
};

// Tells resume() which step of its life a message has just finished sleeping through. A waiting
// message has no event in the heap, so only release() can set it going again.
enum class State { processing, travelling, waiting };

// The embedded event serves one sleep at a time, so a message is in the heap at most once.
struct Message {
    std::int32_t node = 0, dest = 0, dist = 0;
    State state = State::processing;
    Message* next = nullptr;  // the next message in a work queue
    Event event{};
};

// A node's work queue, first come first served. Both pointers are null when nobody waits, and busy
// stays true while the node passes from one message to the next.
struct Node {
    bool busy = false;
    Message* first = nullptr;
    Message* last = nullptr;
};

// Messages, nodes and heap slots count from 1, so index 0 is spare in each vector. The heap's
// nodes + 2 entries are that spare, one event per message and the deadline.
class Network {
public:
    Network(Out& out, std::int32_t nodes, std::int32_t stop, std::int32_t maxproc, std::int32_t seed, bool trace)
        : nodes_(nodes), stop_(stop), maxproc_(maxproc), trace_(trace), random_(seed),
          heap_(static_cast<std::size_t>(nodes) + 2), queues_(static_cast<std::size_t>(nodes) + 1),
          messages_(static_cast<std::size_t>(nodes) + 1), out_(out)
    {
    }

    // Events at exactly stop_ still run, even after the deadline's own event; the first later one
    // ends the loop. With no nodes, the heap empties after the deadline and take() ends it
    // instead.
    std::int64_t run()
    {
        if (trace_) stamp().text("Starting simulation").line_end();
        deadline_ = {stop_, -1};
        add(&deadline_);
        for (std::int32_t i = 1; i <= nodes_; ++i) {
            Message& m = messages_[static_cast<std::size_t>(i)];
            m.node = i;
            m.event.who = i;
            claim(m);
        }
        for (;;) {
            Event* ev = take();
            if (!ev) break;
            clock_ = ev->time;
            if (clock_ > stop_) break;
            if (ev->who < 0) {
                if (trace_) stamp().text("Stop time reached").line_end();
                continue;
            }
            resume(messages_[static_cast<std::size_t>(ev->who)]);
        }
        return count_;
    }

private:
    Out& stamp() { return out_.num(clock_, 8).text(": "); }
    Out& stamp(std::int32_t node) { return stamp().text("node ").num(node, 4).text(": "); }

    // Moves a hole from slot i towards the root, pulling down each parent later than ev. It stops
    // below a parent of equal time, and that tie rule affects the order in which equal events come
    // out.
    void sift_up(Event* ev, std::int32_t i)
    {
        for (;;) {
            std::int32_t p = i / 2;
            if (p == 0 || heap_[static_cast<std::size_t>(p)]->time <= ev->time) {
                heap_[static_cast<std::size_t>(i)] = ev;
                return;
            }
            heap_[static_cast<std::size_t>(i)] = heap_[static_cast<std::size_t>(p)];
            i = p;
        }
    }
    // Moves the hole to the bottom along the earlier children without comparing them with ev, then
    // lets sift_up() raise ev to its place. An event taken from the last slot usually belongs low
    // down, so this saves comparisons.
    void sift_down(Event* ev, std::int32_t i)
    {
        for (;;) {
            std::int32_t j = 2 * i;
            if (j > count_events_) return sift_up(ev, i);
            // The same prefetch as plexa's: the records of the next level's candidates.
            for (std::int32_t k = 2 * j; k <= 2 * j + 3 && k <= count_events_; ++k)
                __builtin_prefetch(heap_[static_cast<std::size_t>(k)]);
            // The left child wins a tie, and the bound on j keeps a missing right child from being
            // read.
            if (j < count_events_ && heap_[static_cast<std::size_t>(j) + 1]->time < heap_[static_cast<std::size_t>(j)]->time)
                ++j;
            heap_[static_cast<std::size_t>(i)] = heap_[static_cast<std::size_t>(j)];
            i = j;
        }
    }
    void add(Event* ev) { sift_up(ev, ++count_events_); }
    Event* take()
    {
        if (count_events_ <= 0) return nullptr;
        Event* top = heap_[1];
        Event* last = heap_[static_cast<std::size_t>(count_events_)];
        --count_events_;
        // After the last event is taken this writes it back to slot 1, which is harmless because
        // count_events_ is already 0.
        sift_down(last, 1);
        return top;
    }
    // The state given is the one resume() will find on waking, so it names what the message does
    // during the sleep.
    void sleep(Message& m, std::int32_t d, State next)
    {
        m.event.time = clock_ + d;
        m.state = next;
        add(&m.event);
    }

    void start_processing(Message& m)
    {
        // The processing time must be drawn before the destination, since both come from one
        // sequence and swapping them would change the whole run. A draw of 9 from node 3 gives
        // destination 10 and distance 7; a message may also draw its own node, at distance 0.
        std::int32_t proc = random_.draw(maxproc_);
        m.dest = random_.draw(nodes_) + 1;
        m.dist = m.node > m.dest ? m.node - m.dest : m.dest - m.node;
        if (trace_) stamp(m.node).text("processing message until ").num(clock_ + proc).line_end();
        sleep(m, proc, State::processing);
    }
    // Starts work at once on a free node, otherwise joins the end of its queue without scheduling
    // an event.
    void claim(Message& m)
    {
        Node& q = queues_[static_cast<std::size_t>(m.node)];
        if (!q.busy) {
            q.busy = true;
            if (trace_) stamp(m.node).text("node not busy").line_end();
            return start_processing(m);
        }
        if (trace_) stamp(m.node).text("busy so appending message to end of work queue").line_end();
        m.next = nullptr;
        m.state = State::waiting;
        if (q.last)
            q.last->next = &m;
        else
            q.first = &m;
        q.last = &m;
    }
    // The first waiting message takes the node over and runs until it sleeps.
    void release(std::int32_t node)
    {
        Node& q = queues_[static_cast<std::size_t>(node)];
        Message* w = q.first;
        if (!w) {
            q.busy = false;
            return;
        }
        q.first = w->next;
        // Without this, the next claim() on the busy node would link its message behind one that
        // has already left the queue, and it would never be found.
        if (!q.first) q.last = nullptr;
        start_processing(*w);
    }
    void resume(Message& m)
    {
        if (m.state == State::processing) {
            ++count_;
            if (trace_) stamp(m.node).text("message processed").line_end();
            // The successor draws its numbers and enters the heap before this message does.
            // Reversing the two would change the order of equal times.
            release(m.node);
            if (trace_)
                stamp(m.node).text("sending message to node ").num(m.dest).text(" to arrive at ").num(clock_ + m.dist).line_end();
            return sleep(m, m.dist, State::travelling);
        }
        m.node = m.dest;
        if (trace_) stamp(m.node).text("message reached this node").line_end();
        claim(m);
    }

    std::int32_t nodes_, stop_, maxproc_;
    bool trace_;
    Generator random_;
    std::vector<Event*> heap_;
    std::vector<Node> queues_;
    std::vector<Message> messages_;
    Event deadline_{};
    // Live heap slots are 1 to count_events_, which makes i / 2 the parent of slot i.
    std::int32_t count_events_ = 0;
    std::int32_t clock_ = 0;
    std::int64_t count_ = 0;
    Out& out_;
};

}  // namespace

int main(int argc, char** argv)
{
    std::int32_t nodes = 500, stop = 1000000, maxproc = 1000, seed = 0;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        std::int32_t* into = nullptr;
        if (std::strcmp(argv[i], "-t") == 0) {
            trace = true;
            continue;
        }
        if (std::strcmp(argv[i], "-n") == 0) into = &nodes;
        if (std::strcmp(argv[i], "-s") == 0) into = &stop;
        if (std::strcmp(argv[i], "-p") == 0) into = &maxproc;
        if (std::strcmp(argv[i], "-r") == 0) into = &seed;
        // An unknown option and an option without a value both end here.
        if (!into || i + 1 == argc) {
            std::fprintf(stderr, "usage: %s [-n nodes] [-s stop] [-p maxproc] [-r seed] [-t]\n", argv[0]);
            return 2;
        }
        *into = static_cast<std::int32_t>(std::strtol(argv[++i], nullptr, 10));
    }
    // One node with a maximum of 1 would draw only zero times and zero distances, so the clock
    // would never advance and the run never end. A maximum below 1 would break the remainder in
    // draw().
    if (nodes < 0 || maxproc < 1 || (nodes == 1 && maxproc == 1) || stop < 0) {
        std::fprintf(stderr, "%s: arguments outside the model's range\n", argv[0]);
        return 2;
    }
    // Its destructor writes whatever is still buffered when main returns.
    Out out;
    out.text("\nPlexa entered\n\nNetwork nodes:       ").num(nodes).text("\nStop time:           ").num(stop);
    out.text("\nMax processing time: ").num(maxproc).text("\nRandom number seed:  ").num(seed).text("\n\n");
    Network network(out, nodes, stop, maxproc, seed, trace);
    std::int64_t count = network.run();
    if (trace) out.text("\nSimulation stopped\n\n");
    out.text("Messages processed: ").num(count).text("\n");
    return 0;
}
