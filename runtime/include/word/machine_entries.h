// SPDX-License-Identifier: MIT
// Machine-level entries that word-level code may call directly. They are not sys
// operations and take no global slot.
#pragma once

#include "word/word.h"

extern "C" {
// Ends the word-level run at once: callstart returns code to the host start-up, which
// then shuts down as after a return from progstart.
[[noreturn]] void leaveworld(Word code);

// The console writer's one host call per line: bytes 0 to count - 1 of the buffer at word
// address buffer, each as sys operation 11 (conwrch) writes it, as one console operation. Answers
// the count written, or -1 if the buffer is not word memory. It runs on the host stack as
// sys does, and has no operation number, so a program's sys call cannot reach it.
Word console_write(Word buffer, Word count);
}
