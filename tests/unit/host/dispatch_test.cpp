// SPDX-License-Identifier: MIT
// The dispatcher's operations other than files: unknown numbers, the console, memory
// access, machine code, the shell, the directory, the clocks and the process.
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "glue/machine.h"
#include "scratch_directory.h"
#include "word/machine_entries.h"
#include "word/sysops.h"
#include "word_test.h"

extern "C" char _end[];

namespace {

// The byte address of word address v, in the unsigned arithmetic that byte addresses use.
Word byte_address(Word v) { return static_cast<Word>(4u * static_cast<UWord>(v)); }

class HostDispatch : public wt::WordTest {};

TEST_F(HostDispatch, UnknownOperationsAnswerTheirNumber)
{
    // 138 too: the console writer's line write is an entry of its own, not an operation.
    for (Word n : {0, 23, -1, 19, 20, 24, 25, 27, 29, 35, 37, 54, 134, 138, 139, 1000, INT_MIN}) {
        wt::CaptureStdout out;
        EXPECT_EQ(wt::call(slot::sys, n, 7), n);
        EXPECT_EQ(out.stop(), "\nBad sys " + std::to_string(n) + "\n");
    }
}

TEST_F(HostDispatch, EmptyOperationsAnswerZeroSilently)
{
    for (Word n : {34, 40, 41, 42, 43}) {
        wt::CaptureStdout out;
        EXPECT_EQ(wt::call(slot::sys, n, 7, 8), 0) << n;
        EXPECT_EQ(out.stop(), "") << n;
    }
}

TEST_F(HostDispatch, SysabortIsTheUnknownOperationZero)
{
    wt::CaptureStdout out;
    EXPECT_EQ(wt::call(slot::sysabort, 999), 0);
    EXPECT_EQ(out.stop(), "\nBad sys 0\n");
}

TEST_F(HostDispatch, ConwrchTranslatesNewlineOnly)
{
    struct Case {
        Word ch;
        std::string bytes;
    };
    for (const Case& c : {Case{10, "\r\n"}, Case{65 + 256, "A"}, Case{10 + 256, "\n"}, Case{13, "\r"}, Case{-1, "\xff"}}) {
        wt::CaptureStdout out;
        EXPECT_EQ(wt::call(slot::sys, op::conwrch, c.ch), 0);
        EXPECT_EQ(out.stop(), c.bytes) << c.ch;
    }
}

TEST_F(HostDispatch, ConsoleWriteWritesTheBufferAsConwrchWould)
{
    Word s = wt::str("a\nb\n\n");
    wt::CaptureStdout out;
    EXPECT_EQ(console_write(s, 0), 0);
    EXPECT_EQ(out.stop(), "");
    wt::CaptureStdout whole;
    // Bytes 0 onwards: the length byte 5 is the first of them.
    EXPECT_EQ(console_write(s, 6), 6);
    EXPECT_EQ(whole.stop(), "\x05" "a\r\nb\r\n\r\n");
    // A buffer outside word memory is refused, not read.
    wt::CaptureStdout refused;
    EXPECT_EQ(console_write(0, 4), -1);
    EXPECT_EQ(console_write(-8, 4), -1);
    EXPECT_EQ(refused.stop(), "");
}

TEST_F(HostDispatch, DumpmemoryWritesItsLine)
{
    wt::CaptureStdout out;
    EXPECT_EQ(wt::call(slot::sys, op::dumpmemory), 0);
    EXPECT_EQ(out.stop(), "\nVarnak memory not dumped to DUMP.mem\n");
}

TEST_F(HostDispatch, PeekAndPokeTakeByteAddresses)
{
    Word v = wt::vec(3);
    Word bytes = byte_address(v);
    EXPECT_EQ(wt::call(slot::sys, op::pokeword, bytes + 4, 0x11223344), 0);
    EXPECT_EQ(word::at(v)[1], 0x11223344);
    EXPECT_EQ(wt::call(slot::sys, op::peekword, bytes + 4), 0x11223344);
    // Not on a word boundary: the word straddles v!1 and v!2.
    EXPECT_EQ(wt::call(slot::sys, op::pokeword, bytes + 6, -1), 0);
    EXPECT_EQ(word::at(v)[1], static_cast<Word>(0xFFFF3344));
    EXPECT_EQ(word::at(v)[2], 0x0000FFFF);
    EXPECT_EQ(wt::call(slot::sys, op::peekword, bytes + 5), static_cast<Word>(0xFFFFFF33));
    // Static data of a section can be read.
    Word text = "abcd"_ps;
    EXPECT_EQ(wt::call(slot::sys, op::peekword, byte_address(text)), word::at(text)[0]);
}

TEST_F(HostDispatch, PeekAndPokeRefuseAddressesOutsideWordMemory)
{
    // Code can be read but not written; just beyond the image lies outside word memory, and
    // the top of the 4 GiB of byte addresses lies in the heap's region beyond what it has used.
    Word code = word::procedure_value(sys);
    Word before = wt::call(slot::sys, op::peekword, code);
    G(slot::result2) = 0;
    EXPECT_EQ(wt::call(slot::sys, op::pokeword, code, 0), 0);
    EXPECT_EQ(G(slot::result2), -1);
    EXPECT_EQ(wt::call(slot::sys, op::peekword, code), before);
    Word beyond_image = byte_address(word::address_of(_end) + 1024);
    for (Word address : {-4, -1, beyond_image}) {
        G(slot::result2) = 0;
        EXPECT_EQ(wt::call(slot::sys, op::peekword, address), 0) << address;
        EXPECT_EQ(G(slot::result2), -1) << address;
        G(slot::result2) = 0;
        EXPECT_EQ(wt::call(slot::sys, op::pokeword, address, 5), 0) << address;
        EXPECT_EQ(G(slot::result2), -1) << address;
    }
}

TEST_F(HostDispatch, CallmachinecodeRunsTheArgumentWords)
{
    // Answer 42, then -7: the second proves the copy is fresh.
#if defined(__aarch64__)
    // mov w0, #42; ret  and  mov w0, #-7; ret
    EXPECT_EQ(wt::call(slot::sys, op::callmachinecode, 0x52800540, static_cast<Word>(0xD65F03C0)), 42);
    EXPECT_EQ(wt::call(slot::sys, op::callmachinecode, 0x128000C0, static_cast<Word>(0xD65F03C0)), -7);
#else
    // mov $42, %eax; ret  and  mov $-7, %eax; ret
    EXPECT_EQ(wt::call(slot::sys, op::callmachinecode, 0x00002AB8, static_cast<Word>(0x9090C300)), 42);
    EXPECT_EQ(wt::call(slot::sys, op::callmachinecode, static_cast<Word>(0xFFFFF9B8), 0x0000C3FF), -7);
#endif
}

TEST_F(HostDispatch, ShellcommandAnswersTheStatus)
{
    EXPECT_EQ(wt::call(slot::sys, op::shellcommand, wt::str("true")), 0);
    EXPECT_EQ(wt::call(slot::sys, op::shellcommand, wt::str("exit 3")), 3 << 8);
    // The longest command a packed string holds fits the host buffer whole.
    std::string longest = "exit 4" + std::string(240, ' ') + "#########";
    ASSERT_EQ(longest.size(), 255u);
    EXPECT_EQ(wt::call(slot::sys, op::shellcommand, wt::str(longest)), 4 << 8);
    wt::CaptureStdout out;
    EXPECT_EQ(wt::call(slot::sys, op::shellcommand, wt::str("echo hi")), 0);
    EXPECT_EQ(out.stop(), "hi\n");
}

TEST_F(HostDispatch, ShellcommandRefusesZeroByteAndNonString)
{
    std::string marker = "/tmp/word-shell-" + std::to_string(getpid());
    unlink(marker.c_str());
    std::string command = "touch " + marker;
    command += '\0';
    command += "; exit 0";
    EXPECT_EQ(wt::call(slot::sys, op::shellcommand, wt::str(command)), -1);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the part before the zero byte ran";
    EXPECT_EQ(wt::call(slot::sys, op::shellcommand, 0), -1);
}

class HostDirectory : public wt::WordTest {
protected:
    void SetUp() override { ASSERT_NE(getcwd(home_, sizeof home_), nullptr); }
    void TearDown() override
    {
        top_.remove();
        wt::WordTest::TearDown();
    }
    // Makes and enters a directory whose full name has `length` characters.
    void enter_directory_of_length(std::size_t length)
    {
        ASSERT_NO_FATAL_FAILURE(top_.enter("word-cwd"));
        std::string path = top_.path();
        while (path.size() < length) {
            std::size_t part = std::min<std::size_t>(length - path.size() - 1, 100);
            path += "/" + std::string(part, 'd');
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        }
        ASSERT_EQ(path.size(), length);
        ASSERT_EQ(chdir(path.c_str()), 0);
        path_ = path;
    }

    char home_[4096];
    wt::ScratchDirectory top_;
    std::string path_;
};

TEST_F(HostDirectory, GetcwdnameGivesTheDirectory)
{
    Word v = wt::vec(63);
    EXPECT_EQ(wt::call(slot::sys, op::getcwdname, v), 0);
    EXPECT_EQ(wt::text(v), std::string(home_));
}

TEST_F(HostDirectory, GetcwdnameOfLongestDirectoryThatFits)
{
    enter_directory_of_length(255);
    Word v = wt::vec(63);
    EXPECT_EQ(wt::call(slot::sys, op::getcwdname, v), 0);
    EXPECT_EQ(wt::text(v), path_);
}

TEST_F(HostDirectory, GetcwdnameOfDeeperDirectoryLeavesEmptyString)
{
    enter_directory_of_length(256);
    Word v = wt::vec(64);
    word::at(v)[0] = 0x41414103;
    word::at(v)[64] = 0x5A5A5A5A;
    EXPECT_EQ(wt::call(slot::sys, op::getcwdname, v), -1);
    EXPECT_EQ(word::length(v), 0);
    EXPECT_EQ(word::at(v)[64], 0x5A5A5A5A);
}

TEST_F(HostDispatch, GetcwdnameRefusesVectorOutsideWordMemory)
{
    EXPECT_EQ(wt::call(slot::sys, op::getcwdname, 0), -1);
    EXPECT_EQ(wt::call(slot::sys, op::getcwdname, "ab"_ps), -1);
}

TEST_F(HostDispatch, DatetimeIsTheCurrentUtcTime)
{
    Word v = wt::vec(5);
    std::time_t before = std::time(nullptr);
    EXPECT_EQ(wt::call(slot::sys, op::datetime, v), 0);
    std::time_t after = std::time(nullptr);
    const Word* d = word::at(v);
    EXPECT_GE(d[0], 2024);
    EXPECT_LE(d[0], 9999);
    EXPECT_GE(d[1], 1);
    EXPECT_LE(d[1], 12);
    EXPECT_GE(d[2], 1);
    EXPECT_LE(d[2], 31);
    tm utc{};
    utc.tm_year = d[0] - 1900;
    utc.tm_mon = d[1] - 1;
    utc.tm_mday = d[2];
    utc.tm_hour = d[3];
    utc.tm_min = d[4];
    utc.tm_sec = d[5];
    std::time_t t = timegm(&utc);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

TEST_F(HostDispatch, TimeofdayAppliesZoneAndRootNodeOffset)
{
    Word v = wt::vec(4);
    tzset();
    Word expected_shift = (timezone % 3600 == 0 ? -static_cast<Word>(timezone) : 0) + (daylight ? 3600 : 0);
    std::time_t before = std::time(nullptr);
    EXPECT_EQ(wt::call(slot::sys, op::timeofday, v), 0);
    std::time_t after = std::time(nullptr);
    const Word* t = word::at(v);
    EXPECT_EQ(t[0], 0);
    EXPECT_GE(t[1], before + expected_shift);
    EXPECT_LE(t[1], after + expected_shift);
    EXPECT_GE(t[2], 0);
    EXPECT_LE(t[2], 999);
    tm local;
    localtime_r(&before, &local);
    EXPECT_EQ(t[3], -local.tm_gmtoff / 60);
    EXPECT_TRUE(t[4] == 0 || t[4] == 1);

    // Word 29 of the root node is a further offset in minutes.
    Word& minutes = word::at(G(slot::rootnode))[29];
    minutes = 10;
    before = std::time(nullptr);
    wt::call(slot::sys, op::timeofday, v);
    after = std::time(nullptr);
    minutes = 0;
    EXPECT_GE(t[1], before + expected_shift + 600);
    EXPECT_LE(t[1], after + expected_shift + 600);
}

TEST_F(HostDispatch, ClockVectorsOutsideWordMemoryAreRefused)
{
    for (Word v : {0, -3, static_cast<Word>("abcdefghijklmnopqrstuvwxyz"_ps)}) {
        EXPECT_EQ(wt::call(slot::sys, op::timeofday, v), -1) << v;
        EXPECT_EQ(wt::call(slot::sys, op::datetime, v), -1) << v;
    }
}

TEST_F(HostDispatch, ProctimeIsProcessorTimeInMilliseconds)
{
    auto host_ms = [] {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    long long before = host_ms();
    Word t = wt::call(slot::sys, op::proctime);
    long long after = host_ms();
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
}

void on_alarm(int) {}

TEST_F(HostDispatch, SleepmicroAnswersMinusOneWhenCutShort)
{
    EXPECT_EQ(wt::call(slot::sys, op::sleepmicro, 1000), 0);
    EXPECT_EQ(wt::call(slot::sys, op::sleepmicro, 0), 0);
    struct sigaction quiet {}, old {};
    quiet.sa_handler = on_alarm;
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGALRM, &quiet, &old);
    itimerval soon{{0, 0}, {0, 20000}};
    setitimer(ITIMER_REAL, &soon, nullptr);
    EXPECT_EQ(wt::call(slot::sys, op::sleepmicro, 5000000), -1);
    sigaction(SIGALRM, &old, nullptr);
}

TEST_F(HostDispatch, ProcessidAndTestinterrupt)
{
    EXPECT_EQ(wt::call(slot::sys, op::processid), static_cast<Word>(getpid()));
    EXPECT_EQ(wt::call(slot::sys, op::testinterrupt), FALSE);
}

}  // namespace
