// SPDX-License-Identifier: MIT
// Running machine code that a program has placed in its argument words.
#include <sys/mman.h>

#include <cstring>

#include "host_ops.h"
#include "word/internal/machine_arch.h"
#include "word/sanitizer.h"
#include "word_memory.h"

#ifdef WORD_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace host_ops {

// The argument words are copied into an executable page and called there. As many words
// are copied as fit the page, or as lie in the caller's word stack, whichever is less.
Word callmachinecode(Word* P, Word*)
{
    constexpr std::size_t page = 4096;
    static void* code = nullptr;
    if (!code) {
        code = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (code == MAP_FAILED) {
            code = nullptr;
            return 0;
        }
    }
    if (mprotect(code, page, PROT_READ | PROT_WRITE) != 0) return 0;
    const Word* words = P + 4;
    std::size_t bytes = page;
    while (bytes > 0 && !word_memory::readable(words, bytes)) bytes /= 2;
#ifdef WORD_ASAN
    // The sanitizer build poisons the words past the call's arguments (frame checks).
    if (void* poisoned = __asan_region_is_poisoned(const_cast<Word*>(words), bytes))
        bytes = static_cast<std::size_t>(static_cast<const char*>(poisoned) - reinterpret_cast<const char*>(words));
#endif
    std::memset(code, machine_arch::trap_byte, page);  // anything beyond the copy traps
    std::memcpy(code, words, bytes);
    if (mprotect(code, page, PROT_READ | PROT_EXEC) != 0) return 0;
    // A host whose instruction cache does not follow stores (AArch64) must not run the last copy.
    __builtin___clear_cache(static_cast<char*>(code), static_cast<char*>(code) + page);
    using Code = Word (*)();
    return reinterpret_cast<Code>(code)();
}

}  // namespace host_ops
