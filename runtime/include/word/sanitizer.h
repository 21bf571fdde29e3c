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
