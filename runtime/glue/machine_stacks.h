// SPDX-License-Identifier: MIT
// Machine stacks: where the host frames of word-level code live.
#pragma once

#include <cstddef>
#include <cstdint>

namespace machine_stacks {

// Maps the root coroutine's machine stack, with a guard page below it, and answers its
// lowest word (where its guard word goes) and its top; false if the host refuses.
bool map_root(std::uint32_t** lowest, void** top);

constexpr std::size_t root_bytes = std::size_t{8} << 20;

}  // namespace machine_stacks
