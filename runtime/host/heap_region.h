// SPDX-License-Identifier: MIT
// The word heap's region: the address space it reserves, the part of it opened for
// writing, and the bookkeeping kept outside it (what each 64 KiB page holds, and which
// granules start a block). The blocks (heap_blocks.cpp) are carved from its pages.
#pragma once

#include <cstdint>

#include "word/sanitizer.h"

namespace word_heap {

constexpr std::uintptr_t page_bytes = 64 * 1024;
constexpr unsigned page_shift = 16;
constexpr std::uintptr_t granule = 8;  // every block starts on an 8-byte boundary
constexpr bool host_is_32_bits = sizeof(void*) == 4;

enum PageKind : std::uint8_t { page_unused, page_small, page_large_head, page_large_tail, page_free };

struct PageInfo {
    PageKind kind;
    std::uint8_t cls;        // small pages: the size class
    std::uint32_t run;       // large and free runs: pages in the run (on its first and last page)
    std::uint32_t next;      // free runs: the next run of the same bucket
    std::uint32_t prev;
};

struct Region {
    char* start = nullptr;
    std::uintptr_t bytes = 0;
    std::uint32_t pages = 0;
    std::uint32_t committed = 0;  // pages below this may be written
    PageInfo* info = nullptr;
    std::uint64_t* live = nullptr;  // one bit per granule: a block handed out starts here
#ifdef WORD_ASAN
    std::uint32_t* counted = nullptr;  // per granule: the words a vector starting there counts as
#endif
};
// Hidden, so that a 32-bit position-independent program reaches it from its base register
// as it reaches a file's own data, not through the global offset table.
[[gnu::visibility("hidden")]] extern Region region;

// Reserves the region and maps its bookkeeping; false if no place for it could be found.
bool reserve_region();

// Makes the pages below `pages` writable; false if the host refuses the memory.
bool commit_up_to(std::uint32_t pages);

inline char* page_address(std::uint32_t page) { return region.start + (std::uintptr_t{page} << page_shift); }

}  // namespace word_heap
