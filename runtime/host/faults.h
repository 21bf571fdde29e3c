// SPDX-License-Identifier: MIT
#pragma once

// Exit status of a run that a fault has ended.
constexpr int fatal_status = 20;

// Writes "\n<what><n1>[<middle><n2>]\n" to standard output, restores the terminal and ends
// the process with fatal_status.
[[noreturn]] void rt_fatal(const char* what, long n1, const char* middle, long n2);
