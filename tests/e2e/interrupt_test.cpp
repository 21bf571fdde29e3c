// SPDX-License-Identifier: MIT
// The interrupt key: the handler's message, status 20 and the terminal as it was.
#include <gtest/gtest.h>

#include "run_program.h"
#include "terminal_session.h"

namespace {

TEST(Interrupt, KeyEndsTheRunAndRestoresTheTerminal)
{
    TerminalSession session(test_program("read_keys"), {});
    // The program ends its line with CR LF and the terminal puts another CR before the LF.
    ASSERT_TRUE(session.wait_for("ready\r\r\n"));
    // Without a changed mode here, the comparison after the run would pass with nothing restored.
    ASSERT_FALSE(same_attributes(session.before(), session.attributes()));
    session.type("\x03");
    int status = session.finish();
    EXPECT_EQ(session.output(), "ready\r\r\nSIGINT received\r\n");
    EXPECT_EQ(status, 20);
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

TEST(Interrupt, KeyAfterInputKeepsWhatWasRead)
{
    TerminalSession session(test_program("read_keys"), {});
    ASSERT_TRUE(session.wait_for("ready\r\r\n"));
    session.type("ab");
    // Both keys must be read first, since an interrupt key normally discards input still queued in
    // the terminal.
    ASSERT_TRUE(session.wait_for("<98>"));
    session.type("\x03");
    EXPECT_EQ(session.finish(), 20);
    // Each key shows as its echo, then its code: a gives a<97>.
    EXPECT_EQ(session.output(), "ready\r\r\na<97>b<98>SIGINT received\r\n");
    EXPECT_TRUE(same_attributes(session.before(), session.attributes()));
}

}  // namespace
