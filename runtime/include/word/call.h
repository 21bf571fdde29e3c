// SPDX-License-Identifier: MIT
// What a section's procedures are written with: the global vector (globals.h), the calling
// convention, procedure values and calls (calling_convention.h), and Frame, the frame of a
// running procedure (frame.h).
#pragma once

#include "word/calling_convention.h"
#include "word/frame.h"
#include "word/globals.h"
