// SPDX-License-Identifier: MIT
// What one interpretation of a format writes, gathered in one buffer on its way to the
// stream.
//
// While global 41 holds the library's wrch the bytes gather and reach the stream in long
// runs, so the stream's buffer takes the same bytes with the same flushes at the same
// bytes, in fewer steps. With any other wrch, each piece goes on at once, a call per byte.
//
// The re-entry contract: everything that calls out (a writer through its slot, a nested
// format, a replaced upperch or lookupmess) empties the buffer first, so that what it does
// comes after every byte before it, and a nested interpretation finds the buffer empty.
// One that starts while the buffer is being emptied (from a stream's write procedure, say)
// does not gather: it writes its pieces at once.
#pragma once

#include <cstring>

#include "word/call.h"
#include "word/slot_holds_own.h"
#include "word/slots.h"
#include "word/stream_bytes.h"
#include "writers.h"

namespace blib {

// The buffer is static, since coroutines' machine stacks are small; its owner keeps the
// one instance and hands it to every GatheredOutput.
struct GatheringBuffer {
    unsigned char bytes[512];
    Word n = 0;
    bool emptying = false;
};

template <int Size>
class GatheredOutput {
public:
    GatheredOutput(const Frame<Size>& F, GatheringBuffer& buffer) : F_(F), b_(buffer), gathers_(!buffer.emptying) {}

    bool gathering() const
    {
        return gathers_ && slot_holds_own(slot::wrch, word::library_stream_procedures.wrch);
    }

    void add(const unsigned char* b, Word k)
    {
        constexpr Word room = sizeof b_.bytes;
        if (!gathering() || k > room) {
            flush();
            return word::put_bytes(F_, b, k);
        }
        if (b_.n + k > room) flush();
        std::memcpy(b_.bytes + b_.n, b, static_cast<std::size_t>(k));
        b_.n += k;
    }
    void add(unsigned char c) { add(&c, 1); }

    // Builds the decimal field the library's wrdecfield would write in place, while the
    // output gathers; false if it does not, or if the field's padding is too long to build.
    bool add_decimal(Word v, Word d, bool zeropad)
    {
        if (!gathering()) return false;
        if (b_.n + decimal_field_bytes > static_cast<Word>(sizeof b_.bytes)) flush();
        unsigned char* field = b_.bytes + b_.n;
        const unsigned char* p = decimal_field(field, v, d, zeropad);
        if (p == nullptr) return false;
        const Word k = static_cast<Word>(field + decimal_field_bytes - p);
        std::memmove(field, p, static_cast<std::size_t>(k));
        b_.n += k;
        return true;
    }

    void flush()
    {
        if (!gathers_ || b_.n == 0) return;
        Word n = b_.n;
        b_.n = 0;
        b_.emptying = true;
        word::put_bytes(F_, b_.bytes, n);
        b_.emptying = false;
    }

private:
    const Frame<Size>& F_;
    GatheringBuffer& b_;
    const bool gathers_;
};

}  // namespace blib
