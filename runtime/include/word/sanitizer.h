// SPDX-License-Identifier: MIT
// Whether this build runs under AddressSanitizer, for the few places that tell it about the
// runtime's own stacks and heap (the switches, the word heap, the size of machine stacks).
// Usable from assembly.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define WORD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WORD_ASAN 1
#endif
#endif

#ifdef __cplusplus
// The same as a constant, for C++ that chooses at compile time (a test that only the
// sanitizer build can run skips itself on it).
#ifdef WORD_ASAN
inline constexpr bool word_asan_build = true;
#else
inline constexpr bool word_asan_build = false;
#endif
#endif
