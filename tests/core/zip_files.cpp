/*
 * Builds zip archives for tests and reads them back, either through libzip or byte by byte. The
 * libzip pair writes and reads ordinary archives; the hand-made writer produces one whose declared
 * size differs from the data it carries, and the directory reader returns flags and methods as
 * they stand in the file. Archives made by hand pass through the plain file helpers at the end.
 * Failures to open or create a file are thrown as std::runtime_error.
 */
#include "tests/core/zip_files.h"

#include <zip.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace varnolek::testing {

void write_zip(const QString& path, const std::vector<ZipMember>& members) {
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) throw std::runtime_error("cannot create test archive");
    for (const ZipMember& m : members) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it and reads it in zip_close, so members must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        const zip_int64_t index = zip_file_add(za, m.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) throw std::runtime_error(zip_strerror(za));
        // Unix keeps the file mode in the upper 16 bits of the attributes; 0120000 marks a
        // symbolic link and 0777 its permissions. The member's data is then the link target.
        if (m.symlink) zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
    }
    if (zip_close(za) != 0) throw std::runtime_error(zip_strerror(za));
}

// Only the member at index inflated gets the declared size; an index past the end leaves every
// size true.
void write_zip_declaring(const QString& path, const std::vector<ZipMember>& members, std::size_t inflated,
                         std::uint64_t declared_size) {
    QByteArray out, directory;
    auto put16 = [](QByteArray& b, std::uint32_t v) { b.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    // Little-endian, low half first: 0x04034b50 comes out as the bytes 50 4b 03 04.
    auto put32 = [&](QByteArray& b, std::uint32_t v) { put16(b, v & 0xffff); put16(b, v >> 16); };
    auto put64 = [&](QByteArray& b, std::uint64_t v) { put32(b, std::uint32_t(v)); put32(b, std::uint32_t(v >> 32)); };
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipMember& m = members[i];
        const QByteArray name = m.name.toUtf8();
        const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.data.constData()), uInt(m.data.size())));
        const bool big = i == inflated;
        QByteArray extra;
        // ZIP64 extra field: id 1, then 16 bytes of payload, the uncompressed size before the
        // compressed one. Only the first is replaced by declared_size; the second stays true, so a
        // reader can still find where the stored data ends.
        if (big) {
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, declared_size);
            put64(extra, std::uint64_t(m.data.size()));
        }
        // All ones tells a reader to take the size from the ZIP64 field instead.
        const std::uint32_t size32 = big ? 0xffffffffu : std::uint32_t(m.data.size());
        // Taken before the local header is appended, because the directory entry must point at
        // that header's first byte.
        const auto offset = std::uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 45);
        put16(out, 0x0800);
        put16(out, 0);  // stored
        put16(out, 0);
        // The smallest valid DOS date, month 1 and day 1: (1 << 5) | 1 = 0x21. Being fixed, it
        // keeps the output the same on every run.
        put16(out, 0x21);
        put32(out, crc);
        put32(out, size32);
        put32(out, size32);
        put16(out, std::uint32_t(name.size()));
        put16(out, std::uint32_t(extra.size()));
        out.append(name).append(extra).append(m.data);

        put32(directory, 0x02014b50);
        put16(directory, 45);
        put16(directory, 45);
        put16(directory, 0x0800);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, size32);
        put32(directory, size32);
        put16(directory, std::uint32_t(name.size()));
        put16(directory, std::uint32_t(extra.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.append(name).append(extra);
    }
    const auto directory_offset = std::uint32_t(out.size());
    out.append(directory);
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(members.size()));
    put16(out, std::uint32_t(members.size()));
    put32(out, std::uint32_t(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    write_file(path, out);
}

// Members come back in archive order, duplicates included; the symlink mark is not read back.
std::vector<ZipMember> read_zip(const QString& path) {
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!za) throw std::runtime_error("cannot open test archive");
    std::vector<ZipMember> members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        ZipMember m;
        m.name = QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        char buffer[8192];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) m.data.append(buffer, qsizetype(n));
        zip_fclose(f);
        members.push_back(m);
    }
    // Closes the archive without writing anything to it.
    zip_discard(za);
    return members;
}

std::vector<CentralEntry> central_directory(const QString& path) {
    const QByteArray bytes = read_file(path);
    // The quint8 casts stop a negative char from spreading its sign bits: 0x80 0x01 gives 0x0180.
    auto u16 = [&](qsizetype at) { return std::uint16_t(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8); };
    auto u32 = [&](qsizetype at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    // Searched from the end, since member data may hold the same four bytes earlier.
    const qsizetype eocd = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0) throw std::runtime_error("no end of central directory");
    const int count = u16(eocd + 10);
    qsizetype at = qsizetype(u32(eocd + 16));
    std::vector<CentralEntry> entries;
    for (int i = 0; i < count; ++i) {
        if (bytes.mid(at, 4) != QByteArray("PK\x01\x02", 4)) throw std::runtime_error("bad central header");
        CentralEntry e;
        e.flags = u16(at + 8);
        e.method = u16(at + 10);
        const int name_length = u16(at + 28);
        const int extra_length = u16(at + 30);
        const int comment_length = u16(at + 32);
        e.name = QString::fromUtf8(bytes.mid(at + 46, name_length));
        entries.push_back(e);
        // The fixed part is 46 bytes: a 5-byte name with a 20-byte extra field and no comment
        // moves on by 71.
        at += 46 + name_length + extra_length + comment_length;
    }
    return entries;
}

QString sha256_hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

// Creates missing parent directories and replaces an existing file's content.
void write_file(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write " + path.toStdString());
    f.write(data);
}

}  // namespace varnolek::testing
