#include "word_heap.h"

#include <sys/mman.h>

#include <climits>
#include <cstdlib>
#include <cstring>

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
    std::uint32_t fresh = 0;  // pages below this have been used at least once
    PageInfo* info = nullptr;
    std::uint64_t* live = nullptr;  // one bit per granule: a block handed out starts here
    std::uint32_t free_head[class_count];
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

bool reserve_region()
{
    // Everything word-level code names must lie within 4 GiB of the base, so that byte
    // addresses fit 32 bits. Try a few places above the image, largest first.
    const std::uintptr_t image = reinterpret_cast<std::uintptr_t>(_end) - reinterpret_cast<std::uintptr_t>(word::base());
    const std::uintptr_t gib = std::uintptr_t{1} << 30;
    const std::uintptr_t offsets[] = {gib, gib / 2, 3 * gib / 2, gib / 4, 2 * gib, 5 * gib / 2, 3 * gib};
    for (std::uintptr_t off : offsets) {
        if (off < image + page_bytes) continue;
        std::uintptr_t size = 4 * gib - off - page_bytes;
        if (size > 11 * gib / 4) size = 11 * gib / 4;
        char* want = word::base() + off;
        void* p = mmap(want, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED) continue;
        if (p != want) {  // an older kernel took the address as a hint only
            munmap(p, size);
            continue;
        }
        heap.start = want;
        heap.bytes = size;
        // Many coroutines touch a few lines each of many blocks; huge pages keep the
        // translations of all of them in the TLB.
        madvise(want, size, MADV_HUGEPAGE);
        return true;
    }
    return false;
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
    if (heap.pages - heap.fresh < run) return no_page;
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
        unpoison(heap.start + head, 4);
        heap.free_head[cls] = *reinterpret_cast<std::uint32_t*>(heap.start + head);
        return heap.start + head;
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

}  // namespace

bool start()
{
    if (heap.start) return true;
    if (!reserve_region()) return false;
    heap.pages = static_cast<std::uint32_t>(heap.bytes >> page_shift);
    heap.info = static_cast<PageInfo*>(map_anywhere(sizeof(PageInfo) * heap.pages));
    heap.live = static_cast<std::uint64_t*>(map_anywhere(heap.bytes / granule / 8 + 8));
    if (!heap.info || !heap.live) return false;
#ifdef WORD_ASAN
    heap.counted = static_cast<std::uint32_t*>(map_anywhere(heap.bytes / granule * sizeof *heap.counted));
    if (!heap.counted) return false;
#endif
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

Word allocate(Word upb)
{
    if (upb < 0 || !heap.start) return 0;
    std::uintptr_t bytes = (static_cast<std::uintptr_t>(upb) + 1) * 4;
    return allocate_block(bytes, block_bytes_for(bytes));
}

#ifdef WORD_ASAN
Word allocate_counting(Word upb, Word counted_upb)
{
    if (upb < 0 || counted_upb < 0 || !heap.start) return 0;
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
        heap.free_head[pi.cls] = static_cast<std::uint32_t>(offset);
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
    std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(heap.start);
    return heap.start && first >= lo && count <= heap.bytes && first - lo <= heap.bytes - count;
}

}  // namespace word_heap
