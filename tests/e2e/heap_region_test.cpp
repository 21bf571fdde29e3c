// SPDX-License-Identifier: MIT
// The word heap's region is large wherever the host loads the program. A 32-bit program
// linked at the usual fixed address, 128 MiB, leaves too little below its image for the
// region's first place, and the region is then found above the image (large_heap_low_image,
// built on 32-bit x86 only).
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "run_program.h"

namespace {

TEST(HeapRegion, HoldsAQuarterGibibyteWhereverTheImageLies)
{
    for (const char* name : {"large_heap", "large_heap_low_image"}) {
        const std::string path = test_program(name);
        struct stat built {};
        if (name != std::string("large_heap") && stat(path.c_str(), &built) != 0) continue;
        ::Run run = run_program(path, {});
        EXPECT_EQ(run.out, console("256 MiB\n")) << name;
        EXPECT_EQ(run.status, 0) << name;
    }
}

}  // namespace
