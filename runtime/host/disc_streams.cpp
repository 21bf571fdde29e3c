// SPDX-License-Identifier: MIT
// The list of open disc streams, in host memory. It is a plain array from the C heap: the
// runtime takes nothing from the C++ library.
#include "disc_streams.h"

#include <cstdlib>
#include <cstring>

#include "word/streams.h"
#include "word_heap.h"

#ifdef WORD_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// What a stream was when it opened: an scb that no longer holds its handle and buffer has
// been given back (and perhaps reused) without endstream, and is no stream to close.
struct OpenStream {
    Word scb, handle, buf;
};

// Streams first to count - 1 are listed, oldest first; those before first have been handed
// out by the end of the run.
struct List {
    OpenStream* items = nullptr;
    std::size_t first = 0, count = 0, capacity = 0;
} list;

Word taken_at_end = 0;
bool ending = false;
bool lost = false;

bool still_open(const OpenStream& o)
{
    if (!word_heap::is_handed_out(o.scb) || !word_heap::is_handed_out(o.buf)) return false;
    const Word* w = word::at(o.scb);
#ifdef WORD_ASAN
    // A vector handed out again at the same place may be shorter than an scb.
    if (__asan_region_is_poisoned(const_cast<Word*>(w), (scb::upb + 1) * sizeof(Word))) return false;
#endif
    return w[scb::type] == scb::typedisc && w[scb::handle] == o.handle && w[scb::buf] == o.buf;
}

// Takes entry i off the list.
void remove_at(std::size_t i)
{
    std::memmove(list.items + i, list.items + i + 1, (list.count - i - 1) * sizeof(OpenStream));
    --list.count;
}

bool make_room()
{
    if (list.count < list.capacity) return true;
    std::size_t capacity = list.capacity == 0 ? 16 : 2 * list.capacity;
    void* grown = std::realloc(list.items, capacity * sizeof(OpenStream));
    if (!grown) return false;
    list.items = static_cast<OpenStream*>(grown);
    list.capacity = capacity;
    return true;
}

}  // namespace

namespace disc_streams {

bool lost_at_end() { return lost; }

}  // namespace disc_streams

// An scb or a handle already on the list belongs to a stream that is gone: its scb was
// given back and handed out again, or its handle closed behind its back and reused.
Word disc_stream_opened_on_host(Word s)
{
    const Word* w = word::at(s);
    const OpenStream o{s, w[scb::handle], w[scb::buf]};
    for (std::size_t i = list.count; i-- > list.first;)
        if (list.items[i].scb == o.scb || list.items[i].handle == o.handle) remove_at(i);
    if (!make_room()) return FALSE;
    list.items[list.count++] = o;
    return TRUE;
}

// Once the end of the run has begun, any stream that loses its bytes fails the run. A
// stream is most often closed soon after it opened: the search starts at the newest.
void disc_stream_closed_on_host(Word s, Word kept)
{
    if (ending && kept == FALSE) lost = true;
    if (ending && s == taken_at_end) return;
    for (std::size_t i = list.count; i-- > list.first;)
        if (list.items[i].scb == s) {
            remove_at(i);
            break;
        }
}

// The oldest stream still open, taken off the list so that the walk at the end of the run
// comes to an end whatever its close procedures do; 0 when none is left.
Word disc_stream_left_open_on_host()
{
    ending = true;
    while (list.first < list.count) {
        const OpenStream o = list.items[list.first++];
        if (still_open(o)) return taken_at_end = o.scb;
    }
    taken_at_end = 0;
    return 0;
}
