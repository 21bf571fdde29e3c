// SPDX-License-Identifier: MIT
// The sanitizer build reports a frame word used beyond the size its procedure declared, with
// the procedure's name, and ends the run; frames that count their words, and frames handed
// to callees, run as before in every build.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "word/sanitizer.h"

namespace {

// The line of the frame check's report, or "" if there is none.
std::string frame_check_line(const std::string& err)
{
    std::string::size_type at = err.find("frame check: ");
    if (at == std::string::npos) return "";
    return err.substr(at, err.find('\n', at) - at);
}

struct OverrunCase {
    const char* mode;
    const char* procedure;  // the procedure whose frame is too small
    bool poisoned = true;   // met at a poisoned word (else by the index check)
};

TEST(FrameChecks, WordsBeyondTheDeclaredSizeAreReportedWithTheProcedure)
{
    if (!word_asan_build) GTEST_SKIP() << "only the sanitizer build checks frames";
    const OverrunCase cases[] = {
        {"index", "index_past_end", false},
        {"address", "address_past_end", false},
        {"name-copy", "short_name_buffer"},
        {"self-fill", "self_fill_past_end"},
        {"host-read", "host_read_past_end"},
        {"coroutine", "coroutine_name_buffer"},
    };
    for (const OverrunCase& c : cases) {
        ::Run run = run_program(test_program("frame_checks"), {c.mode});
        EXPECT_NE(run.status, 0) << c.mode;
        EXPECT_EQ(run.out.find("not caught"), std::string::npos) << c.mode;
        std::string line = frame_check_line(run.err);
        std::string named = std::string(c.procedure) + ", which declared " + (c.poisoned ? "" : "a frame of ") + "5 words";
        EXPECT_NE(line.find(named), std::string::npos) << c.mode << "\n" << run.err;
    }
}

TEST(FrameChecks, FramesThatCountTheirWordsRunAsBefore)
{
    ::Run run = run_program(test_program("frame_checks"), {"fits"});
    EXPECT_EQ(run.status, 0);
    // Twice (root, coroutine) the name's length 200, the 56 words filled and the last of them.
    EXPECT_EQ(text_of(run.out), "fits 622\n");
    EXPECT_EQ(run.err, "");
}

}  // namespace
