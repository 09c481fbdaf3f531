#include "document/pdf_block_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kBlock = 64 * 1024;

struct block_state {
    int fd;             // read with pread when not negative
    fz_stream* source;  // else read from this stream (kept either way)
    int64_t length;
    int64_t start;      // where the block in the buffer starts
    unsigned char buffer[kBlock];
};

size_t fill(fz_context* ctx, block_state* s, int64_t at, size_t n) {
    if (s->fd < 0) {
        fz_seek(ctx, s->source, at, SEEK_SET);
        return fz_read(ctx, s->source, s->buffer, n);
    }
    size_t got = 0;
    while (got < n) {
        const ssize_t k = pread(s->fd, s->buffer + got, n - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "read error: %s", std::strerror(errno));
        if (k == 0) break;
        got += static_cast<size_t>(k);
    }
    return got;
}

// `max` is only how much MuPDF needs at least; a whole block is read anyway.
// stm->pos is where the bytes in hand end, so it is where the next block starts.
int block_next(fz_context* ctx, fz_stream* stm, size_t) {
    auto* s = static_cast<block_state*>(stm->state);
    const int64_t at = stm->pos;
    if (at >= s->length) return EOF;
    const size_t n = fill(ctx, s, at, static_cast<size_t>(std::min<int64_t>(kBlock, s->length - at)));
    if (n == 0) return EOF;
    s->start = at;
    stm->rp = s->buffer;
    stm->wp = s->buffer + n;
    stm->pos = at + static_cast<int64_t>(n);
    return *stm->rp++;
}

void block_seek(fz_context* ctx, fz_stream* stm, int64_t offset, int whence) {
    auto* s = static_cast<block_state*>(stm->state);
    if (whence == SEEK_END) offset += s->length;
    else if (whence == SEEK_CUR) offset += stm->pos - (stm->wp - stm->rp);
    if (offset < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the file");
    if (stm->wp > s->buffer && offset >= s->start && offset <= stm->pos) {
        stm->rp = s->buffer + (offset - s->start);
        return;
    }
    stm->pos = offset;
    stm->rp = stm->wp = s->buffer;
}

void block_drop(fz_context* ctx, void* state) {
    auto* s = static_cast<block_state*>(state);
    fz_drop_stream(ctx, s->source);
    fz_free(ctx, s);
}

fz_stream* open_blocks(fz_context* ctx, int fd, fz_stream* source, int64_t length) {
    auto* s = static_cast<block_state*>(fz_malloc_no_throw(ctx, sizeof(block_state)));
    if (!s) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory");
    s->fd = fd;
    s->source = source ? fz_keep_stream(ctx, source) : nullptr;
    s->length = std::max<int64_t>(0, length);
    s->start = 0;
    // MuPDF drops the state itself when it cannot make the stream.
    fz_stream* stm = fz_new_stream(ctx, s, block_next, block_drop);
    stm->seek = block_seek;
    return stm;
}

}  // namespace

fz_stream* open_block_stream(fz_context* ctx, int fd, int64_t length) { return open_blocks(ctx, fd, nullptr, length); }

fz_stream* open_prefix_stream(fz_context* ctx, fz_stream* source, int64_t length) {
    if (source && source->next == block_next) {
        const auto* s = static_cast<const block_state*>(source->state);
        if (s->fd >= 0) return open_blocks(ctx, s->fd, source, std::min(length, s->length));
    }
    return open_blocks(ctx, -1, source, length);
}
