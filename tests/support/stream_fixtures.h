// SPDX-License-Identifier: MIT
// Fixtures for the character layer and the writers: output captured from global 41, and
// streams of the tests' own whose read and write procedures are test procedures, so the
// character layer can be watched without any device behind it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "word/streams.h"
#include "word_test.h"

namespace fixtures {

// What record_wrch has been handed since the fixture started.
inline std::string& recorded()
{
    static std::string bytes;
    return bytes;
}

inline Word record_wrch(Word* P, Word ch, Word)
{
    Frame<4> F(P);
    recorded() += static_cast<char>(ch & 255);
    return TRUE;
}

// Global 41 writes into recorded() for the duration of each test.
class CapturedOutput : public wt::WordTest {
protected:
    void SetUp() override
    {
        saved_wrch_ = G(slot::wrch);
        recorded().clear();
        G(slot::wrch) = word::procedure_value(record_wrch);
    }
    void TearDown() override
    {
        G(slot::wrch) = saved_wrch_;
        wt::WordTest::TearDown();
    }
    // Interprets format against the arguments and answers what was written.
    template <typename... A>
    std::string format(Word fmt, A... args)
    {
        recorded().clear();
        wt::call(slot::writefmt, fmt, args...);
        return recorded();
    }

private:
    Word saved_wrch_ = 0;
};

struct FakeDevice {
    std::vector<std::string> chunks;   // delivered one per refill
    Word end_reason = -1;              // result2 left at end of stream
    std::vector<std::string> flushes;  // bytes 0 to pos - 1 of each buffer emptied
};

inline FakeDevice& device()
{
    static FakeDevice d;
    return d;
}

inline Word feed(Word* P, Word s, Word)
{
    Frame<4> F(P);
    FakeDevice& d = device();
    if (d.chunks.empty()) {
        G(slot::result2) = d.end_reason;
        return FALSE;
    }
    Word* scb = word::at(s);
    std::memcpy(word::at(scb[scb::buf]), d.chunks.front().data(), d.chunks.front().size());
    scb[scb::pos] = 0;
    scb[scb::end] = static_cast<Word>(d.chunks.front().size());
    d.chunks.erase(d.chunks.begin());
    return TRUE;
}

inline Word drain(Word* P, Word s, Word)
{
    Frame<4> F(P);
    Word* scb = word::at(s);
    device().flushes.emplace_back(reinterpret_cast<const char*>(word::at(scb[scb::buf])), scb[scb::pos]);
    scb[scb::pos] = scb[scb::end] = 0;
    return TRUE;
}

inline Word refuse(Word* P, Word, Word)
{
    Frame<4> F(P);
    return FALSE;
}

// Selected streams are put back after each test.
class StreamTest : public wt::WordTest {
protected:
    void SetUp() override
    {
        saved_in_ = G(slot::curin);
        saved_out_ = G(slot::curout);
        device() = {};
    }
    void TearDown() override
    {
        G(slot::curin) = saved_in_;
        G(slot::curout) = saved_out_;
        device() = {};
        wt::WordTest::TearDown();
    }

    // An scb with a 4096-byte buffer (or none when limit is 0), not selected.
    static Word make_scb(Word id, Word type, Word limit)
    {
        Word s = wt::vec(scb::upb);
        Word* w = word::at(s);
        w[scb::id] = id;
        w[scb::type] = type;
        w[scb::buf] = limit > 0 ? wt::vec(scb::block_bytes / 4 - 1) : 0;
        w[scb::buflimit] = limit;
        return s;
    }
    // The current input: it delivers the chunks, one per refill, then end of stream.
    static Word input(std::vector<std::string> chunks, Word type = scb::typedisc)
    {
        Word s = make_scb(scb::idin, type, scb::block_bytes);
        word::at(s)[scb::readfn] = word::procedure_value(feed);
        device().chunks = std::move(chunks);
        G(slot::curin) = s;
        return s;
    }
    // The current output: drain() records each buffer it is handed.
    static Word output(Word type, Word limit = scb::block_bytes)
    {
        Word s = make_scb(scb::idout, type, limit);
        word::at(s)[scb::wrfn] = word::procedure_value(drain);
        G(slot::curout) = s;
        return s;
    }
    // The valid bytes of the buffer of s.
    static std::string buffered(Word s)
    {
        const Word* w = word::at(s);
        return std::string(reinterpret_cast<const char*>(word::at(w[scb::buf])), w[scb::end]);
    }

private:
    Word saved_in_ = 0, saved_out_ = 0;
};

// What a replaced slot (wrch, upperch, getch, getbinch) was handed, call by call: slot
// procedures of the tests that count every call.
inline std::vector<Word>& calls()
{
    static std::vector<Word> v;
    return v;
}

inline Word record_call(Word* P, Word ch, Word)
{
    Frame<4> F(P);
    calls().push_back(ch);
    return TRUE;
}

// What sysabort writes for any code.
inline const std::string bad_sys = "\nBad sys 0\n";

}  // namespace fixtures
