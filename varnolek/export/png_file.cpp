/*
 * Builds PNG files by hand from 8-bit gray pages and walks the chunk list of existing ones. The
 * two public encoders share one routine that filters a row, feeds it to a single zlib stream and,
 * once the last row has ended that stream, wraps the result in chunks. The readers step from chunk
 * to chunk by the declared lengths, starting right after the signature and without verifying
 * checksums. Nothing is kept between calls except the checksum table.
 */
#include "varnolek/export/png_file.h"

#include <QImage>
#include <QScopeGuard>

#include <zlib.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace varnolek::exporting {

namespace {

quint32 crc32(const QByteArray& bytes) {
    // Built on first use and kept: entry n is what eight one-bit steps make of byte n, so the loop
    // below advances a whole byte per lookup.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes) c = table[(c ^ uchar(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_be32(QByteArray& out, quint32 v) {
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

void put_chunk(QByteArray& png, const char* type, const QByteArray& data) {
    put_be32(png, quint32(data.size()));
    // The checksum covers the type and the data but not the length, so those two are joined before
    // it is taken.
    const QByteArray body = QByteArray(type, 4) + data;
    png += body;
    put_be32(png, crc32(body));
}

quint32 be32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

constexpr qsizetype SIGNATURE_SIZE = 8;

}  // namespace

namespace {

// `page` (Format_Grayscale8) as an 8-bit PNG of `channels` samples a pixel: 1 grayscale, 3 RGB
// with each gray value in all three. "Up" differences are the same in every channel, so an RGB row
// is the gray row's differences, each written three times.
QByteArray encode_gray_page(const QImage& page, QByteArray& row, quint32 dots_per_meter, int channels) {
    const int width = page.width();
    const int height = page.height();
    // One filter byte precedes the samples: a page 100 pixels wide takes 101 bytes as gray and 301
    // as RGB.
    row.resize(1 + qsizetype(width) * channels);
    z_stream z{};
    if (deflateInit(&z, 3) != Z_OK) throw std::runtime_error("the page could not be compressed");
    // Frees zlib's state on every way out, including the throws below.
    const auto end = qScopeGuard([&] { deflateEnd(&z); });
    QByteArray idat;
    constexpr qsizetype CHUNK = 1 << 18;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<uchar*>(row.data());
        const uchar* line = page.constScanLine(y);
        const uchar* above = y == 0 ? nullptr : page.constScanLine(y - 1);
        // Filter type 2 is "Up", 0 is none; the first row has no row above it and goes in
        // unfiltered.
        out[0] = above ? 2 : 0;
        if (channels == 1) {
            if (above)
                for (int x = 0; x < width; ++x) out[1 + x] = uchar(line[x] - above[x]);
            else
                std::memcpy(out + 1, line, std::size_t(width));
        } else {
            for (int x = 0; x < width; ++x) {
                // The difference wraps modulo 256, as PNG decoders expect: 0 below 255 is stored
                // as 1, and 255 + 1 wraps back to 0.
                const uchar v = above ? uchar(line[x] - above[x]) : line[x];
                std::memset(out + 1 + qsizetype(x) * channels, v, std::size_t(channels));
            }
        }
        const bool last = y == height - 1;
        z.next_in = out;
        z.avail_in = uInt(row.size());
        int result = Z_OK;
        do {
            const qsizetype used = idat.size();
            idat.resize(used + CHUNK);
            // Set anew on each pass, because the resize may have moved the buffer.
            z.next_out = reinterpret_cast<Bytef*>(idat.data() + used);
            z.avail_out = uInt(CHUNK);
            result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is not a failure here: it comes back when the previous pass filled its
            // chunk exactly and nothing was left to write.
            if (result == Z_STREAM_ERROR) throw std::runtime_error("the page could not be compressed");
            idat.resize(used + CHUNK - qsizetype(z.avail_out));
        } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
    }
    QByteArray header;
    put_be32(header, quint32(width));
    put_be32(header, quint32(height));
    header += char(8);                      // bits a sample
    header += char(channels == 1 ? 0 : 2);  // grayscale, or RGB without alpha
    header += QByteArray("\x00\x00\x00", 3);  // deflate, adaptive filters, no interlace
    QByteArray density;
    put_be32(density, dots_per_meter);
    put_be32(density, dots_per_meter);
    density += char(1);  // per metre

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "pHYs", density);
    put_chunk(png, "IDAT", idat);
    put_chunk(png, "IEND", {});
    return png;
}

}  // namespace

QByteArray encode_grayscale_png(const QImage& page, QByteArray& row, quint32 dots_per_meter) {
    return encode_gray_page(page, row, dots_per_meter, 1);
}

QByteArray encode_rgb_png(const QImage& page, quint32 dots_per_meter) {
    QByteArray row;
    return encode_gray_page(page, row, dots_per_meter, 3);
}

double png_dpi(const QByteArray& png) {
    for (qsizetype at = SIGNATURE_SIZE; at + 8 <= png.size();) {
        const quint32 length = be32(png, at);
        const QByteArray type = png.mid(at + 4, 4);
        // The data starts at `at + 8` with two four-byte densities, horizontal then vertical, and
        // the unit byte follows at `at + 16`, hence the 17 bytes needed.
        if (type == "pHYs" && length >= 9 && at + 17 <= png.size() && png[at + 16] == 1) {
            // Only the horizontal density is read: 11811 dots per metre gives about 300 dpi.
            const double dpi = be32(png, at + 8) * 0.0254;
            return dpi > 0 ? dpi : 96.0;
        }
        // PNG requires pHYs to come before the picture data, so there is no point in looking
        // further.
        if (type == "IDAT") break;
        // Length, type and checksum take four bytes each on top of the data.
        at += 12 + qsizetype(length);
    }
    return 96.0;
}

QByteArray without_resolution(const QByteArray& png) {
    QByteArray out = png.left(SIGNATURE_SIZE);
    for (qsizetype at = SIGNATURE_SIZE; at + 12 <= png.size();) {
        const auto length = qsizetype(be32(png, at));
        // Chunks are copied whole with their own checksums, so none has to be recomputed.
        if (png.mid(at + 4, 4) != "pHYs") out += png.mid(at, 12 + length);
        at += 12 + length;
    }
    return out;
}

}  // namespace varnolek::exporting
