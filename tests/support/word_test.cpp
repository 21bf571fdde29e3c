// SPDX-License-Identifier: MIT
#include "word_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/console_out.h"
#include "host/word_heap.h"

namespace wt {
namespace {

// Holds the state that tests share while they run as word-level code: the frame they call from,
// the heap vectors to give back, and the codes sysabort was given. str() and vec() enter each
// allocation in handed_out, and release_all() frees them together, so their results must not be
// used after it.
Word* test_frame = nullptr;
std::vector<Word> handed_out;
std::vector<Word> sysabort_codes;
Word replaced_sysabort = 0;

Word note_sysabort_code(Word* P, Word code, Word)
{
    Frame<4> F(P);
    sysabort_codes.push_back(code);
    return F.call(replaced_sysabort, code);
}

}  // namespace

void set_frame(Word* P) { test_frame = P; }
Word* frame() { return test_frame; }

Word str(const std::string& text)
{
    if (text.size() > 255) ADD_FAILURE() << "a packed string holds at most 255 characters";
    // The argument is the highest word index: 7 characters and the length byte fill words 0 and 1.
    Word s = word_heap::allocate(static_cast<Word>(text.size() / 4));
    // Clears the last word first, so the bytes after the text are zero: bytes 6 and 7 for 5
    // characters.
    word::at(s)[text.size() / 4] = 0;
    word::byte(s, 0) = static_cast<unsigned char>(text.size());
    std::memcpy(&word::byte(s, 1), text.data(), text.size());
    handed_out.push_back(s);
    return s;
}

Word vec(Word upb)
{
    Word v = word_heap::allocate(upb);
    std::memset(word::at(v), 0, 4 * (static_cast<std::size_t>(upb) + 1));
    handed_out.push_back(v);
    return v;
}

void release_all()
{
    for (Word v : handed_out) word_heap::release(v);
    handed_out.clear();
}

std::string text(Word s) { return std::string(reinterpret_cast<const char*>(&word::byte(s, 1)), word::length(s)); }

// The console gathers its bytes when standard output is not a terminal: they are written
// out before standard output changes hands, and again before it is given back.
CaptureStdout::CaptureStdout()
{
    std::fflush(stdout);
    console_out::flush();
    char name[] = "/tmp/word-test-stdout-XXXXXX";
    file_ = mkstemp(name);
    // The open descriptor keeps the nameless file alive until stop() closes it.
    unlink(name);
    saved_ = dup(1);
    dup2(file_, 1);
}

std::string CaptureStdout::stop()
{
    // A second stop(), such as the destructor's after an explicit one, ends here with an empty
    // string.
    if (saved_ < 0) return {};
    std::fflush(stdout);
    console_out::flush();
    dup2(saved_, 1);
    close(saved_);
    saved_ = -1;
    std::string bytes;
    char chunk[4096];
    // Descriptor 1 shared this file offset, so it stands after the last byte written.
    lseek(file_, 0, SEEK_SET);
    for (ssize_t n; (n = read(file_, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    close(file_);
    return bytes;
}

CaptureStdout::~CaptureStdout() { stop(); }

SysabortCodes::SysabortCodes() : saved_(G(slot::sysabort))
{
    sysabort_codes.clear();
    replaced_sysabort = saved_;
    G(slot::sysabort) = word::procedure_value(note_sysabort_code);
}

SysabortCodes::~SysabortCodes() { G(slot::sysabort) = saved_; }

std::vector<Word> SysabortCodes::take() { return std::exchange(sysabort_codes, {}); }

}  // namespace wt
