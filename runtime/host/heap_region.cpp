// SPDX-License-Identifier: MIT
#include "heap_region.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "word/word.h"
#include "word_heap.h"

extern "C" char _end[];

namespace word_heap {

Region region;

namespace {

void* map_anywhere(std::size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

constexpr std::uint64_t mib = std::uint64_t{1} << 20;
constexpr std::uint64_t gib = std::uint64_t{1} << 30;

// Where each kind of host looks for the region. Positive word addresses name the bytes
// [base, base + 8 GiB); the region ends a page short of that, so that the word address just
// past any vector is still a positive word. A 32-bit host (base 0) has only its 4 GiB, all
// of them positive word addresses. Its image and libraries split that space into holes of a
// few hundred MiB to a few GiB, so it shrinks a size by a quarter at a time, which finds a
// region nearer the size of the hole it fits, and it tries the lowest place alone first, for
// the largest region below the image: its vectors then have the word addresses they have
// on a 64-bit host.
struct Placement {
    std::uint64_t word_range;
    std::uint64_t places[5];  // offsets from the lowest place, tried in turn for each size
    bool lowest_alone_first;
    unsigned shrink_by;  // each size tried is the last less a 1/shrink_by part of it
};
constexpr Placement on_64_bit_host = {.word_range = 8 * gib - page_bytes,
                                      .places = {0, gib / 2, gib, 2 * gib, 4 * gib},
                                      .lowest_alone_first = false,
                                      .shrink_by = 2};
constexpr Placement on_32_bit_host = {.word_range = 4 * gib - page_bytes,
                                      .places = {0, gib / 2, gib, 2 * gib, 3 * gib},
                                      .lowest_alone_first = true,
                                      .shrink_by = 4};
constexpr Placement placement = host_is_32_bits ? on_32_bit_host : on_64_bit_host;
constexpr std::uintptr_t word_range = static_cast<std::uintptr_t>(placement.word_range);

// The host's own heap grows up from the end of the image, from a start the kernel places
// up to 32 MiB above it: the region leaves it this much room.
constexpr std::uintptr_t host_heap_room = 64 * mib;
// What a region made smaller by a limit on the address space leaves the host, at most.
constexpr std::uintptr_t room_left_under_limit = 64 * mib;
// Below this a region is of no use to a program; a host that grants less is refused.
constexpr std::uintptr_t smallest_region = 16 * mib;
// The lowest place alone, where vectors have the word addresses of a 64-bit host, is kept for
// a region at least this large. An image linked at the usual fixed address of a 32-bit program
// (128 MiB) leaves less below it, and the region is then looked for above the image too.
constexpr std::uintptr_t smallest_region_alone = 256 * mib;
// Huge pages, where the region has them, need 2 MiB alignment.
constexpr std::uintptr_t huge_page = 2 * mib;
// The part of the region that may be written grows in steps of this size.
constexpr std::uintptr_t commit_step = 32 * mib;

bool address_space_is_limited()
{
    rlimit r{};
    return getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY;
}

// Reserves `size` bytes at base + offset rounded up to 2 MiB, as address space only:
// nothing of it may be written until commit_up_to opens it. The rounding is of the offset,
// not of the host address, so that every vector has the same word address in every run
// wherever the host loads the image (traces that show addresses are then repeatable).
char* reserve_at(std::uintptr_t offset, std::uintptr_t size)
{
    const std::uintptr_t start = (offset + huge_page - 1) & ~(huge_page - 1);
    if (start < offset || size > word_range || start > word_range - size) return nullptr;
    char* want = word::at_offset(start);
    void* p = mmap(want, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (p != want) {  // an older kernel took the address as a hint only
        munmap(p, size);
        return nullptr;
    }
    return want;
}

// The bookkeeping for a region of `bytes`, kept outside it; false if the host refuses.
bool map_tables(std::uintptr_t bytes)
{
    const std::size_t info_bytes = sizeof(PageInfo) * (bytes >> page_shift);
    const std::size_t live_bytes = bytes / granule / 8 + 8;
    region.info = static_cast<PageInfo*>(map_anywhere(info_bytes));
    region.live = static_cast<std::uint64_t*>(map_anywhere(live_bytes));
    bool mapped = region.info && region.live;
#ifdef WORD_ASAN
    const std::size_t counted_bytes = bytes / granule * sizeof *region.counted;
    region.counted = static_cast<std::uint32_t*>(map_anywhere(counted_bytes));
    mapped = mapped && region.counted;
    if (!mapped && region.counted) munmap(region.counted, counted_bytes);
#endif
    if (mapped) return true;
    if (region.info) munmap(region.info, info_bytes);
    if (region.live) munmap(region.live, live_bytes);
    return false;
}

// Huge pages are left to the system's transparent huge page setting (which commonly gives
// none to a mapping that does not ask) unless WORD_HEAP_HUGE_PAGES asks for them (1) or
// refuses them (0). They spare the TLB misses of a long run that reaches a large heap at random,
// but the first touch of each costs a whole 2 MiB, which on a virtual machine whose host
// took the memory back is several milliseconds: a million coroutines, each touched a few
// times, paid seconds of kernel time for them.
void choose_page_size()
{
    const char* text = std::getenv("WORD_HEAP_HUGE_PAGES");
    if (!text) return;
    if (std::strcmp(text, "1") == 0) madvise(region.start, region.bytes, MADV_HUGEPAGE);
    if (std::strcmp(text, "0") == 0) madvise(region.start, region.bytes, MADV_NOHUGEPAGE);
}

// As much of the word range as the host grants: the largest size first, at a few places
// above the image, then smaller sizes in turn, as far down as a limit on the address space
// (ulimit -v) or the host's other mappings make necessary. The offsets count from the size
// of the image, not from where it lies: on a 32-bit host, whose base is 0, the region then
// lies at the same address in every run too, and on either host at the same word address
// (while the images are smaller than 2 MiB).
bool place_region()
{
    const std::uintptr_t image = static_cast<std::uintptr_t>(_end - __executable_start);
    const std::uintptr_t lowest = image + host_heap_room;
    const std::uintptr_t largest = (word_range - lowest - huge_page) & ~(page_bytes - 1);
    const std::size_t places = std::size(placement.places);
    for (std::size_t tried : {placement.lowest_alone_first ? std::size_t{1} : places, places}) {
        const std::uintptr_t smallest = tried == 1 ? smallest_region_alone : smallest_region;
        for (std::uintptr_t size = largest; size >= smallest;
             size = (size - size / placement.shrink_by) & ~(page_bytes - 1)) {
            for (std::size_t place = 0; place < tried; ++place) {
                char* start = reserve_at(lowest + static_cast<std::uintptr_t>(placement.places[place]), size);
                if (!start) continue;
                std::uintptr_t keep = size;
                // A limit on the address space made the region smaller: part of what the host
                // granted stays for the host's own mappings and buffers.
                if (size < largest && address_space_is_limited()) {
                    keep = (size - std::min(size / 2, room_left_under_limit)) & ~(page_bytes - 1);
                    munmap(start + keep, size - keep);
                }
                if (!map_tables(keep)) {
                    munmap(start, keep);
                    continue;
                }
                region.start = start;
                region.bytes = keep;
                return true;
            }
        }
    }
    return false;
}

// The region is placed before any library's initialiser runs. The C++ library's own
// (its emergency pool for exceptions) and a program's static constructors may start the
// host's heap, which the kernel places anywhere up to 1 GiB above the image on a 64-bit
// host; a region placed after that would have to go round it, somewhere else in each run,
// and so would every word address of a trace. Placed first, the region stays where it is
// and the host's heap goes round it instead. The executable's preinit functions run before
// those of every library it loads; a failure here leaves no region, and is tried again, and
// reported, at the start of main.
void place_region_before_the_libraries() { place_region(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const place_region_first)() = place_region_before_the_libraries;

}  // namespace

bool reserve_region()
{
    if (!region.start && !place_region()) return false;
    region.pages = static_cast<std::uint32_t>(region.bytes >> page_shift);
    choose_page_size();
    return true;
}

bool commit_up_to(std::uint32_t pages)
{
    if (pages <= region.committed) return true;
    const std::uintptr_t have = std::uintptr_t{region.committed} << page_shift;
    std::uintptr_t want = std::uintptr_t{pages} << page_shift;
    std::uintptr_t step = (want + commit_step - 1) / commit_step * commit_step;
    if (step > region.bytes) step = region.bytes;
    // A whole step if the host grants it, else just what is asked for.
    if (mprotect(region.start + have, step - have, PROT_READ | PROT_WRITE) != 0) {
        if (mprotect(region.start + have, want - have, PROT_READ | PROT_WRITE) != 0) return false;
        step = want;
    }
    region.committed = static_cast<std::uint32_t>(step >> page_shift);
    return true;
}

bool contains(std::uintptr_t first, std::uintptr_t count)
{
    // Beyond the part opened for writing, the region is address space only: a look there faults.
    std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(region.start);
    std::uintptr_t open = std::uintptr_t{region.committed} << page_shift;
    return region.start && first >= lo && count <= open && first - lo <= open - count;
}

}  // namespace word_heap
