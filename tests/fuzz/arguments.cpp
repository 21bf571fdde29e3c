// SPDX-License-Identifier: MIT
// rdargs over arbitrary argument texts, with several key strings and argument vectors of
// every size: whatever the text, the call answers as described and everything it stores
// lies in the vector it was given.
//
// Input: byte 0 chooses the key string (bit 7: the console streams are selected, so /P
// keys prompt), byte 1 the vector's upper bound, the rest is the argument text.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_section.h"
#include "host/host_state.h"
#include "word/streams.h"

namespace blib {
void restart_argument_text();
}

namespace {

const char* const key_strings[] = {
    "-k,-n,-t/S", "-n,-s,-p,-r,-t/S", "a/A,b", "n/N", "k/K", "from=f,to/K", "a/P,b/S/P", "a/P/N,b/S/P",
    "x/a/k/n,y/s,z=zz/p", "", "=,=/,,/", "a/", "name=n/N/A,switch=s/S,key/K,prompt/P,any",
};

struct Key {
    bool is_switch = false, is_number = false;
};

// The qualifiers of each key, read from the key string as rdargs reads them.
std::vector<Key> keys_of(const std::string& keys)
{
    std::vector<Key> out(1);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == ',') out.emplace_back();
        if (keys[i] == '/' && i + 1 < keys.size()) {
            char q = static_cast<char>(keys[i + 1] & ~0x20);
            if (q == 'S') out.back().is_switch = true;
            if (q == 'N') out.back().is_number = true;
        }
    }
    return out;
}

void fail(const char* what)
{
    std::fprintf(stderr, "rdargs: %s\n", what);
    std::abort();
}

}  // namespace

void fuzz::prepare() {}

int fuzz::one_input(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return -1;
    const std::string keys = key_strings[(data[0] & 127) % std::size(key_strings)];
    const bool console = data[0] & 128;
    const Word upb = data[1] % 64;
    std::size_t n = size - 2 > 255 ? 255 : size - 2;
    word::byte(host::parms, 0) = static_cast<unsigned char>(n);
    std::memcpy(&word::byte(host::parms, 1), data + 2, n);
    blib::restart_argument_text();

    const std::vector<Key> qualifiers = keys_of(keys);
    const Word nkeys = static_cast<Word>(qualifiers.size());
    Word argv = vector(upb);
    if (console) {
        const Word* root = word::at(G(slot::rootnode));
        G(slot::curin) = root[scb::rootnode_console_in];
        G(slot::curout) = root[scb::rootnode_console_out];
    }
    G(slot::result2) = 4242;
    Word w = call(slot::rdargs, packed(keys), argv, upb);

    // Only "?" ends the call with 0 and result2 as the parse left it.
    if (w == 0) {
        if (G(slot::result2) != 120 && std::memchr(data + 2, '?', n) == nullptr) fail("failure without 120");
        return 0;
    }
    if (w < argv + nkeys || w > argv + upb + 1) fail("first free word outside the vector");
    Word given = 0;
    for (Word k = 0; k < nkeys; ++k) {
        Word value = word::at(argv)[k];
        if (value != 0) ++given;
        if (value == 0) continue;
        // A switch holds TRUE, or, prompted and answered with neither yes nor no, a string.
        if (value == TRUE) {
            if (!qualifiers[k].is_switch) fail("TRUE for a key that is not a switch");
            continue;
        }
        if (value < argv + nkeys || value >= w) fail("a value outside the store");
        if (!qualifiers[k].is_number && value + word::length(value) / 4 + 1 > w) fail("a string beyond the store");
    }
    if (G(slot::result2) != given) fail("result2 is not the number of keys given");
    return 0;
}
