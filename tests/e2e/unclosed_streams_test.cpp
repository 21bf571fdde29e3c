// SPDX-License-Identifier: MIT
// Disc streams a program leaves open: the end of the run writes back what is still in
// their buffers, oldest stream first, and closes them, whether the run ends by returning
// from progstart or by finish.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "run_program.h"

namespace {

class UnclosedStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/unclosed-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        std::ofstream(dir_ + "/in") << "input";
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
    std::string contents(const char* name) const
    {
        std::ifstream in(dir_ + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir_;
};

TEST_F(UnclosedStreams, BufferedBytesReachTheirFilesAtTheEnd)
{
    for (const char* ending : {"return", "f"}) {
        SCOPED_TRACE(ending);
        RunOptions options;
        options.environment = {"WORD_HEAP_CHECK=1"};
        ::Run run = run_program(test_program("unclosed_streams"), {dir_, ending}, options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, console("streams left open\n"));
        EXPECT_EQ(run.err, "word heap: 0 words in use at exit\n") << "every stream was closed";
        EXPECT_EQ(contents("hello"), "hello 42\n");
        EXPECT_EQ(contents("order"), "second!!") << "the stream opened first is written back first";
        EXPECT_EQ(contents("in"), "input");
    }
}

}  // namespace
