// The block-parallel deflate: one standard raw stream whatever the cut, the CRC of the whole input,
// matches across the cuts, and failures that stop the pool.
#include "varnolek/core/parallel_deflate.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>

namespace varnolek::core {
namespace {

// The raw deflate stream inflated by zlib on its own, in one go; fails the test on a bad stream.
QByteArray inflate_raw(const QByteArray& stream, qsizetype expected_size) {
    QByteArray out(expected_size + 1, '\0');  // one byte more: a longer result shows
    z_stream z{};
    // Negative window bits tell zlib to expect a raw stream, without header or checksum, with a
    // window of 32 KiB.
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // With all the input and enough room given at once, one call reaches the end. A stream that is
    // cut short or too long for the buffer gives another code.
    const int rc = inflate(&z, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END) << "the stream must end, and end with the last block";
    EXPECT_EQ(z.avail_in, 0u) << "nothing may follow the end of the stream";
    // Cutting to the bytes really written removes the spare one, so the caller's comparison checks
    // the length as well.
    out.resize(qsizetype(z.total_out));
    inflateEnd(&z);
    return out;
}

// Words and numbers give text that compresses well without being one plain repeat. The last word
// may be cut in the middle of a letter, which does not matter as the result is compared as bytes.
QByteArray text_like(qsizetype size, unsigned seed) {
    static const char* words[] = {"tüfek", "tabanca", "şarjör", "dürbün", "kılıf", "teslim", "iade", "depo", "sicil"};
    std::mt19937 random(seed);
    QByteArray out;
    while (out.size() < size) out += QByteArray(words[random() % 9]) + ' ' + QByteArray::number(random() % 100000) + ' ';
    out.resize(size);
    return out;
}

// Each draw gives its low eight bits, so the data has next to nothing that deflate could shorten,
// yet is the same for the same seed.
QByteArray random_bytes(qsizetype size, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray out(size, '\0');
    for (char& c : out) c = char(random());
    return out;
}

struct Deflated {
    QByteArray stream;
    DeflateResult result;
};

// The input is taken by value because QBuffer needs a pointer to an array it may change.
Deflated deflate(QByteArray input, const DeflateOptions& options) {
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    Deflated d;
    QBuffer out(&d.stream);
    out.open(QIODevice::WriteOnly);
    d.result = parallel_deflate(in, out, options);
    return d;
}

struct Case {
    const char* name;
    QByteArray input;
    std::size_t block_size;
};

TEST(ParallelDeflate, EveryCutGivesOneStreamOfTheWholeInputWithItsCrc) {
    // The sizes sit on the edges of the cut: no block, one short block, one full block, and a
    // second block of a single byte. 1,500,000 bytes in blocks of 65,536 make 23 blocks. With
    // blocks of 1000 bytes the 32 KiB window spans more than thirty blocks.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), 64 * 1024},
        {"one byte", QByteArray("x"), 64 * 1024},
        {"exactly one block", text_like(64 * 1024, 1), 64 * 1024},
        {"one block and a byte", text_like(64 * 1024 + 1, 2), 64 * 1024},
        {"many blocks of text", text_like(1'500'000, 3), 64 * 1024},
        {"incompressible blocks", random_bytes(700'000, 4), 64 * 1024},
        {"blocks smaller than the match window", text_like(200'000, 5), 1000},
        {"one-byte blocks", text_like(3000, 6), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One thread gives the reference. With seven, blocks may finish in any order, so equal
        // bytes show that they are written in the order of the input.
        const Deflated one = deflate(c.input, {.block_size = c.block_size, .threads = 1});
        const Deflated many = deflate(c.input, {.block_size = c.block_size, .threads = 7});
        EXPECT_EQ(many.stream, one.stream) << "the output does not depend on the number of threads";
        EXPECT_EQ(inflate_raw(many.stream, c.input.size()), c.input);
        EXPECT_EQ(many.result.size, std::uint64_t(c.input.size()));
        EXPECT_EQ(many.result.compressed_size, std::uint64_t(many.stream.size()));
        // zlib takes the CRC over the whole input in one call, so a mistake in joining the blocks'
        // own CRCs would show.
        const auto crc = crc32(0L, reinterpret_cast<const Bytef*>(c.input.constData()), uInt(c.input.size()));
        EXPECT_EQ(many.result.crc32, std::uint32_t(crc));
    }
}

// Each block starts from the 32 KiB before it, so a repeat across a cut costs what it costs in one stream.
TEST(ParallelDeflate, MatchesReachBackAcrossTheCutsAndTheSizeStaysThatOfOneStream) {
    const QByteArray chunk = random_bytes(16 * 1024, 7);
    const QByteArray repeated = chunk.repeated(64);  // 1 MiB
    // The chunk repeats at a distance of 16 KiB, inside the 32 KiB window. The 16 blocks would
    // take about 256 KiB if each carried it again; the limit is 32 KiB.
    const Deflated cut = deflate(repeated, {.block_size = 64 * 1024});
    EXPECT_LT(cut.result.compressed_size, std::uint64_t(2 * chunk.size()))
        << "without the dictionary every one of the 16 blocks would carry the chunk again";
    EXPECT_EQ(inflate_raw(cut.stream, repeated.size()), repeated);

    const QByteArray text = text_like(8 * 1024 * 1024, 8);
    // whole_size goes in as the room in the buffer and comes back from compress2 as the length
    // used, which the comparison below relies on.
    uLongf whole_size = compressBound(uLong(text.size()));
    QByteArray whole(qsizetype(whole_size), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(whole.data()), &whole_size,
                        reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    const Deflated blocks = deflate(text, {});  // 1 MiB blocks at zlib's default level, as one stream was made
    // The margin of one percent pays for the cuts between the eight blocks.
    EXPECT_LT(double(blocks.result.compressed_size), double(whole_size) * 1.01);
    EXPECT_EQ(inflate_raw(blocks.stream, text.size()), text);
}

// A head deflated on its own, then the rest deflated apart: joined, one standard stream of the whole.
TEST(ParallelDeflate, AHeadDeflatedApartJoinsTheRestIntoOneStream) {
    const QByteArray text = text_like(3 * 64 * 1024 + 77, 9);
    // At 2 * 64 KiB + 5 the head takes 131,077 of the 196,685 bytes and leaves 65,608, one block
    // and 72 bytes. With everything in the head, the empty rest must still supply the last block,
    // since a head never ends the stream.
    const std::vector<std::pair<const char*, qsizetype>> cuts = {
        {"an empty head", 0},
        {"a head of one byte", 1},
        {"a head inside the first block", 64 * 1024},
        {"a head over several blocks of the rest's size", 2 * 64 * 1024 + 5},
        {"everything in the head, an empty rest", text.size()},
    };
    for (const auto& [name, cut] : cuts) {
        SCOPED_TRACE(name);
        QByteArray stream;
        const DeflateResult head = deflate_head(text.left(cut), stream);
        // The rest is deflated from its own bytes alone, so its matches cannot point back into the
        // head.
        const Deflated rest = deflate(text.mid(cut), {.block_size = 64 * 1024, .threads = 3});
        stream += rest.stream;
        // Only the figures are joined here; the bytes were appended above, in the same order.
        const DeflateResult whole = joined_deflate(head, rest.result);
        EXPECT_EQ(inflate_raw(stream, text.size()), text);
        EXPECT_EQ(whole.size, std::uint64_t(text.size()));
        EXPECT_EQ(whole.compressed_size, std::uint64_t(stream.size()));
        EXPECT_EQ(whole.crc32, std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(text.constData()), uInt(text.size()))));
        EXPECT_EQ(whole.level, DEFAULT_DEFLATE_LEVEL);
    }
}

TEST(ParallelDeflate, FailuresStopThePoolAndPassOn) {
    QByteArray input = text_like(500'000, 9);
    {
        // A buffer opened for reading refuses writes, so the failure comes while up to 16 blocks
        // are still in work. The call must return by throwing, not wait for them forever.
        SCOPED_TRACE("output cannot be written");
        QBuffer in(&input);
        in.open(QIODevice::ReadOnly);
        QByteArray sink;
        QBuffer out(&sink);
        out.open(QIODevice::ReadOnly);
        EXPECT_THROW(parallel_deflate(in, out, {.block_size = 32 * 1024, .threads = 4}), std::runtime_error);
    }
    {
        // A buffer opened for writing refuses reads. That must not pass for an empty input, which
        // is a valid case with a stream of its own.
        SCOPED_TRACE("input cannot be read");
        QBuffer in(&input);
        in.open(QIODevice::WriteOnly);
        QByteArray sink;
        QBuffer out(&sink);
        out.open(QIODevice::WriteOnly);
        EXPECT_THROW(parallel_deflate(in, out, {.threads = 4}), std::runtime_error);
    }
    {
        SCOPED_TRACE("a level zlib does not know");
        QBuffer in(&input);
        in.open(QIODevice::ReadOnly);
        QByteArray sink;
        QBuffer out(&sink);
        out.open(QIODevice::WriteOnly);
        // zlib's levels run from -1 to 9. The empty sink shows that the failure came before a byte
        // was written.
        EXPECT_THROW(parallel_deflate(in, out, {.level = 42, .block_size = 32 * 1024, .threads = 4}), std::runtime_error);
        EXPECT_TRUE(sink.isEmpty());
    }
}

}  // namespace
}  // namespace varnolek::core
