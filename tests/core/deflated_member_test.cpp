// A member copied into the archive from a deflate stream made beforehand, in one piece or begun by a
// head held in memory, reads back everywhere: unzip's test, Python's zipfile and libzip itself.
#include "tests/core/zip_files.h"
#include "varnolek/core/deflated_member.h"
#include "varnolek/core/parallel_deflate.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <random>
#include <stdexcept>

namespace varnolek::core {
namespace {

using varnolek::testing::read_zip;
using varnolek::testing::sha256_hex;

// The exit code starts at -1, the value run() also gives for a crash, so a check against 0 cannot
// pass on a run that never set it.
struct ToolRun {
    int exit_code = -1;
    QString out;
};

// Standard error is merged into standard output, so a failed check can print all that the tool
// said. The wait ends after two minutes at the latest.
ToolRun run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

class DeflatedMember : public ::testing::Test {
protected:
    void SetUp() override {
        std::mt19937 random(3);
        // Lines are added until just over 3 MiB plus 12,345 bytes. In blocks of 256 KiB that is
        // twelve full ones and a short thirteenth, so the cut at the end of the input is covered
        // too. The fixed seed makes the same content on each run.
        while (content.size() < 3 * 1024 * 1024 + 12345)
            content += "satır " + QByteArray::number(random() % 1000) + " tüfek şarjör\n";
        QFile in(dir.filePath("source"));
        ASSERT_TRUE(in.open(QIODevice::WriteOnly));
        in.write(content);
        // Closing writes out what QFile still buffers, and opening again puts the read position at
        // the start, where the first deflate must begin.
        in.close();
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(stream_path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        deflated = parallel_deflate(in, out, {.block_size = 256 * 1024, .threads = 4});
        // The flush is asserted because the destructor would close the file without reporting a
        // failed write.
        ASSERT_TRUE(out.flush());

        // The same content as a head of 100,000 bytes in memory and the rest's stream in a file.
        ASSERT_TRUE(in.seek(HEAD));
        QFile rest_out(rest_path);
        ASSERT_TRUE(rest_out.open(QIODevice::WriteOnly));
        // The deflate reads from the current position, so after the seek it takes only the bytes
        // from 100,000 on.
        const DeflateResult rest = parallel_deflate(in, rest_out, {.block_size = 256 * 1024, .threads = 4});
        ASSERT_TRUE(rest_out.flush());
        // The head comes first and the rest second: the CRC of a whole depends on the order of its
        // parts. This call joins the figures only; the two streams stay apart, one in memory and
        // one in the file.
        head_deflated = joined_deflate(deflate_head(content.left(HEAD), head), rest);
    }

    // An archive with the deflated member between two members that libzip compresses itself.
    int write_archive(const QString& stream, const DeflateResult& member, const QByteArray& member_head = {}) {
        int error = 0;
        // ZIP_TRUNCATE drops an archive left by an earlier call, so each form starts from an empty
        // one under the same path.
        zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(za, nullptr);
        // The last argument 0 of zip_source_buffer leaves the bytes with the caller. libzip reads
        // them no sooner than zip_close, so they must live until then, as the fixture's members
        // do.
        const auto add_bytes = [&](const char* name, const QByteArray& bytes) {
            const zip_int64_t index =
                zip_file_add(za, name, zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0), ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, zip_uint32_t(DEFAULT_DEFLATE_LEVEL));
        };
        add_bytes("before.txt", before);
        add_deflated_member(za, QStringLiteral("varnolek.db"), stream, member, MTIME, member_head);
        add_bytes("manifest.json", after);
        const int rc = zip_close(za);
        // A failed zip_close leaves the handle open and owned by the caller, so it is discarded
        // here; a successful one has already freed it.
        if (rc != 0) zip_discard(za);
        return rc;
    }

    static constexpr std::time_t MTIME = 1741083330;  // an even second: ZIP times have two-second steps
    // The folder is declared before the paths because members are initialised in order of
    // declaration and the paths are built from it.
    QTemporaryDir dir;
    QString stream_path = dir.filePath("stream.deflate");
    QString rest_path = dir.filePath("rest.deflate");
    QString archive = dir.filePath("archive.zip");
    QByteArray content;
    DeflateResult deflated;
    static constexpr qint64 HEAD = 100000;
    QByteArray head;
    DeflateResult head_deflated;
    const QByteArray before = QByteArray("önce ").repeated(40);
    const QByteArray after = QByteArray("{\"sonra\": true}").repeated(40);
};

TEST_F(DeflatedMember, TheArchiveReadsBackInUnzipPythonAndLibzip) {
    struct Form {
        const char* name;
        QString stream;
        DeflateResult member;
        QByteArray head;
    };
    for (const Form& form : {Form{"one stream", stream_path, deflated, {}},
                             Form{"a head in memory and the rest in a file", rest_path, head_deflated, head}}) {
        SCOPED_TRACE(form.name);
        ASSERT_EQ(write_archive(form.stream, form.member, form.head), 0);
        // The allowance of 1024 bytes is for the headers and the two small members. Stored content
        // would take more than 3 MiB.
        EXPECT_LT(QFileInfo(archive).size(), qint64(form.member.compressed_size) + 1024) << "the stream is copied, not stored";

        const ToolRun unzip = run("unzip", {"-t", archive});
        EXPECT_EQ(unzip.exit_code, 0) << unzip.out.toStdString();
        EXPECT_TRUE(unzip.out.contains("No errors detected")) << unzip.out.toStdString();

        const QString script = QStringLiteral(
            "import hashlib, sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "assert z.testzip() is None\n"
            "i = z.getinfo('varnolek.db')\n"
            "print(i.compress_type, i.file_size, i.compress_size, '%08x' % i.CRC, '%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time)\n"
            "print(hashlib.sha256(z.read('varnolek.db')).hexdigest())\n"
            "print(' '.join(z.namelist()))\n");
        const ToolRun python = run("python3", {"-c", script, archive});
        ASSERT_EQ(python.exit_code, 0) << python.out.toStdString();
        const QStringList lines = python.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 3);
        // A ZIP time carries no zone, so the expected text is the local time of MTIME.
        const QString local = QDateTime::fromSecsSinceEpoch(MTIME).toString("yyyy-MM-ddTHH:mm:ss");
        // The leading 8 is the ZIP method number of deflate. The CRC is padded to eight
        // hexadecimal digits, as the script's %08x prints it.
        EXPECT_EQ(lines[0], QString("8 %1 %2 %3 %4")
                                .arg(content.size())
                                .arg(form.member.compressed_size)
                                .arg(form.member.crc32, 8, 16, QChar('0'))
                                .arg(local));
        EXPECT_EQ(lines[1], sha256_hex(content));
        EXPECT_EQ(lines[2], "before.txt varnolek.db manifest.json");

        // The deflate option bits say what the level was, as libzip's own members at that level say
        // it: zlib's default level is a "normal" one, neither fast nor maximum.
        const auto central = varnolek::testing::central_directory(archive);
        ASSERT_EQ(central.size(), 3u);
        EXPECT_EQ(central[1].method, 8);
        // The mask 0x0006 takes bits 1 and 2 of the flags, which hold the deflate option. The
        // member libzip compressed itself is checked first, as the yardstick for the copied one.
        EXPECT_EQ(central[2].flags & 0x0006, 0);
        EXPECT_EQ(central[1].flags & 0x0006, 0);

        const auto members = read_zip(archive);
        ASSERT_EQ(members.size(), 3u);
        EXPECT_EQ(members[1].name, "varnolek.db");
        EXPECT_EQ(members[1].data, content);
        EXPECT_EQ(members[0].data, before);
        EXPECT_EQ(members[2].data, after);
    }
}

// The figures are those of a real stream but the path names no file. Only the result of zip_close
// is returned, so the failure must come out there.
TEST_F(DeflatedMember, AStreamThatCannotBeReadFailsTheClose) {
    EXPECT_NE(write_archive(dir.filePath("missing.deflate"), deflated), 0);
}

}  // namespace
}  // namespace varnolek::core
