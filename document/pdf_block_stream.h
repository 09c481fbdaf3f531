// Seekable MuPDF streams that read their source in blocks of 64 KB and move
// inside the block in hand without touching the source. MuPDF seeks before
// every object it loads, mostly to places it has just read; its own file
// stream answers each such seek with a system call and refills 4 KB, so a
// document of many small objects was read one system call or two per object.
#pragma once

#include <cstdint>

extern "C" {
#include <mupdf/fitz.h>
}

// A stream over the `length` bytes of the open file `fd` (not closed with the
// stream), read with pread, so nothing else's file position matters.
fz_stream* open_block_stream(fz_context* ctx, int fd, int64_t length);

// A stream over bytes [0, length) of `source` (kept): a revision of the
// document that `source` holds. Over a block stream of a file it reads that
// file itself; otherwise it seeks `source` before each block, so the two take
// turns without disturbing each other.
fz_stream* open_prefix_stream(fz_context* ctx, fz_stream* source, int64_t length);
