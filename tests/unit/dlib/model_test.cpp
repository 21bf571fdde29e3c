// SPDX-License-Identifier: MIT
// Inout disc streams against a plain byte-array model of their file: seeded runs of
// writes, reads, moves and records, with sizes chosen to land on block boundaries often,
// since that is where a block's length is easiest to get wrong. Each run checks every
// answer and position as it goes and the whole file after closing.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "dlib_fixtures.h"

namespace {

using wt::call;

constexpr std::int64_t block = scb::block_bytes;

// A small generator of our own, so a seed gives the same run with every standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n)); }
    bool one_in(int n) { return below(n) == 0; }

private:
    std::uint64_t state_;
};

// The file as it must be, and where the stream must stand in it.
struct Model {
    std::string file;
    std::int64_t at = 0;
    Word recbytes = 0;

    std::int64_t size() const { return static_cast<std::int64_t>(file.size()); }
    void write(const std::string& bytes)
    {
        if (at + static_cast<std::int64_t>(bytes.size()) > size()) file.resize(at + bytes.size());
        file.replace(static_cast<std::size_t>(at), bytes.size(), bytes);
        at += static_cast<std::int64_t>(bytes.size());
    }
};

// A call whose diagnostics (point's refusals, appendstream's trace) are not the point
// here; they are kept off the test's own output.
template <typename... A>
Word quietly(int slot_number, A... args)
{
    wt::CaptureStdout diagnostics;
    return call(slot_number, args...);
}

class DiscModel : public dlib_fixtures::DiscTest {
protected:
    // Runs `steps` random operations on an inout stream of file "m", which starts with
    // `initial` bytes; the first difference from the model fails the test with its step.
    void run(std::uint64_t seed, std::size_t initial, int steps)
    {
        Random r(seed);
        Model m;
        history_.clear();
        seed_ = seed;
        m.file = dlib_fixtures::pattern(initial, static_cast<unsigned>(seed));
        make("m", m.file);
        Word s = open(slot::openinout, "m");
        ASSERT_NE(s, 0);
        buffer_ = wt::vec(max_record_words);
        unsigned char_seed = static_cast<unsigned>(seed * 7);
        for (step_ = 0; step_ < steps && !HasFailure(); ++step_) {
            std::ostringstream what;
            switch (r.below(12)) {
            case 0:
            case 1: write_bytes(r, s, m, what, ++char_seed); break;
            case 2:
            case 3: read_bytes(r, s, m, what); break;
            case 4: move(r, s, m, what); break;
            case 5: skip(r, s, m, what); break;
            case 6: records(r, s, m, what, ++char_seed); break;
            case 7:
                what << "flushstream";
                EXPECT_EQ(call(slot::flushstream, s), TRUE) << trace(what);
                break;
            case 8:
                what << "appendstream";
                EXPECT_EQ(quietly(slot::appendstream, s), TRUE) << trace(what);
                m.at = m.size();
                break;
            case 9:
                what << "rewindfile";
                EXPECT_EQ(call(slot::rewindfile, s), TRUE) << trace(what);
                m.at = 0;
                break;
            case 10: clear(r, s, m, what); break;
            default:
                what << "close and reopen";
                call(slot::endstream, s);
                EXPECT_EQ(content("m"), m.file) << trace(what);
                s = open(slot::openinout, "m");
                ASSERT_NE(s, 0);
                m.at = 0;
                m.recbytes = 0;
                break;
            }
            if (HasFailure()) break;
            history_.push_back(what.str());
            auto [b, p] = getpos(s);
            EXPECT_TRUE(p >= 0 && p <= block && b * block + p == m.at)
                << trace(what) << ": at (" << b << "," << p << "), the model at " << m.at;
        }
        call(slot::endstream, s);
        EXPECT_EQ(content("m"), m.file) << "seed " << seed << ": the file after closing";
    }

private:
    static constexpr Word max_record_words = 1100;
    Word buffer_ = 0;

    std::vector<std::string> history_;  // the steps of the run so far
    std::uint64_t seed_ = 0;
    int step_ = 0;

    // Where a run went wrong: its seed and its last few steps, the failing one last.
    std::string trace(const std::ostringstream& what) const
    {
        std::string t = "seed " + std::to_string(seed_) + " step " + std::to_string(step_) + ", after:";
        std::size_t from = history_.size() > 8 ? history_.size() - 8 : 0;
        for (std::size_t i = from; i < history_.size(); ++i) t += "\n  " + history_[i];
        return t + "\n  " + what.str();
    }

    // A length that often ends the write or read exactly on a block boundary.
    static std::int64_t length(Random& r, const Model& m)
    {
        std::int64_t to_boundary = block - m.at % block;
        switch (r.below(5)) {
        case 0: return to_boundary;
        case 1: return to_boundary + block;
        case 2: return r.below(3) + (to_boundary > 1 ? to_boundary - 1 : 1);
        case 3: return 1 + r.below(16);
        default: return 1 + r.below(6000);
        }
    }

    // A byte offset near the end of the file or near a block boundary, sometimes beyond
    // the end.
    static std::int64_t offset(Random& r, const Model& m)
    {
        switch (r.below(4)) {
        case 0: return m.size() - 2 + r.below(5);
        case 1: return (m.size() / block + r.below(2)) * block + r.below(3) - 1;
        case 2: return r.below(m.size() / block + 2) * block;
        default: return r.below(m.size() + 2);
        }
    }

    void write_bytes(Random& r, Word s, Model& m, std::ostringstream& what, unsigned seed)
    {
        std::int64_t n = length(r, m);
        std::string bytes = dlib_fixtures::pattern(static_cast<std::size_t>(n), seed);
        if (n % 4 == 0 && n / 4 <= max_record_words && r.one_in(2)) {
            what << "putwords " << n / 4 << " words at " << m.at;
            std::memcpy(word::at(buffer_), bytes.data(), bytes.size());
            call(slot::useoutput, s);
            EXPECT_EQ(call(slot::putwords, buffer_, static_cast<Word>(n / 4)), TRUE) << trace(what);
        } else {
            what << "wrch " << n << " bytes at " << m.at;
            EXPECT_EQ(write(s, bytes), TRUE) << trace(what);
        }
        m.write(bytes);
    }

    void read_bytes(Random& r, Word s, Model& m, std::ostringstream& what)
    {
        std::int64_t n = length(r, m);
        what << "getbinch " << n << " bytes at " << m.at << " of " << m.size();
        std::int64_t available = std::min(n, m.size() - m.at);
        std::string expected = m.file.substr(static_cast<std::size_t>(m.at), static_cast<std::size_t>(available));
        call(slot::useinput, s);
        std::string got;
        Word c = 0;
        for (std::int64_t i = 0; i < n && (c = call(slot::getbinch)) >= 0; ++i) got += static_cast<char>(c);
        EXPECT_EQ(got, expected) << trace(what);
        if (available < n) {
            EXPECT_EQ(c, -1) << trace(what) << ": end of stream";
        }
        m.at += available;
    }

    // To a byte offset, sometimes as the end of the block before it.
    void move(Random& r, Word s, Model& m, std::ostringstream& what)
    {
        std::int64_t to = offset(r, m);
        if (to < 0) to = 0;
        Word b = static_cast<Word>(to / block), p = static_cast<Word>(to % block);
        if (p == 0 && b > 0 && r.one_in(2)) {
            b -= 1;
            p = static_cast<Word>(block);
        }
        what << "point (" << b << "," << p << ") in a file of " << m.size();
        bool inside = to <= m.size();
        wt::CaptureStdout diagnostics;
        Word moved = point(s, b, p);
        diagnostics.stop();
        EXPECT_EQ(moved, inside ? TRUE : FALSE) << trace(what);
        if (inside) m.at = to;
    }

    void skip(Random& r, Word s, Model& m, std::ostringstream& what)
    {
        std::int64_t to = offset(r, m) / 4 * 4 + m.at % 4;
        if (r.one_in(4)) to = m.at % 4 - 4 * r.below(2);  // the start of the file, or before it
        Word n = static_cast<Word>((to - m.at) / 4);
        what << "skipwords " << n << " from " << m.at << " in a file of " << m.size();
        bool inside = to >= 0 && to <= m.size();
        EXPECT_EQ(quietly(slot::skipwords, s, n), inside ? TRUE : FALSE) << trace(what);
        if (inside) m.at = to;
    }

    void clear(Random& r, Word s, Model& m, std::ostringstream& what)
    {
        Word n = static_cast<Word>(r.below(4));
        what << "clearrecords " << n << " of " << m.recbytes << " bytes in a file of " << m.size();
        EXPECT_EQ(call(slot::clearrecords, s, n), TRUE) << trace(what);
        m.at = 0;
        m.write(std::string(static_cast<std::size_t>(n * m.recbytes), '\0'));
        m.at = 0;
    }

    void records(Random& r, Word s, Model& m, std::ostringstream& what, unsigned seed)
    {
        static const Word lengths[] = {1, 3, 256, 1023, 1024, 1025};
        if (m.recbytes == 0 || r.one_in(4)) {
            Word words = lengths[r.below(6)];
            call(slot::setrecwords, s, words);
            m.recbytes = 4 * words;
        }
        std::int64_t n = m.recbytes;
        std::int64_t last = m.size() / n;  // the first record that does not fit whole
        Word recno = static_cast<Word>(r.one_in(3) ? last + r.below(3) - 1 : r.below(last + 2));
        if (recno < 0) recno = 0;
        std::int64_t start = recno * n;
        if (r.one_in(2)) {
            what << "put.record " << recno << " of " << n << " bytes in a file of " << m.size();
            std::string bytes = dlib_fixtures::pattern(static_cast<std::size_t>(n), seed);
            std::memcpy(word::at(buffer_), bytes.data(), bytes.size());
            bool inside = start <= m.size();
            EXPECT_EQ(quietly(slot::put_record, buffer_, recno, s), inside ? TRUE : FALSE) << trace(what);
            if (inside) {
                m.at = start;
                m.write(bytes);
            }
        } else {
            what << "read.record " << recno << " of " << n << " bytes in a file of " << m.size();
            std::memset(word::at(buffer_), 0, 4 * static_cast<std::size_t>(max_record_words + 1));
            bool whole = start + n <= m.size();
            EXPECT_EQ(quietly(slot::read_record, buffer_, recno, s), whole ? TRUE : FALSE) << trace(what);
            if (start > m.size()) return;
            std::int64_t got = std::min(n, m.size() - start);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(word::at(buffer_)), static_cast<std::size_t>(got)),
                      m.file.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(got)))
                << trace(what);
            m.at = start + got;
        }
    }
};

TEST_F(DiscModel, InoutStreamsAgreeWithAByteArrayModel)
{
    struct Case {
        std::uint64_t seed;
        std::size_t initial;
    } cases[] = {
        {1, 0},     {2, 0},    {3, 4096},  {4, 8192},  {5, 10000}, {6, 1},     {7, 4095},  {8, 4097},
        {9, 0},     {10, 0},   {11, 12288}, {12, 5000}, {13, 0},    {14, 4096}, {15, 8191}, {16, 20000},
        {17, 0},    {18, 4096}, {19, 16384}, {20, 3},    {21, 0},    {22, 8193}, {23, 0},    {24, 4096},
    };
    for (const Case& c : cases) {
        run(c.seed, c.initial, 250);
        if (HasFailure()) break;
    }
}

}  // namespace
