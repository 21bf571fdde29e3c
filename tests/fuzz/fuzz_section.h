// SPDX-License-Identifier: MIT
// What every fuzz target shares: a real runtime (the global vector, the root coroutine,
// the console streams) whose progstart runs libFuzzer's driver, the frame that the target
// calls word-level procedures from, and word-heap helpers that give everything back after
// each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "word/call.h"
#include "word/slots.h"

namespace fuzz {

// Supplied by each target: what it prepares once, and one input, with libFuzzer's
// meaning of the result (0, or -1 to keep the input out of the corpus).
void prepare();
int one_input(const std::uint8_t* data, std::size_t size);

// The frame that fuzz code calls from (above progstart's own frame).
Word* frame();

template <typename... A>
Word call_value(Word value, A... args)
{
    return word::call_value(frame(), frame() + 8, value, args...);
}

template <typename... A>
Word call(int slot_number, A... args)
{
    return call_value(G(slot_number), args...);
}

// A packed string of exactly these bytes (at most 255 are taken). In the sanitizer build
// the bytes of its last word beyond the string cannot be read, so a reader that goes past
// the length is caught to the byte.
Word packed(const std::uint8_t* bytes, std::size_t n);
Word packed(const std::string& text);
// A vector of upb + 1 cleared words; a write beyond it is caught in the sanitizer build.
Word vector(Word upb);
// A word address that no reader may use: in the sanitizer build every read of it is caught.
Word unusable();

}  // namespace fuzz
