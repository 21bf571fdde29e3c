// SPDX-License-Identifier: MIT
#include "word_heap.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "word/sanitizer.h"
#ifdef WORD_ASAN
#include <sanitizer/asan_interface.h>
#endif

extern "C" char _end[];

namespace word_heap {
namespace {

constexpr std::uintptr_t page_bytes = 64 * 1024;
constexpr unsigned page_shift = 16;
constexpr std::uintptr_t granule = 8;  // every block starts on an 8-byte boundary
constexpr std::uintptr_t largest_small = 32 * 1024;

// Small size classes: multiples of 8 up to 128 bytes, then four steps per doubling.
constexpr int class_count = 16 + 4 * 8;  // up to 32 KiB
struct ClassTable {
    std::uint32_t bytes[class_count] = {};
    std::uint8_t of_granules[largest_small / granule + 1] = {};
    constexpr ClassTable()
    {
        int c = 0;
        for (std::uint32_t b = 8; b <= 128; b += 8) bytes[c++] = b;
        // Blocks of a class lie one size apart; a power-of-two size would put the same
        // word of every block (a coroutine's control block, say) into a few cache sets
        // only, so those classes are one cache line larger.
        for (std::uint32_t lo = 128; lo < largest_small; lo *= 2)
            for (int step = 1; step <= 4; ++step) {
                std::uint32_t b = lo + lo / 4 * step;
                bytes[c++] = b >= 1024 && (b & (b - 1)) == 0 ? b + 64 : b;
            }
        int k = 0;
        for (std::uint32_t g = 0; g <= largest_small / granule; ++g) {
            while (bytes[k] < g * granule) ++k;
            of_granules[g] = static_cast<std::uint8_t>(k);
        }
    }
};
constexpr ClassTable classes;

enum PageKind : std::uint8_t { page_unused, page_small, page_large_head, page_large_tail, page_free };

constexpr std::uint32_t no_page = UINT32_MAX;

struct PageInfo {
    PageKind kind;
    std::uint8_t cls;        // small pages: the size class
    std::uint32_t run;       // large and free runs: pages in the run (on its first and last page)
    std::uint32_t next;      // free runs: the next run of the same bucket
    std::uint32_t prev;
};

// Free runs of pages, bucketed by length; the last bucket holds every longer run.
constexpr std::uint32_t run_buckets = 64;

struct Heap {
    char* start = nullptr;
    std::uintptr_t bytes = 0;
    std::uint32_t pages = 0;
    std::uint32_t fresh = 0;      // pages below this have been used at least once
    std::uint32_t committed = 0;  // pages below this may be written
    PageInfo* info = nullptr;
    std::uint64_t* live = nullptr;  // one bit per granule: a block handed out starts here
    std::uint32_t free_head[class_count];  // granule number of the first free block, or no_block
    std::uint32_t bump_page[class_count];  // page being carved for each class, or no_page
    std::uint32_t bump_next[class_count];  // offset of the next uncarved block in it
    std::uint32_t run_head[run_buckets];
    std::int64_t in_use = 0;
    std::int64_t limit = INT64_MAX;
    std::int64_t requests = 0;  // allocations asked for so far
    std::int64_t refuse = 0;    // the request that answers 0 whatever the limit, or 0
    bool refused = false;
#ifdef WORD_ASAN
    std::uint32_t* counted = nullptr;  // per granule: the words a vector starting there counts as
    std::uint32_t clean_from = 0;     // pages from here on have never been poisoned
#endif
};
Heap heap;

constexpr std::uint32_t no_block = UINT32_MAX;

// Under AddressSanitizer the heap says which bytes are handed out: a released vector, the
// slack of its block and the uncarved rest of a page are poisoned, and a small vector gets
// a block at least one granule larger than it needs, so that the word past its end is
// poisoned too. Each block still counts against the limit as the normal build's block for
// the same request does, so every limit is met at the same allocation in both builds.
#ifdef WORD_ASAN
constexpr std::uintptr_t redzone = granule;
void poison(const char* p, std::uintptr_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoison(const char* p, std::uintptr_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
constexpr std::uintptr_t redzone = 0;
inline void poison(const char*, std::uintptr_t) {}
inline void unpoison(const char*, std::uintptr_t) {}
#endif

void* map_anywhere(std::size_t bytes)
{
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

constexpr std::uintptr_t mib = std::uintptr_t{1} << 20;
constexpr std::uintptr_t gib = std::uintptr_t{1} << 30;
constexpr bool host_is_32_bits = sizeof(void*) == 4;
// Positive word addresses name the bytes [base, base + 8 GiB); the region ends a page short
// of that, so that the word address just past any vector is still a positive word. A
// 32-bit host (base 0) has only its 4 GiB, all of them positive word addresses.
constexpr std::uintptr_t word_range =
    static_cast<std::uintptr_t>((std::uint64_t{host_is_32_bits ? 4u : 8u} << 30) - page_bytes);
// The host's own heap grows up from the end of the image, from a start the kernel places
// up to 32 MiB above it: the region leaves it this much room.
constexpr std::uintptr_t host_heap_room = 64 * mib;
// What a region made smaller by a limit on the address space leaves the host, at most.
constexpr std::uintptr_t room_left_under_limit = 64 * mib;
// Below this a region is of no use to a program; a host that grants less is refused.
constexpr std::uintptr_t smallest_region = 16 * mib;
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
    heap.info = static_cast<PageInfo*>(map_anywhere(info_bytes));
    heap.live = static_cast<std::uint64_t*>(map_anywhere(live_bytes));
    bool mapped = heap.info && heap.live;
#ifdef WORD_ASAN
    const std::size_t counted_bytes = bytes / granule * sizeof *heap.counted;
    heap.counted = static_cast<std::uint32_t*>(map_anywhere(counted_bytes));
    mapped = mapped && heap.counted;
    if (!mapped && heap.counted) munmap(heap.counted, counted_bytes);
#endif
    if (mapped) return true;
    if (heap.info) munmap(heap.info, info_bytes);
    if (heap.live) munmap(heap.live, live_bytes);
    return false;
}

bool reserve_region()
{
    // As much of the word range as the host grants: the largest size first, at a few places
    // above the image, then smaller sizes in turn, as far down as a limit on the address
    // space (ulimit -v) or the host's other mappings make necessary.
    // The offsets count from the size of the image, not from where it lies: on a 32-bit
    // host, whose base is 0, the region then lies at the same address in every run too, and
    // on either host at the same word address (while the images are smaller than 2 MiB).
    const std::uintptr_t image = static_cast<std::uintptr_t>(_end - __executable_start);
    const std::uintptr_t lowest = image + host_heap_room;
    const std::uintptr_t offsets[] = {lowest, lowest + gib / 2, lowest + gib, lowest + 2 * gib,
                                      host_is_32_bits ? lowest + 3 * gib : lowest + 4 * gib};
    const std::uintptr_t largest = (word_range - lowest - huge_page) & ~(page_bytes - 1);
    // A 32-bit host's image and libraries split its space into holes of a few hundred MiB
    // to a few GiB: smaller steps find a region nearer the size of the hole it fits.
    auto smaller = [](std::uintptr_t size) { return host_is_32_bits ? size - size / 4 : size / 2; };
    // There the lowest place is tried alone first, for the largest region below the image:
    // its vectors then have the word addresses they have on a 64-bit host.
    const std::size_t places = std::size(offsets);
    for (std::size_t tried : {host_is_32_bits ? std::size_t{1} : places, places}) {
        for (std::uintptr_t size = largest; size >= smallest_region; size = smaller(size) & ~(page_bytes - 1)) {
            for (std::size_t place = 0; place < tried; ++place) {
                char* region = reserve_at(offsets[place], size);
                if (!region) continue;
                std::uintptr_t keep = size;
                // A limit on the address space made the region smaller: part of what the host
                // granted stays for the host's own mappings and buffers.
                if (size < largest && address_space_is_limited()) {
                    keep = (size - std::min(size / 2, room_left_under_limit)) & ~(page_bytes - 1);
                    munmap(region + keep, size - keep);
                }
                if (!map_tables(keep)) {
                    munmap(region, keep);
                    continue;
                }
                heap.start = region;
                heap.bytes = keep;
                return true;
            }
        }
    }
    return false;
}

// Makes the pages below `pages` writable; false if the host refuses the memory.
bool commit_up_to(std::uint32_t pages)
{
    if (pages <= heap.committed) return true;
    const std::uintptr_t have = std::uintptr_t{heap.committed} << page_shift;
    std::uintptr_t want = std::uintptr_t{pages} << page_shift;
    std::uintptr_t step = (want + commit_step - 1) / commit_step * commit_step;
    if (step > heap.bytes) step = heap.bytes;
    // A whole step if the host grants it, else just what is asked for.
    if (mprotect(heap.start + have, step - have, PROT_READ | PROT_WRITE) != 0) {
        if (mprotect(heap.start + have, want - have, PROT_READ | PROT_WRITE) != 0) return false;
        step = want;
    }
    heap.committed = static_cast<std::uint32_t>(step >> page_shift);
    return true;
}

std::uint32_t bucket_of(std::uint32_t run) { return run < run_buckets ? run - 1 : run_buckets - 1; }

void mark_run(std::uint32_t first, std::uint32_t run, PageKind kind)
{
    heap.info[first].kind = kind;
    heap.info[first].run = run;
    if (run > 1) {
        heap.info[first + run - 1].kind = kind == page_large_head ? page_large_tail : kind;
        heap.info[first + run - 1].run = run;
    }
    for (std::uint32_t p = first + 1; p + 1 < first + run; ++p) heap.info[p].kind = kind == page_free ? page_free : page_large_tail;
}

void push_free_run(std::uint32_t first, std::uint32_t run)
{
    mark_run(first, run, page_free);
    std::uint32_t b = bucket_of(run);
    heap.info[first].prev = no_page;
    heap.info[first].next = heap.run_head[b];
    if (heap.run_head[b] != no_page) heap.info[heap.run_head[b]].prev = first;
    heap.run_head[b] = first;
}

void unlink_free_run(std::uint32_t first)
{
    PageInfo& pi = heap.info[first];
    if (pi.prev != no_page)
        heap.info[pi.prev].next = pi.next;
    else
        heap.run_head[bucket_of(pi.run)] = pi.next;
    if (pi.next != no_page) heap.info[pi.next].prev = pi.prev;
}

// First page of `run` consecutive pages, or no_page.
std::uint32_t take_pages(std::uint32_t run)
{
    for (std::uint32_t b = bucket_of(run); b < run_buckets; ++b) {
        for (std::uint32_t p = heap.run_head[b]; p != no_page; p = heap.info[p].next) {
            std::uint32_t have = heap.info[p].run;
            if (have < run) continue;
            unlink_free_run(p);
            if (have > run) push_free_run(p + run, have - run);
            return p;
        }
    }
    if (heap.pages - heap.fresh < run || !commit_up_to(heap.fresh + run)) return no_page;
    std::uint32_t p = heap.fresh;
    heap.fresh += run;
#ifdef WORD_ASAN
    if (heap.fresh > heap.clean_from) heap.clean_from = heap.fresh;
#endif
    return p;
}

void give_pages(std::uint32_t first, std::uint32_t run)
{
    if (first > 0 && heap.info[first - 1].kind == page_free) {
        std::uint32_t before = heap.info[first - 1].run;
        first -= before;
        unlink_free_run(first);
        run += before;
    }
    std::uint32_t after = first + run;
    if (after < heap.fresh && heap.info[after].kind == page_free) {
        unlink_free_run(after);
        run += heap.info[after].run;
    }
    if (first + run == heap.fresh) {  // the run borders the untouched pages: give it back to them
        for (std::uint32_t p = first; p < first + run; ++p) heap.info[p].kind = page_unused;
        heap.fresh = first;
        return;
    }
    push_free_run(first, run);
}

char* page_address(std::uint32_t page) { return heap.start + (std::uintptr_t{page} << page_shift); }

void set_live(std::uintptr_t offset, bool on)
{
    std::uintptr_t g = offset / granule;
    std::uint64_t bit = std::uint64_t{1} << (g & 63);
    if (on)
        heap.live[g >> 6] |= bit;
    else
        heap.live[g >> 6] &= ~bit;
}

bool is_live(std::uintptr_t offset)
{
    std::uintptr_t g = offset / granule;
    return (heap.live[g >> 6] >> (g & 63)) & 1;
}

char* allocate_small(int cls)
{
    std::uint32_t head = heap.free_head[cls];
    if (head != no_block) {
        char* block = heap.start + std::uintptr_t{head} * granule;
        unpoison(block, 4);
        heap.free_head[cls] = *reinterpret_cast<std::uint32_t*>(block);
        return block;
    }
    std::uint32_t size = classes.bytes[cls];
    if (heap.bump_page[cls] == no_page || heap.bump_next[cls] + size > page_bytes) {
        std::uint32_t p = take_pages(1);
        if (p == no_page) return nullptr;
        heap.info[p].kind = page_small;
        heap.info[p].cls = static_cast<std::uint8_t>(cls);
        poison(page_address(p), page_bytes);
        heap.bump_page[cls] = p;
        heap.bump_next[cls] = 0;
    }
    char* block = page_address(heap.bump_page[cls]) + heap.bump_next[cls];
    heap.bump_next[cls] += size;
    return block;
}

// Size in bytes of the live block that starts at `offset`, or 0 if no block starts there.
std::uintptr_t block_size(std::uintptr_t offset)
{
    if (offset >= heap.bytes || offset % granule != 0 || !is_live(offset)) return 0;
    const PageInfo& pi = heap.info[offset >> page_shift];
    if (pi.kind == page_small) return classes.bytes[pi.cls];
    if (pi.kind == page_large_head && (offset & (page_bytes - 1)) == 0) return std::uintptr_t{pi.run} << page_shift;
    return 0;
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
    if (std::strcmp(text, "1") == 0) madvise(heap.start, heap.bytes, MADV_HUGEPAGE);
    if (std::strcmp(text, "0") == 0) madvise(heap.start, heap.bytes, MADV_NOHUGEPAGE);
}

}  // namespace

bool start()
{
    if (heap.start) return true;
    if (!reserve_region()) return false;
    heap.pages = static_cast<std::uint32_t>(heap.bytes >> page_shift);
    for (int c = 0; c < class_count; ++c) {
        heap.free_head[c] = no_block;
        heap.bump_page[c] = no_page;
    }
    for (std::uint32_t& h : heap.run_head) h = no_page;
    if (const char* text = std::getenv("WORD_HEAP_LIMIT")) {
        char* rest = nullptr;
        long long words = std::strtoll(text, &rest, 10);
        if (rest != text && *rest == '\0' && words >= 0) heap.limit = words;
    }
    choose_page_size();
    if (const char* text = std::getenv("WORD_HEAP_FAIL_AT")) {
        char* rest = nullptr;
        long long n = std::strtoll(text, &rest, 10);
        if (rest != text && *rest == '\0' && n > 0) heap.refuse = n;
    }
    return true;
}

namespace {

// The bytes a block for a request of `bytes` takes in the normal build.
std::uintptr_t block_bytes_for(std::uintptr_t bytes)
{
    if (bytes <= largest_small) return classes.bytes[classes.of_granules[(bytes + granule - 1) / granule]];
    return ((bytes + page_bytes - 1) >> page_shift) << page_shift;
}

// A block for `bytes`, of which `counted` count against the limit.
Word allocate_block(std::uintptr_t bytes, std::uintptr_t counted)
{
    if (++heap.requests == heap.refuse) [[unlikely]] {
        heap.refused = true;
        return 0;
    }
    if (heap.in_use + static_cast<std::int64_t>(counted / 4) > heap.limit) return 0;
    char* block;
    std::uintptr_t held;  // the whole block
    if (bytes + redzone <= largest_small) {
        int cls = classes.of_granules[(bytes + redzone + granule - 1) / granule];
        held = classes.bytes[cls];
        block = allocate_small(cls);
        if (block) unpoison(block, bytes);
    } else {
        std::uint32_t run = static_cast<std::uint32_t>((bytes + page_bytes - 1) >> page_shift);
        held = std::uintptr_t{run} << page_shift;
#ifdef WORD_ASAN
        const std::uint32_t clean_from = heap.clean_from;
#endif
        std::uint32_t first = take_pages(run);
        block = first == no_page ? nullptr : page_address(first);
        if (block) mark_run(first, run, page_large_head);
#ifdef WORD_ASAN
        // Pages never poisoned need no unpoisoning, which keeps a huge untouched vector cheap.
        if (block && first < clean_from) unpoison(block, bytes);
#endif
    }
    if (!block) return 0;
    poison(block + bytes, held - bytes);
    set_live(static_cast<std::uintptr_t>(block - heap.start), true);
#ifdef WORD_ASAN
    heap.counted[static_cast<std::uintptr_t>(block - heap.start) / granule] = static_cast<std::uint32_t>(counted / 4);
#endif
    heap.in_use += static_cast<std::int64_t>(counted / 4);
    return word::address_of(block);
}

}  // namespace

namespace {

// On a 32-bit host the bytes of the largest requests do not fit a host word.
bool beyond_host_words(Word upb)
{
    return host_is_32_bits && (static_cast<std::uint64_t>(upb) + 1) * 4 > UINTPTR_MAX - page_bytes;
}

}  // namespace

Word allocate(Word upb)
{
    if (upb < 0 || !heap.start || beyond_host_words(upb)) return 0;
    std::uintptr_t bytes = (static_cast<std::uintptr_t>(upb) + 1) * 4;
    return allocate_block(bytes, block_bytes_for(bytes));
}

#ifdef WORD_ASAN
Word allocate_counting(Word upb, Word counted_upb)
{
    if (upb < 0 || counted_upb < 0 || !heap.start || beyond_host_words(upb) || beyond_host_words(counted_upb)) return 0;
    std::uintptr_t bytes = (static_cast<std::uintptr_t>(upb) + 1) * 4;
    return allocate_block(bytes, block_bytes_for((static_cast<std::uintptr_t>(counted_upb) + 1) * 4));
}
#endif

namespace {

// Offset of vector v in the region, or an offset no block has.
std::uintptr_t offset_of(Word v)
{
    char* host = reinterpret_cast<char*>(word::at(v));
    if (!heap.start || v <= 0 || host < heap.start) return UINTPTR_MAX;
    return static_cast<std::uintptr_t>(host - heap.start);
}

}  // namespace

bool is_handed_out(Word v) { return block_size(offset_of(v)) != 0; }

bool release(Word v)
{
    std::uintptr_t offset = offset_of(v);
    std::uintptr_t size = block_size(offset);
    if (size == 0) return false;
    char* host = heap.start + offset;
    set_live(offset, false);
    const PageInfo& pi = heap.info[offset >> page_shift];
#ifdef WORD_ASAN
    heap.in_use -= heap.counted[offset / granule];
#else
    heap.in_use -= static_cast<std::int64_t>(size / 4);
#endif
    if (pi.kind == page_small) {
        unpoison(host, 4);  // its owner may have poisoned some of it
        *reinterpret_cast<std::uint32_t*>(host) = heap.free_head[pi.cls];
        heap.free_head[pi.cls] = static_cast<std::uint32_t>(offset / granule);
        poison(host, size);
    } else {
        poison(host, size);
        give_pages(static_cast<std::uint32_t>(offset >> page_shift), static_cast<std::uint32_t>(size >> page_shift));
    }
    return true;
}

std::int64_t words_in_use() { return heap.in_use; }
std::int64_t refused_request() { return heap.refused ? heap.refuse : 0; }
void set_limit(std::int64_t words) { heap.limit = words < 0 ? 0 : words; }
std::int64_t limit() { return heap.limit; }

bool contains(std::uintptr_t first, std::uintptr_t count)
{
    // Beyond the part opened for writing, the region is address space only: a look there faults.
    std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(heap.start);
    std::uintptr_t open = std::uintptr_t{heap.committed} << page_shift;
    return heap.start && first >= lo && count <= open && first - lo <= open - count;
}

}  // namespace word_heap
