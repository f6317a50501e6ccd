#include "varnolek/core/deflated_member.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace varnolek::core {

namespace {

struct Member {
    QByteArray head;
    qsizetype head_read = 0;
    QFile file;
    DeflateResult deflated;
    std::time_t mtime = 0;
    zip_error_t error;
};

// The source callback of libzip: a readable source whose stat names deflate with the sizes and CRC
// known, which libzip's writer takes as data already compressed and copies unchanged.
zip_int64_t member_source(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* m = static_cast<Member*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        if (!m->file.open(QIODevice::ReadOnly)) {
            zip_error_set(&m->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        m->head_read = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        if (m->head_read < m->head.size()) {
            const qsizetype n = std::min(m->head.size() - m->head_read, qsizetype(std::min<zip_uint64_t>(len, INT32_MAX)));
            std::memcpy(data, m->head.constData() + m->head_read, std::size_t(n));
            m->head_read += n;
            return n;
        }
        const qint64 n = m->file.read(static_cast<char*>(data), qint64(len));
        if (n < 0) {
            zip_error_set(&m->error, ZIP_ER_READ, 0);
            return -1;
        }
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        m->file.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &m->error);
        if (!st) return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                    ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
        st->size = m->deflated.size;
        st->comp_size = m->deflated.compressed_size;
        st->crc = m->deflated.crc32;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = m->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        // The deflate option bits of the general purpose flags, set as libzip sets them for its own
        // deflate at the same level: maximum above 7, fast below 3.
        auto* attributes = ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, &m->error);
        if (!attributes) return -1;
        const int level = m->deflated.level < 0 ? 6 : m->deflated.level;
        attributes->general_purpose_bit_flags = level > 7 ? 0x0002 : level < 3 ? 0x0004 : 0;
        attributes->general_purpose_bit_mask = 0x0006;
        attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        return 0;
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&m->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&m->error);
        delete m;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&m->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

std::int64_t add_deflated_member(zip_t* za, const QString& name, const QString& stream_path,
                                 const DeflateResult& deflated, std::time_t mtime, const QByteArray& head) {
    auto* m = new Member;
    m->head = head;
    m->file.setFileName(stream_path);
    m->deflated = deflated;
    m->mtime = mtime;
    zip_error_init(&m->error);
    zip_source_t* src = zip_source_function(za, member_source, m);
    if (!src) {
        zip_error_fini(&m->error);
        delete m;
        throw std::runtime_error(zip_strerror(za));
    }
    // The member's compression stays the default, so that libzip takes the source's own method and
    // copies the data as it is.
    const zip_int64_t index = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);  // frees the member through ZIP_SOURCE_FREE
        throw std::runtime_error(zip_strerror(za));
    }
    return index;
}

}  // namespace varnolek::core
