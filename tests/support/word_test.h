// SPDX-License-Identifier: MIT
// Unit tests run as word-level code inside a real runtime: the test section's progstart
// runs the test runner on the root coroutine, and tests call library procedures through
// the global vector on a frame of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "word/call.h"
#include "word/packed.h"
#include "word/slots.h"

namespace wt {

// The frame that test code calls from (above progstart's own frame).
Word* frame();

template <typename... A>
Word call_value(Word value, A... args)
{
    return word::call_value(frame(), frame() + 8, value, args...);
}

template <typename... A>
Word call(int slot_number, A... args)
{
    return call_value(G(slot_number), args...);
}

// The procedure value that the test section's initialiser stores into a slot, or 0.
Word test_section_procedure(int slot_number);

// A packed string copy of text in the word heap, released by release_all() at the end of
// each test.
Word str(const std::string& text);
// A vector of upb + 1 words from the word heap, cleared, released at the end of each test.
Word vec(Word upb);
void release_all();

// The text of the packed string at s.
std::string text(Word s);

// Everything written to standard output (descriptor 1) between start and stop.
class CaptureStdout {
public:
    CaptureStdout();
    ~CaptureStdout();
    std::string stop();

private:
    int saved_ = -1;
    int file_ = -1;
};

// While one lives, sysabort (global 28) notes each code it is given, as a program that
// replaces sysabort sees them, and passes it on to the sysabort it replaced.
class SysabortCodes {
public:
    SysabortCodes();
    ~SysabortCodes();
    // The codes given so far, oldest first; the list then starts afresh.
    std::vector<Word> take();

private:
    Word saved_;
};

// Releases what str() and vec() handed out after each test.
class WordTest : public ::testing::Test {
protected:
    void TearDown() override { release_all(); }
};

}  // namespace wt
