// SPDX-License-Identifier: MIT
// The options every command answers besides its own keys: --help (or -h) and --version.
#pragma once

#include "word/word.h"

enum class StandardOption { none, help, version };

// The first of --help, -h and --version among the items of the argument text `text` (a
// packed string), read as rdargs reads them: an item is a word between blanks, "=" or ";",
// or a quoted string, which is always a value and so never an option; the list ends at a
// newline or ";". Matched exactly, case and all. A "?" before all of them leaves the
// command line to rdargs, which answers it with the key string.
StandardOption standard_option(Word text);
