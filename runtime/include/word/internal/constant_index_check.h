// SPDX-License-Identifier: MIT
// Not interface: the runtime's own, installed only because the inline code of the headers in
// word/ needs it. A program includes those, never this one.
//
// Frame's refusal, at compile time, of a constant frame index at or past the frame's size.
#pragma once

#include <utility>

namespace word {

// F[i] or F.address(i) with a constant i at or past the frame's declared size, seen by the
// optimiser (as _FORTIFY_SOURCE sees a constant length): the build fails, and the message
// names the function, whose template arguments are the size and the index. A call that
// the optimiser proves unreachable is never made, so only a use that can run is refused.
template <int Size, int Index>
[[gnu::error("frame word used at or past the size its Frame declares (the arguments: <size, index>)")]]
void frame_index_beyond_size();

// Indices from the size up to indices_named past it are named in the message; any further
// one as the last of them.
constexpr int indices_named = 64;

template <int Size, int... K>
[[gnu::always_inline]] inline void refuse_constant_index(int i, std::integer_sequence<int, K...>)
{
    ((i == Size + K || (K == indices_named - 1 && i > Size + K) ? frame_index_beyond_size<Size, Size + K>()
                                                                 : void()),
     ...);
}

// Only an optimised build can tell: without optimisation no call is proved unreachable, and
// clang would refuse every one it emits.
template <int Size>
[[gnu::always_inline]] inline void check_constant_index([[maybe_unused]] int i)
{
#ifdef __OPTIMIZE__
    if (__builtin_constant_p(i) && i >= Size)
        refuse_constant_index<Size>(i, std::make_integer_sequence<int, indices_named>{});
#endif
}

}  // namespace word
