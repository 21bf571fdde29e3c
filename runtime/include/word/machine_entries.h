// Machine-level entries that word-level code may call directly. They are not sys
// operations and take no global slot.
#pragma once

#include "word/word.h"

extern "C" {
// Ends the word-level run at once: callstart returns code to the host start-up, which
// then shuts down as after a return from progstart.
[[noreturn]] void leaveworld(Word code);
}
