// SPDX-License-Identifier: MIT
// The stream control block (scb): the record every stream is, shared by the character
// layer of BLIB and the device procedures of DLIB. A stream is named by the word address
// of its scb; 0 is no stream.
#pragma once

namespace scb {

enum : int {
    id = 0,          // direction: idin, idout or idinout
    type = 1,        // device kind: typecon, typenil or typedisc
    reserved = 2,
    buf = 3,         // word address of the byte buffer, or 0
    pos = 4,         // next byte to read or write
    end = 5,         // valid bytes in buf; negative: can no longer be refilled or emptied
    readfn = 6,      // refills buf; TRUE, or FALSE at end of stream
    wrfn = 7,        // empties buf; TRUE if the stream takes more bytes
    closefn = 8,     // called by endstream just before the scb is freed
    block = 9,       // disc: number of the block in buf
    written = 10,    // TRUE once a writer has stored a byte into buf
    buflimit = 11,   // bytes of buf that writers may fill
    lblock = 12,     // disc: number of the last block
    lbytes = 13,     // disc: bytes in the last block
    blocksize = 14,  // disc: always block_bytes
    recbytes = 15,   // record length in bytes, 0 until set
    handle = 16,     // disc: the host file handle
    aux = 17,        // spare word for setaux
    upb = 27,        // the scb is a vector of 28 words
};

enum : int { idin = 129, idout = 130, idinout = 131 };
enum : int { typecon = -1, typenil = 0, typedisc = 1 };

constexpr int block_bytes = 4096;
constexpr int streamend = -1;
// result2 of getpos and point on a disc stream that can only be read or written in order.
constexpr int cannot_position = 102;
// A file the runtime opens must have a length that fits a word: writing stops one byte
// short of 2 GiB, and the writer that would pass it is answered FALSE with this result2.
constexpr long long largest_file_bytes = 0x7FFFFFFF;
constexpr int beyond_largest_file = 103;

// Root node words that hold the console streams.
constexpr int rootnode_console_in = 20;
constexpr int rootnode_console_out = 21;

}  // namespace scb
