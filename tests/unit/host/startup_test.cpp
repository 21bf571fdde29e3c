// SPDX-License-Identifier: MIT
// The global vector and the root coroutine as start-up leaves them.
#include <signal.h>

#include <vector>

#include "glue/machine.h"
#include "word/section.h"
#include "word_test.h"

namespace {

// A global vector as the host start-up leaves it before initsections.
std::vector<Word> fresh_globals()
{
    std::vector<Word> g(1001);
    g[0] = 1000;
    for (int n = 1; n <= 1000; ++n) g[n] = slot::unset_marker(n);
    return g;
}

TEST(HostStartup, GlobalVectorAfterStartup)
{
    EXPECT_EQ(G(slot::gvecupb), 1000);
    EXPECT_EQ(G(26), slot::unset_marker(26));
    EXPECT_EQ(G(26), -269549542);
    EXPECT_EQ(G(1000), -269548568);
    EXPECT_EQ(G(slot::sys), word::procedure_value(sys));
    EXPECT_EQ(G(slot::changeco), word::procedure_value(changeco));
    EXPECT_EQ(G(slot::muldiv), word::procedure_value(muldiv));
    EXPECT_EQ(G(slot::dirprefix), 0);
}

// BLIB's initialiser stores a muldiv of its own, which asks the host (operation 26, whose
// zero divisor counts as 1); callstart's machine-level muldiv is the one in use after
// start-up.
TEST(HostStartup, BlibsMuldivIsReplacedByTheMachineLevelOne)
{
    std::vector<Word> g = fresh_globals();
    BLIB(g.data());
    Word blib_muldiv = g[slot::muldiv];
    ASSERT_NE(blib_muldiv, slot::unset_marker(slot::muldiv));
    EXPECT_NE(blib_muldiv, word::procedure_value(muldiv));
    EXPECT_EQ(wt::call_value(blib_muldiv, 7, 3, 0), 21);
    EXPECT_EQ(G(slot::result2), 0);
    EXPECT_EQ(wt::call_value(blib_muldiv, -7, 3, 2), -10);
    EXPECT_EQ(G(slot::result2), -1);
    EXPECT_EQ(wt::call_value(blib_muldiv, 1000000, 1000000, 1000), 1000000000);

    EXPECT_EQ(G(slot::muldiv), word::procedure_value(muldiv));
}

// Who filled each slot after start-up. BLIB's and DLIB's entries are those their
// initialisers store into a vector of their own; the test section stores into slot 93,
// which BLIB fills too, and into slot 54, which DLIB fills after it.
TEST(HostStartup, SlotTableAfterStartup)
{
    enum Owner { blib, dlib, program, machine, variable, unset };
    struct Case {
        int first, last;
        Owner owner;
    } cases[] = {
        {1, 1, program},    {2, 2, blib},        {3, 3, machine},    {4, 4, blib},       {5, 6, machine},
        {7, 14, variable},  {15, 25, blib},      {26, 26, unset},    {27, 28, blib},     {29, 29, unset},
        {30, 45, blib},     {46, 46, unset},     {47, 51, blib},     {52, 52, dlib},     {53, 53, blib},
        {54, 54, dlib},     {55, 62, blib},      {63, 64, dlib},     {65, 72, blib},     {73, 75, unset},
        {76, 79, blib},     {80, 82, unset},     {83, 92, blib},     {93, 93, program},  {94, 123, blib},
        {124, 1000, unset},
    };
    std::vector<Word> blib_alone = fresh_globals(), dlib_alone = fresh_globals();
    BLIB(blib_alone.data());
    DLIB(dlib_alone.data());
    const Word machine_entries[] = {0, 0, 0, word::procedure_value(sys), 0, word::procedure_value(muldiv),
                                    word::procedure_value(changeco)};

    EXPECT_EQ(G(0), 1000);
    int library_procedures = 0;
    for (const Case& c : cases) {
        for (int n = c.first; n <= c.last; ++n) {
            Word marker = slot::unset_marker(n);
            bool by_blib = c.owner == blib || (c.owner == program && n != slot::progstart) || n == slot::muldiv;
            EXPECT_EQ(blib_alone[n] != marker, by_blib) << "BLIB's initialiser and slot " << n;
            EXPECT_EQ(dlib_alone[n] != marker, c.owner == dlib) << "DLIB's initialiser and slot " << n;
            if (n >= 15 && n <= 123 && (c.owner == blib || c.owner == dlib || c.owner == program)) ++library_procedures;
            switch (c.owner) {
            case blib: EXPECT_EQ(G(n), blib_alone[n]) << n; break;
            case dlib: EXPECT_EQ(G(n), dlib_alone[n]) << n; break;
            case program: EXPECT_EQ(G(n), wt::test_section_procedure(n)) << n; break;
            case machine: EXPECT_EQ(G(n), machine_entries[n]) << n; break;
            case variable: break;
            case unset: EXPECT_EQ(G(n), marker) << n; break;
            }
        }
    }
    EXPECT_EQ(library_procedures, 100);
    EXPECT_NE(wt::test_section_procedure(slot::getremipaddr), 0);
}

TEST(HostStartup, RootCoroutineHeadsTheRootStack)
{
    Word root = G(slot::currco);
    EXPECT_EQ(G(slot::cochain), root);
    const Word* block = word::at(root);
    EXPECT_EQ(block[1], -1);
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(block[3], G(slot::rootstart));
    EXPECT_EQ(block[4], 10000);
    // The root node is frame words 5 to 55 of rootstart, whose frame is word 6.
    EXPECT_EQ(G(slot::rootnode), root + 11);
    // rootstart's frame refers back to word 0 of the root stack.
    EXPECT_EQ(block[6], root);
}

TEST(HostStartup, InterruptHandlerRunsOnItsOwnStack)
{
    // A coroutine's machine stack is too small for a signal frame.
    struct sigaction current;
    ASSERT_EQ(sigaction(SIGINT, nullptr, &current), 0);
    EXPECT_NE(current.sa_handler, SIG_DFL);
    EXPECT_NE(current.sa_flags & SA_ONSTACK, 0);
    stack_t own;
    ASSERT_EQ(sigaltstack(nullptr, &own), 0);
    EXPECT_EQ(own.ss_flags & SS_DISABLE, 0);
    EXPECT_GE(own.ss_size, static_cast<std::size_t>(MINSIGSTKSZ));
}

}  // namespace
