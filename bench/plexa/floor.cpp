// SPDX-License-Identifier: MIT
// The floor for plexa's benchmark: the same network model as a strict state machine, as
// fast as such a program can be: no coroutines, no allocation once the run has started, an
// event heap of plain (time, message) pairs. It keeps the same generator, the same heap
// steps (so equal times come out in the same order) and the same hand-over of a node to
// its first waiting message, so its count, and with -t its bytes, equal plexa's.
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

// Message i's event is heap entry {time, i}; the deadline's is {stop, 0}. A heap position
// holds the pair itself, so the walk compares and moves plain words and never follows a
// pointer.
struct Event {
    std::int32_t time;
    std::int32_t who;
};

// Times wrap as plexa's 32-bit words do.
std::int32_t later(std::int32_t t, std::int32_t d)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(d));
}

constexpr std::int32_t deadline = 0;
constexpr std::int32_t none = 0;  // the end of a work queue

enum class State : std::uint8_t { processing, travelling };

struct Message {
    std::int32_t node, dest;
    std::int32_t next;  // the next message in a work queue
    State state;
};

struct Node {
    std::int32_t first, last;  // the waiting messages
    bool busy;
};

class Network {
public:
    Network(Out& out, std::int32_t nodes, std::int32_t stop, std::int32_t maxproc, std::int32_t seed, bool trace)
        : nodes_(nodes), stop_(stop), maxproc_(maxproc), trace_(trace), random_(seed),
          heap_(static_cast<std::size_t>(nodes) + 2), queues_(static_cast<std::size_t>(nodes) + 1),
          messages_(static_cast<std::size_t>(nodes) + 1), out_(out)
    {
    }

    std::int64_t run()
    {
        if (trace_) stamp().text("Starting simulation").line_end();
        add({stop_, deadline});
        for (std::int32_t i = 1; i <= nodes_; ++i) {
            messages_[static_cast<std::size_t>(i)].node = i;
            claim(i);
        }
        while (count_events_ > 0) {
            const Event ev = take();
            clock_ = ev.time;
            if (clock_ > stop_) break;
            if (ev.who == deadline) {
                if (trace_) stamp().text("Stop time reached").line_end();
                continue;
            }
            resume(ev.who);
        }
        return count_;
    }

private:
    Out& stamp() { return out_.num(clock_, 8).text(": "); }
    Out& stamp(std::int32_t node) { return stamp().text("node ").num(node, 4).text(": "); }

    Message& message(std::int32_t i) { return messages_[static_cast<std::size_t>(i)]; }

    // plexa's siftup and siftdown, step for step, so that equal times come out in the same
    // order: up, ev stops below a parent of equal time; down, the hole goes to a leaf along
    // the earlier child (the left one on equal times) and ev is sifted up from there.
    void sift_up(Event ev, std::size_t i)
    {
        Event* h = heap_.data();
        for (;;) {
            std::size_t p = i / 2;
            if (p == 0 || h[p].time <= ev.time) break;
            h[i] = h[p];
            i = p;
        }
        h[i] = ev;
    }
    void sift_down(Event ev, std::size_t i)
    {
        Event* h = heap_.data();
        const std::size_t count = count_events_;
        for (;;) {
            std::size_t j = 2 * i;
            if (j > count) break;
            if (2 * j <= count) __builtin_prefetch(&h[2 * j]);
            if (j < count) j += h[j + 1].time < h[j].time;
            h[i] = h[j];
            i = j;
        }
        sift_up(ev, i);
    }
    void add(Event ev) { sift_up(ev, ++count_events_); }
    Event take()
    {
        Event top = heap_[1];
        Event last = heap_[count_events_];
        --count_events_;
        sift_down(last, 1);
        return top;
    }

    void start_processing(std::int32_t i)
    {
        Message& m = message(i);
        std::int32_t proc = random_.draw(maxproc_);
        m.dest = random_.draw(nodes_) + 1;
        if (trace_) stamp(m.node).text("processing message until ").num(later(clock_, proc)).line_end();
        m.state = State::processing;
        add({later(clock_, proc), i});
    }
    void claim(std::int32_t i)
    {
        Message& m = message(i);
        Node& q = queues_[static_cast<std::size_t>(m.node)];
        if (!q.busy) {
            q.busy = true;
            if (trace_) stamp(m.node).text("node not busy").line_end();
            return start_processing(i);
        }
        if (trace_) stamp(m.node).text("busy so appending message to end of work queue").line_end();
        m.next = none;
        if (q.last != none)
            message(q.last).next = i;
        else
            q.first = i;
        q.last = i;
    }
    // The first waiting message takes the node over and runs until it sleeps.
    void release(std::int32_t node)
    {
        Node& q = queues_[static_cast<std::size_t>(node)];
        std::int32_t w = q.first;
        if (w == none) {
            q.busy = false;
            return;
        }
        q.first = message(w).next;
        if (q.first == none) q.last = none;
        start_processing(w);
    }
    void resume(std::int32_t i)
    {
        Message& m = message(i);
        if (m.state == State::processing) {
            ++count_;
            if (trace_) stamp(m.node).text("message processed").line_end();
            release(m.node);
            std::int32_t dist = m.node > m.dest ? m.node - m.dest : m.dest - m.node;
            if (trace_)
                stamp(m.node).text("sending message to node ").num(m.dest).text(" to arrive at ").num(later(clock_, dist)).line_end();
            m.state = State::travelling;
            return add({later(clock_, dist), i});
        }
        m.node = m.dest;
        if (trace_) stamp(m.node).text("message reached this node").line_end();
        claim(i);
    }

    std::int32_t nodes_, stop_, maxproc_;
    bool trace_;
    Generator random_;
    std::vector<Event> heap_;
    std::vector<Node> queues_;
    std::vector<Message> messages_;
    std::size_t count_events_ = 0;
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
