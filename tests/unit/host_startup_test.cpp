// The global vector and the root coroutine as start-up leaves them.
#include <signal.h>

#include "glue/machine.h"
#include "word_test.h"

namespace {

TEST(HostStartup, GlobalVectorAfterStartup)
{
    EXPECT_EQ(G(slot::gvecupb), 1000);
    EXPECT_EQ(G(26), slot::unset_marker(26));
    EXPECT_EQ(G(26), -269549542);
    EXPECT_EQ(G(1000), -269548568);
    EXPECT_EQ(G(slot::sys), word::procedure_value(sys));
    EXPECT_EQ(G(slot::changeco), word::procedure_value(changeco));
    // BLIB stores its own muldiv too; callstart's machine-level one replaces it.
    EXPECT_EQ(G(slot::muldiv), word::procedure_value(muldiv));
    EXPECT_EQ(G(slot::dirprefix), 0);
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
