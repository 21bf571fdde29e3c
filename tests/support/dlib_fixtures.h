// SPDX-License-Identifier: MIT
// Fixtures for the streams of DLIB on real files: a scratch directory per test, files
// made and inspected from the host side, and streams driven through the real character
// procedures. Each test must leave the word heap as it found it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/word_heap.h"
#include "word/streams.h"
#include "host_files.h"
#include "scratch_directory.h"
#include "word_test.h"

namespace dlib_fixtures {

// Bytes that differ from block to block and within a block, so a byte in the wrong place
// shows. There is no escape byte among them, which wrch would report.
inline std::string pattern(std::size_t n, unsigned seed = 7)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        unsigned b = (i * 131 + i / 4096 * 17 + seed) % 251;
        s[i] = static_cast<char>(b == 27 ? 28 : b);
    }
    return s;
}

// What sysabort writes for any code.
inline const std::string bad_sys = "\nBad sys 0\n";

class DiscTest : public wt::WordTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(dir_.enter("dlib-test"));
        saved_in_ = G(slot::curin);
        saved_out_ = G(slot::curout);
        saved_prefix_ = G(slot::dirprefix);
        G(slot::dirprefix) = 0;
        console_in_ = rootnode()[scb::rootnode_console_in];
        console_out_ = rootnode()[scb::rootnode_console_out];
        heap_before_ = word_heap::words_in_use();
        heap_limit_ = word_heap::limit();
    }
    // A test that closes and reopens a console stream leaves the new one selected where
    // the old one was.
    void TearDown() override
    {
        if (saved_in_ == console_in_) saved_in_ = rootnode()[scb::rootnode_console_in];
        if (saved_out_ == console_out_) saved_out_ = rootnode()[scb::rootnode_console_out];
        G(slot::curin) = saved_in_;
        G(slot::curout) = saved_out_;
        G(slot::dirprefix) = saved_prefix_;
        restore_heap_limit();
        wt::WordTest::TearDown();
        EXPECT_EQ(word_heap::words_in_use(), heap_before_) << "a stream leaked words";
        dir_.remove();
    }

    // Only `extra` more words may be taken from the word heap until the limit is restored.
    static void limit_heap(std::int64_t extra) { word_heap::set_limit(word_heap::words_in_use() + extra); }
    void restore_heap_limit() const { word_heap::set_limit(heap_limit_); }

    static Word* rootnode() { return word::at(G(slot::rootnode)); }
    std::string path(const std::string& name) const { return dir_.path(name); }

    static void make(const std::string& name, const std::string& text) { wt::make(name, text); }
    static bool exists(const std::string& name) { return wt::exists(name); }
    static std::string content(const std::string& name) { return wt::content(name); }

    // Opens name through the opener in global slot opener.
    static Word open(int opener, const std::string& name) { return wt::call(opener, wt::str(name)); }
    static Word* scb(Word s) { return word::at(s); }
    static std::pair<Word, Word> getpos(Word s)
    {
        Word v = wt::vec(1);
        EXPECT_EQ(wt::call(slot::getpos, s, v), TRUE);
        return {word::at(v)[0], word::at(v)[1]};
    }
    static Word point(Word s, Word block, Word offset)
    {
        Word v = wt::vec(1);
        word::at(v)[0] = block;
        word::at(v)[1] = offset;
        return wt::call(slot::point, s, v);
    }

    // Writes bytes to s through wrch; the result of the last wrch.
    static Word write(Word s, const std::string& bytes)
    {
        wt::call(slot::useoutput, s);
        Word r = TRUE;
        for (char c : bytes) r = wt::call(slot::wrch, static_cast<unsigned char>(c));
        return r;
    }
    // Reads s through reader (getbinch unless said) to its end, or to limit bytes, so a
    // stream that never ends fails the test instead of hanging it.
    static std::string read(Word s, std::size_t limit = 1 << 20, int reader = slot::getbinch)
    {
        wt::call(slot::useinput, s);
        std::string out;
        for (Word c; out.size() < limit && (c = wt::call(reader)) != -1;) out += static_cast<char>(c);
        return out;
    }

private:
    wt::ScratchDirectory dir_;
    Word saved_in_ = 0, saved_out_ = 0, saved_prefix_ = 0, console_in_ = 0, console_out_ = 0;
    std::int64_t heap_before_ = 0, heap_limit_ = 0;
};

}  // namespace dlib_fixtures
