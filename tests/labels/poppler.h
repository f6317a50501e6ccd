// Reads PDF files back with the poppler command-line tools, for tests of the files we write.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <vector>

namespace varnolek::testing {

// Standard output of `program arguments…`; a failed run fails the calling test.
inline QString run_tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Keeps PDF bytes in a temporary file for the tools.
class PdfFile {
public:
    explicit PdfFile(const QByteArray& bytes) : file_(QDir::tempPath() + QStringLiteral("/varnolek_XXXXXX.pdf")) {
        EXPECT_TRUE(file_.open());
        file_.write(bytes);
        file_.flush();
    }
    QString path() const { return file_.fileName(); }

    // Page sizes in points, in page order.
    std::vector<QSizeF> page_sizes() const {
        const QString info = run_tool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                  QStringLiteral("-l"), QStringLiteral("100000"), path()});
        std::vector<QSizeF> sizes;
        static const QRegularExpression size_line(QStringLiteral(R"(^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)"),
                                                  QRegularExpression::MultilineOption);
        for (auto it = size_line.globalMatch(info); it.hasNext();) {
            const auto m = it.next();
            sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
        }
        return sizes;
    }

    QString text() const { return run_tool(QStringLiteral("pdftotext"), {path(), QStringLiteral("-")}); }

    struct Image {
        int page, width, height;
        QString color, encoding;
        int bits;
    };
    // The images `pdfimages -list` reports.
    std::vector<Image> images() const {
        const QStringList lines = run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path()})
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        std::vector<Image> images;
        for (qsizetype i = 2; i < lines.size(); ++i) {  // two heading lines
            const QStringList f = lines[i].simplified().split(QLatin1Char(' '));
            if (f.size() < 10) continue;
            images.push_back({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[5], f[8], f[7].toInt()});
        }
        return images;
    }

private:
    mutable QTemporaryFile file_;
};

}  // namespace varnolek::testing
