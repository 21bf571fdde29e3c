// SPDX-License-Identifier: MIT
// sorvan from a C++ program, linked with the static library.
#include "sorvan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// The registers the convention preserves, in the order registers_<arch>.S takes them.
#if defined(__x86_64__)
constexpr int preserved_registers = 6;  // rbx, rbp, r12, r13, r14, r15
#elif defined(__i386__)
constexpr int preserved_registers = 4;  // ebx, esi, edi, ebp
#elif defined(__aarch64__)
constexpr int preserved_registers = 19;  // x19 to x28, x29, d8 to d15
#endif

// Calls fn(a, b) with patterns in those registers (fn's type only carries its address:
// the call is made in assembly).
extern "C" sorvan_word with_registers(void (*fn)(), sorvan_word a, sorvan_word b,
                                      const uintptr_t in[preserved_registers],
                                      uintptr_t out[preserved_registers]);

namespace {

using Registers = std::array<uintptr_t, preserved_registers>;

// Any sorvan call made from a test body runs on the root coroutine.
class Sorvan : public testing::Test {
protected:
    void SetUp() override
    {
        static sorvan_co root = [] {
            createco([](sorvan_word v) { return v; }, 0);
            return currco;
        }();
        ASSERT_EQ(currco, root);
        ASSERT_EQ(root->parent, -1);
    }
};

sorvan_word plus_one(sorvan_word v)
{
    return v + 1;
}

TEST_F(Sorvan, BodyPlusOneStartsAfreshOnEachCall)
{
    sorvan_co c = createco(plus_one, 1000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(callco(c, 5), 6);
    EXPECT_EQ(callco(c, 10), 11);
    EXPECT_EQ(c->parent, 0);
}

TEST_F(Sorvan, BodyIsReadFromTheControlBlockWhenItStarts)
{
    sorvan_co c = createco(plus_one, 100);
    EXPECT_EQ(callco(c, 1), 2);
    c->body = [](sorvan_word v) { return v * 10; };
    EXPECT_EQ(callco(c, 3), 30);
}

struct Pair {
    sorvan_word left, right;
};

TEST_F(Sorvan, ValuesAreMachineWordsAndCarryPointers)
{
    sorvan_co c = createco(
        [](sorvan_word v) {
            auto *pair = reinterpret_cast<Pair *>(v);
            sorvan_word sum = pair->left + pair->right;
            return reinterpret_cast<sorvan_word>(cowait(sum) == 0 ? pair : nullptr);
        },
        100);
    // Values that fill the word: a transfer that kept only part of it would lose their top bits.
    const sorvan_word third = INTPTR_MAX / 3;
    Pair pair{third, third + 1};
    EXPECT_EQ(callco(c, reinterpret_cast<sorvan_word>(&pair)), 2 * third + 1);
    EXPECT_EQ(callco(c, 0), reinterpret_cast<sorvan_word>(&pair));
}

// a resumes b, handing over its parent (the root); b's wait then goes straight to the root,
// and a stays suspended in resumeco until it is called again.
sorvan_co resumer, resumed;
sorvan_word resumed_saw_parent, resumer_saw_parent;

TEST_F(Sorvan, ResumecoHandsOverTheParent)
{
    resumer = createco([](sorvan_word v) { return 100 * resumeco(resumed, v + 1); }, 200);
    resumed = createco(
        [](sorvan_word v) {
            resumed_saw_parent = currco->parent;
            resumer_saw_parent = resumer->parent;
            return v + 1;
        },
        200);
    sorvan_co root = currco;

    EXPECT_EQ(callco(resumer, 1), 3);
    EXPECT_EQ(resumed_saw_parent, reinterpret_cast<sorvan_word>(root));
    EXPECT_EQ(resumer_saw_parent, 0);
    EXPECT_EQ(resumer->parent, 0);
    EXPECT_EQ(resumed->parent, 0);

    // The resumer is still inside resumeco: a call completes it.
    EXPECT_EQ(callco(resumer, 7), 700);
}

// Each coroutine yields id * 1000 + k at its k-th wait; interleaving them shows that every
// coroutine keeps its own stack and its own place.
TEST_F(Sorvan, ManyCoroutinesKeepTheirOwnState)
{
    constexpr int count = 1000, rounds = 5;
    std::vector<sorvan_co> cos;
    for (int i = 0; i < count; i++) {
        sorvan_co c = createco(
            [](sorvan_word id) -> sorvan_word {
                for (sorvan_word k = 0;; k++)
                    cowait(id * 1000 + k);
            },
            50);
        ASSERT_NE(c, nullptr);
        cos.push_back(c);
    }
    for (int k = 0; k < rounds; k++)
        for (int i = 0; i < count; i++)
            ASSERT_EQ(callco(cos[i], k == 0 ? i : -1), i * 1000 + k) << "coroutine " << i;
}

// A chain of coroutines, each calling the next: every link sees its caller as its parent,
// and the results come back through every level.
constexpr int chain_length = 200;
sorvan_co chain[chain_length];
sorvan_co chain_root;
int chain_parent_faults;

sorvan_word chain_link(sorvan_word depth)
{
    sorvan_co caller = depth == 0 ? chain_root : chain[depth - 1];
    if (currco != chain[depth] || currco->parent != reinterpret_cast<sorvan_word>(caller))
        chain_parent_faults++;
    if (depth + 1 == chain_length)
        return 0;
    return callco(chain[depth + 1], depth + 1) + 1;
}

TEST_F(Sorvan, NestedCallsReturnThroughEachParent)
{
    chain_root = currco;
    chain_parent_faults = 0;
    for (sorvan_co &link : chain)
        link = createco(chain_link, 200);
    for (int run = 0; run < 2; run++) {
        EXPECT_EQ(callco(chain[0], 0), chain_length - 1);
        EXPECT_EQ(chain_parent_faults, 0);
        for (sorvan_co link : chain)
            EXPECT_EQ(link->parent, 0);
    }
}

// Recursion that keeps a frame per level (the volatile read after the call rules out a
// loop), noting the lowest frame address it reaches.
uintptr_t lowest_frame;

__attribute__((noinline)) sorvan_word recurse(sorvan_word depth)
{
    volatile sorvan_word pad[8];
    pad[0] = depth;
    lowest_frame = std::min(lowest_frame, reinterpret_cast<uintptr_t>(&pad[0]));
    if (depth == 0)
        return 0;
    pad[1] = recurse(depth - 1);
    return pad[1] + pad[0];
}

TEST_F(Sorvan, DeepRecursionStaysInTheCoroutinesOwnStack)
{
    constexpr sorvan_word size = 10000, depth = 400;
    constexpr uintptr_t block_bytes = (size + 3006) * 4;
    sorvan_co c = createco([](sorvan_word d) { return recurse(d); }, size);
    ASSERT_NE(c, nullptr);
    lowest_frame = UINTPTR_MAX;
    EXPECT_EQ(callco(c, depth), depth * (depth + 1) / 2);

    auto block = reinterpret_cast<uintptr_t>(c);
    EXPECT_GT(lowest_frame, block + sizeof(sorvan_coroutine));
    EXPECT_LT(lowest_frame, block + block_bytes);
    EXPECT_GT(block + block_bytes - lowest_frame, depth * sizeof(sorvan_word[8]));
}

// Both sides hold their own patterns in every preserved register across the transfers.
// with_registers calls the entries themselves: a compiled wrapper between them could save
// and restore a register (the frame pointer, say) on the transfer's behalf and hide its
// loss. Both take their arguments in the first two argument registers; cowait ignores the
// second.
const auto callco_word = reinterpret_cast<void (*)()>(&callco);
const auto cowait_word = reinterpret_cast<void (*)()>(&cowait);

// Register i holds the byte first + 0x11 * i in every byte of the word: 0x1111..., 0x2222...
// for the root, 0xa1a1..., 0xb2b2... for the body. Past the fourteenth register the sum
// carries across the bytes, which keeps every pattern distinct.
constexpr Registers patterns(uintptr_t first)
{
    Registers r{};
    for (int i = 0; i < preserved_registers; i++)
        r[i] = UINTPTR_MAX / 0xff * (first + 0x11 * i);
    return r;
}
constexpr Registers root_patterns = patterns(0x11);
constexpr Registers body_patterns = patterns(0xa1);
Registers body_seen;

TEST_F(Sorvan, PreservedRegistersSurviveEveryTransfer)
{
    sorvan_co c = createco(
        [](sorvan_word v) -> sorvan_word {
            for (;;)
                v = with_registers(cowait_word, v + 1, 0, body_patterns.data(), body_seen.data());
        },
        200);
    auto co = reinterpret_cast<sorvan_word>(c);
    Registers root_seen{};

    EXPECT_EQ(with_registers(callco_word, co, 1, root_patterns.data(), root_seen.data()), 2);
    EXPECT_EQ(root_seen, root_patterns);

    root_seen = {};
    body_seen = {};
    EXPECT_EQ(with_registers(callco_word, co, 5, root_patterns.data(), root_seen.data()), 6);
    EXPECT_EQ(root_seen, root_patterns);
    EXPECT_EQ(body_seen, body_patterns);
}

enum class Rounding { up, down };

#if defined(__aarch64__)

// The control word is FPCR, whose RMode field (bits 22 and 23) picks the rounding; the
// exception flags live apart in FPSR.
constexpr uint64_t fpcr_rounding = UINT64_C(3) << 22;
constexpr uint64_t fpcr_up = UINT64_C(1) << 22, fpcr_down = UINT64_C(2) << 22;

sorvan_word control_words()
{
    uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    return static_cast<sorvan_word>(fpcr);
}

void set_control_words(sorvan_word words)
{
    asm volatile("msr fpcr, %0" : : "r"(static_cast<uint64_t>(words)));
}

// `words` (as control_words gives them) set to round in the direction given.
sorvan_word rounded(sorvan_word words, Rounding to)
{
    const auto fpcr = static_cast<uint64_t>(words);
    return static_cast<sorvan_word>((fpcr & ~fpcr_rounding) |
                                    (to == Rounding::up ? fpcr_up : fpcr_down));
}

#else

// The control words, without MXCSR's sticky exception flags (bits 0 to 5), which any
// arithmetic may set: MXCSR in bits 16 and up, the x87 control word in bits 0 to 15.
constexpr uint32_t mxcsr_flags = 0x3f;
constexpr uint32_t mxcsr_rounding = 0x6000, mxcsr_up = 0x4000, mxcsr_down = 0x2000;
constexpr uint16_t x87_rounding = 0x0c00, x87_up = 0x0800, x87_down = 0x0400;

// stmxcsr and ldmxcsr themselves: the intrinsics would need the whole test built for SSE
// on 32-bit x86, where the compiler does not assume it.
uint32_t read_mxcsr()
{
    uint32_t csr;
    asm volatile("stmxcsr %0" : "=m"(csr));
    return csr;
}

void write_mxcsr(uint32_t csr)
{
    asm volatile("ldmxcsr %0" : : "m"(csr));
}

uint16_t x87cw()
{
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

sorvan_word control_words()
{
    return static_cast<sorvan_word>(read_mxcsr() & ~mxcsr_flags) << 16 | x87cw();
}

// Sets both words, keeping MXCSR's flags as they are.
void set_control_words(sorvan_word words)
{
    write_mxcsr((read_mxcsr() & mxcsr_flags) | static_cast<uint32_t>(words >> 16));
    const auto cw = static_cast<uint16_t>(words);
    asm volatile("fldcw %0" : : "m"(cw));
}

// Both control words of `words` (as control_words gives them) set to round in the
// direction given.
sorvan_word rounded(sorvan_word words, Rounding to)
{
    const auto mx = static_cast<uint32_t>(words >> 16);
    const auto cw = static_cast<uint16_t>(words);
    const bool up = to == Rounding::up;
    return static_cast<sorvan_word>((mx & ~mxcsr_rounding) | (up ? mxcsr_up : mxcsr_down)) << 16 |
           static_cast<uint16_t>((cw & ~x87_rounding) | (up ? x87_up : x87_down));
}

#endif

// Restores the root's control words whatever a test leaves behind.
class SorvanControlWords : public Sorvan {
protected:
    void TearDown() override { set_control_words(root_words); }
    const sorvan_word root_words = control_words();
};

// A body that makes the control words round upwards, then answers them at every call.
sorvan_word round_up_and_report(sorvan_word)
{
    set_control_words(rounded(control_words(), Rounding::up));
    for (;;)
        cowait(control_words());
}

#if !SORVAN_SHARE_FP_ENV

TEST_F(SorvanControlWords, EachCoroutineKeepsItsOwn)
{
    sorvan_co c = createco(round_up_and_report, 200);
    const sorvan_word body_words = rounded(root_words, Rounding::up);

    EXPECT_EQ(callco(c, 0), body_words);
    EXPECT_EQ(control_words(), root_words);
    EXPECT_EQ(callco(c, 0), body_words);
    EXPECT_EQ(control_words(), root_words);
}

TEST_F(SorvanControlWords, NewCoroutineStartsWithItsCreatorsAtCreation)
{
    set_control_words(rounded(root_words, Rounding::down));
    const sorvan_word creator_words = control_words();
    sorvan_co c = createco([](sorvan_word) { return control_words(); }, 200);
    set_control_words(root_words);

    EXPECT_EQ(callco(c, 0), creator_words);
    EXPECT_EQ(control_words(), root_words);
}

#else

// Built with SORVAN_SHARE_FP_ENV: a change of the control words in one coroutine is what
// every other sees after the next transfer, a new coroutine's included.
TEST_F(SorvanControlWords, AllCoroutinesShareOne)
{
    sorvan_co c = createco(round_up_and_report, 200);
    const sorvan_word body_words = rounded(root_words, Rounding::up);
    EXPECT_EQ(callco(c, 0), body_words);
    EXPECT_EQ(control_words(), body_words);

    set_control_words(rounded(root_words, Rounding::down));
    const sorvan_word down_words = control_words();
    EXPECT_EQ(callco(c, 0), down_words);
    EXPECT_EQ(control_words(), down_words);

    // A new coroutine starts with the words current at its first call, not at creation.
    sorvan_co d = createco([](sorvan_word) { return control_words(); }, 200);
    set_control_words(root_words);
    const sorvan_word at_call = control_words();
    EXPECT_NE(at_call, down_words);
    EXPECT_EQ(callco(d, 0), at_call);
}

#endif

}  // namespace
