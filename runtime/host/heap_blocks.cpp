// SPDX-License-Identifier: MIT
// The word heap's blocks: small vectors from size classes carved out of single pages, large
// ones from runs of pages, and the limit every allocation is counted against.
#include <climits>
#include <cstdlib>

#include "heap_region.h"
#include "word/sanitizer.h"
#include "word_heap.h"
#ifdef WORD_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace word_heap {
namespace {

constexpr std::uintptr_t largest_small = 32 * 1024;

// Small size classes: multiples of 8 up to 128 bytes, then four steps per doubling, and
// one more just below 2 KiB.
constexpr int class_count = 16 + 4 * 8 + 1;  // up to 32 KiB
constexpr std::uint32_t below_two_kib = 2048 - 64;
struct ClassTable {
    std::uint32_t bytes[class_count] = {};
    std::uint8_t of_granules[largest_small / granule + 1] = {};
    constexpr ClassTable()
    {
        int c = 0;
        for (std::uint32_t b = 8; b <= 128; b += 8) bytes[c++] = b;
        // Blocks of a class lie one size apart; a power-of-two size would put the same
        // word of every block (a coroutine's control block, say) into a few cache sets
        // only, so those classes are one cache line larger. Coroutines of up to 249 words
        // take blocks of at most 2136 bytes, and the class below 2 KiB takes those of up
        // to 211 words (plexa's 200, say: 1940 bytes) in 1984 bytes rather than 2112;
        // the fills of the neighbouring word stacks touch every page of such blocks, so
        // each byte of slack is a byte the kernel provides. Below the other powers of two
        // no class is added: the blocks a program's start-up takes would move, and with
        // them the addresses a trace shows.
        for (std::uint32_t lo = 128; lo < largest_small; lo *= 2)
            for (int step = 1; step <= 4; ++step) {
                std::uint32_t b = lo + lo / 4 * step;
                if (b == below_two_kib + 64) bytes[c++] = below_two_kib;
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
static_assert(classes.bytes[class_count - 1] == largest_small + 64, "class_count names every class");

constexpr std::uint32_t no_page = UINT32_MAX;

// Free runs of pages, bucketed by length; the last bucket holds every longer run.
constexpr std::uint32_t run_buckets = 64;

struct Heap {
    std::uint32_t fresh = 0;  // pages below this have been used at least once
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
    std::uint32_t clean_from = 0;  // pages from here on have never been poisoned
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

// What a block counts against the limit is noted when it is handed out and taken back
// when it is released. The normal build's block counts as its size; the sanitizer build's
// blocks are larger than the normal build's, so each keeps what it counts in a table.
inline void count_block([[maybe_unused]] std::uintptr_t offset, std::uintptr_t counted)
{
#ifdef WORD_ASAN
    region.counted[offset / granule] = static_cast<std::uint32_t>(counted / 4);
#endif
    heap.in_use += static_cast<std::int64_t>(counted / 4);
}

inline void uncount_block([[maybe_unused]] std::uintptr_t offset, [[maybe_unused]] std::uintptr_t size)
{
#ifdef WORD_ASAN
    heap.in_use -= region.counted[offset / granule];
#else
    heap.in_use -= static_cast<std::int64_t>(size / 4);
#endif
}

std::uint32_t bucket_of(std::uint32_t run) { return run < run_buckets ? run - 1 : run_buckets - 1; }

void mark_run(std::uint32_t first, std::uint32_t run, PageKind kind)
{
    region.info[first].kind = kind;
    region.info[first].run = run;
    if (run > 1) {
        region.info[first + run - 1].kind = kind == page_large_head ? page_large_tail : kind;
        region.info[first + run - 1].run = run;
    }
    for (std::uint32_t p = first + 1; p + 1 < first + run; ++p)
        region.info[p].kind = kind == page_free ? page_free : page_large_tail;
}

void push_free_run(std::uint32_t first, std::uint32_t run)
{
    mark_run(first, run, page_free);
    std::uint32_t b = bucket_of(run);
    region.info[first].prev = no_page;
    region.info[first].next = heap.run_head[b];
    if (heap.run_head[b] != no_page) region.info[heap.run_head[b]].prev = first;
    heap.run_head[b] = first;
}

void unlink_free_run(std::uint32_t first)
{
    PageInfo& pi = region.info[first];
    if (pi.prev != no_page)
        region.info[pi.prev].next = pi.next;
    else
        heap.run_head[bucket_of(pi.run)] = pi.next;
    if (pi.next != no_page) region.info[pi.next].prev = pi.prev;
}

// First page of `run` consecutive pages, or no_page. Out of line, so that the common case,
// a block from a free list, saves fewer registers.
[[gnu::noinline]] std::uint32_t take_pages(std::uint32_t run)
{
    for (std::uint32_t b = bucket_of(run); b < run_buckets; ++b) {
        for (std::uint32_t p = heap.run_head[b]; p != no_page; p = region.info[p].next) {
            std::uint32_t have = region.info[p].run;
            if (have < run) continue;
            unlink_free_run(p);
            if (have > run) push_free_run(p + run, have - run);
            return p;
        }
    }
    if (region.pages - heap.fresh < run || !commit_up_to(heap.fresh + run)) return no_page;
    std::uint32_t p = heap.fresh;
    heap.fresh += run;
#ifdef WORD_ASAN
    if (heap.fresh > heap.clean_from) heap.clean_from = heap.fresh;
#endif
    return p;
}

void give_pages(std::uint32_t first, std::uint32_t run)
{
    if (first > 0 && region.info[first - 1].kind == page_free) {
        std::uint32_t before = region.info[first - 1].run;
        first -= before;
        unlink_free_run(first);
        run += before;
    }
    std::uint32_t after = first + run;
    if (after < heap.fresh && region.info[after].kind == page_free) {
        unlink_free_run(after);
        run += region.info[after].run;
    }
    if (first + run == heap.fresh) {  // the run borders the untouched pages: give it back to them
        for (std::uint32_t p = first; p < first + run; ++p) region.info[p].kind = page_unused;
        heap.fresh = first;
        return;
    }
    push_free_run(first, run);
}

void set_live(std::uintptr_t offset, bool on)
{
    std::uintptr_t g = offset / granule;
    std::uint64_t bit = std::uint64_t{1} << (g & 63);
    if (on)
        region.live[g >> 6] |= bit;
    else
        region.live[g >> 6] &= ~bit;
}

bool is_live(std::uintptr_t offset)
{
    std::uintptr_t g = offset / granule;
    return (region.live[g >> 6] >> (g & 63)) & 1;
}

char* allocate_small(int cls)
{
    std::uint32_t head = heap.free_head[cls];
    if (head != no_block) {
        char* block = region.start + std::uintptr_t{head} * granule;
        unpoison(block, 4);
        heap.free_head[cls] = *reinterpret_cast<std::uint32_t*>(block);
        return block;
    }
    std::uint32_t size = classes.bytes[cls];
    if (heap.bump_page[cls] == no_page || heap.bump_next[cls] + size > page_bytes) {
        std::uint32_t p = take_pages(1);
        if (p == no_page) return nullptr;
        region.info[p].kind = page_small;
        region.info[p].cls = static_cast<std::uint8_t>(cls);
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
    if (offset >= region.bytes || offset % granule != 0 || !is_live(offset)) return 0;
    const PageInfo& pi = region.info[offset >> page_shift];
    if (pi.kind == page_small) return classes.bytes[pi.cls];
    if (pi.kind == page_large_head && (offset & (page_bytes - 1)) == 0) return std::uintptr_t{pi.run} << page_shift;
    return 0;
}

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
    const std::uintptr_t offset = static_cast<std::uintptr_t>(block - region.start);
    set_live(offset, true);
    count_block(offset, counted);
    return word::address_of(block);
}

// On a 32-bit host the bytes of the largest requests do not fit a host word.
bool beyond_host_words(Word upb)
{
    return host_is_32_bits && (static_cast<std::uint64_t>(upb) + 1) * 4 > UINTPTR_MAX - page_bytes;
}

// Offset of vector v in the region, or an offset no block has.
std::uintptr_t offset_of(Word v)
{
    char* host = reinterpret_cast<char*>(word::at(v));
    if (!region.start || v <= 0 || host < region.start) return UINTPTR_MAX;
    return static_cast<std::uintptr_t>(host - region.start);
}

}  // namespace

bool start()
{
    // The region may already be placed (before the libraries' initialisers); it is counted
    // in pages, and the blocks set up, here.
    if (region.pages) return true;
    if (!reserve_region()) return false;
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
    if (const char* text = std::getenv("WORD_HEAP_FAIL_AT")) {
        char* rest = nullptr;
        long long n = std::strtoll(text, &rest, 10);
        if (rest != text && *rest == '\0' && n > 0) heap.refuse = n;
    }
    return true;
}

Word allocate(Word upb)
{
    if (upb < 0 || !region.start || beyond_host_words(upb)) return 0;
    std::uintptr_t bytes = (static_cast<std::uintptr_t>(upb) + 1) * 4;
    return allocate_block(bytes, block_bytes_for(bytes));
}

#ifdef WORD_ASAN
Word allocate_counting(Word upb, Word counted_upb)
{
    if (upb < 0 || counted_upb < 0 || !region.start || beyond_host_words(upb) || beyond_host_words(counted_upb))
        return 0;
    std::uintptr_t bytes = (static_cast<std::uintptr_t>(upb) + 1) * 4;
    return allocate_block(bytes, block_bytes_for((static_cast<std::uintptr_t>(counted_upb) + 1) * 4));
}
#endif

bool is_handed_out(Word v) { return block_size(offset_of(v)) != 0; }

bool release(Word v)
{
    std::uintptr_t offset = offset_of(v);
    std::uintptr_t size = block_size(offset);
    if (size == 0) return false;
    char* host = region.start + offset;
    set_live(offset, false);
    const PageInfo& pi = region.info[offset >> page_shift];
    uncount_block(offset, size);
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

}  // namespace word_heap
