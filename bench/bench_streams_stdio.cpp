// SPDX-License-Identifier: MIT
// The stdio peer of bench_streams: the same bytes written with putc_unlocked and read
// back with getc_unlocked, reported the same way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Moves a file's bytes one stdio call at a time, either writing a given number of MiB or reading
// to end of file, and sums them in 32 bits that wrap.
int main(int argc, char** argv)
{
    bool writing = argc == 4 && std::strcmp(argv[1], "write") == 0;
    if (!writing && !(argc == 3 && std::strcmp(argv[1], "read") == 0)) {
        std::fprintf(stderr, "usage: bench_streams_stdio write FILE MIB | read FILE\n");
        return 1;
    }
    std::FILE* f = std::fopen(argv[2], writing ? "wb" : "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    std::uint32_t sum = 0;
    std::int64_t count = 0;
    if (writing) {
        // An argument of 3 gives 3 << 20 = 3145728 bytes, which cycle through the 16 letters from
        // a to p.
        std::int64_t bytes = std::atoll(argv[3]) << 20;
        for (; count < bytes; ++count) {
            int c = 'a' + static_cast<int>(count & 15);
            sum += static_cast<std::uint32_t>(c);
            if (putc_unlocked(c, f) == EOF) break;
        }
    } else {
        for (int c; (c = getc_unlocked(f)) != EOF; ++count) sum += static_cast<std::uint32_t>(c);
    }
    // Buffered bytes may reach the file only here, so a failed close ends the run without a result
    // line.
    if (std::fclose(f) != 0) return 1;
    std::printf("%lld MiB sum %d\n", static_cast<long long>(count >> 20), static_cast<std::int32_t>(sum));
    return 0;
}
