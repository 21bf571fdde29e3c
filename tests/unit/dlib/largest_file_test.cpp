// SPDX-License-Identifier: MIT
// Disc files at the largest size the runtime can open, 2^31 - 1 bytes: writers are told
// FALSE (result2 103) at the first byte that would pass it, no file longer than that is
// ever written, and positions up to its end are reached. The files are sparse, made with
// ftruncate in the test's scratch directory.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "dlib_fixtures.h"

namespace {

using wt::call;

constexpr long long largest = 0x7FFFFFFF;  // 2^31 - 1
constexpr Word last_block = largest / 4096;

class LargestFile : public dlib_fixtures::DiscTest {
protected:
    void SetUp() override
    {
        dlib_fixtures::DiscTest::SetUp();
        // A disc that keeps every byte of a file, holes included, would need 2 GiB a file.
        if (!make_sparse("probe", largest)) GTEST_SKIP() << "no sparse file of 2 GiB can be made here: " << why_;
        struct stat st {};
        ASSERT_EQ(::stat("probe", &st), 0);
        if (st.st_blocks * 512LL > (1LL << 24))
            GTEST_SKIP() << "the disc gives a file of 2 GiB " << st.st_blocks * 512LL << " bytes: it keeps no holes";
        ::unlink("probe");
    }

    // A file of `length` bytes that takes almost no room: zeros but for its last `tail`
    // bytes (at most 4096).
    bool make_sparse(const std::string& name, long long length, const std::string& tail = "")
    {
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        bool made = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(length)) == 0 &&
                    ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(length - static_cast<long long>(tail.size()))) ==
                        static_cast<ssize_t>(tail.size());
        if (!made) why_ = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return made;
    }
    static long long length_of(const std::string& name)
    {
        struct stat st {};
        return ::stat(name.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }
    // The last n bytes of a file.
    static std::string last_bytes(const std::string& name, std::size_t n)
    {
        std::string out(n, '\0');
        int fd = ::open(name.c_str(), O_RDONLY);
        ssize_t got = fd < 0 ? -1 : ::pread(fd, out.data(), n, static_cast<off_t>(length_of(name) - static_cast<long long>(n)));
        if (fd >= 0) ::close(fd);
        return got == static_cast<ssize_t>(n) ? out : "<unreadable>";
    }
    // An update stream on name, moved to its end.
    Word at_end(const std::string& name)
    {
        Word s = open(slot::openinout, name);
        EXPECT_NE(s, 0) << name;
        if (s == 0) return 0;
        long long length = length_of(name);
        EXPECT_EQ(point(s, static_cast<Word>(length / 4096), static_cast<Word>(length % 4096)), TRUE);
        return s;
    }

private:
    std::string why_;
};

// Each writer appends to a file a few bytes short of the limit: it keeps what fits, is
// answered FALSE with result2 103 at the first byte beyond, and the file opens again.
TEST_F(LargestFile, WritersStopOneByteShortOf2GiB)
{
    const std::string bytes = dlib_fixtures::pattern(4100);
    struct Case {
        const char* writer;
        long long length;                       // of the file before
        std::function<Word(Word s)> write;      // TRUE if every byte was taken
    } cases[] = {
        {"wrch", largest - 2, [&](Word s) { return write(s, "abc"); }},
        {"wrch at the limit", largest, [&](Word s) { return write(s, "x"); }},
        // The block before the last fills and the writer moves into the last one.
        {"wrch across a block", largest - 4096 - 2, [&](Word s) { return write(s, bytes); }},
        {"putbinch", largest - 1, [&](Word s) {
             call(slot::useoutput, s);
             return call(slot::putbinch, 'p') != FALSE && call(slot::putbinch, 'q') != FALSE ? TRUE : FALSE;
         }},
        {"putwords", largest - 6, [&](Word s) {
             Word v = wt::vec(1);
             std::memcpy(word::at(v), "12345678", 8);
             call(slot::useoutput, s);
             return call(slot::putwords, v, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        ASSERT_TRUE(make_sparse("f", c.length));
        Word s = at_end("f");
        ASSERT_NE(s, 0);
        G(slot::result2) = 0;
        wt::CaptureStdout quiet;
        const Word all_taken = c.write(s);
        const Word result2 = G(slot::result2);
        const Word later = write(s, "z");
        call(slot::endstream, s);
        EXPECT_EQ(quiet.stop(), "") << "nothing to report: no block failed";
        EXPECT_EQ(all_taken, FALSE);
        EXPECT_EQ(result2, scb::beyond_largest_file);
        EXPECT_EQ(later, FALSE) << "every later byte is refused too";
        EXPECT_EQ(length_of("f"), largest) << "every byte below the limit was kept";
        Word again = open(slot::openin, "f");
        EXPECT_NE(again, 0) << "the file opens again";
        call(slot::endstream, again);
    }
    EXPECT_EQ(last_bytes("f", 6), "123456");
}

// A record is written whole or not at all: one that would end beyond the limit is refused
// (result2 103) and the file is left as it was.
TEST_F(LargestFile, ARecordThatWouldPassTheLimitIsRefusedWhole)
{
    constexpr Word records_below = static_cast<Word>((largest + 1) / 8);  // 8-byte records up to 2^31
    ASSERT_TRUE(make_sparse("f", largest + 1 - 8));
    Word s = open(slot::openinout, "f");
    ASSERT_NE(s, 0);
    call(slot::setrecwords, s, 2);
    Word v = wt::vec(1);
    std::memcpy(word::at(v), "recordAB", 8);
    EXPECT_EQ(call(slot::put_record, v, records_below - 2, s), TRUE) << "the record that ends 8 bytes short";
    G(slot::result2) = 0;
    EXPECT_EQ(call(slot::put_record, v, records_below - 1, s), FALSE) << "its last byte would be byte 2^31 - 1";
    EXPECT_EQ(G(slot::result2), scb::beyond_largest_file);
    call(slot::endstream, s);
    EXPECT_EQ(length_of("f"), largest + 1 - 8);
    EXPECT_EQ(last_bytes("f", 8), "recordAB");
}

// Positions reach the last byte of the largest file and no further; a file one byte
// longer opens for nothing (result2 100).
TEST_F(LargestFile, PositionsReachItsEndAndALongerFileDoesNotOpen)
{
    ASSERT_TRUE(make_sparse("f", largest, "end"));
    Word s = open(slot::openin, "f");
    ASSERT_NE(s, 0);
    EXPECT_EQ(scb(s)[scb::lblock], last_block);
    EXPECT_EQ(scb(s)[scb::lbytes], 4095);
    EXPECT_EQ(point(s, last_block, 4095 - 3), TRUE);
    EXPECT_EQ(getpos(s), std::make_pair(last_block, Word{4095 - 3}));
    EXPECT_EQ(read(s), "end");
    {
        wt::CaptureStdout diagnostics;
        EXPECT_EQ(point(s, last_block + 1, 0), FALSE);
        EXPECT_NE(diagnostics.stop().find("DLIB: point beyond end of file"), std::string::npos);
    }
    call(slot::endstream, s);

    ASSERT_TRUE(make_sparse("g", largest + 1));
    for (int opener : {slot::openin, slot::openinout}) {
        G(slot::result2) = 0;
        EXPECT_EQ(open(opener, "g"), 0);
        EXPECT_EQ(G(slot::result2), 100);
    }
    EXPECT_EQ(length_of("g"), largest + 1) << "update left it as it was";
}

}  // namespace
