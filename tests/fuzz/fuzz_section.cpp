// SPDX-License-Identifier: MIT
// The section table of every fuzz target: BLIB, the fuzz section, DLIB. The fuzz
// section's progstart hands the command line to libFuzzer's driver, which calls the
// target with each input as word-level code on the root coroutine. Word-level output goes
// to a NIL stream and the console to /dev/null, so the fuzzer spends its time on the code
// under test.
#include "fuzz_section.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/word_heap.h"
#include "word/packed.h"
#include "word/sanitizer.h"
#include "word/section.h"
#include "word/sysops.h"

#ifdef WORD_ASAN
#include <sanitizer/asan_interface.h>
#endif

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv, int (*callback)(const std::uint8_t*, std::size_t));

namespace fuzz {
namespace {

Word* fuzz_frame = nullptr;
std::vector<Word> handed_out;
Word never_to_be_read = 0;

void release_all()
{
    for (Word v : handed_out) word_heap::release(v);
    handed_out.clear();
}

// Every input must give back all the word memory it took, and leave the selected streams
// and result2 to the next one as it found them.
int run_one(const std::uint8_t* data, std::size_t size)
{
    const std::int64_t before = word_heap::words_in_use();
    const Word in = G(slot::curin), out = G(slot::curout);
    int verdict = one_input(data, size);
    release_all();
    G(slot::curin) = in;
    G(slot::curout) = out;
    if (word_heap::words_in_use() != before) {
        std::fprintf(stderr, "word heap: %lld words left allocated by one input\n",
                     static_cast<long long>(word_heap::words_in_use() - before));
        std::abort();
    }
    return verdict;
}

// The exact arguments of the process: the runtime's own argument string quotes those that
// hold blanks.
std::vector<std::string> command_line()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        words.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

Word progstart(Word* P, Word, Word)
{
    Frame<8> F(P);
    fuzz_frame = P;
    Word nil = F.callg(slot::openout, "NIL:"_ps);
    F.callg(slot::useoutput, nil);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    never_to_be_read = word_heap::allocate(3);
#ifdef WORD_ASAN
    ASAN_POISON_MEMORY_REGION(word::at(never_to_be_read), 16);
#endif

    // The driver keeps a handler that it finds installed, and the runtime's handlers for
    // the ending signals and the faults end the process: its own timer (SIGALRM), its crash
    // reports and its other signals must reach the driver, so they go back to their default
    // actions first.
    for (int sig : {SIGALRM, SIGVTALRM, SIGPROF, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGHUP, SIGQUIT,
                    SIGPIPE, SIGXCPU})
        signal(sig, SIG_DFL);
    // The faults that the sanitizer leaves to the runtime.
    for (int sig : {SIGILL, SIGABRT, SIGSYS}) signal(sig, SIG_DFL);

    prepare();
    std::vector<std::string> words = command_line();
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    char** args = argv.data();
    int status = LLVMFuzzerRunDriver(&argc, &args, run_one);
    F.callg(slot::endstream, nil);
    return status;
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

Word* frame() { return fuzz_frame; }

Word packed(const std::uint8_t* bytes, std::size_t n)
{
    if (n > 255) n = 255;
    const Word upb = static_cast<Word>(n / 4);
    Word s = vector(upb);
    word::byte(s, 0) = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(&word::byte(s, 1), bytes, n);
#ifdef WORD_ASAN
    ASAN_POISON_MEMORY_REGION(&word::byte(s, static_cast<Word>(n) + 1), 4 * (upb + 1) - (n + 1));
#endif
    return s;
}

Word packed(const std::string& text) { return packed(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()); }

Word vector(Word upb)
{
    Word v = word_heap::allocate(upb);
    if (v == 0) std::abort();
    std::memset(word::at(v), 0, 4 * (static_cast<std::size_t>(upb) + 1));
    handed_out.push_back(v);
    return v;
}

Word unusable() { return never_to_be_read; }

}  // namespace fuzz

extern "C" {

const Word gvecupb = 1000;
const Word stackupb = 10000;

void fuzzsection(Word* G) { bind_slots(G, SlotTable(fuzz::procedures)); }

void initsections(Word* G)
{
    BLIB(G);
    fuzzsection(G);
    DLIB(G);
}
}
