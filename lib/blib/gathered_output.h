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

// One buffer for every interpretation, static, since coroutines' machine stacks are small;
// the format interpreter defines it.
struct GatheringBuffer {
    unsigned char bytes[512];
    Word n = 0;
    bool emptying = false;
};
extern GatheringBuffer gathering_buffer;

template <int Size>
class GatheredOutput {
public:
    explicit GatheredOutput(const Frame<Size>& F) : F_(F), gathers_(!buffer.emptying) {}

    bool gathering() const
    {
        return gathers_ && slot_holds_own(slot::wrch, word::library_stream_procedures.wrch);
    }

    void add(const unsigned char* b, Word k)
    {
        constexpr Word room = sizeof buffer.bytes;
        if (!gathering() || k > room) {
            flush();
            return word::put_bytes(F_, b, k);
        }
        if (buffer.n + k > room) flush();
        std::memcpy(buffer.bytes + buffer.n, b, static_cast<std::size_t>(k));
        buffer.n += k;
    }
    void add(unsigned char c) { add(&c, 1); }

    // Builds the decimal field the library's wrdecfield would write in place, while the
    // output gathers; false if it does not, or if the field's padding is too long to build.
    // Inline in each directive that writes a number, as the trace's numbers take this path.
    [[gnu::always_inline]] bool add_decimal(Word v, Word d, bool zeropad)
    {
        if (!gathering()) return false;
        if (buffer.n + decimal_field_bytes > static_cast<Word>(sizeof buffer.bytes)) flush();
        unsigned char* field = buffer.bytes + buffer.n;
        const unsigned char* p = decimal_field(field, v, d, zeropad);
        if (p == nullptr) return false;
        const Word k = static_cast<Word>(field + decimal_field_bytes - p);
        std::memmove(field, p, static_cast<std::size_t>(k));
        buffer.n += k;
        return true;
    }

    void flush()
    {
        if (!gathers_ || buffer.n == 0) return;
        Word n = buffer.n;
        buffer.n = 0;
        buffer.emptying = true;
        word::put_bytes(F_, buffer.bytes, n);
        buffer.emptying = false;
    }

private:
    const Frame<Size>& F_;
    static constexpr GatheringBuffer& buffer = gathering_buffer;
    const bool gathers_;
};

}  // namespace blib
