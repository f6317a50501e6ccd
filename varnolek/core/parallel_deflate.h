// One raw deflate stream made on every core: independent blocks, each primed with the 32 KiB before it.
//
// The input is cut into blocks that a pool of threads deflates at once. Each block's compressor
// starts from the last 32 KiB of the block before it as its dictionary, so matches reach back
// across the cut as they would in one stream, and ends on a byte boundary with a sync flush (an
// empty stored block); the last block ends the stream. The pieces joined in order are one standard
// raw deflate stream (the form a ZIP member holds), and their CRC-32s combine into the stream's.
// Only the blocks in flight are held in memory, never the whole input.
//
// A stream can also be made in two parts: a head deflated on its own (deflate_head) and the rest
// deflated apart by parallel_deflate without a dictionary, then joined (joined_deflate). That lets
// the rest be deflated while the head's bytes are not yet final.
#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

class QIODevice;

namespace varnolek::core {

// zlib's default level (Z_DEFAULT_COMPRESSION), which every member of our archives is deflated at.
constexpr int DEFAULT_DEFLATE_LEVEL = 6;

struct DeflateOptions {
    int level = DEFAULT_DEFLATE_LEVEL;      // zlib's level, 0 to 9
    std::size_t block_size = 1024 * 1024;   // bytes of input per block
    unsigned threads = 0;                   // 0: one per core
};

struct DeflateResult {
    std::uint64_t size = 0;             // bytes read
    std::uint64_t compressed_size = 0;  // bytes written
    std::uint32_t crc32 = 0;            // of the bytes read
    int level = 0;                      // the level it was made at
};

// Reads `input` to its end and writes the raw deflate stream of it to `output`. Both devices are
// open. A read, write or compression failure throws std::runtime_error (its text names the
// device's own error); the threads are stopped and joined before it leaves.
DeflateResult parallel_deflate(QIODevice& input, QIODevice& output, const DeflateOptions& options = {});

// The first part of a raw deflate stream: `input` deflated on its own and ended on a byte boundary
// (a sync flush), so that a stream made apart can follow it. Its bytes are appended to `stream`.
// Throws std::runtime_error when zlib fails.
DeflateResult deflate_head(const QByteArray& input, QByteArray& stream, int level = DEFAULT_DEFLATE_LEVEL);

// What the stream of `head` followed by the stream of `rest` holds: their sizes added, their CRC-32s
// combined, `rest`'s level.
DeflateResult joined_deflate(const DeflateResult& head, const DeflateResult& rest);

}  // namespace varnolek::core
