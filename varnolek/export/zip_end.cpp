/*
 * Gives a finished ZIP file the ZIP64 end records it needs when its directory holds more than
 * 65535 entries. It finds the classic end record, leaves the file alone if a ZIP64 locator already
 * stands before it, and otherwise counts the entries by walking the directory. Only when the count
 * is too large for 16 bits is the old end record overwritten by a ZIP64 record, its locator and a
 * new end record. Failures are thrown as std::runtime_error naming the target and not the
 * temporary file being changed.
 */
#include "varnolek/export/zip_end.h"

#include "varnolek/utils/file_output.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <stdexcept>

namespace varnolek::exporting {

namespace {

// Signatures as little-endian numbers: 0x06054b50 lies in the file as the bytes 'P', 'K', 5, 6.
constexpr quint32 CENTRAL_HEADER = 0x02014b50;
constexpr quint32 END_OF_DIRECTORY = 0x06054b50;
constexpr quint32 ZIP64_END_OF_DIRECTORY = 0x06064b50;
constexpr quint32 ZIP64_LOCATOR = 0x07064b50;
constexpr qint64 END_SIZE = 22;
constexpr qint64 LOCATOR_SIZE = 20;
// The fixed part only; name, extra field and comment follow it.
constexpr qint64 CENTRAL_HEADER_SIZE = 46;

// Through uchar because char may be signed: a byte 0xFF would otherwise widen to 0xFFFFFFFF and
// spoil the upper bits.
quint32 le16(const char* p) { return quint32(uchar(p[0])) | (quint32(uchar(p[1])) << 8); }
quint32 le32(const char* p) { return le16(p) | (le16(p + 2) << 16); }

void put16(QByteArray& out, quint32 v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put64(QByteArray& out, quint64 v) {
    put32(out, quint32(v & 0xFFFFFFFFu));
    put32(out, quint32(v >> 32));
}


}  // namespace

void complete_zip64_end(const QString& path, const QString& target) {
    QFile file(path);
    // Always throws, so the code after a call can rely on the condition tested.
    const auto fail = [&](const QFile&, const QString& reason) {
        throw std::runtime_error(utils::file_write_error_text(target, 1, reason).toStdString());
    };
    if (!file.open(QIODevice::ReadWrite)) fail(file, file.errorString());
    const qint64 size = file.size();
    // The writers met here add no archive comment: the end record is the file's last 22 bytes.
    if (size < END_SIZE || !file.seek(size - END_SIZE)) fail(file, QStringLiteral("ZIP sonu okunamadı"));
    const QByteArray end = file.read(END_SIZE);
    if (end.size() != END_SIZE || le32(end.constData()) != END_OF_DIRECTORY)
        fail(file, QStringLiteral("ZIP sonu bulunamadı"));
    const qint64 end_at = size - END_SIZE;
    if (end_at >= LOCATOR_SIZE && file.seek(end_at - LOCATOR_SIZE) && le32(file.read(4).constData()) == ZIP64_LOCATOR)
        return;  // written with its ZIP64 records
    const quint32 directory_size = le32(end.constData() + 12);
    const quint32 directory_at = le32(end.constData() + 16);
    // Added in 64 bits, so that two large 32-bit values cannot wrap round and pass.
    if (qint64(directory_at) + directory_size > end_at) fail(file, QStringLiteral("ZIP dizini bozuk"));

    // The entries of the directory, counted by walking it.
    quint64 entries = 0;
    if (!file.seek(directory_at)) fail(file, file.errorString());
    QByteArray buffer;
    qint64 consumed = 0;  // bytes of the directory walked
    // `buffer` holds bytes read but not yet walked. Each read is limited to what is left of the
    // directory, so an entry cut short at its end leads to an empty read and an error, not to an
    // endless loop.
    while (consumed < directory_size) {
        if (buffer.size() < CENTRAL_HEADER_SIZE) {
            const QByteArray more = file.read(std::min<qint64>(1 << 20, qint64(directory_size) - consumed - buffer.size()));
            if (more.isEmpty()) fail(file, QStringLiteral("ZIP dizini okunamadı"));
            buffer += more;
            continue;
        }
        if (le32(buffer.constData()) != CENTRAL_HEADER) fail(file, QStringLiteral("ZIP dizini bozuk"));
        // The lengths of name, extra field and comment: a 20-byte name with neither of the others
        // makes an entry of 66 bytes.
        const qint64 header = CENTRAL_HEADER_SIZE + le16(buffer.constData() + 28) + le16(buffer.constData() + 30) +
                              le16(buffer.constData() + 32);
        if (buffer.size() < header) {
            const QByteArray more = file.read(std::min<qint64>(1 << 20, qint64(directory_size) - consumed - buffer.size()));
            if (more.isEmpty()) fail(file, QStringLiteral("ZIP dizini okunamadı"));
            buffer += more;
            continue;
        }
        buffer.remove(0, header);
        consumed += header;
        ++entries;
    }
    if (entries <= 0xFFFF) return;

    // 56 bytes of ZIP64 record, 20 of locator and 22 of end record: 98 in all, written over the
    // old 22, so the file grows by 76.
    QByteArray tail;
    put32(tail, ZIP64_END_OF_DIRECTORY);
    // 56 less the 4-byte signature and this 8-byte field.
    put64(tail, 44);  // the record's size after this field
    put16(tail, 45);  // made by: version 4.5
    put16(tail, 45);  // needed to extract
    put32(tail, 0);   // this disk
    put32(tail, 0);   // the directory's disk
    // Entries on this disk, then in total; equal, as there is one disk.
    put64(tail, entries);
    put64(tail, entries);
    put64(tail, directory_size);
    put64(tail, directory_at);
    put32(tail, ZIP64_LOCATOR);
    put32(tail, 0);  // the disk of the ZIP64 end record
    // The ZIP64 record starts where the old end record stood.
    put64(tail, quint64(end_at));
    put32(tail, 1);  // disks
    put32(tail, END_OF_DIRECTORY);
    put16(tail, 0);
    put16(tail, 0);
    put16(tail, 0xFFFF);  // the counts are in the ZIP64 record
    put16(tail, 0xFFFF);
    put32(tail, directory_size);
    put32(tail, directory_at);
    put16(tail, 0);  // no comment
    if (!file.seek(end_at) || file.write(tail) != tail.size() || !file.flush()) fail(file, file.errorString());
    file.close();
    // Closing can fail on its own, after a flush that went well.
    if (file.error() != QFileDevice::NoError) fail(file, file.errorString());
}

}  // namespace varnolek::exporting
