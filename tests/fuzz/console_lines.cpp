// SPDX-License-Identifier: MIT
// The console line reader over arbitrary key bytes, with standard input a terminal or not:
// every line it delivers is the one its editing rules make of the keys (backspace, delete,
// return, end of input, pieces of 4096), and it never writes outside its buffer.
//
// Input: byte 0 (bit 0: standard input counts as a terminal, so keys are echoed and a
// carriage return ends the line), then the bytes that standard input holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_section.h"
#include "host/host_state.h"
#include "word/streams.h"

namespace {

int keys_file = -1;

// The keys that keyrdch hands over, one per byte as Readch reads them.
struct Keys {
    const std::uint8_t* bytes;
    std::size_t size, at = 0;
    bool terminal;

    int next()
    {
        if (at >= size) return -1;
        std::uint8_t b = bytes[at++];
        if (b == 4) return -1;
        int c = static_cast<signed char>(b);
        return terminal && c == 13 ? 10 : c;
    }
};

// One call of the line reader, by its rules: the line, or false at end of input.
bool expected_line(Keys& keys, std::string* line)
{
    line->clear();
    for (;;) {
        int k = keys.next();
        if (k == 127) k = 8;
        if (k == 8) {
            if (!line->empty()) line->pop_back();
            continue;
        }
        if (k == 10) {
            *line += '\n';
            return true;
        }
        if (k == -1) return !line->empty();
        *line += static_cast<char>(k & 255);
        if (line->size() >= scb::block_bytes) return true;
    }
}

void fail(const char* what, std::size_t call)
{
    std::fprintf(stderr, "conreadfn, call %zu: %s\n", call, what);
    std::abort();
}

}  // namespace

void fuzz::prepare()
{
    keys_file = memfd_create("keys", 0);
    if (keys_file < 0 || dup2(keys_file, 0) < 0) std::abort();
}

int fuzz::one_input(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return -1;
    const int was_terminal = host::ttyinp;
    host::ttyinp = data[0] & 1;
    if (ftruncate(keys_file, 0) != 0 || pwrite(keys_file, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1) ||
        lseek(keys_file, 0, SEEK_SET) != 0)
        std::abort();

    const Word s = word::at(G(slot::rootnode))[scb::rootnode_console_in];
    const Word* w = word::at(s);
    Keys keys{data + 1, size - 1, 0, host::ttyinp != 0};
    std::string line;
    for (std::size_t call = 0; call <= size; ++call) {
        const bool more = expected_line(keys, &line);
        G(slot::result2) = 0;
        Word answer = call_value(w[scb::readfn], s);
        if (answer != (more ? TRUE : FALSE)) fail("answered otherwise than the rules", call);
        if (!more) {
            if (G(slot::result2) != -1) fail("end of input without result2 -1", call);
            if (keys.at >= keys.size) break;
            continue;
        }
        if (w[scb::pos] != 0 || w[scb::end] != static_cast<Word>(line.size())) fail("pos or end", call);
        if (std::string(reinterpret_cast<const char*>(word::at(w[scb::buf])), line.size()) != line)
            fail("delivered another line", call);
    }
    host::ttyinp = was_terminal;
    return 0;
}
