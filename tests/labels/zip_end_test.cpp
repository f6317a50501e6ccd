// An archive of more than 65,535 entries whose writer left out the ZIP64 end records that say how
// many there are (as the zip library of the spreadsheet writer does) is read whole once they are added.
#include "varnolek/export/zip_end.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

namespace varnolek::exporting {
namespace {

constexpr int ENTRIES = 65540;

quint32 le32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void put16(QByteArray& b, qsizetype at, quint32 v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

// `count` empty entries, written by libzip (which adds the ZIP64 records itself).
QByteArray archive_of(const QString& path, int count) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    for (int i = 0; i < count; ++i) {
        zip_source_t* source = zip_source_buffer(archive, nullptr, 0, 0);
        zip_file_add(archive, QByteArray("media/image" + QByteArray::number(i) + ".png").constData(), source, 0);
    }
    EXPECT_EQ(zip_close(archive), 0);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The same archive as that writer leaves it: the counts of the end record say "see the ZIP64
// record" (0xFFFF), but there is none.
QByteArray without_zip64_records(QByteArray zip) {
    const qsizetype end = zip.size() - 22;
    EXPECT_EQ(le32(zip, end), 0x06054b50u);
    const qsizetype locator = end - 20;
    EXPECT_EQ(le32(zip, locator), 0x07064b50u);
    const qsizetype record = qsizetype(le32(zip, locator + 8));
    EXPECT_EQ(le32(zip, record), 0x06064b50u);
    QByteArray tail = zip.mid(end);
    // The directory's size and place, from the ZIP64 record (the end record may say 0xFFFFFFFF).
    const quint32 directory_size = le32(zip, record + 40);
    const quint32 directory_at = le32(zip, record + 48);
    put16(tail, 8, 0xFFFF);
    put16(tail, 10, 0xFFFF);
    for (int i = 0; i < 4; ++i) tail[12 + i] = char((directory_size >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) tail[16 + i] = char((directory_at >> (8 * i)) & 0xFF);
    return zip.left(record) + tail;
}

// Whether Info-ZIP's unzip, a strict reader of the end records, finds the archive whole.
bool unzip_finds_it_whole(const QString& path) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), path});
    unzip.waitForFinished(120000);
    return unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0;
}

zip_int64_t entries_read(const QString& path) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) return -1;
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    zip_discard(archive);
    return n;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

TEST(Zip64End, AnArchiveCountedInSixteenBitsIsReadWholeOnceCompleted) {
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.xlsx");
    const QByteArray cut = without_zip64_records(archive_of(path, ENTRIES));
    write(path, cut);
    EXPECT_FALSE(unzip_finds_it_whole(path)) << "the archive as its writer left it";

    complete_zip64_end(path, path);
    EXPECT_TRUE(unzip_finds_it_whole(path));
    EXPECT_EQ(entries_read(path), ENTRIES);
    QFile mended(path);
    ASSERT_TRUE(mended.open(QIODevice::ReadOnly));
    const QByteArray once = mended.readAll();
    EXPECT_EQ(once.left(cut.size() - 22), cut.left(cut.size() - 22)) << "the entries and directory stay where they were";
    mended.close();
    complete_zip64_end(path, path);  // an archive with its records is left as it is
    ASSERT_TRUE(mended.open(QIODevice::ReadOnly));
    EXPECT_EQ(mended.readAll(), once);
}

TEST(Zip64End, ASmallArchiveIsLeftAsItIsAndAForeignFileIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("liste.xlsx");
    const QByteArray small = archive_of(path, 3);
    complete_zip64_end(path, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), small);
    file.close();

    write(path, QByteArray("not an archive at all, but long enough to look for its end"));
    try {
        complete_zip64_end(path, QStringLiteral("C:/Belgeler/liste.xlsx"));
        ADD_FAILURE() << "a file that is no archive was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Dosya yazılamadı: "))) << e.what();
    }
}

}  // namespace
}  // namespace varnolek::exporting
