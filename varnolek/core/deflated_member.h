// A ZIP member written from a raw deflate stream made beforehand, copied into the archive as it is.
#pragma once

#include "varnolek/core/parallel_deflate.h"

#include <QString>

#include <ctime>

struct zip;

namespace varnolek::core {

// Adds the member `name` (UTF-8) to the open archive `za`: its data is the raw deflate stream that
// `head` begins (it may be empty) and the file `stream_path` continues, which together hold the
// deflated form of `deflated.size` bytes with CRC-32 `deflated.crc32`; its date is `mtime`. libzip copies a source that reports its compression
// method, both sizes and the CRC without decompressing or compressing it again; the file is read
// when the archive is closed and must stay until then. Returns the member's index; throws
// std::runtime_error with libzip's message when the member cannot be added.
std::int64_t add_deflated_member(struct zip* za, const QString& name, const QString& stream_path,
                                 const DeflateResult& deflated, std::time_t mtime, const QByteArray& head = {});

}  // namespace varnolek::core
