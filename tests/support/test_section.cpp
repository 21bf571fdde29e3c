// The section table of the unit-test program: BLIB, the test section, DLIB. The test
// section's progstart runs every test as word-level code on the root coroutine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "word/section.h"
#include "word/sysops.h"
#include "word_test.h"

namespace wt {
void set_frame(Word* P);
}

namespace {

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    wt::set_frame(P);
    // The runner's flags come from the argument string, split at blanks.
    std::string arguments = wt::text(F.callg(slot::sys, op::getparms));
    std::vector<std::string> words{"word_tests"};
    for (std::size_t at = 0; at < arguments.size();) {
        std::size_t blank = arguments.find(' ', at);
        if (blank == std::string::npos) blank = arguments.size();
        if (blank > at) words.push_back(arguments.substr(at, blank - at));
        at = blank + 1;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    testing::InitGoogleTest(&argc, argv.data());
    return RUN_ALL_TESTS();
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void testsection(Word* G) { bind_slots(G, SlotTable(procedures)); }

void initsections(Word* G)
{
    BLIB(G);
    testsection(G);
    DLIB(G);
}
}
