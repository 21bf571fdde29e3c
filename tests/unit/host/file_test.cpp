// SPDX-License-Identifier: MIT
// The dispatcher's file operations on real files in a scratch directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "word/sysops.h"
#include "host_files.h"
#include "scratch_directory.h"
#include "word_test.h"

namespace {

// Each test runs in a scratch directory of its own, with no name prefix.
class HostFile : public wt::WordTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(dir_.enter("word-files"));
    }
    void TearDown() override
    {
        wt::call(slot::sys, op::putprefix, 0);
        dir_.remove();
        wt::WordTest::TearDown();
    }

    Word sys(Word n, Word a1 = 0, Word a2 = 0, Word a3 = 0) { return wt::call(slot::sys, n, a1, a2, a3); }

    static void make(const std::string& name, const std::string& text) { wt::make(name, text); }
    static bool exists(const std::string& name) { return wt::exists(name); }
    static std::string content(const std::string& name) { return wt::content(name); }
    // Reads the whole of an open handle through fileread.
    std::string read_all(Word h)
    {
        Word buf = wt::vec(1023);
        std::string out;
        for (Word n; (n = sys(op::fileread, h, buf, 4096)) > 0;)
            out.append(reinterpret_cast<const char*>(word::at(buf)), static_cast<std::size_t>(n));
        return out;
    }

    wt::ScratchDirectory dir_;
};

TEST_F(HostFile, WriteThenReadBack)
{
    Word h = sys(op::openoutput, wt::str("data"));
    ASSERT_GT(h, 0);
    Word buf = wt::str("hello, file");
    EXPECT_EQ(sys(op::filewrite, h, buf, 12), 12);
    // Written through to the host at once.
    EXPECT_EQ(content("data"), std::string("\x0bhello, file", 12));
    EXPECT_EQ(sys(op::tellfile, h), 12);
    EXPECT_EQ(sys(op::closefile, h), 1);

    Word in = sys(op::openinput, wt::str("data"), 0);
    ASSERT_GT(in, 0);
    Word into = wt::vec(3);
    EXPECT_EQ(sys(op::fileread, in, into, 5), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(word::at(into)), 5), "\x0bhell");
    EXPECT_EQ(sys(op::fileread, in, into, 16), 7);
    EXPECT_EQ(sys(op::fileread, in, into, 16), 0);
    EXPECT_EQ(sys(op::fileread, in, into, 0), 0);
    EXPECT_EQ(sys(op::closefile, in), 1);
    EXPECT_EQ(sys(op::closefile, in), 0);
}

TEST_F(HostFile, OpenoutputEmptiesAnExistingFile)
{
    make("old", "old contents");
    Word h = sys(op::openoutput, wt::str("old"));
    ASSERT_GT(h, 0);
    EXPECT_EQ(sys(op::closefile, h), 1);
    EXPECT_EQ(content("old"), "");
}

TEST_F(HostFile, OpenFailuresAnswerZero)
{
    EXPECT_EQ(sys(op::openinput, wt::str("missing"), 0), 0);
    EXPECT_EQ(sys(op::openinput, 0, 0), 0);
    EXPECT_EQ(sys(op::openoutput, 0), 0);
    EXPECT_EQ(sys(op::openupdate, 0), 0);
    EXPECT_EQ(sys(op::openoutput, wt::str("no/such/dir/f")), 0);
    EXPECT_EQ(sys(op::openupdate, wt::str("no/such/dir/f")), 0);
    EXPECT_EQ(sys(op::openinput, wt::str(""), 0), 0);
}

TEST_F(HostFile, NameWithZeroByteIsRefused)
{
    std::string name = "a";
    name += '\0';
    name += "b";
    EXPECT_EQ(sys(op::openoutput, wt::str(name)), 0);
    EXPECT_EQ(sys(op::openupdate, wt::str(name)), 0);
    EXPECT_FALSE(exists("a"));
    make("a", "x");
    EXPECT_EQ(sys(op::openinput, wt::str(name), 0), 0);
    EXPECT_EQ(sys(op::erasefile, wt::str(name)), 0);
    EXPECT_EQ(sys(op::retitlefile, wt::str(name), wt::str("c")), 0);
    EXPECT_EQ(sys(op::filedate, wt::str(name)), 0);
    EXPECT_TRUE(exists("a"));
    EXPECT_FALSE(exists("c"));
}

TEST_F(HostFile, OpenupdateKeepsOrCreates)
{
    Word h = sys(op::openupdate, wt::str("new"));
    ASSERT_GT(h, 0);
    EXPECT_TRUE(exists("new"));
    EXPECT_EQ(sys(op::filelength, h), 0);
    EXPECT_EQ(sys(op::closefile, h), 1);

    make("kept", "0123456789");
    h = sys(op::openupdate, wt::str("kept"));
    ASSERT_GT(h, 0);
    EXPECT_EQ(sys(op::filelength, h), 10);
    EXPECT_EQ(sys(op::seekfile, h, 4), TRUE);
    EXPECT_EQ(sys(op::filewrite, h, wt::str("xy"), 3), 3);
    EXPECT_EQ(sys(op::seekfile, h, 0), TRUE);
    EXPECT_EQ(read_all(h), "0123\x02xy789");
    EXPECT_EQ(sys(op::closefile, h), 1);
}

TEST_F(HostFile, PositionsAndLength)
{
    make("empty", "");
    Word h = sys(op::openinput, wt::str("empty"), 0);
    EXPECT_EQ(sys(op::filelength, h), 0);
    EXPECT_EQ(sys(op::tellfile, h), 0);
    EXPECT_EQ(sys(op::closefile, h), 1);

    make("long", std::string(5000, 'L'));
    h = sys(op::openinput, wt::str("long"), 0);
    EXPECT_EQ(sys(op::seekfile, h, 100), TRUE);
    EXPECT_EQ(sys(op::filelength, h), 5000);
    EXPECT_EQ(sys(op::tellfile, h), 100);  // filelength leaves the position where it was
    EXPECT_EQ(sys(op::seekfile, h, 0), TRUE);
    EXPECT_EQ(sys(op::seekfile, h, -1), FALSE);
    EXPECT_EQ(sys(op::tellfile, h), 0);
    // Beyond the end is a position too; reading there finds the end.
    EXPECT_EQ(sys(op::seekfile, h, 6000), TRUE);
    EXPECT_EQ(sys(op::fileread, h, wt::vec(1), 8), 0);
    EXPECT_EQ(sys(op::closefile, h), 1);
}

TEST_F(HostFile, TransfersOutsideWordMemoryAreRefused)
{
    make("f", "abc");
    Word h = sys(op::openinput, wt::str("f"), 0);
    EXPECT_EQ(sys(op::fileread, h, 0, 3), -1);
    EXPECT_EQ(sys(op::fileread, h, "xy"_ps, 3), -1);  // static data is read-only
    EXPECT_EQ(sys(op::fileread, h, wt::vec(1), -1), -1);
    EXPECT_EQ(sys(op::tellfile, h), 0);
    EXPECT_EQ(sys(op::closefile, h), 1);
    Word out = sys(op::openoutput, wt::str("g"));
    EXPECT_EQ(sys(op::filewrite, out, -8, 3), -1);
    EXPECT_EQ(sys(op::filewrite, out, "xy"_ps, 3), 3);  // but it can be written out
    EXPECT_EQ(sys(op::closefile, out), 1);
    EXPECT_EQ(content("g"), "\x02xy");
}

TEST_F(HostFile, EraseRetitleAndDate)
{
    make("one", "1");
    make("two", "2");
    EXPECT_EQ(sys(op::retitlefile, wt::str("one"), wt::str("two")), 1);
    EXPECT_FALSE(exists("one"));
    EXPECT_EQ(content("two"), "1");
    EXPECT_EQ(sys(op::retitlefile, wt::str("one"), wt::str("three")), 0);

    struct stat st;
    ASSERT_EQ(stat("two", &st), 0);
    EXPECT_EQ(sys(op::filedate, wt::str("two")), static_cast<Word>(st.st_mtime));
    EXPECT_EQ(sys(op::filedate, wt::str("missing")), 0);
    EXPECT_EQ(sys(op::filedate, 0), 0);

    EXPECT_EQ(sys(op::erasefile, wt::str("two")), 1);
    EXPECT_FALSE(exists("two"));
    EXPECT_EQ(sys(op::erasefile, wt::str("two")), 0);
    EXPECT_EQ(sys(op::erasefile, 0), 0);
}

TEST_F(HostFile, HandleIsNeverZero)
{
    // With standard input closed the host hands out descriptor 0, which would read as
    // "no file" although the file is open.
    make("f", "abc");
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    ::close(0);
    Word h = sys(op::openinput, wt::str("f"), 0);
    dup2(saved, 0);
    ::close(saved);
    ASSERT_GT(h, 0);
    EXPECT_EQ(read_all(h), "abc");
    EXPECT_EQ(sys(op::closefile, h), 1);
}

}  // namespace
