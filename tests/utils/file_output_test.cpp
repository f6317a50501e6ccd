#include "tests/support/printers.h"
#include "varnolek/utils/file_output.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using varnolek::utils::write_file_atomic;

TEST(FileOutput, WritesTheWholeFileAndReplacesAnOlderOne) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("çıktı.bin"));
    write_file_atomic(path, QByteArray("old"));
    write_file_atomic(path, QByteArray("new contents"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("new contents"));
}

TEST(FileOutput, AMissingFolderIsNamedInTurkish) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("yok/rapor.pdf"));
    try {
        write_file_atomic(path, QByteArray("x"));
        FAIL() << "a file in a missing folder was reported as written";
    } catch (const std::runtime_error& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Dosya yazılamadı: "))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("\nKlasör bulunamadı."))) << text.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
}
