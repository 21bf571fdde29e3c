// SPDX-License-Identifier: MIT
// Says what the word heap asked of the kernel for its pages: the advice flags of the
// mapping that holds a vector, as /proc/self/smaps shows them ("hg" huge pages asked for,
// "nh" refused), or "none" when the heap gave no advice.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "word/packed.h"
#include "word/section.h"
#include "word/slots.h"

namespace {

// The VmFlags line of the mapping of /proc/self/smaps that holds `where`, or "".
std::string flags_of_mapping(std::uintptr_t where)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> lo >> dash >> hi && dash == '-') inside = lo <= where && where < hi;
        if (inside && line.rfind("VmFlags:", 0) == 0) return line + " ";
    }
    return "";
}

Word progstart(Word* P, Word, Word)
{
    Frame<5> F(P);
    Word v = F.callg(slot::allocvec, 100);
    std::string flags = flags_of_mapping(reinterpret_cast<std::uintptr_t>(word::at(v)));
    F.callg(slot::freevec, v);
    if (flags.empty()) return F.callg(slot::writefmt, "no mapping\n"_ps);
    bool asked = flags.find(" hg ") != std::string::npos, refused = flags.find(" nh ") != std::string::npos;
    return F.callg(slot::writefmt, asked ? "hg\n"_ps : refused ? "nh\n"_ps : "none\n"_ps);
}

const SlotBinding procedures[] = {{slot::progstart, progstart}};

}  // namespace

WORD_ONE_SECTION_PROGRAM(heap_pages, procedures)
