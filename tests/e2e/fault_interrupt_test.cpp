// SPDX-License-Identifier: MIT
// The interrupt key in the middle of a long run of tarvo, while coroutines switch: the
// handler's message, status 20 and the terminal as it was before the run.
#include <gtest/gtest.h>

#include "run_program.h"
#include "terminal_session.h"

namespace {

TEST(InterruptFault, KeyDuringALongTarvoRunRestoresTheTerminal)
{
    // A billion numbers through the chain: the run is still switching when the key comes.
    TerminalSession session(program("tarvo"), {"-k", "1000000000", "-n", "100"});
    ASSERT_TRUE(session.wait_for("copy coroutines"));
    ASSERT_FALSE(same_attributes(session.before(), session.attributes()));
    session.type("\x03");
    int status = session.finish();
    EXPECT_EQ(status, 20);
    const std::string& out = session.output();
    ASSERT_GE(out.size(), 17u);
    EXPECT_EQ(out.substr(out.size() - 17), "SIGINT received\r\n");
    EXPECT_EQ(out.find("Tarvo done"), std::string::npos);
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

}  // namespace
