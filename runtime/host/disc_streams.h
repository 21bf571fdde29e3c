// SPDX-License-Identifier: MIT
// The disc streams that are open, oldest first, kept in host memory so that no word a
// program owns (an scb it gives back with freevec and reuses, say) can break the list. The
// end of the run closes those that are still live open streams; a block that cannot be
// written back then, or a file that does not close, must not let the run end as success.
#pragma once

#include "word/word.h"

namespace disc_streams {

// True once a stream closed by the end of the run could not write its bytes back or
// close its file.
bool lost_at_end();

}  // namespace disc_streams

// The host sides of the entries of word/machine_entries.h, which the glue calls on the
// host stack.
extern "C" {
Word disc_stream_opened_on_host(Word scb);
void disc_stream_closed_on_host(Word scb, Word kept);
Word disc_stream_left_open_on_host();
}
