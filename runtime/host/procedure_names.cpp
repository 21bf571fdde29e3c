// SPDX-License-Identifier: MIT
// The symbol table is read from the program's own file when a report asks, never before: a
// run that ends well pays nothing for it. Only the fatal reports ask.
#include "procedure_names.h"

#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

struct Image {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;

    template <typename T>
    const T* at(std::uintptr_t offset, std::size_t count = 1) const
    {
        if (offset > size || count > (size - offset) / sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(bytes + offset);
    }
};

// The function symbol of the symbol table that holds address (as linked), or null.
const char* symbol_holding(const Image& image, std::uintptr_t address)
{
    const auto* e = image.at<ElfW(Ehdr)>(0);
    if (!e || std::memcmp(e->e_ident, ELFMAG, SELFMAG) != 0 || e->e_shentsize != sizeof(ElfW(Shdr))) return nullptr;
    const auto* sections = image.at<ElfW(Shdr)>(e->e_shoff, e->e_shnum);
    if (!sections) return nullptr;
    for (int s = 0; s < e->e_shnum; ++s) {
        if (sections[s].sh_type != SHT_SYMTAB || sections[s].sh_link >= e->e_shnum) continue;
        const ElfW(Shdr)& names = sections[sections[s].sh_link];
        const auto* symbols = image.at<ElfW(Sym)>(sections[s].sh_offset, sections[s].sh_size / sizeof(ElfW(Sym)));
        if (!symbols) continue;
        for (std::size_t i = 0; i < sections[s].sh_size / sizeof(ElfW(Sym)); ++i) {
            const ElfW(Sym)& sym = symbols[i];
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_name >= names.sh_size) continue;
            if (address < sym.st_value || address - sym.st_value >= (sym.st_size ? sym.st_size : 1)) continue;
            const char* name = image.at<char>(names.sh_offset + sym.st_name);
            if (name && std::memchr(name, 0, names.sh_size - sym.st_name)) return name;
        }
    }
    return nullptr;
}

// Where the image was linked to start: the lowest address of its loaded segments.
bool linked_start(const Image& image, std::uintptr_t* start)
{
    const auto* e = image.at<ElfW(Ehdr)>(0);
    const auto* segments = e ? image.at<ElfW(Phdr)>(e->e_phoff, e->e_phnum) : nullptr;
    if (!segments) return false;
    bool found = false;
    for (int i = 0; i < e->e_phnum; ++i)
        if (segments[i].p_type == PT_LOAD && (!found || segments[i].p_vaddr < *start)) {
            *start = segments[i].p_vaddr;
            found = true;
        }
    return found;
}

// The name a procedure is known by in its source: "worker" for a function of an unnamed
// namespace, "plexa::node" for one of a named one, extern "C" names as they stand. The
// names of the mangling's nested and plain function names are read here rather than by the
// C++ runtime's demangler, which a program of the runtime would otherwise load for this alone.
void copy_short(const char* symbol, char* out, std::size_t room)
{
    static const char anonymous[] = "_GLOBAL__N_1";
    std::size_t n = 0;
    auto put = [&](const char* s, std::size_t k) {
        for (std::size_t i = 0; i < k && n + 1 < room; ++i) out[n++] = s[i];
    };
    const char* p = symbol;
    if (std::strncmp(p, "_Z", 2) == 0 && p[2] != 0) {
        p += 2;
        if (*p == 'N') ++p;
        while (*p == 'K' || *p == 'V' || *p == 'r') ++p;
        bool named = false;
        while (*p >= '1' && *p <= '9') {
            std::size_t k = 0;
            while (*p >= '0' && *p <= '9') k = k * 10 + static_cast<std::size_t>(*p++ - '0');
            if (std::strlen(p) < k) break;
            if (k != sizeof anonymous - 1 || std::strncmp(p, anonymous, k) != 0) {
                if (named) put("::", 2);
                put(p, k);
                named = true;
            }
            p += k;
        }
        if (named) {
            out[n] = 0;
            return;
        }
    }
    put(symbol, std::strlen(symbol));
    out[n] = 0;
}

}  // namespace

bool procedure_name(Word value, char* out, std::size_t room)
{
    if (value <= 0 || room == 0) return false;
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    Image image;
    void* map = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        image.size = static_cast<std::size_t>(st.st_size);
        map = mmap(nullptr, image.size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);
    if (map == MAP_FAILED) return false;
    image.bytes = static_cast<const unsigned char*>(map);
    bool named = false;
    std::uintptr_t start = 0;
    if (linked_start(image, &start)) {
        const std::uintptr_t code = reinterpret_cast<std::uintptr_t>(word::at_offset(value));
        const std::uintptr_t bias = reinterpret_cast<std::uintptr_t>(__executable_start) - start;
        if (const char* symbol = symbol_holding(image, code - bias)) {
            copy_short(symbol, out, room);
            named = out[0] != 0;
        }
    }
    munmap(map, image.size);
    return named;
}
