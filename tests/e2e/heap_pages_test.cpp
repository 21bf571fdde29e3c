// SPDX-License-Identifier: MIT
// Huge pages for the word heap: none asked for unless WORD_HEAP_HUGE_PAGES says so, since
// their first touch costs a whole 2 MiB each; 1 asks for them, 0 refuses them even where the
// system would give them unasked, and any other value is ignored as the other settings are.
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace {

struct PagesCase {
    const char* setting;  // nullptr: the variable is not set
    const char* advice;   // what the heap's mapping carries
};

TEST(HeapPages, HugePagesOnlyWhenTheSettingAsks)
{
    const PagesCase cases[] = {
        {nullptr, "none"}, {"1", "hg"}, {"0", "nh"}, {"yes", "none"}, {"", "none"}, {"10", "none"},
    };
    if (under_emulator())
        GTEST_SKIP() << "qemu-user does not pass the program's advice for its mappings on to the host";
    for (const PagesCase& c : cases) {
        RunOptions options;
        if (c.setting) options.environment = {std::string("WORD_HEAP_HUGE_PAGES=") + c.setting};
        ::Run run = run_program(test_program("heap_pages"), {}, options);
        EXPECT_EQ(run.out, console(std::string(c.advice) + "\n")) << (c.setting ? c.setting : "unset");
        EXPECT_EQ(run.status, 0);
    }
}

}  // namespace
