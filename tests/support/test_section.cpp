// SPDX-License-Identifier: MIT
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

// The test section stores into one slot that BLIB fills and one that DLIB fills, so the
// start-up test can see which store wins. Its lookupmess hands every call to the one BLIB
// stored, which it keeps, so the library behaves as it always does.
Word library_lookupmess = 0;

Word lookupmess(Word* P, Word msgno, Word buf)
{
    Frame<6> F(P);
    return F.call(library_lookupmess, msgno, buf, F[5]);
}

// Never reached: DLIB, whose initialiser runs last, stores its own procedure over it.
Word getremipaddr(Word* P, Word, Word)
{
    Frame<3> F(P);
    ADD_FAILURE() << "the test section's getremipaddr was called";
    return 0;
}

const SlotBinding procedures[] = {
    {slot::progstart, progstart},
    {slot::lookupmess, lookupmess},
    {slot::getremipaddr, getremipaddr},
};

}  // namespace

namespace wt {
Word test_section_procedure(int slot_number)
{
    for (const SlotBinding& b : procedures)
        if (b.slot == slot_number) return word::procedure_value(b.entry);
    return 0;
}
}  // namespace wt

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void testsection(Word* G)
{
    library_lookupmess = G[slot::lookupmess];
    bind_slots(G, SlotTable(procedures));
}

void initsections(Word* G)
{
    BLIB(G);
    testsection(G);
    DLIB(G);
}
}
