// SPDX-License-Identifier: MIT
#include "glue/coroutine_stacks.h"

#include <cstdint>
#include <limits>

#include "glue/machine.h"
#include "glue/machine_layout.h"
#include "glue/machine_stacks.h"
#include "glue/valgrind_requests.h"
#include "host/word_heap.h"
#include "word/call.h"
#include "word/internal/coroutine_machine.h"
#include "word/sanitizer.h"

extern "C" void coroutine_start();
// Defined by a program with files compiled without optimisation (word/section.h).
extern "C" [[gnu::weak]] const Word rt_program_unoptimised;

namespace coroutine_stacks {
namespace {

std::size_t handed_out = 0;

// The one place a machine header is filled, the root's and every created coroutine's: co's
// word stack has upb + 1 words, its machine stack is `bytes` bytes from its guard word at low
// (0 for the root's, mapped apart), and nothing is suspended in it yet.
CoroutineMachine* fill_header(Word co, Word upb, std::uint32_t* low, std::uint32_t bytes, std::uint32_t valgrind_stack)
{
    CoroutineMachine* m = machine_header(co);
    for (std::uintptr_t& r : m->saved_registers) r = 0;
    m->stack_bytes = bytes;
    m->back = 0;
    m->saved_sp = nullptr;
    m->word_limit = word::at(co) + upb + 1;
    m->stack_low = low;
    *low = machine_stack_guard;
    m->self = co;
    m->creator = 0;
    valgrind_stack_id(m) = valgrind_stack;
    return m;
}

}  // namespace

std::size_t bytes_for(Word upb)
{
    std::size_t want = 4 * (static_cast<std::size_t>(upb) + 1);
    std::size_t bytes = &rt_program_unoptimised != nullptr ? unoptimised_floor_bytes : floor_bytes;
    while (bytes < want && bytes < ceiling_bytes) bytes *= 2;
    return bytes;
}

std::size_t in_use() { return handed_out; }

bool start_root(Word* stackbase, Word upb)
{
    std::uint32_t* low = nullptr;
    if (!machine_stacks::map_root(&low, &rt_root_machine_top)) return false;
    // valgrind keeps the root's machine stack registered for the whole run, so its id is
    // never needed.
    const CoroutineMachine* m = fill_header(word::address_of(stackbase), upb, low, 0, 0);
    rt_word_limit = m->word_limit;
    rt_machine_low = reinterpret_cast<char*>(m->stack_low);
    return true;
}

}  // namespace coroutine_stacks

using namespace coroutine_stacks;

extern "C" Word costack_take_on_host(Word upb)
{
    if (upb < 0) return 0;
    // One block holds both stacks, the machine stack just below the header and the word
    // stack, so that a switch touches a few neighbouring cache lines of one coroutine.
#ifdef WORD_ASAN
    // Instrumented host frames are several times larger; the heap still counts the block
    // as the normal build's, so that every limit is met at the same allocation.
    constexpr std::size_t instrumented_frames = 16;
    std::size_t bytes = bytes_for(upb) * instrumented_frames;
#else
    std::size_t bytes = bytes_for(upb);
#endif
    Word machine_words = static_cast<Word>(bytes / 4);
    // A block whose upper bound is no word is more than the word heap could ever hold.
    if (upb > std::numeric_limits<Word>::max() - machine_words - coroutine_header_words) return 0;
#ifdef WORD_ASAN
    Word block = word_heap::allocate_counting(machine_words + coroutine_header_words + upb,
                                              static_cast<Word>(bytes_for(upb) / 4) + coroutine_header_words + upb);
#else
    Word block = word_heap::allocate(machine_words + coroutine_header_words + upb);
#endif
    if (block == 0) return 0;
    char* stack = reinterpret_cast<char*>(word::at(block));
    ++handed_out;
    Word co = block + machine_words + coroutine_header_words;
    // valgrind takes a jump of the stack position between registered stacks for a switch,
    // not for a huge frame.
    CoroutineMachine* m = fill_header(co, upb, reinterpret_cast<std::uint32_t*>(stack), static_cast<std::uint32_t>(bytes),
                                      VALGRIND_STACK_REGISTER(stack, stack + bytes));
    // The first switch into the coroutine enters coroutine_start at the top of its stack.
    m->saved_registers[machine_layout::start_register] = reinterpret_cast<std::uintptr_t>(word::at(co));
    auto* record = reinterpret_cast<std::uintptr_t*>(stack + bytes) - machine_layout::stack_record_words;
    for (int i = 0; i < machine_layout::stack_record_words; ++i) record[i] = 0;
    record[machine_layout::resume_word] = reinterpret_cast<std::uintptr_t>(&coroutine_start);
    m->saved_sp = record;
    return co;
}

extern "C" void costack_give_on_host(Word co)
{
    if (!coroutine_exists(co) || machine_header(co)->stack_bytes == 0) return;
    CoroutineMachine* m = machine_header(co);
    if (*m->stack_low != machine_stack_guard) rt_machine_stack_overflow(co);
    --handed_out;
    m->self = 0;
    VALGRIND_STACK_DEREGISTER(valgrind_stack_id(m));
    // Below its last position valgrind holds the stack's bytes for dead; as heap words
    // they may be written and read again.
    VALGRIND_MAKE_MEM_DEFINED(m->stack_low, m->stack_bytes);
    word_heap::release(word::address_of(m->stack_low));
}

namespace {

struct HeaderLook {
    Word self;
    std::uint32_t stack_bytes;
    const char* low;
};

// The header of a coroutine already deleted lies in a released block: the sanitizer build
// must not take this look at it for a use after release, since the answer is checked
// against the heap before it is believed.
[[gnu::no_sanitize_address]] HeaderLook look_at_header(const CoroutineMachine* m)
{
    return {m->self, m->stack_bytes, reinterpret_cast<const char*>(m->stack_low)};
}

}  // namespace

// The header is believed only once it lies in the word heap and names the coroutine; then
// the block it describes must be one the heap has handed out.
extern "C" bool coroutine_exists(Word co)
{
    if (co <= coroutine_header_words) return false;
    const CoroutineMachine* m = machine_header(co);
    if (!word_heap::contains(reinterpret_cast<std::uintptr_t>(m), sizeof *m)) return false;
    const HeaderLook h = look_at_header(m);
    if (h.self != co) return false;
    if (h.stack_bytes == 0) return word_heap::is_handed_out(co - coroutine_header_words);  // the root
    return h.low + h.stack_bytes == reinterpret_cast<const char*>(word::at(co - coroutine_header_words)) &&
           word_heap::is_handed_out(word::address_of(h.low));
}
