// SPDX-License-Identifier: MIT
// A program that replaces plexa's event-queue and work-queue slots sees every call the
// section makes of them, whatever the section takes inline while the slots hold its own
// procedures: plexa_counting_slots is plexa with counting replacements, and its output must
// be plexa's with one more line, the counts the trace accounts for.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

long occurrences(const std::string& text, const std::string& phrase)
{
    long n = 0;
    for (std::size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + 1)) ++n;
    return n;
}

// The calls each slot must see in a traced run of `nodes` nodes: one claim per message at
// the start and one per arrival, one release per processed message, one event for the
// deadline and one per sleep, and a take for every event handled plus the first one past
// the stop time. Each take sifts down once, and every add and every siftdown ends in one
// siftup.
std::map<std::string, long> calls_in(const std::string& trace, long nodes)
{
    const long processed = occurrences(trace, "message processed");
    const long arrived = occurrences(trace, "message reached this node");
    const long adds = 1 + occurrences(trace, "processing message until") + occurrences(trace, "sending message to node");
    const long takes = processed + arrived + occurrences(trace, "Stop time reached") + 1;
    return {{"addevent", adds},        {"takeevent", takes},       {"siftup", adds + takes},
            {"siftdown", takes},       {"claimnode", nodes + arrived}, {"releasenode", processed}};
}

TEST(PlexaSlots, AReplacedSlotSeesEveryCall)
{
    struct Case {
        std::string counted;  // PLEXA_COUNTED
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"addevent,takeevent,siftup,siftdown,claimnode,releasenode", {"-t", "-n", "50", "-s", "5000", "-p", "100"}},
        // Each alone, so that every inline path meets a replaced slot behind an own one.
        {"siftup", {"-t", "-n", "300", "-s", "20000", "-p", "2", "-r", "3"}},
        {"siftdown", {"-t", "-n", "300", "-s", "20000", "-p", "2", "-r", "3"}},
        {"addevent", {"-t", "-n", "20", "-s", "3000", "-p", "1"}},
        {"takeevent", {"-t", "-n", "20", "-s", "3000", "-p", "1"}},
        {"claimnode,releasenode", {"-t", "-n", "7", "-s", "5000", "-p", "300"}},
    };
    for (const Case& c : cases) {
        const long nodes = std::stol(c.args[2]);
        const ::Run plexa = run_program(program("plexa"), c.args);
        RunOptions options;
        options.environment = {"PLEXA_COUNTED=" + c.counted};
        const ::Run counting = run_program(test_program("plexa_counting_slots"), c.args, options);
        ASSERT_EQ(plexa.status, 0) << c.counted;
        EXPECT_EQ(counting.status, 0) << c.counted;
        ASSERT_GT(plexa.out.size(), 1000u) << c.counted;
        ASSERT_EQ(counting.out.substr(0, plexa.out.size()), plexa.out) << c.counted << ": the traces differ";

        const std::map<std::string, long> expected = calls_in(plexa.out, nodes);
        std::map<std::string, long> seen;
        std::istringstream counts(text_of(counting.out.substr(plexa.out.size())));
        std::string name;
        long calls = 0;
        while (counts >> name >> calls) seen[name] = calls;
        std::map<std::string, long> wanted;
        std::istringstream names(c.counted);
        while (std::getline(names, name, ',')) wanted[name] = expected.at(name);
        EXPECT_EQ(seen, wanted) << c.counted;
    }
}

}  // namespace
