// SPDX-License-Identifier: MIT
// tarvo end to end: the exact bytes of its report and trace, its exit status, and runs that
// memory runs short for.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "memory_shortage.h"
#include "run_program.h"

namespace {

// Runs the tarvo program as a child process under different arguments, environments and heap
// limits, and checks its output and exit status. The plain report is built from header and done,
// then passed through console, which gives it the line ends the program writes. Traces go the
// other way: text_of makes the output plain, lines_of splits it, and the addresses, not known
// beforehand, are captured by regular expressions and reused in the expected lines.
std::string header(long k, long n)
{
    return "\nTarvo sending " + std::to_string(k) + " numbers via " + std::to_string(n) + " copy coroutines\n\n";
}

const std::string done = "\nTarvo done\n";

// A tail without a newline is dropped, and a leading newline gives an empty line: "\nTarvo done\n"
// becomes "" and "Tarvo done".
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

TEST(Tarvo, ReportsOnlyItsHeaderAndEndWithoutTracing)
{
    struct Case {
        std::vector<std::string> args;
        long k, n;
    } cases[] = {
        {{}, 10000, 500},      {{"-k", "0"}, 0, 500},     {{"-n", "0", "-k", "5"}, 5, 0},
        {{"7", "3"}, 7, 3},    {{"-k", "-4", "-n", "-2"}, -4, -2},
        {{"-k", "#x10", "-n", "2"}, 16, 2},
        {{"-k", "many", "-n", "2"}, 10000, 2},  // not a number: the default stays in force
        // The edges of a word are taken as they stand.
        {{"-k", "-2147483648", "-n", "0"}, -2147483648L, 0},
        {{"-k", "#xFFFFFFFF", "-n", "1"}, -1, 1},
    };
    for (const Case& c : cases) {
        ::Run run = run_program(program("tarvo"), c.args);
        EXPECT_EQ(run.out, console(header(c.k, c.n) + done)) << c.k << " " << c.n;
        EXPECT_EQ(run.status, 0);
    }
}

// The chain, the reaper and every vector they used are given back by the end of the run.
TEST(Tarvo, LeavesNothingAllocated)
{
    RunOptions options;
    options.environment = {"WORD_HEAP_CHECK=1"};
    for (std::vector<std::string> args : {std::vector<std::string>{"-k", "50", "-n", "40"}, {"-k", "0"}, {"-n", "0"}}) {
        ::Run run = run_program(program("tarvo"), args, options);
        EXPECT_EQ(run.err, "word heap: 0 words in use at exit\n") << args[0] << args[1];
    }
}

// A trace names coroutines and channels by their word addresses; they are the same in
// every run, wherever the host happens to load the program and its mappings.
TEST(Tarvo, ATraceIsTheSameInEveryRun)
{
    const std::vector<std::string> args{"-k", "2", "-n", "3", "-t"};
    const std::string first = run_program(program("tarvo"), args).out;
    ASSERT_NE(first.find("co="), std::string::npos);
    for (int run = 0; run < 4; ++run) {
        RunOptions options;
        options.environment = {"PADDING=" + std::string(static_cast<std::size_t>(run) * 5000, 'x')};
        EXPECT_EQ(run_program(program("tarvo"), args, options).out, first) << "run " << run;
    }
    // A library whose initialiser starts the host's heap before main (the C++ library's own
    // does), which the kernel places anywhere up to 1 GiB above the image: the word heap
    // is placed before it, so the addresses stay.
    for (int run = 0; run < 4; ++run) {
        RunOptions options;
        options.environment = {"LD_PRELOAD=libstdc++.so.6"};
        EXPECT_EQ(run_program(program("tarvo"), args, options).out, first) << "preloaded run " << run;
    }
}

// A refused run fails with the status of a usage error, which the runtime's closing line
// repeats.
const std::string refused = "\nExecution finished, return code 2\n";

TEST(Tarvo, BadArgumentsAndTheKeyPrompt)
{
    ::Run bad = run_program(program("tarvo"), {"-k"});
    EXPECT_EQ(bad.out, console("Bad arguments for tarvo\n") + refused);
    EXPECT_EQ(bad.status, 2);
    ::Run twice = run_program(program("tarvo"), {"-t", "-t"});
    EXPECT_EQ(twice.out, console("Bad arguments for tarvo\n") + refused);
    EXPECT_EQ(twice.status, 2);
    ::Run help = run_program(program("tarvo"), {"?"});
    // "?" asked for the key string and got it: no refusal.
    EXPECT_EQ(help.out, "-k,-n,-t/S: \r\n" + console("Bad arguments for tarvo\n"));
    EXPECT_EQ(help.status, 0);
}

// --help, -h and --version are answered wherever they stand, before anything runs; the
// first of them decides. The usage's defaults are the ones a run takes.
TEST(Tarvo, AnswersHelpAndVersionAndRunsNothing)
{
    ::Run help = run_program(program("tarvo"), {"-h"});
    EXPECT_EQ(help.status, 0);
    const std::string usage = text_of(help.out);
    EXPECT_EQ(usage.rfind("Usage: tarvo [-k count] [-n copies] [-t]\n", 0), 0u) << usage;
    const std::string version = console("tarvo (wordrt) " + project_version() + "\n");
    const struct {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"--help"}, help.out},
        {{"-k", "-t", "--help"}, help.out},
        {{"--version"}, version},
        {{"7", "--version", "--help"}, version},
    };
    for (const auto& c : cases) {
        ::Run run = run_program(program("tarvo"), c.args);
        EXPECT_EQ(run.out, c.out) << c.args.back();
        EXPECT_EQ(run.status, 0) << c.args.back();
    }
    std::smatch k, n;
    ASSERT_TRUE(std::regex_search(usage, k, std::regex(R"(\n  -k count .*-2147483648 to 2147483647[^(]*\(default (\d+)\))")))
        << usage;
    ASSERT_TRUE(std::regex_search(usage, n, std::regex(R"(\n  -n copies .*\n.*-2147483648 to 2147483647[^(]*\(default (\d+)\))")))
        << usage;
    EXPECT_NE(usage.find("\n  -t "), std::string::npos) << usage;
    EXPECT_EQ(run_program(program("tarvo"), {"-k", "0"}).out, console(header(0, std::stol(n[1])) + done));
    EXPECT_EQ(run_program(program("tarvo"), {"-n", "0"}).out, console(header(std::stol(k[1]), 0) + done));
}

// A number whose digits do not fit a word is refused, never taken wrapped.
TEST(Tarvo, RefusesNumbersThatDoNotFitAWord)
{
    const std::string range = " must lie between -2147483648 and 2147483647";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-k", "2147483648"}, "-k" + range},
        {{"-k", "-2147483649"}, "-k" + range},
        {{"-n", "4294967296"}, "-n" + range},
        {{"5", "99999999999"}, "-n" + range},
        {{"-k", "#x100000000"}, "-k" + range},
    };
    for (const Case& c : cases) {
        ::Run run = run_program(program("tarvo"), c.args);
        EXPECT_EQ(run.out, console("Bad arguments for tarvo: " + c.message + "\n") + refused) << c.message;
        EXPECT_EQ(run.status, 2) << c.message;
    }
}

// A value that begins with "-" and goes on with neither a digit nor "#" was meant as a key:
// "-x 5" would otherwise give -k the text "-x" by position and run with 5 copies. A number
// gone wrong after its "-" is no number, and leaves the default as any other does.
TEST(Tarvo, AValueThatLooksLikeAKeyIsRefused)
{
    const std::string keys = " is not a key; the keys are -k, -n and -t";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"-x", "5"}, "-x" + keys},
        {{"-k", "1", "--verbose"}, "--verbose" + keys},
        {{"-k", "-t"}, "-k has no value"},
        {{"-n", "-k", "3"}, "-n has no value"},
    };
    for (const Case& c : cases) {
        ::Run run = run_program(program("tarvo"), c.args);
        EXPECT_EQ(run.out, console("Bad arguments for tarvo: " + c.message + "\n") + refused) << c.message;
        EXPECT_EQ(run.status, 2) << c.message;
    }
    ::Run gone_wrong = run_program(program("tarvo"), {"-k", "-12x", "-n", "2"});
    EXPECT_EQ(gone_wrong.out, console(header(10000, 2) + done));
    EXPECT_EQ(gone_wrong.status, 0);
}

TEST(Tarvo, TraceFollowsTheChainInOrder)
{
    ::Run run = run_program(program("tarvo"), {"-k", "2", "-n", "1", "-t"});
    ASSERT_EQ(run.status, 0);
    std::string text = text_of(run.out);
    // Converting back must give the original bytes, or a wrong line end could be lost in text_of
    // and go unnoticed below.
    ASSERT_EQ(console(text), run.out) << "every newline comes out as CR LF CR";
    std::vector<std::string> lines = lines_of(text);
    // Nine opening lines, three for each of the values 1, 2 and 0, three dying lines, a blank and
    // the last line: 9 + 9 + 3 + 2 = 23. This is asserted first because fixed positions are
    // indexed next.
    ASSERT_EQ(lines.size(), 23u) << text;

    std::smatch m;
    const std::regex sink_line("sinkfn:   co=(\\d+) in_chan_ptr=(\\d+)");
    const std::regex copy_line("copyfn:   co=(\\d+) in_chan_ptr=(\\d+) out_chan_ptr=(\\d+)");
    const std::regex source_line("sourcefn: co=(\\d+) out_chan_ptr=(\\d+) k=2");
    ASSERT_TRUE(std::regex_match(lines[5], m, sink_line)) << lines[5];
    // m points into the matched line and is overwritten by the next match, so its captures are
    // copied out at once.
    std::string K = m[1], sink_in = m[2];
    ASSERT_TRUE(std::regex_match(lines[6], m, copy_line)) << lines[6];
    std::string C = m[1], copy_in = m[2], copy_out = m[3];
    ASSERT_TRUE(std::regex_match(lines[7], m, source_line)) << lines[7];
    std::string S = m[1], source_out = m[2];
    EXPECT_EQ(sink_in, copy_out);
    EXPECT_EQ(copy_in, source_out);
    EXPECT_NE(K, C);
    EXPECT_NE(C, S);

    std::vector<std::string> expected = {"",
                                         "Tarvo sending 2 numbers via 1 copy coroutines",
                                         "",
                                         "All coroutines created",
                                         "",
                                         lines[5],
                                         lines[6],
                                         lines[7],
                                         ""};
    // With k=2 the numbers 1 and 2 are followed by a 0, which passes down the whole chain before
    // the first coroutine dies.
    for (const char* v : {"1", "2", "0"}) {
        expected.push_back("sourcefn: co=" + S + " sending number " + v);
        expected.push_back("copyfn:   co=" + C + " copying number " + v);
        expected.push_back("sinkfn:   co=" + K + " recving number " + v);
    }
    expected.push_back("sinkfn:   co=" + K + " dying");
    expected.push_back("copyfn:   co=" + C + " dying");
    expected.push_back("sourcefn: co=" + S + " dying");
    expected.push_back("");
    expected.push_back("Tarvo done");
    EXPECT_EQ(lines, expected);
}

TEST(Tarvo, WithoutCopiesTheSinkReadsTheSourcesChannel)
{
    ::Run run = run_program(program("tarvo"), {"-k", "1", "-n", "0", "-t"});
    std::vector<std::string> lines = lines_of(text_of(run.out));
    // Indexes 5 and 6 are read next; with no copy coroutine the source's line moves up from 7 to
    // 6.
    ASSERT_GE(lines.size(), 7u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[5], m, std::regex("sinkfn:   co=\\d+ in_chan_ptr=(\\d+)")));
    std::string in = m[1];
    ASSERT_TRUE(std::regex_match(lines[6], m, std::regex("sourcefn: co=\\d+ out_chan_ptr=(\\d+) k=1")));
    EXPECT_EQ(in, std::string(m[1]));
    EXPECT_EQ(lines.back(), "Tarvo done");
}

// Every allocation of the run failing in turn: each run ends either with the full report
// or with the message for the coroutine that could not be made, never a crash.
TEST(Tarvo, CoroutinesThatCannotBeMadeEndTheRunCleanly)
{
    int failures = 0;
    for (int limit = 0; limit <= 40000; limit += 500) {
        RunOptions options;
        options.environment = {"WORD_HEAP_LIMIT=" + std::to_string(limit)};
        ::Run run = run_program(program("tarvo"), {"-k", "3", "-n", "20"}, options);
        if (run.status == 0) {
            EXPECT_EQ(run.out, console(header(3, 20) + done)) << limit;
            continue;
        }
        ++failures;
        if (ended_in_start_up(run)) {
            EXPECT_EQ(run.status, 20) << limit;
            continue;
        }
        std::smatch m;
        std::string text = text_of(run.out);
        ASSERT_TRUE(std::regex_search(text, m, std::regex("Tarvo cannot create coroutine (\\d+) of 23: no memory\n")))
            << limit << ": " << run.out;
        EXPECT_EQ(run.out, console(header(3, 20) + m.str(0)) + "\nExecution finished, return code 20\n") << limit;
        EXPECT_EQ(run.status, 20);
    }
    EXPECT_GT(failures, 3);
}

// The count of coroutines wanted, n + 3, is written in full even where it does not fit a
// signed word; a small heap makes each run fail early.
TEST(Tarvo, NoMemoryMessageCountsEveryCoroutineWanted)
{
    // 2147483644 + 3 is 2147483647, the largest signed 32-bit value; from 2147483645 on the sum
    // passes it and would wrap to a negative number. The wanted count is compared as text.
    struct Case {
        const char *n, *wanted;
    } cases[] = {{"2147483647", "2147483650"}, {"2147483645", "2147483648"}, {"2147483644", "2147483647"},
                 {"1000", "1003"}};
    for (const Case& c : cases) {
        RunOptions options;
        options.environment = {"WORD_HEAP_LIMIT=100000"};
        ::Run run = run_program(program("tarvo"), {"-k", "0", "-n", c.n}, options);
        std::smatch m;
        std::string text = text_of(run.out);
        ASSERT_TRUE(std::regex_search(text, m, std::regex("Tarvo cannot create coroutine (\\d+) of (\\d+): no memory\n")))
            << c.n << ": " << run.out;
        EXPECT_EQ(m.str(2), c.wanted) << c.n;
        EXPECT_GT(std::stol(m.str(1)), 2) << c.n;
        EXPECT_EQ(run.out, console(header(0, std::stol(c.n)) + m.str(0)) + "\nExecution finished, return code 20\n");
        EXPECT_EQ(run.status, 20);
    }
}

// Every allocation of the run refused in turn (WORD_HEAP_FAIL_AT=N): each run that gets
// past start-up names the coroutine it could not make, and gives back all it took.
TEST(AllocationFailingInTurn, TarvoNamesTheCoroutineItCannotMake)
{
    const std::vector<std::string> args = {"-k", "3", "-n", "20"};
    std::vector<::Run> runs = every_allocation_failing(program("tarvo"), args);
    ASSERT_FALSE(runs.empty());
    const ::Run& complete = runs.back();
    EXPECT_EQ(complete.out, console(header(3, 20) + done));
    EXPECT_EQ(complete.err, no_leak);

    std::vector<int> coroutines;
    for (int n = 1; n < static_cast<int>(runs.size()); ++n) {
        const ::Run& run = runs[n - 1];
        if (is_start_up_failure(run, n)) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m, std::regex("Tarvo cannot create coroutine (\\d+) of 23: no memory")))
            << n << ": " << run.out;
        coroutines.push_back(std::stoi(m[1]));
        EXPECT_EQ(run.out, console(header(3, 20) + m.str(0) + "\n") + "\nExecution finished, return code 20\n") << n;
        EXPECT_EQ(run.status, 20) << n;
        EXPECT_EQ(run.err, refused_allocation(n)) << n;
    }
    // Every coroutine of the chain, the reaper first, is the one that fails once.
    std::vector<int> each(23);
    for (int k = 0; k < 23; ++k) each[k] = k + 1;
    EXPECT_EQ(coroutines, each);
}

}  // namespace
