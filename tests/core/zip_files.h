// Writing and reading ZIP files in tests, with the raw central directory read independently of libzip.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace varnolek::testing {

struct ZipMember {
    QString name;
    QByteArray data;
    bool symlink = false;  // stored with Unix link attributes; `data` is the link target
};

// Writes `members` in order into a new archive at `path` (deflate).
void write_zip(const QString& path, const std::vector<ZipMember>& members);

// Writes `members` stored (no compression), byte by byte without libzip. The member at `inflated`
// claims `declared_size` uncompressed bytes through a ZIP64 field while holding its real data.
void write_zip_declaring(const QString& path, const std::vector<ZipMember>& members, std::size_t inflated,
                         std::uint64_t declared_size);

// Every member of the archive in directory order, with its uncompressed content.
std::vector<ZipMember> read_zip(const QString& path);

// What the central directory says of each member, read from the raw bytes.
struct CentralEntry {
    QString name;
    std::uint16_t flags = 0;   // general purpose bits; 0x0800 marks a UTF-8 name
    std::uint16_t method = 0;  // 8 = deflate
};
std::vector<CentralEntry> central_directory(const QString& path);

QString sha256_hex(const QByteArray& data);
QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& data);

}  // namespace varnolek::testing
