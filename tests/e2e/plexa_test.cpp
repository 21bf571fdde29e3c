// SPDX-License-Identifier: MIT
// plexa end to end: the exact bytes of its header, trace and report, the draws of its
// generator as the trace shows them, the arguments it refuses, and runs that meet a word
// heap too small for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "memory_shortage.h"
#include "run_program.h"
#include "word/sanitizer.h"

namespace {

std::string header(long n, long s, long p, long r)
{
    return "\nPlexa entered\n\nNetwork nodes:       " + std::to_string(n) + "\nStop time:           " +
           std::to_string(s) + "\nMax processing time: " + std::to_string(p) + "\nRandom number seed:  " +
           std::to_string(r) + "\n\n";
}

std::string report(long count) { return "Messages processed: " + std::to_string(count) + "\n"; }

const std::string stopped = "\nSimulation stopped\n\n";

// A trace line: the time in 8 positions, then the text.
std::string at(long time, const std::string& text)
{
    char t[32];
    std::snprintf(t, sizeof t, "%8ld: ", time);
    return t + text + "\n";
}

// A trace line about node n, its number in 4 positions.
std::string at(long time, long n, const std::string& text)
{
    char node[32];
    std::snprintf(node, sizeof node, "node %4ld: ", n);
    return at(time, node + text);
}

::Run plexa(const std::vector<std::string>& args, const RunOptions& options = {})
{
    return run_program(program("plexa"), args, options);
}

struct CountCase {
    std::vector<std::string> args;
    long n, s, p, r;
    long count;
};

TEST(Plexa, ReportsTheMessagesProcessed)
{
    const CountCase cases[] = {
        {{}, 500, 1000000, 1000, 0, 501907},
        {{"-n", "3", "-s", "20", "-p", "5"}, 3, 20, 5, 0, 19},
        {{"-n", "10", "-s", "1000", "-p", "100", "-r", "7"}, 10, 1000, 100, 7, 112},
        // Every processing time is 0: drawrandom(1) is always 0.
        {{"-n", "2", "-s", "10", "-p", "1"}, 2, 10, 1, 0, 43},
        // Values strtonum refuses leave the defaults in force, and the header shows them.
        {{"-n", "abc"}, 500, 1000000, 1000, 0, 501907},
        {{"-n", "12x"}, 500, 1000000, 1000, 0, 501907},
    };
    for (const CountCase& c : cases) {
        ::Run run = plexa(c.args);
        EXPECT_EQ(run.out, console(header(c.n, c.s, c.p, c.r) + report(c.count))) << c.count;
        EXPECT_EQ(run.status, 0);
    }
}

TEST(Plexa, ValuesByPositionFollowTheKeyOrder)
{
    ::Run by_position = plexa({"50", "2000", "30"});
    ::Run by_key = plexa({"-p", "30", "-s", "2000", "-n", "50"});
    EXPECT_EQ(by_position.out.rfind(console(header(50, 2000, 30, 0)), 0), 0u) << by_position.out;
    EXPECT_EQ(by_position.out, by_key.out);
}

TEST(Plexa, TraceOfOneNode)
{
    // Seed 0 draws 5, 8, 7, 7, 4 for the processing times (drawrandom(10)); the draws for
    // the destination in between are drawrandom(1), which still advance the state.
    std::string trace = at(0, "Starting simulation") + at(0, 1, "node not busy") +
                        at(0, 1, "processing message until 5");
    const long ends[] = {5, 13, 20, 27, 31};
    for (int k = 0; k < 4; ++k) {
        long t = ends[k];
        trace += at(t, 1, "message processed") + at(t, 1, "sending message to node 1 to arrive at " + std::to_string(t)) +
                 at(t, 1, "message reached this node") + at(t, 1, "node not busy") +
                 at(t, 1, "processing message until " + std::to_string(ends[k + 1]));
    }
    trace += at(30, "Stop time reached");
    ::Run run = plexa({"-n", "1", "-s", "30", "-p", "10", "-t"});
    EXPECT_EQ(run.out, console(header(1, 30, 10, 0) + trace + stopped + report(4)));
    EXPECT_EQ(run.status, 0);
}

TEST(Plexa, TheDeadlineIsQueuedFirst)
{
    // Seed 0's first six draws give message 1 processing 0 and node 1, message 2 processing
    // 3 and node 1, message 3 processing 2 and node 3. The deadline's event at 0 entered
    // the queue first and stays on top; message 1's two events at 0 follow, and its next
    // processing (draws 7 and 8: 2 and node 1) ends after the stop time.
    std::string trace = at(0, "Starting simulation") + at(0, 1, "node not busy") +
                        at(0, 1, "processing message until 0") + at(0, 2, "node not busy") +
                        at(0, 2, "processing message until 3") + at(0, 3, "node not busy") +
                        at(0, 3, "processing message until 2") + at(0, "Stop time reached") +
                        at(0, 1, "message processed") + at(0, 1, "sending message to node 1 to arrive at 0") +
                        at(0, 1, "message reached this node") + at(0, 1, "node not busy") +
                        at(0, 1, "processing message until 2");
    ::Run run = plexa({"-n", "3", "-s", "0", "-p", "5", "-t"});
    EXPECT_EQ(run.out, console(header(3, 0, 5, 0) + trace + stopped + report(1)));
}

struct NodeLine {
    long time, node;
    std::string what;
};

// Follows every node through a trace with many waiting messages: a node is claimed only
// when idle, a message that finds it busy waits, and a release hands the node to a waiting
// message at once (its processing line comes before the releaser's sending line) or, with
// nobody waiting, leaves the node idle.
TEST(Plexa, NodesAreHandedOverInTurn)
{
    ::Run run = plexa({"-n", "10", "-s", "1000", "-p", "100", "-r", "7", "-t"});
    ASSERT_EQ(run.out.size() - run.out.rfind(console(report(112))), console(report(112)).size());
    std::vector<NodeLine> lines;
    const std::regex node_line(" *(\\d+): node +(\\d+): ([a-z ]+).*");
    std::string text = text_of(run.out);
    std::smatch m;
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = text.substr(at, nl - at);
        if (std::regex_match(line, m, node_line)) lines.push_back({std::stol(m[1]), std::stol(m[2]), m[3]});
    }
    std::map<long, bool> busy;
    std::map<long, int> waiting;
    int waits = 0, hand_overs = 0;
    auto is = [&](std::size_t k, long time, long node, const std::string& what) {
        return k < lines.size() && lines[k].time == time && lines[k].node == node && lines[k].what.rfind(what, 0) == 0;
    };
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const NodeLine& l = lines[k];
        if (l.what == "node not busy") {
            EXPECT_FALSE(busy[l.node]) << "line " << k;
            EXPECT_EQ(waiting[l.node], 0) << "line " << k;
            EXPECT_TRUE(is(k + 1, l.time, l.node, "processing message until ")) << "line " << k;
            busy[l.node] = true;
        } else if (l.what.rfind("busy so appending", 0) == 0) {
            EXPECT_TRUE(busy[l.node]) << "line " << k;
            ++waiting[l.node];
            ++waits;
        } else if (l.what == "message processed") {
            EXPECT_TRUE(busy[l.node]) << "line " << k;
            if (is(k + 1, l.time, l.node, "processing message until ")) {
                EXPECT_GT(waiting[l.node], 0) << "line " << k;
                --waiting[l.node];
                ++hand_overs;
                ++k;
            } else {
                EXPECT_EQ(waiting[l.node], 0) << "line " << k;
                busy[l.node] = false;
            }
            EXPECT_TRUE(is(k + 1, l.time, l.node, "sending message to node ")) << "line " << k;
        }
    }
    EXPECT_GT(waits, 10);
    EXPECT_GT(hand_overs, 10);
}

TEST(Plexa, WithoutNodesOnlyTheDeadlineRuns)
{
    EXPECT_EQ(plexa({"-n", "0"}).out, console(header(0, 1000000, 1000, 0) + report(0)));
    EXPECT_EQ(plexa({"-n", "0", "-t"}).out, console(header(0, 1000000, 1000, 0) + at(0, "Starting simulation") +
                                                    at(1000000, "Stop time reached") + stopped + report(0)));
}

TEST(Plexa, WideNumbersAreWrittenInFull)
{
    ::Run late = plexa({"-n", "0", "-s", "123456789", "-t"});
    EXPECT_EQ(late.out, console(header(0, 123456789, 1000, 0) + at(0, "Starting simulation") +
                                "123456789: Stop time reached\n" + stopped + report(0)));
    ::Run many = plexa({"-n", "10000", "-s", "0", "-t"});
    EXPECT_NE(many.out.find(console("       0: node 10000: node not busy\n")), std::string::npos);
    EXPECT_NE(many.out.find(console("       0: node  999: node not busy\n")), std::string::npos);
}

// A refused run fails with the status of a usage error, which the runtime's closing line
// repeats.
const std::string refused = "\nExecution finished, return code 2\n";

TEST(Plexa, BadArgumentsAndTheKeyPrompt)
{
    for (std::vector<std::string> args : {std::vector<std::string>{"-n"}, {"-t", "-t"}, {"1", "2", "3", "4", "5"}}) {
        ::Run run = plexa(args);
        EXPECT_EQ(run.out, console("Bad arguments for plexa\n") + refused) << args.size();
        EXPECT_EQ(run.status, 2);
    }
    ::Run help = plexa({"?"});
    // "?" asked for the key string and got it: no refusal.
    EXPECT_EQ(help.out, "-n,-s,-p,-r,-t/S: \r\n" + console("Bad arguments for plexa\n"));
    EXPECT_EQ(help.status, 0);
}

// --help, -h and --version are answered wherever they stand among the items rdargs reads,
// before anything runs, even on a command line that would be refused; the first of them,
// or of them and "?", decides. A quoted item is a value, and ";" ends the list, so neither
// is an option.
TEST(Plexa, AnswersHelpAndVersionAndRunsNothing)
{
    ::Run help = plexa({"--help"});
    const std::string& usage = help.out;
    EXPECT_EQ(help.status, 0);
    const std::string version = console("plexa (wordrt) " + project_version() + "\n");
    const struct {
        std::vector<std::string> args;
        const std::string& out;
    } cases[] = {
        {{"-h"}, usage},
        {{"-n", "5", "--help"}, usage},
        {{"-s", "-h"}, usage},
        {{"-t", "-t", "1", "2", "3", "4", "5", "--help"}, usage},
        {{"-n=--help"}, usage},
        {{"--help", "--version"}, usage},
        {{"--version"}, version},
        {{"-p", "0", "--version", "-h"}, version},
    };
    for (const auto& c : cases) {
        ::Run run = plexa(c.args);
        EXPECT_EQ(run.out, c.out) << c.args.back();
        EXPECT_EQ(run.status, 0) << c.args.back();
    }
    EXPECT_EQ(usage.rfind(console("Usage: plexa [-n nodes] [-s stoptime] [-p maxproc] [-r seed] [-t]\n"), 0), 0u)
        << usage;
    EXPECT_EQ(text_of(usage).find("Plexa entered"), std::string::npos);

    EXPECT_EQ(plexa({"?", "--help"}).out, plexa({"?"}).out);
    EXPECT_EQ(plexa({"--version", "?"}).out, version);
    ::Run quoted = plexa({"\"--help\""});
    EXPECT_EQ(quoted.out,
              console("Bad arguments for plexa: --help is not a key; the keys are -n, -s, -p, -r and -t\n") + refused);
    ::Run after_the_list = plexa({"-n", "0", ";", "--help"});
    EXPECT_EQ(after_the_list.out, console(header(0, 1000000, 1000, 0) + report(0)));
    for (const char* near : {"-H", "--Help", "--helpme", "-version"}) {
        ::Run run = plexa({near});
        EXPECT_EQ(run.status, 2) << near;
        EXPECT_NE(run.out.find("is not a key"), std::string::npos) << near;
    }
}

// The usage names every key with its meaning, range and default; the defaults it gives are
// the ones a run takes.
TEST(Plexa, TheUsageGivesEachKeyItsRangeAndTheDefaultsInForce)
{
    const std::string usage = text_of(plexa({"--help"}).out);
    std::map<std::string, std::string> defaults;
    const std::regex key_line(R"(\n  (-[nsprt]) [\s\S]*?\(default ([^)]*)\))");
    for (std::sregex_iterator m(usage.begin(), usage.end(), key_line), end; m != end; ++m)
        defaults[(*m)[1]] = (*m)[2];
    ASSERT_EQ(defaults.size(), 5u) << usage;
    EXPECT_EQ(defaults["-t"], "off");
    ::Run no_nodes = plexa({"-n", "0"});
    ::Run at_once = plexa({"-s", "-1"});
    EXPECT_EQ(no_nodes.out, console(header(0, std::stol(defaults["-s"]), std::stol(defaults["-p"]),
                                           std::stol(defaults["-r"])) + report(0)));
    EXPECT_EQ(at_once.out.rfind(console(header(std::stol(defaults["-n"]), -1, 1000, 0)), 0), 0u) << at_once.out;
    for (const char* range : {"-n nodes     the number of nodes, 0 to 2147483647",
                                     "-p maxproc   the maximum processing time, 1 to 2147483647",
                                     "-r seed      the random number seed, -2147483648 to 2147483647",
                                     "-s stoptime  the stop time, -2147483648 to 2147483647 less the longest delay"})
        EXPECT_NE(usage.find(std::string("\n  ") + range), std::string::npos) << range;
}

struct RefusalCase {
    std::vector<std::string> args;
    std::string message;
};

// A processing bound below 1 would divide by zero, a negative node count leaves no room for
// the deadline's event, one node with -p 1 never lets time advance, and a stop time must
// keep the latest wake-up time (stop + the longest processing or journey) within a word.
// A number whose digits do not fit a word is refused with its key's range, never taken
// wrapped.
TEST(Plexa, RefusesArgumentsTheRunCannotHandle)
{
    const std::string bad = "Bad arguments for plexa: ";
    const RefusalCase cases[] = {
        {{"-p", "0"}, "-p must lie between 1 and 2147483647"},
        {{"-p", "-5"}, "-p must lie between 1 and 2147483647"},
        {{"-n", "-1"}, "-n must lie between 0 and 2147483647"},
        {{"-n", "1", "-p", "1"}, "-p must lie between 2 and 2147483647 with -n 1, or time never advances"},
        {{"-s", "2147482649"}, "-s must lie between -2147483648 and 2147482648 with -n 500 and -p 1000"},
        {{"-n", "2000", "-p", "10", "-s", "2147481649"},
         "-s must lie between -2147483648 and 2147481648 with -n 2000 and -p 10"},
        {{"-n", "1", "-p", "2147483647", "-s", "2"},
         "-s must lie between -2147483648 and 1 with -n 1 and -p 2147483647"},
        {{"-n", "4294967296"}, "-n must lie between 0 and 2147483647"},
        {{"-n", "4294967297"}, "-n must lie between 0 and 2147483647"},
        {{"4294967298", "20"}, "-n must lie between 0 and 2147483647"},
        {{"-p", "4294967297"}, "-p must lie between 1 and 2147483647"},
        {{"-s", "4294967296"}, "-s must lie between -2147483648 and 2147482648 with -n 500 and -p 1000"},
        {{"-n", "0", "-s", "-2147483649"}, "-s must lie between -2147483648 and 2147483647 with -n 0 and -p 1000"},
        {{"-r", "99999999999"}, "-r must lie between -2147483648 and 2147483647"},
        {{"-r", "-2147483649"}, "-r must lie between -2147483648 and 2147483647"},
        {{"-n", "#x100000000"}, "-n must lie between 0 and 2147483647"},
    };
    for (const RefusalCase& c : cases) {
        ::Run run = plexa(c.args);
        EXPECT_EQ(run.out, console(bad + c.message + "\n") + refused) << c.message;
        EXPECT_EQ(run.status, 2) << c.message;
    }
}

// The edges of a word are taken as they stand.
TEST(Plexa, AcceptsEveryNumberThatFitsAWord)
{
    const CountCase cases[] = {
        {{"-n", "0", "-r", "-2147483648"}, 0, 1000000, 1000, -2147483648L, 0},
        {{"-n", "0", "-r", "2147483647", "-s", "#x7FFFFFFF"}, 0, 2147483647, 1000, 2147483647, 0},
        {{"-n", "0", "-r", "#xFFFFFFFF"}, 0, 1000000, 1000, -1, 0},
    };
    for (const CountCase& c : cases) {
        ::Run run = plexa(c.args);
        EXPECT_EQ(run.out, console(header(c.n, c.s, c.p, c.r) + report(c.count))) << c.r;
        EXPECT_EQ(run.status, 0);
    }
}

// A value that begins with "-" and goes on with neither a digit nor "#" was meant as a key:
// "-x 5" would otherwise give -n the text "-x" by position and run with stop time 5. A
// number gone wrong after its "-" is no number, and leaves the default as any other does.
TEST(Plexa, AValueThatLooksLikeAKeyIsRefused)
{
    const std::string keys = "; the keys are -n, -s, -p, -r and -t";
    const RefusalCase cases[] = {
        {{"-x", "5"}, "-x is not a key" + keys},
        {{"-n", "3", "--verbose"}, "--verbose is not a key" + keys},
        {{"-s", "-t"}, "-s has no value"},
        {{"-n", "10", "-p", "-t", "-s", "20"}, "-p has no value"},
    };
    for (const RefusalCase& c : cases) {
        ::Run run = plexa(c.args);
        EXPECT_EQ(run.out, console("Bad arguments for plexa: " + c.message + "\n") + refused) << c.message;
        EXPECT_EQ(run.status, 2) << c.message;
    }
    ::Run gone_wrong = plexa({"-n", "-12x", "-s", "20", "-p", "5"});
    EXPECT_EQ(gone_wrong.out.rfind(console(header(500, 20, 5, 0)), 0), 0u) << gone_wrong.out;
    EXPECT_EQ(gone_wrong.out, plexa({"-s", "20", "-p", "5"}).out);
    EXPECT_EQ(gone_wrong.status, 0);
}

struct OutputCase {
    std::vector<std::string> args;
    std::string out;
};

// A stop time before the start: the deadline wakes then, and the first event after it, a
// message's at time 0 or later, ends the loop before any message is handled.
TEST(Plexa, AStopTimeBeforeTheStartEndsTheRunAtOnce)
{
    const std::string started = at(0, "Starting simulation");
    const OutputCase cases[] = {
        {{"-s", "-5", "-n", "2"}, header(2, -5, 1000, 0) + report(0)},
        {{"-s", "-5", "-n", "2", "-t"},
         header(2, -5, 1000, 0) + started + at(0, 1, "node not busy") + at(0, 1, "processing message until 955") +
             at(0, 2, "node not busy") + at(0, 2, "processing message until 548") + at(-5, "Stop time reached") +
             stopped + report(0)},
        // Every processing time is 0, so events at time 0 are queued, and still come after -1.
        {{"-s", "-1", "-n", "3", "-p", "1"}, header(3, -1, 1, 0) + report(0)},
        {{"-s", "-2147483648", "-n", "0", "-t"},
         header(0, -2147483648L, 1000, 0) + started + "-2147483648: Stop time reached\n" + stopped + report(0)},
    };
    for (const OutputCase& c : cases) {
        ::Run run = plexa(c.args);
        EXPECT_EQ(run.out, console(c.out)) << c.args[1] << " " << c.args.size();
        EXPECT_EQ(run.status, 0);
    }
}

TEST(Plexa, TheLatestStopTimesAreAccepted)
{
    // Without nodes only the deadline sleeps, so the stop time may be the largest word.
    ::Run alone = plexa({"-n", "0", "-p", "1", "-s", "2147483647", "-t"});
    EXPECT_EQ(alone.out, console(header(0, 2147483647, 1, 0) + at(0, "Starting simulation") +
                                 "2147483647: Stop time reached\n" + stopped + report(0)));
    // Seed 0's first value, 12315955, lies below 2147483647, so it is the first processing time.
    ::Run longest = plexa({"-n", "1", "-p", "2147483647", "-s", "1", "-t"});
    EXPECT_EQ(longest.out, console(header(1, 1, 2147483647, 0) + at(0, "Starting simulation") +
                                   at(0, 1, "node not busy") + at(0, 1, "processing message until 12315955") +
                                   at(1, "Stop time reached") + stopped + report(0)));
}

// What the first processing and the first journey of the message that started at each node
// show: with every node idle at the start, message i makes draws 2i - 1 (its processing
// time) and 2i (its destination) before anything else happens, and the first sending line
// of node i is its own.
struct FirstSteps {
    long proc = -1, sent_at = -1, dest = -1, arrival = -1;
};

std::map<long, FirstSteps> first_steps(const std::string& out)
{
    const std::regex processing("\\n *0: node +(\\d+): processing message until (\\d+)");
    const std::regex sending(" *(\\d+): node +(\\d+): sending message to node (\\d+) to arrive at (\\d+)");
    const std::string text = text_of(out);
    std::map<long, FirstSteps> steps;
    std::smatch m;
    for (auto it = text.cbegin(); std::regex_search(it, text.cend(), m, processing); it = m[0].second) {
        FirstSteps& s = steps[std::stol(m[1])];
        if (s.proc < 0) s.proc = std::stol(m[2]);
    }
    for (auto it = text.cbegin(); std::regex_search(it, text.cend(), m, sending); it = m[0].second) {
        FirstSteps& s = steps[std::stol(m[2])];
        if (s.sent_at >= 0) continue;
        s.sent_at = std::stol(m[1]);
        s.dest = std::stol(m[3]);
        s.arrival = std::stol(m[4]);
    }
    return steps;
}

// The program's own generator against the values listed for it. With -p 268435456 a
// processing time is the whole 28-bit value of its draw; with 1000 nodes and -p 1000 the
// first processing time and destination of message i are draws 2i - 1 and 2i modulo 1000
// (the destination one more).
TEST(PlexaRandom, TheProgramDrawsTheListedValues)
{
    ::Run whole = plexa({"-n", "5", "-p", "268435456", "-s", "0", "-t"});
    std::map<long, FirstSteps> odd = first_steps(whole.out);
    const long odd_draws[] = {12315955, 250796548, 203202777, 90376327, 67926204};
    for (long i = 1; i <= 5; ++i) EXPECT_EQ(odd[i].proc, odd_draws[i - 1]) << "draw " << 2 * i - 1;

    const std::map<std::int32_t, std::vector<long>> by_thousand = {
        {0, {955, 593, 548, 685, 777, 6, 327, 333, 204, 81}},
        {1, {265, 172, 437, 153, 134}},
        {-1, {645, 14, 659, 217, 420}},
        {268435455, {645, 14, 659, 217, 420}},
        {2147483647, {645, 14, 659, 217, 420}},
    };
    for (const auto& [seed, values] : by_thousand) {
        ::Run run = plexa({"-n", "1000", "-p", "1000", "-s", "999", "-r", std::to_string(seed), "-t"});
        std::map<long, FirstSteps> steps = first_steps(run.out);
        for (std::size_t k = 1; k <= values.size(); ++k) {
            const FirstSteps& s = steps[static_cast<long>((k + 1) / 2)];
            EXPECT_EQ(k % 2 == 1 ? s.proc : s.dest - 1, values[k - 1]) << "seed " << seed << " draw " << k;
        }
    }
}

// The generator as its seeding and recurrence define it: x(0..54) a Fibonacci sequence
// modulo 2^28 from (seed + 0x02345678, 0x05362781), then draw k yields x(54 + k) =
// x(k - 1) + x(k + 30) modulo 2^28.
std::vector<std::uint32_t> draws(std::int32_t seed, int count)
{
    std::vector<std::uint32_t> x;
    std::uint32_t a = static_cast<std::uint32_t>(seed) + 0x02345678u, b = 0x05362781u;
    for (int i = 0; i < 55; ++i) {
        std::uint32_t t = (a + b) & 0x0FFFFFFFu;
        a = b;
        b = t;
        x.push_back(t);
    }
    std::vector<std::uint32_t> out{0};  // out[k] is draw k
    for (int k = 1; k <= count; ++k) {
        x.push_back((x[k - 1] + x[k + 30]) & 0x0FFFFFFFu);
        out.push_back(x.back());
    }
    return out;
}

// The first processing and sending lines of 100 nodes show 200 draws: past the point where
// both state indices wrap around after 55 draws, twice.
TEST(PlexaRandom, TheTraceShowsTheDrawsOfEverySeed)
{
    for (std::int32_t seed : {0, 1, -1, 268435455, 2147483647}) {
        ::Run run = plexa({"-n", "100", "-s", "1000", "-p", "1000", "-r", std::to_string(seed), "-t"});
        std::map<long, FirstSteps> steps = first_steps(run.out);
        std::vector<std::uint32_t> d = draws(seed, 200);
        for (long i = 1; i <= 100; ++i) {
            long p = d[2 * i - 1] % 1000, to = d[2 * i] % 100 + 1;
            const FirstSteps& s = steps[i];
            EXPECT_EQ(s.proc, p) << "seed " << seed << " node " << i;
            EXPECT_EQ(s.sent_at, p) << "seed " << seed << " node " << i;
            EXPECT_EQ(s.dest, to) << "seed " << seed << " node " << i;
            EXPECT_EQ(s.arrival, p + (i > to ? i - to : to - i)) << "seed " << seed << " node " << i;
        }
    }
}

// What the runtime adds when progstart answers 20, as every run that memory ran short for does.
const std::string failed = "\nExecution finished, return code 20\n";

std::string cannot_create(long messages, long made)
{
    return console("Can't create the coroutines for " + std::to_string(messages) + " messages: only " +
                   std::to_string(made) + " could be made\n") +
           failed;
}

TEST(Plexa, LeavesNothingAllocated)
{
    RunOptions options;
    options.environment = {"WORD_HEAP_CHECK=1"};
    for (std::vector<std::string> args : {std::vector<std::string>{"-n", "50", "-s", "5000", "-t"},
                                          {"-n", "0"},
                                          {"-n", "2147483647", "-s", "0"},
                                          {"-p", "0"},
                                          {"?"}}) {
        ::Run run = plexa(args, options);
        EXPECT_EQ(run.err, no_leak) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    }
    // Vectors larger than the whole word heap are refused like any other shortage.
    ::Run huge = plexa({"-n", "2147483647", "-s", "0"});
    EXPECT_EQ(huge.out,
              console(header(2147483647, 0, 1000, 0) + "Can't allocate space for the node work queues\n") + failed);
    EXPECT_EQ(huge.status, 20);
}

// Each limit on the word heap lets the run go a little further: start-up, the generator,
// the three vectors and the coroutines each meet it in turn. Every run ends with a
// described message, status 20 and nothing run, or with the complete report; never with a
// count that leaves messages out, and it gives back all it took.
TEST(Plexa, EveryShortageOfMemoryEndsAsDescribed)
{
    const std::vector<std::string> args = {"-n", "3", "-s", "20", "-p", "5", "-t"};
    const std::string head = console(header(3, 20, 5, 0));
    const std::string full = plexa(args).out;
    ASSERT_EQ(full.size() - full.rfind(console(report(19))), console(report(19)).size());

    std::map<std::string, int> seen;
    auto classify = [&](long limit) {
        RunOptions options;
        options.environment = {"WORD_HEAP_LIMIT=" + std::to_string(limit), "WORD_HEAP_CHECK=1"};
        ::Run run = plexa(args, options);
        if (run.status == 20 && run.out.rfind(head, 0) != 0) {
            EXPECT_TRUE(ended_in_start_up(run)) << limit << ": " << run.out;
            return std::string("start-up");
        }
        EXPECT_EQ(run.err, no_leak) << limit;
        if (run.out == full) {
            EXPECT_EQ(run.status, 0) << limit;
            return std::string("complete");
        }
        EXPECT_EQ(run.status, 20) << limit;
        if (run.out == head + console("Can't initialise the random number generator\n") + failed)
            return std::string("generator");
        if (run.out == head + console("Can't allocate space for the node work queues\n") + failed)
            return std::string("vectors");
        // The deadline's coroutine comes first, so at most two messages have one.
        for (long made = 0; made <= 2; ++made)
            if (run.out == head + cannot_create(3, made)) return "messages " + std::to_string(made);
        ADD_FAILURE() << limit << ": " << run.out;
        return std::string("other");
    };

    // The smallest limit at which the header appears: every allocation of start-up is made.
    long low = 0, high = 1 << 16;
    while (low < high) {
        long mid = (low + high) / 2;
        RunOptions options;
        options.environment = {"WORD_HEAP_LIMIT=" + std::to_string(mid)};
        if (plexa(args, options).out.rfind(head, 0) != 0)
            low = mid + 1;
        else
            high = mid;
    }
    for (long limit = 0; limit < low; limit += 997) ++seen[classify(limit)];
    for (long limit = low; limit < low + 800; ++limit) ++seen[classify(limit)];
    for (long limit = low + 800; limit < low + 4000; limit += 61) ++seen[classify(limit)];
    for (const char* outcome :
         {"start-up", "generator", "vectors", "messages 0", "messages 1", "messages 2", "complete"})
        EXPECT_GT(seen[outcome], 0) << outcome;
    EXPECT_EQ(seen["other"], 0);
}

// Under a limit on the address space of a few hundred MiB (ulimit -v) the word heap takes
// a smaller region: a small run is as without the limit, and one too large for the region
// ends with its message instead of a crash.
TEST(Plexa, RunsInASmallAddressSpace)
{
#ifdef WORD_ASAN
    GTEST_SKIP() << "the sanitizer's shadow memory alone needs terabytes of address space";
#endif
    RunOptions options;
    options.address_space_bytes = 300ul << 20;
    options.environment = {"WORD_HEAP_CHECK=1"};
    for (std::vector<std::string> args : {std::vector<std::string>{"-n", "3", "-s", "20", "-p", "5", "-t"},
                                          {"-n", "20000", "-s", "2000"}}) {
        ::Run limited = plexa(args, options);
        EXPECT_EQ(limited.out, plexa(args).out) << args[1];
        EXPECT_EQ(limited.err, no_leak) << args[1];
        EXPECT_EQ(limited.status, 0) << args[1];
    }
    // A million coroutines take about 2 GiB: only some can be made in this space.
    if (under_emulator())
        GTEST_SKIP() << "qemu-user maps the program's memory itself, and the limit on its own address space is not "
                        "the program's";
    ::Run large = plexa({"-n", "1000000", "-s", "0"}, options);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(large.out, m, std::regex("only (\\d+) could be made"))) << large.out;
    const long made = std::stol(m[1]);
    EXPECT_GT(made, 20000);
    EXPECT_LT(made, 1000000);
    EXPECT_EQ(large.out, console(header(1000000, 0, 1000, 0)) + cannot_create(1000000, made));
    EXPECT_EQ(large.err, no_leak);
    EXPECT_EQ(large.status, 20);
}

// Every allocation of the run refused in turn (WORD_HEAP_FAIL_AT=N): each run ends as its
// shortage is described, or runs as if the deadline were not there, never with a count
// that leaves messages out.
TEST(AllocationFailingInTurn, PlexaEndsAsItsShortagesAreDescribed)
{
    const std::vector<std::string> args = {"-n", "3", "-s", "20", "-p", "5"};
    std::vector<::Run> runs = every_allocation_failing(program("plexa"), args);
    ASSERT_FALSE(runs.empty());
    const ::Run& complete = runs.back();
    EXPECT_EQ(complete.err, no_leak);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(complete.out, m, std::regex("Messages processed: 19\r\n\r$"))) << complete.out;
    const std::string head = complete.out.substr(0, m.position(0));

    std::map<std::string, int> seen;
    std::vector<int> made;
    for (int n = 1; n < static_cast<int>(runs.size()); ++n) {
        const ::Run& run = runs[n - 1];
        if (is_start_up_failure(run, n)) continue;
        EXPECT_EQ(run.err, refused_allocation(n)) << n;
        const std::string tail = run.out.rfind(head, 0) == 0 ? run.out.substr(head.size()) : "";
        if (tail == console("Can't initialise the random number generator\n") + failed) {
            ++seen["generator"];
        } else if (tail == console("Can't allocate space for the node work queues\n") + failed) {
            ++seen["work queues"];
        } else if (std::regex_match(tail, m, std::regex("Can't create the coroutines for 3 messages: only (\\d) could "
                                                         "be made\r\n\r\nExecution finished, return code 20\n"))) {
            // Nothing runs unless every message can: a count without one of them is wrong.
            made.push_back(std::stoi(m[1]));
            ++seen["messages"];
        } else {
            // Only the deadline's coroutine may be missing: the run is the same without it.
            EXPECT_EQ(run.out, complete.out) << n;
            EXPECT_EQ(run.status, 0) << n;
            ++seen["deadline"];
            continue;
        }
        EXPECT_EQ(run.status, 20) << n;
    }
    // The generator, the three vectors, the deadline, then one coroutine per node in order.
    EXPECT_EQ(seen,
              (std::map<std::string, int>{{"generator", 1}, {"work queues", 3}, {"deadline", 1}, {"messages", 3}}));
    EXPECT_EQ(made, (std::vector<int>{0, 1, 2}));
}

}  // namespace
